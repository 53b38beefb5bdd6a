// The keyboard on a real X server without a window manager, as most tills run: after every
// modal window and box the sale screen opens, however it was opened and closed (keys or
// the mouse), the scanning window is the active window again and its barcode box has the
// focus, so that the next scan typed by xdotool, with nothing focused by the test, lands
// on the bill. The real windows and the real message boxes, one row per window or box.

#include "salefixture.h"

#include "cursor.h"
#include "device_fixture.h"
#include "dialect.h"
#include "dialogs.h"
#include "loginwindows.h"
#include "mainscreen.h"
#include "password.h"
#include "perpos2.h"
#include "pos.h"
#include "receipt.h"
#include "recordwindows.h"
#include "sk.h"
#include "startup.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzsp11.h"
#include "yjsz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using sale::perpos2;

// ---- a script of steps, run from the event loop ------------------------------------------
//
// A step that opens a modal window does not come back until the window closes, so the
// steps are run by a timer, which fires in whichever event loop is running; each step
// waits for its condition with a deadline.

struct Step {
    QString what;                   // for the failure's message
    std::function<void()> act;      // once, when the step begins (may be empty)
    std::function<bool()> done;     // polled until true (empty: done at once)
    int timeoutMs = 30000;
};

class Script {
public:
    explicit Script(std::vector<Step> steps, std::function<QString()> state)
        : steps_(std::move(steps)), state_(std::move(state))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    // Runs every step; false with the failure when one did not come about in time.
    bool run(QString *failure)
    {
        timer_.start();
        // The script's own deadlines end it; this one only keeps a broken run from hanging.
        QTest::qWaitFor([this] { return finished_; }, 600000);
        timer_.stop();
        *failure = failure_;
        return finished_ && failure_.isEmpty();
    }

private:
    void tick()
    {
        if (finished_)
            return;
        if (!failure_.isEmpty()) {
            // Closes whatever is still open, innermost first, so that every loop unwinds.
            if (QWidget *m = QApplication::activeModalWidget())
                m->hide();
            else
                finished_ = true;
            return;
        }
        if (at_ >= steps_.size()) {
            finished_ = true;
            return;
        }
        Step &s = steps_[at_];
        if (!begun_) {
            begun_ = true;
            clock_.start();
            if (s.act)
                s.act();
            return;
        }
        if (!s.done || s.done()) {
            ++at_;
            begun_ = false;
        } else if (clock_.elapsed() > s.timeoutMs) {
            failure_ = QStringLiteral("step %1 (%2) did not come about; %3").arg(at_ + 1).arg(s.what, state_());
        }
    }

    std::vector<Step> steps_;
    std::function<QString()> state_;
    QTimer timer_;
    size_t at_ = 0;
    bool begun_ = false;
    bool finished_ = false;
    QElapsedTimer clock_;
    QString failure_;
};

// xdotool run without waiting; the step that started it is done when it ended well.
class Xdo {
public:
    void start(const QStringList &args)
    {
        process_ = std::make_shared<QProcess>();
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->start(QStringLiteral("xdotool"), args);
    }
    bool started() const { return bool(process_); }
    bool finished() const { return process_ && process_->state() == QProcess::NotRunning; }
    bool ok() const
    {
        return finished() && process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
    }
    QString output() const { return process_ ? QString::fromUtf8(process_->readAllStandardOutput()).trimmed() : QString(); }

private:
    std::shared_ptr<QProcess> process_;
};

