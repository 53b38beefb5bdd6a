#pragma once
// The life of tillstation: the main routine's steps in order, the global hot keys and the
// cache refresh. The windows it needs (main window, wait message, fatal-error screen) are
// core/win's; they reach this library through StartupUi so that core builds no widget.

#include <QObject>
#include <QSize>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QWidget;

namespace core {

class AppState;

// What the start-up needs from the windows and the data layer. Empty members are skipped.
struct StartupUi {
    // Makes the main window (caption, maximised, colour and picture from the state).
    std::function<QWidget *(AppState &)> createMainWindow;
    // The wait message: text shown until the next one; empty text clears it.
    std::function<void(const QString &)> showWait;
    // Shows text for ms milliseconds, then clears it (the cache refresh's result).
    std::function<void(const QString &, int ms)> flashWait;
    // Says on the main window that the login / main menu are not built yet.
    std::function<void(AppState &, const QString &)> placeholder;
};
void setStartupUi(StartupUi ui);
const StartupUi &startupUi();

// The data layer's part: the connection, the start-up cache and its refresh.
struct DataHooks {
    // A handle above 0 and the Qt connection name, or 0 / below.
    std::function<int(AppState &)> connect;
    std::function<void(AppState &)> disconnect;
    std::function<bool(AppState &)> openData;
    // Re-reads one cached table (TabGoods, TabSortGoods, TabPayMethod).
    std::function<bool(AppState &, const QString &table)> refreshTable;
};
void setDataHooks(DataHooks hooks);
// The connection of core/connection and the cached adapters (the default).
DataHooks standardDataHooks();
const DataHooks &dataHooks();

// The wait message through the installed window; default text "正在汇总数据，请稍候...".
void ShowWait(const QString &message = QStringLiteral("正在汇总数据，请稍候..."));
void ClearWait();

// Re-reads the cached goods, categories and pay methods; true when all three were read.
bool RefreshCache(AppState &s);

// F2 (screen lock) and Ctrl+F1 (RefreshCache) for the whole application, modal windows
// included; off while AppState::hotKeysSuspended is set (lock, fatal-error screen).
class HotKeys : public QObject {
    Q_OBJECT
public:
    explicit HotKeys(AppState &s, QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppState &s_;
};
// Installs the filter on the application (once).
void installHotKeys(AppState &s);
void removeHotKeys();

// Warns of a screen below 800 × 600 (start-up goes on); true when it warned.
bool warnSmallScreen(const QSize &size);

// The main routine of tillstation in the start folder. Returns the event loop's code;
// every other ending goes through platform::exitProcess.
int runTillstation(const QString &startFolder);

} // namespace core
