#pragma once
// The sale screen: the form set perpos2, one open sale window holding one bill, with its
// scanning window `POS` (caption "前台POS销售", maximised, where goods are entered) and its
// modal payment window `sk`. Up to twenty are open at once, one shown; the slot table of
// the shared state keeps track of them (saleslots.h).

#include "bill.h"
#include "entry.h"
#include "sk.h"
#include "xpform.h"

#include <QDialog>
#include <QLineEdit>
#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace xp {
class price;
class xpcombo;
class xpgrid;
} // namespace xp

namespace sale {

class perpos2;

inline const QString kScanCaption = QStringLiteral("前台POS销售");

// Where a sale screen differs from this one (the older sale window, sale/perpos.h).
struct SaleWindowConfig {
    QString caption = kScanCaption;   // also the function its rights test looks up
    // A title bar with a close box and the minimise and maximise buttons; the close box
    // closes the window as F12 does.
    bool framed = false;
    // The main menu's controls come back after a refused opening and when the last
    // window of this screen closes.
    bool showsMenuControls = true;
    // F3 and "新窗口 F3" open one more window.
    bool newWindowKey = true;
    // F1's help names the "P" key.
    bool helpNamesSwitchKey = true;
    QString reportCaption = QStringLiteral("当前报表 F7");
    QString hardwareCaption = QStringLiteral("设置硬件 F9");
    // The flash goes black, white, black, white whatever the scheme.
    bool plainFlash = false;
    // Before the window takes a slot: false refuses it (the test showed why).
    std::function<bool()> openingTests;
    // A bill begins (its cursors were just made): false when it could not do all it does
    // (it has said why); the rest of the reset is done all the same.
    std::function<bool(perpos2 &)> beginBill;
    // The window closes.
    std::function<void(perpos2 &)> closing;
    // The payment window: the sale screen's with `payment`, unless `makePayment` builds
    // one of its own (a child of `parent`).
    PaymentConfig payment;
    std::function<sk *(perpos2 &set, QWidget *parent)> makePayment;
};

// The barcode box: every letter upper case, at most 15 characters, no select-all and no
// focus colour; Enter with a text hands it on, Backspace in an empty box is swallowed.
class BarcodeBox : public QLineEdit {
    Q_OBJECT
public:
    explicit BarcodeBox(QWidget *parent = nullptr);

signals:
    void entered(const QString &code);

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// The scanning window.
class ScanWindow : public xp::xpform {
    Q_OBJECT
public:
    explicit ScanWindow(perpos2 &set);
    ~ScanWindow() override;

    perpos2 &formSet() const { return set_; }
    BarcodeBox *barcode() const { return tm_; }
    xp::xpgrid *grid() const { return grid_; }
    QLineEdit *totalBox() const { return jehj_; }
    xp::xpcombo *priceLevel() const { return cksj_; }
    QLineEdit *warehouseBox() const { return txtcwhcode_; }
    QTimer *clock() const { return clock_; }
    // The cashier label's text.
    QString cashierText() const;

    // The window's own key handler: true when the key was one of its table (consumed).
    bool handleKey(QKeyEvent *e);
    // The help message of F1; `switchKey`: with the line of the "P" key.
    static QString helpText(bool switchKey = true);
    void showHelp();
    // Lays out the line grid's columns and the title (at opening and every resize).
    void layoutWindow();
    // Flashes the barcode box: four colour changes, a beep after each of the first three.
    void flashBarcode();
    // The black-and-white scheme for monochrome screens.
    void applyBlackAndWhite();
    bool blackAndWhite() const { return blackWhite_; }
    // Up / Down on the line grid.
    void moveLine(int delta);
    // "/", "*", "-" and the double click: the line editor in that mode on the current line.
    void editLine(const QString &mode);
    // Delete: asks, then removes the current line.
    void deleteLine();
    // The label texts of the status line (changestat).
    void setStatus(const QString &machine, const QString &user, const QString &loginTime);
    void tick();

    // Lets the window close (the form set's closing does).
    void release();
    // The keyboard to the barcode box, this window active again: where no window manager
    // hands it on (as on most tills), a modal window or box that closed left it to nobody.
    void takeKeyboard();

protected:
    bool init() override;
    void unload() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    QPushButton *button(const QString &name, const QString &caption, const QString &tip, void (ScanWindow::*slot)());
    void watchKeys(QWidget *w);
    void lockScreen();
    void newWindow();
    void pay();
    void drawer();
    void calculator();
    void shiftReport();
    void handover();
    void hardware();
    void closeSale();

    perpos2 &set_;
    QLabel *title_ = nullptr;
    QLabel *bMachine_ = nullptr;
    QLabel *bUser_ = nullptr;
    QLabel *bLoginTime_ = nullptr;
    QLabel *BTime_ = nullptr;
    BarcodeBox *tm_ = nullptr;
    QPushButton *pick_ = nullptr;
    QLineEdit *jehj_ = nullptr;
    xp::xpgrid *grid_ = nullptr;
    xp::xpcombo *cksj_ = nullptr;
    QLineEdit *txtcwhcode_ = nullptr;
    QPushButton *blackWhiteButton_ = nullptr;
    QWidget *buttons_ = nullptr;
    QTimer *clock_ = nullptr;
    bool blackWhite_ = false;
    bool releasing_ = false;
};

class perpos2 : public QObject {
    Q_OBJECT
public:
    // Opens one more sale window (from the main menu or from F3 of `from`). Refused when
    // twenty are open ("打开页面过多，请先关闭！", before anything is built) or by the rights
    // check; a refusal shows the main menu's controls only when no sale window is left.
    // The new form set, or nullptr.
    static perpos2 *open();
    static perpos2 *open(const SaleWindowConfig &config);
    // The open form sets in slot order, and one by its handle.
    static QList<perpos2 *> openSets();
    static perpos2 *byHandle(qintptr handle);

    ~perpos2() override;

    qintptr handle() const { return handle_; }
    const SaleWindowConfig &config() const { return config_; }
    Bill &bill() { return bill_; }
    ItemEntry &entry() { return entry_; }
    ScanWindow *pos() const { return pos_; }
    sk *payment() const { return sk_; }

    // A fresh bill in this window.
    void createtable();
    // Shows the next open sale window ("p").
    void changepage();
    // The status labels: machine, cashier, login time.
    void changestat();
    // The total into the total box and the received box.
    void refreshmoney();
    // Closes this sale window (F12, Ctrl+W, "退出 F12"); a bill with lines is asked about
    // first. False when the cashier kept it.
    bool close();
    // Adds a code or a picked goods and does what the window does after an entry.
    EntryOutcome addgoods(const QString &code);
    EntryOutcome addgoods(qint64 goodsId);
    // The button "…": the goods picker over the till's warehouse.
    void pickGoods();
    void showPayment();

private:
    perpos2(qintptr handle, SaleWindowConfig config);
    // The next open window of this screen after this one (0: none).
    qintptr nextOfThisScreen(qintptr from);
    void afterEntry(EntryOutcome o);
    void show();

    qintptr handle_;
    SaleWindowConfig config_;
    Bill bill_;
    ItemEntry entry_;
    ScanWindow *pos_ = nullptr;
    sk *sk_ = nullptr;   // a child of the scanning window
};

// Shows the main menu's controls again (no sale window is left).
void showMenuControls();

// Puts "perpos2" into the window table.
void registerSaleWindows();

} // namespace sale