// The steps of one row, built from a few words.
class Steps {
public:
    // Keys by their X names ("F4", "Escape", "plus", "ctrl+w"), typed where the keyboard is.
    Steps &keys(const QStringList &names)
    {
        xdo(QStringLiteral("keys ") + names.join(u' '), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                                    QStringLiteral("30")} + names);
        return *this;
    }
    Steps &key(const QString &name) { return keys({name}); }
    Steps &type(const QString &text)
    {
        return xdo(QStringLiteral("type ") + text,
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }
    // The mouse to the point on the screen, once it can be found, and a click there (two:
    // a double click).
    Steps &clickAt(const QString &what, std::function<std::optional<QPoint>()> find, int clicks = 1)
    {
        auto x = std::make_shared<Xdo>();
        steps_.push_back({QStringLiteral("click on ") + what, {}, [x, find, clicks] {
                              if (x->started())
                                  return x->ok();
                              if (const std::optional<QPoint> p = find())
                                  x->start({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p->x()),
                                            QString::number(p->y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                            QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("20"),
                                            QStringLiteral("1")});
                              return false;
                          }});
        return *this;
    }
    // The same on the middle of the widget found then.
    Steps &click(const QString &what, std::function<QWidget *()> find, int clicks = 1)
    {
        return clickAt(
            what,
            [find]() -> std::optional<QPoint> {
                QWidget *w = find();
                if (!w || !w->isVisible())
                    return std::nullopt;
                return w->mapToGlobal(w->rect().center());
            },
            clicks);
    }
    // Waits for the condition.
    Steps &until(const QString &what, std::function<bool()> condition)
    {
        steps_.push_back({what, {}, std::move(condition)});
        return *this;
    }
    // The window's X window has the X server's input focus (polled with xdotool).
    Steps &xFocusOn(const QString &what, std::function<QWidget *()> find)
    {
        auto x = std::make_shared<Xdo>();
        auto asked = std::make_shared<bool>(false);
        steps_.push_back({QStringLiteral("the X focus on ") + what, {}, [x, asked, find] {
                              if (*asked && !x->finished())
                                  return false;
                              if (*asked && x->ok()) {
                                  QWidget *w = find();
                                  bool read = false;
                                  const qulonglong id = x->output().toULongLong(&read);
                                  if (w && read && id == w->winId())
                                      return true;
                              }
                              *asked = true;
                              x->start({QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
                              return false;
                          }});
        return *this;
    }

    std::vector<Step> take() { return std::move(steps_); }

private:
    Steps &xdo(const QString &what, const QStringList &args)
    {
        auto x = std::make_shared<Xdo>();
        steps_.push_back({what, [x, args] { x->start(args); }, [x] { return x->ok(); }});
        return *this;
    }

    std::vector<Step> steps_;
};

// ---- the shop and the sale screen ----------------------------------------------------------

const char *const kCola = "6901";
const char *const kRice = "6902";
const char *const kUnstocked = "6903";
// The barcode of two goods.
const char *const kShared = "777";

class Till;

struct Row {
    const char *name;
    // Before the sale window opens (settings, the devices).
    std::function<void(Till &)> before;
    // Codes scanned before the row's steps.
    QStringList scanned;
    // Opens the window or box and closes it again.
    std::function<void(Till &, Steps &)> steps;
    // The units on the bill after the row's steps (the scan that follows adds one).
    int units;
};

class Till : public till_test::DeviceTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        connectSaleDevices(printerPty, displayPty, drawerPty);
        if (HasFatalFailure())
            return;
        shop = std::make_unique<sale_test::SaleShop>(platform::Engine::Sqlite);
        auto &d = shop->database();
        const qint64 cola = shop->addGoods({kCola, "", "可乐", "10.00", "9.00"});
        const qint64 rice = shop->addGoods({kRice, "", "大米", "50.00", "45.00"});
        shop->addGoods({kUnstocked, "", "面包", "5.00", "5.00"});
        for (const char *code : {"6904", "6905"})
            shop->addStock(shop->addGoods({code, kShared, "毛巾", "20.00", "20.00"}), "01", 10);
        shop->addStock(cola, "01", 100);
        shop->addStock(rice, "01", 100);
        d.exec("INSERT INTO TabCustomer (customerCode, customerName, CustomerPrice, customerBargin) VALUES ('K001', '王五', '售价2', ?)",
               {d.dialect().bindMoney(sale_test::m("0.9"))});
        d.exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA ', 'x')");
        if (GetParam().before)
            GetParam().before(*this);
        shop->load();
        shop->app.Pos = std::make_shared<POS>();
        sale::forgetLastReceipt();

        // The program's windows, as tillstation's main() fills the table.
        till::installTillFormEnvironment();
        core::win::installCoreWindows();
        till::registerTillWindows();
        sale::registerPickerWindows();
        records::registerRecordWindows();
        sale::registerSaleWindows();
        platform::registerWindow(QStringLiteral("yjsz"), [](const QVariantList &args) {
            QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
            till::yjsz w(*core::app().Pos, args.isEmpty() ? QVariant() : args.first(), parent);
            w.openModal();
            return QVariant();
        });
        core::installHotKeys(shop->app);
        // The real boxes, answered with the keyboard and the mouse.
        platform::setDialogs(nullptr);
    }

    void TearDown() override
    {
        if (shop) {
            platform::setDialogs(&shop->rec);
            for (perpos2 *p : perpos2::openSets()) {
                p->bill().createtable(0);
                p->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            core::removeHotKeys();
            xp::setEnvironment({});
            sale::forgetLastReceipt();
            shop->app.Pos.reset();
        }
        shop.reset();
        DeviceTest::TearDown();
    }

public:
    // The sale window on screen (the last one opened or shown).
    perpos2 *shown() const
    {
        for (perpos2 *p : perpos2::openSets())
            if (p->pos() && p->pos()->isVisible())
                return p;
        return nullptr;
    }
    QWidget *scanWindow() const { return shown() ? shown()->pos() : nullptr; }
    // A button of the scanning window on screen.
    QWidget *button(const char *name) const
    {
        return scanWindow() ? scanWindow()->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }
    cursor::Cursor *billLines() const { return shown() ? shown()->bill().lines() : nullptr; }
    // The middle of the first row's name cell in a grid.
    static std::optional<QPoint> firstRowOf(xp::xpgrid *grid)
    {
        if (!grid || !grid->isVisible() || grid->model()->rowCount() == 0)
            return std::nullopt;
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        return grid->viewport()->mapToGlobal(cell.center());
    }
    std::optional<QPoint> firstLineCell() const
    {
        return firstRowOf(shown() ? shown()->pos()->grid() : nullptr);
    }
    static std::optional<QPoint> firstRowOfModalGrid()
    {
        QWidget *m = QApplication::activeModalWidget();
        return firstRowOf(m ? m->findChild<xp::xpgrid *>(QStringLiteral("grid1")) : nullptr);
    }
    // After F3: n sale windows, the newest on screen with the keyboard.
    void newWindowHasKeyboard(Steps &s, int n)
    {
        s.until(QStringLiteral("sale window %1 with the keyboard").arg(n), [this, n] {
            return int(perpos2::openSets().size()) == n && shown() == perpos2::openSets().back() && hasKeyboard();
        });
    }
    // The quantities of the bill's lines added up; -1 without a bill.
    int units() const
    {
        cursor::Cursor *l = billLines();
        if (!l)
            return -1;
        Money sum;
        for (qint64 r : l->rowIds())
            sum += l->value(r, sale::line::Quantity).value<Money>();
        return int(sum.toDouble());
    }
    QString barcodeText() const { return shown() ? shown()->pos()->barcode()->text() : QString(); }

    // The named widget of the active modal window (of that object name when given).
    static QWidget *inModal(const char *name, const char *window = nullptr)
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || (window && m->objectName() != QLatin1String(window)))
            return nullptr;
        return m->findChild<QWidget *>(QString::fromLatin1(name));
    }
    // A button of the box on screen by its role.
    static QWidget *boxButton(QMessageBox::StandardButton which)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box ? box->button(which) : nullptr;
    }

    // The modal window on screen has the keyboard and is the one looked for.
    static void waitModal(Steps &s, const QString &what, std::function<bool(QWidget *)> isIt)
    {
        s.until(what + QStringLiteral(" on screen with the keyboard"), [isIt] {
            QWidget *m = QApplication::activeModalWidget();
            return m && m->isVisible() && QApplication::activeWindow() == m && isIt(m);
        });
        s.xFocusOn(what, [] { return QApplication::activeModalWidget(); });
    }
    // The window of that object name.
    static void waitModal(Steps &s, const QString &name)
    {
        waitModal(s, name, [name](QWidget *m) { return m->objectName() == name; });
    }
    // The box of that title whose text holds `text` (two boxes in a row differ in it).
    static void waitBox(Steps &s, const QString &title, const QString &text)
    {
        waitModal(s, title + QStringLiteral(" \"") + text + u'"', [title, text](QWidget *m) {
            auto *box = qobject_cast<QMessageBox *>(m);
            return box && box->windowTitle() == title && box->text().contains(text);
        });
    }

    // The scanning window is the active window, its barcode box has the focus and the X
    // server's focus is on the scanning window.
    bool hasKeyboard() const
    {
        QWidget *pos = scanWindow();
        return pos && !QApplication::activeModalWidget() && QApplication::activeWindow() == pos
               && QApplication::focusWidget() == shown()->pos()->barcode();
    }
    void saleScreenHasKeyboard(Steps &s)
    {
        s.until(QStringLiteral("the barcode box with the keyboard"), [this] { return hasKeyboard(); });
        s.xFocusOn(QStringLiteral("the scanning window"), [this] { return scanWindow(); });
    }

    // A scan typed where the keyboard is, without a focus set by the test.
    void scan(Steps &s, const QString &code, int unitsAfter)
    {
        s.type(code).key(QStringLiteral("Return"));
        s.until(QStringLiteral("the scan of %1 on the bill (%2 units)").arg(code).arg(unitsAfter),
                [this, unitsAfter] { return units() == unitsAfter && barcodeText().isEmpty(); });
    }

    QString state() const
    {
        const auto name = [](QWidget *w) {
            if (!w)
                return QStringLiteral("none");
            const auto *box = qobject_cast<QMessageBox *>(w);
            return QStringLiteral("%1 \"%2\" (%3)%4")
                .arg(w->objectName(), w->windowTitle(), QString::fromLatin1(w->metaObject()->className()),
                     box ? QStringLiteral(" saying \"") + box->text() + u'"' : QString());
        };
        QString focus = QStringLiteral("none");
        if (QWidget *f = QApplication::focusWidget())
            focus = f->objectName() + u'/' + QString::fromLatin1(f->metaObject()->className()) + QStringLiteral(" in ") + f->window()->objectName();
        return QStringLiteral("active window %1, modal %2, focus %3, units %4, barcode \"%5\"")
            .arg(name(QApplication::activeWindow()), name(QApplication::activeModalWidget()), focus)
            .arg(units())
            .arg(barcodeText());
    }

    std::unique_ptr<sale_test::SaleShop> shop;
    testing_support::Pty printerPty, displayPty, drawerPty;
};

