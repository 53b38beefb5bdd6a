#pragma once
// The till's main window (the screen behind every form) and the application class that
// routes exceptions escaping an event handler to the global error handler.

#include <QApplication>
#include <QMainWindow>

#include <exception>

class QLabel;

namespace core {
class AppState;
}

namespace core::win {

class TillMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TillMainWindow(core::AppState &s);
    // Colour (屏幕背景色) and picture (背景图) of the settings.
    void applyLook(const core::AppState &s);
    void setNotice(const QString &text);
    QString notice() const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    core::AppState &s_;
    QLabel *notice_;
};

// The colour of a stored value red + 256 × green + 65536 × blue.
QColor settingColor(int value);

// Fills core's start-up hooks with these windows and registers "frmerror" and "netconfig".
void installCoreWindows();

// What an exception escaping an event handler becomes: myErr's logged, ignored or fatal
// handling (see errors.h). A process exit passes through.
void routeException(QObject *receiver, std::exception_ptr e);

class TillApplication : public QApplication {
    Q_OBJECT
public:
    TillApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace core::win
