#pragma once
// The front main menu: the till's home screen after the login. Opens the sale screen,
// the password form and the layout editor; shows a status line with a running clock.

#include "xpform.h"

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace till {

class sprmain : public xp::xpform {
    Q_OBJECT
public:
    explicit sprmain(QWidget *parent = nullptr);
    ~sprmain() override;

    // The menu while it exists (the sale screen shows its controls again through it).
    static sprmain *instance();

    void setControlsVisible(bool on);
    // The menu's window takes the keyboard, its first button the focus (unless one of its
    // buttons has it).
    void takeKeyboard();
    void openSale();
    void changePassword();
    void showReportMenu(const QPoint &at);
    void quit();
    // Refreshes the four values of the status line (the clock's tick).
    void tick();

    QTimer *clock() const { return clock_; }

protected:
    bool init() override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void relayout();

    QLabel *title_ = nullptr;
    QLabel *heading_ = nullptr;
    QWidget *buttons_ = nullptr;
    QWidget *status_ = nullptr;
    QLabel *values_[4] = {};
    QTimer *clock_ = nullptr;
};

// Opens a layout in the layout editor inside form1; "交班报表" the shift report's, any
// other text the receipt's.
void modifyreport(const QString &entry, QWidget *parent = nullptr);

// The frame of the layout editor; opens under the right "编辑报表".
class form1 : public xp::xpform {
    Q_OBJECT
public:
    explicit form1(QWidget *parent = nullptr);
    // Asked before the window closes by Esc or its close box.
    std::function<bool()> canLeave;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
};

} // namespace till