const std::vector<Row> &rows()
{
    using MB = QMessageBox;
    static const std::vector<Row> r = {
        // ---- the scanning window's boxes and buttons
        {"HelpByF1AnsweredWithEnter", {}, {}, [](Till &, Steps &s) {
             s.key("F1");
             Till::waitBox(s, "提示", "针对标准PC键盘");
             s.key("Return");
         }, 0},
        {"HelpByItsButtonAnsweredWithTheMouse", {}, {}, [](Till &t, Steps &s) {
             s.click("帮助 F1", [&t] { return t.button("help"); });
             Till::waitBox(s, "提示", "针对标准PC键盘");
             s.click("OK", [] { return Till::boxButton(MB::Ok); });
         }, 0},
        {"DeleteQuestionAnsweredYes", {}, {kCola}, [](Till &, Steps &s) {
             s.key("Delete");
             Till::waitBox(s, "提示", "你确定要删除'可乐'吗?");
             s.key("Return");
         }, 0},
        {"DeleteQuestionAnsweredNoWithTheMouse", {}, {kCola}, [](Till &, Steps &s) {
             s.key("Delete");
             Till::waitBox(s, "提示", "你确定要删除'可乐'吗?");
             s.click("否", [] { return Till::boxButton(MB::No); });
         }, 1},
        {"CloseQuestionAnsweredNo", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F12");
             Till::waitBox(s, "提示", "本窗口还有未结帐的商品");
             s.key("Escape");
         }, 1},
        {"CloseQuestionByItsButtonAnsweredYesShowsTheOtherWindow", {}, {kCola}, [](Till &t, Steps &s) {
             s.key("F3");
             t.newWindowHasKeyboard(s, 2);
             t.scan(s, kRice, 1);
             s.click("退出 F12", [&t] { return t.button("quit"); });
             Till::waitBox(s, "提示", "本窗口还有未结帐的商品");
             s.key("Return");
             s.until("one sale window left", [] { return perpos2::openSets().size() == 1; });
         }, 1},
        {"DrawerByItsButton", {}, {kCola}, [](Till &t, Steps &s) {
             s.click("开钱箱 F5", [&t] { return t.button("drawer"); });
             s.until("the drawer opened", [&t] { return !t.drawerPty.written().isEmpty(); });
         }, 1},
        {"TooManyWindowsAnsweredWithEnter", {}, {}, [](Till &t, Steps &s) {
             for (int n = 2; n <= 20; ++n) {
                 s.key("F3");
                 t.newWindowHasKeyboard(s, n);
             }
             s.key("F3");
             Till::waitBox(s, "POS前台提示", "打开页面过多，请先关闭！");
             s.key("Return");
         }, 0},

        // ---- the line editor
        {"LineEditorOfTheQuantityLeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("slash");
             Till::waitModal(s, "sprposmodify");
             s.key("Escape");
         }, 1},
        {"LineEditorOfThePriceLeftByItsButton", {}, {kCola}, [](Till &, Steps &s) {
             s.key("asterisk");
             Till::waitModal(s, "sprposmodify");
             s.click("退出", [] { return Till::inModal("exitButton", "sprposmodify"); });
         }, 1},
        {"LineEditorOfTheDiscountSavedWithEnter", {}, {kCola}, [](Till &, Steps &s) {
             s.key("minus");
             Till::waitModal(s, "sprposmodify");
             s.key("Return");
         }, 1},
        {"LineEditorRefusesANoughtInABoxThenTakesTheQuantity", {}, {kCola}, [](Till &t, Steps &s) {
             s.key("slash");
             Till::waitModal(s, "sprposmodify");
             s.keys({"ctrl+a", "0", "Return"});
             Till::waitBox(s, "错误", "数量不能为0！");
             s.key("Return");
             Till::waitModal(s, "sprposmodify");
             s.keys({"ctrl+a", "3", "Return"});
             s.until("the line of 3", [&t] { return t.units() == 3; });
         }, 3},
        {"LineEditorByADoubleClickOnTheLine", {}, {kCola}, [](Till &t, Steps &s) {
             s.clickAt("the line", [&t] { return t.firstLineCell(); }, 2);
             Till::waitModal(s, "sprposmodify");
             s.click("退出", [] { return Till::inModal("exitButton", "sprposmodify"); });
         }, 1},

        // ---- the goods picker
        {"GoodsPickerByTheMouseLeftWithEsc", {}, {}, [](Till &t, Steps &s) {
             s.click("…", [&t] { return t.button("pick"); });
             Till::waitModal(s, "xzsp11");
             s.key("Escape");
         }, 0},
        {"GoodsPickerChoosesWithADoubleClick", {}, {}, [](Till &t, Steps &s) {
             s.click("…", [&t] { return t.button("pick"); });
             Till::waitModal(s, "xzsp11");
             s.clickAt("a goods", [] { return Till::firstRowOfModalGrid(); }, 2);
         }, 1},
        {"GoodsPickerForACodeTwoGoodsShareChoosesWithEnter", {}, {}, [](Till &, Steps &s) {
             s.type(kShared).key("Return");
             Till::waitModal(s, "xzsp11");
             s.key("Return");
         }, 1},
        {"GoodsPickerHelpAndItsGoodsForm", {}, {}, [](Till &t, Steps &s) {
             s.click("…", [&t] { return t.button("pick"); });
             Till::waitModal(s, "xzsp11");
             s.key("F1");
             Till::waitBox(s, "快捷键", "此界面快捷键如下：");
             s.key("Return");
             Till::waitModal(s, "xzsp11");
             s.click("新增商品", [] { return Till::inModal("addButton", "xzsp11"); });
             Till::waitModal(s, "spzl");
             s.key("Escape");
             Till::waitModal(s, "xzsp11");
             s.key("Escape");
         }, 0},

        // ---- what the entry of a code asks
        {"NegativeStockRefusedAnsweredWithEnter", [](Till &t) { t.shop->setting("是否允许负库存销售", "否"); }, {},
         [](Till &t, Steps &s) {
             s.type(kUnstocked).key("Return");
             Till::waitBox(s, "错误", "不能负库存销售！");
             s.key("Return");
             // The code stays in the box for correction: the cashier clears it.
             t.saleScreenHasKeyboard(s);
             s.until("the refused code in the box", [&t] { return t.barcodeText() == kUnstocked; });
             s.keys({"ctrl+a", "BackSpace"});
         }, 0},

        // ---- the payment window and what it opens
        {"PaymentWindowByF4LeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"PaymentWindowByPlusLeftByItsCancelButton", {}, {kCola}, [](Till &, Steps &s) {
             s.key("plus");
             Till::waitModal(s, "sk");
             s.click("放弃", [] { return Till::inModal("cancel", "sk"); });
         }, 1},
        {"PaymentWindowByItsButtonLeftWithEsc", {}, {kCola}, [](Till &t, Steps &s) {
             s.click("收款 F4", [&t] { return t.button("pay"); });
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"CustomerPickerByEndLeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.keys({"End", "space"});
             Till::waitModal(s, "xzkh");
             s.key("Escape");
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"CustomerChosenByTheLabelRepricesAndTellsThenIsCleared", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.click("未选择客户", [] { return Till::inModal("lblCust", "sk"); });
             Till::waitModal(s, "xzkh");
             s.key("Return");
             Till::waitBox(s, "提示", "是否根据客户的折扣或售价修改售价？");
             s.key("Return");
             Till::waitBox(s, "提示", "该客户享有折扣，总金额已发生变化！");
             s.key("Return");
             Till::waitModal(s, "sk");
             s.click("清客户", [] { return Till::inModal("clearCust", "sk"); });
             Till::waitBox(s, "提示", "是否取消当前客户");
             s.click("是", [] { return Till::boxButton(MB::Yes); });
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"ReprintByItsButtonWithNothingPrinted", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.click(sale::kReprintCaption, [] { return Till::inModal("reprint", "sk"); });
             Till::waitBox(s, "提示", sale::kNothingToReprint);
             s.key("Return");
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"SalespersonPickerByStarLeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.keys({"asterisk", "space"});
             Till::waitModal(s, "xzdgy");
             s.key("Escape");
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"SalespersonChosenByTheLabelWithADoubleClick", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.click("无", [] { return Till::inModal("lblDg", "sk"); });
             Till::waitModal(s, "xzdgy");
             s.clickAt("a salesperson", [] { return Till::firstRowOfModalGrid(); }, 2);
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"SettlementCheckRefusesADebtWithoutACustomer", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.type("1").key("plus");
             Till::waitBox(s, "错误", "需要存在客户才能欠款操作！");
             s.key("Return");
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"SettlementCheckAsksAboutTheDebt", [](Till &t) { t.shop->setting("是否允许欠款销售", "是"); }, {kCola},
         [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.keys({"End", "space"});
             Till::waitModal(s, "xzkh");
             s.key("Return");
             Till::waitBox(s, "提示", "是否根据客户的折扣或售价修改售价？");
             s.key("Escape");
             Till::waitModal(s, "sk");
             s.keys({"Home", "slash"});
             s.type("1").key("plus");
             Till::waitBox(s, "提示", "此笔是欠款");
             s.click("否", [] { return Till::boxButton(MB::No); });
             Till::waitModal(s, "sk");
             s.key("Escape");
         }, 1},
        {"SettledWithPlusPrintsAndClears", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.key("plus");
         }, 0},
        {"SettledWhenThePrinterDoesNotTakeTheReceipt", [](Till &t) { t.printerPty.hangUp(); }, {kCola},
         [](Till &, Steps &s) {
             s.key("F4");
             Till::waitModal(s, "sk");
             s.key("F4");
             Till::waitBox(s, "系统提示", "小票打印机（COM1）无法使用");
             s.key("Return");
             Till::waitBox(s, "系统提示", sale::kReceiptNotPrinted);
             s.key("Return");
         }, 0},

        // ---- the till's windows
        {"LockByF2OpenedWithThePassword", [](Till &t) { t.shop->app.UserPassword = password::hash("8642"); }, {kCola},
         [](Till &, Steps &s) {
             s.key("F2");
             Till::waitModal(s, "lock");
             s.type("8642");
         }, 1},
        {"LockByItsButtonOpenedWithThePassword", [](Till &t) { t.shop->app.UserPassword = password::hash("8642"); },
         {kCola}, [](Till &t, Steps &s) {
             s.click("锁屏 F2", [&t] { return t.button("lock"); });
             Till::waitModal(s, "lock");
             s.type("8642");
         }, 1},
        {"ShiftReportByF7LeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F7");
             Till::waitModal(s, "sprsyrb");
             s.key("Escape");
         }, 1},
        {"HandoverByF8LeftWithEsc", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F8");
             Till::waitModal(s, "sprsyrb");
             s.key("Escape");
         }, 1},
        {"HardwareSettingsByF9LeftByTheMouse", {}, {kCola}, [](Till &, Steps &s) {
             s.key("F9");
             Till::waitModal(s, "yjsz");
             s.click("退出", [] { return Till::inModal("exit", "yjsz"); });
         }, 1},
    };
    return r;
}

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

TEST_P(Till, TheBarcodeBoxHasTheKeyboardAfterTheWindowCloses)
{
    const Row &row = GetParam();
    perpos2 *p = perpos2::open();
    ASSERT_NE(p, nullptr);
    Steps s;
    // Clicks aim at where the window's controls end up.
    s.until("the scanning window over the screen", [p] {
        return p->pos()->screen() && p->pos()->geometry() == p->pos()->screen()->availableGeometry();
    });
    saleScreenHasKeyboard(s);
    int n = 0;
    for (const QString &code : row.scanned)
        scan(s, code, ++n);
    row.steps(*this, s);
    saleScreenHasKeyboard(s);
    scan(s, QString::fromLatin1(kRice), row.units + 1);
    Script script(s.take(), [this] { return state(); });
    QString failure;
    EXPECT_TRUE(script.run(&failure)) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SaleScreen, Till, ::testing::ValuesIn(rows()), [](const auto &info) { return std::string(info.param.name); });

} // namespace
