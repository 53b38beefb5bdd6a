// Selling through the real sale screen by keys, on both drivers: goods scanned, F4, amounts
// typed, Enter, the confirmation; then the rows written, the customer display's and the
// drawer's bytes on pseudo-terminals, the receipt, and the window cleared for the next
// customer. A refused settlement leaves the window as it was.

#include "windowfixture.h"

#include "cursor.h"
#include "device_fixture.h"
#include "dialect.h"
#include "faults.h"
#include "pos.h"
#include "receipt.h"
#include "shift.h"
#include "settlement.h"
#include "sk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

#include "windows.h"

#include <gtest/gtest.h>

#include <functional>

// Each test here runs on SQLite and again on PostgreSQL through one fixture, which seeds a small
// shop and wires three pseudo-terminals to the printer, display and drawer. A test scans codes
// into the sale window, then passes a driver function to `pay`, which presses F4 and runs it
// inside the modal payment window. What happened is then read from the database, the terminals,
// the recorded message boxes and the remembered receipt. Reading a terminal consumes its bytes, so
// a check covers only what arrived since the previous read. Answers to questions and pickers must
// be set before the key that raises them.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using platform::Engine;
using sale::perpos2;
using sale::sk;
using sale_test::m;
using sale_test::press;
using testing_support::Pty;
using till_test::hex;

// Expected once per committed settlement. Tests compare the drawer's whole output with it, so a
// second opening would double the bytes and fail.
const QByteArray kDrawer = hex("1B700032FA");

// What the display gets in a mode (2 total, 3 tendered, 4 change) for an amount.
QByteArray shown(int mode, const char *amount)
{
    // The mode is sent as an ASCII digit and the amount as plain text. For example, mode 4 with
    // "50.00" gives 1B 73 34 1B 51 41, then 35 30 2E 30 30, then 0D.
    return hex("1B73") + QByteArray(1, char('0' + mode)) + hex("1B5141") + QByteArray(amount) + hex("0D");
}

// Every test starts from the same shop: towel A60 at 60.00 and toothpaste B40 at 40.00, ten of
// each in stock, one voucher pay method, and member K001 with a balance of 100 and a price factor
// of 1. The sums expected in the tests follow from these numbers.
class SellByKeys : public till_test::DeviceTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        connectSaleDevices(printerPty, displayPty, drawerPty);
        // A fatal assertion in a called function returns only from that function, so the failure
        // has to be checked here to keep SetUp from going on without its devices.
        if (HasFatalFailure())
            return;

        w = std::make_unique<sale_test::SaleWindows>(GetParam());
        sale_test::SaleShop &shop = w->shop;
        // Allows sales on credit, which the tests that leave part of a bill owed rely on.
        shop.setting("是否允许欠款销售", "是");
        towel = shop.addGoods({"A60", "", "毛巾", "60.00", "60.00", 1, "35.00"});
        paste = shop.addGoods({"B40", "", "牙膏", "40.00", "40.00", 1, "25.00"});
        shop.addStock(towel, "01", 10);
        shop.addStock(paste, "01", 10);
        auto &d = shop.database();
        d.exec("INSERT INTO TabPayMethod (PayMethod) VALUES ('购物券')");
        // The database assigns the id, so it is read back rather than assumed; the pay rows are
        // later matched against it.
        voucher = d.scalar("SELECT PayId FROM TabPayMethod WHERE PayMethod = '购物券'").toLongLong();
        d.exec("INSERT INTO TabCustomer (customerCode, customerName, customerBalance, CustomerPrice, customerBargin) "
               "VALUES ('K001', '王五', ?, '售价1', ?)",
               {d.dialect().bindMoney(m("100")), d.dialect().bindMoney(m("1"))});
        member = d.scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K001'").toLongLong();
        // Loading comes after the inserts. The test that adds another customer calls it again
        // after its own insert.
        shop.load();
        // Created only once the devices are connected, because the device settings are taken up by
        // a new POS. If the display were disabled, the byte comparisons further down would fail
        // for a reason that has nothing to do with selling, so that is asserted first.
        shop.app.Pos = std::make_shared<POS>();
        ASSERT_TRUE(shop.app.Pos->CustMonitor.enabled);
        sale::forgetLastReceipt();
    }
    void TearDown() override
    {
        // The last receipt lives outside the fixture and would outlast it. It is dropped before
        // and after each test so that none can reprint a receipt of another.
        sale::forgetLastReceipt();
        // TearDown also runs when SetUp stopped early, and then there is no `w`. Otherwise the
        // windows close first, then the POS goes, then the shop, and only after that the base
        // fixture is torn down.
        if (w) {
            w->closeAll();
            w->shop.app.Pos.reset();
        }
        w.reset();
        DeviceTest::TearDown();
    }

    sale_test::SaleShop &shop() { return w->shop; }
    const platform::Dialect &dialect() { return shop().database().dialect(); }
    // Amounts are bound and read through the dialect, so the same expected value holds on both
    // engines.
    Money money(const QString &sql, const QVariantList &v = {}) { return dialect().readMoney(shop().database().scalar(sql, v)); }

    perpos2 *scanned(const QStringList &codes)
    {
        perpos2 *p = perpos2::open();
        // ASSERT macros need a function that returns void, so a non-fatal check is used here.
        EXPECT_NE(p, nullptr);
        for (const QString &code : codes) {
            QTest::keyClicks(p->pos()->barcode(), code);
            QTest::keyClick(p->pos()->barcode(), Qt::Key_Return);
        }
        // What the scans showed is not this test's business.
        displayPty.written();
        return p;
    }

    // Scans one more item into the window already open, which is how a test rings up several
    // customers in a row. The display's bytes are dropped as in `scanned`.
    void scanInto(perpos2 *p, const QString &code)
    {
        QTest::keyClicks(p->pos()->barcode(), code);
        QTest::keyClick(p->pos()->barcode(), Qt::Key_Return);
        displayPty.written();
    }

    // F4, then `driver` in the payment window; returns whether the window was still shown
    // when the driver ended (it is hidden then with Esc).
    bool pay(perpos2 *p, const std::function<void(sk *)> &driver)
    {
        bool stillShown = false;
        // Guards the result: if F4 opened no modal window, `stillShown` would stay false and look
        // just like a completed settlement.
        bool ran = false;
        // The handler is installed before F4 is pressed and writes to the locals by reference;
        // they are read as soon as the press returns.
        testing_support::whenModal([&](QWidget *modal) {
            ran = true;
            auto *s = qobject_cast<sk *>(modal);
            if (!s)
                return;
            driver(s);
            // Visibility is taken before Esc, as Esc hides the window too. True therefore means
            // that the driver left the bill unsettled, and false that the window closed by itself
            // after a commit.
            stillShown = s->isVisible();
            if (stillShown)
                QTest::keyClick(s, Qt::Key_Escape);
        });
        press(p->pos()->barcode(), Qt::Key_F4);
        EXPECT_TRUE(ran);
        return stillShown;
    }

    static void type(sk *s, const char *amount)
    {
        s->receivedBox()->setFocus();
        // The box may already hold an amount, so it is selected and the first key replaces it.
        // Typing "150" thus passes through 1.00, 15.00 and 150.00, and the display gets a frame
        // for each.
        s->receivedBox()->selectAll();
        QTest::keyClicks(s->receivedBox(), QString::fromLatin1(amount));
    }
    // Enter takes the typed amount into a pay row for the selected method and leaves the window
    // open, so that another method can follow.
    static void enter(sk *s) { QTest::keyClick(s->receivedBox(), Qt::Key_Return); }
    // Confirms the settlement. An amount still in the received box is taken along, so `enter`
    // beforehand is optional.
    static void plus(sk *s) { press(s, Qt::Key_Plus, "+"); }

    // Picks K001 by keyboard. The picker's result and the No must be in place before the keys are
    // pressed, since the question comes up while they are handled. Tests that need a further
    // answer add it after this call, when the No has been used.
    void chooseMember(sk *s)
    {
        w->pickerAnswers["xzkh"] = {qlonglong(member)};
        shop().rec.answers.push_back(platform::Answer::No);   // no re-pricing
        press(s, Qt::Key_End);
        QTest::keyClick(s->focusWidget(), Qt::Key_Space);
    }

    // The rows of the one document written, as text.
    QString header()
    {
        QSqlQuery q(shop().db());
        EXPECT_TRUE(q.exec("SELECT sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort FROM TabSell"));
        QStringList out;
        while (q.next())
            out << QString("%1 customer=%2 count=%3 pay=%4 short=%5")
                       .arg(q.value(0).toString().trimmed(), q.value(1).toString(),
                            dialect().readMoney(q.value(2)).toString(2), dialect().readMoney(q.value(3)).toString(2),
                            dialect().readMoney(q.value(4)).toString(2));
        // Documents are joined, not cut to the first, so an unexpected second one makes the
        // comparison fail.
        return out.join(" | ");
    }
    // Sorted by method id to give a fixed order: the member card (-2) comes before cash (-1), and
    // the shop's own methods have ids assigned by the database. Rows of every document are
    // returned, so this suits tests that write a single one.
    QStringList payments()
    {
        QSqlQuery q(shop().db());
        EXPECT_TRUE(q.exec("SELECT PayMethod, PayMoney FROM TabSellPay ORDER BY PayMethod"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "=" + dialect().readMoney(q.value(1)).toString(2);
        return out;
    }
    // Quantities keep their stored sign, which is negative for goods sold. Goods other than the
    // towel are labelled as toothpaste, which is enough for the two items the shop has.
    QStringList goodsLines()
    {
        QSqlQuery q(shop().db());
        EXPECT_TRUE(q.exec("SELECT listGoods, listCount, listMoney FROM TabList ORDER BY listGoods"));
        QStringList out;
        while (q.next())
            out << QString("%1 x%2=%3").arg(q.value(0).toLongLong() == towel ? "毛巾" : "牙膏",
                                           dialect().readMoney(q.value(1)).toString(0),
                                           dialect().readMoney(q.value(2)).toString(2));
        return out;
    }
    double stock(qint64 goods)
    {
        return shop().database().scalar("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = '01'", {goods}).toDouble();
    }
    // The last document's number.
    QString number() { return shop().database().scalar("SELECT MAX(sellCodeNumber) FROM TabSell").toString().trimmed(); }

    // After a committed settlement the window is ready for the next customer.
    void expectCleared(perpos2 *p)
    {
        EXPECT_FALSE(p->payment()->isVisible());
        EXPECT_EQ(p->bill().lineCount(), 0);
        EXPECT_EQ(p->bill().pays()->rowCount(), 0);
        EXPECT_EQ(p->pos()->totalBox()->text(), "0.00");
        // Focus must be back in the barcode box, or the next customer's first scan would go
        // elsewhere.
        EXPECT_EQ(p->pos()->focusWidget(), p->pos()->barcode());
        EXPECT_TRUE(p->bill().custcode.isEmpty());
        EXPECT_EQ(p->payment()->customerLabel()->text(), "未选择客户");
        EXPECT_EQ(p->payment()->saleTypeList()->currentText(), "销售");
        // -1 is cash, the method a new bill starts with. Together with the checks on customer,
        // sale type and credit box, this shows that no choice of the last customer carries over to
        // the next.
        EXPECT_EQ(p->payment()->selectedPayId(), -1);
        EXPECT_FALSE(p->payment()->creditBox()->isChecked());
    }

    // Declared before `w`, so the terminals outlive the windows and the POS when the members are
    // destroyed in reverse order.
    Pty printerPty, displayPty, drawerPty;
    std::unique_ptr<sale_test::SaleWindows> w;
    qint64 towel = 0, paste = 0, member = 0, voucher = 0;
};

TEST_P(SellByKeys, ACashSaleWithChange)
{
    perpos2 *p = scanned({"A60", "B40"});
    EXPECT_FALSE(pay(p, [&](sk *s) {
        type(s, "150");
        enter(s);
        plus(s);
    }));
    EXPECT_TRUE(shop().rec.boxes.empty()) << sale_test::shownBoxes(shop().rec).join('\n').toStdString();
    // Customer -1 means that none was chosen. The document records the 100.00 due, not the 150.00
    // handed over; the 50.00 change appears only on the display.
    EXPECT_EQ(header(), number() + " customer=-1 count=100.00 pay=100.00 short=0.00");
    EXPECT_TRUE(number().startsWith("LS"));
    // The change comes off the cash row.
    EXPECT_EQ(payments(), QStringList{"-1=100.00"});
    // A sale takes the quantities out of stock.
    EXPECT_EQ(goodsLines(), QStringList({"毛巾 x-1=60.00", "牙膏 x-1=40.00"}));
    EXPECT_EQ(stock(towel), 9);
    EXPECT_EQ(stock(paste), 9);
    // The total when shown, each keystroke of the amount, the change after the commit.
    EXPECT_EQ(displayPty.written().toHex(' '),
              (shown(2, "100.00") + shown(3, "1.00") + shown(3, "15.00") + shown(3, "150.00") + shown(4, "50.00")).toHex(' '));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    const QString receipt = QStringDecoder("GB18030")(printerPty.written());
    EXPECT_TRUE(receipt.contains(number())) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains("毛巾")) << receipt.toStdString();
    EXPECT_EQ(sale::lastPrintout(), sale::Printout::Receipt);
    expectCleared(p);
}

// The devices set as the hardware form offers them (space parity), on terminals that have
// no parity: each says so, with its port and the reason, at the first sale that uses it
// (the display at the scan, the drawer and the printer at the settlement), once per start;
// the sales are written as always.
TEST_P(SellByKeys, DevicesThatRefuseTheirSettingsSaySoOnceAndTheSaleGoesOn)
{
    ini("小票打印机", {{"配置", "9600,S,8,1"}});
    ini("顾客显示屏", {{"配置", "2400,S,8,1"}});
    ini("钱箱", {{"配置", "2400,S,8,1"}});
    const QString check = QStringLiteral("。请在“硬件设置”中检查端口和配置并测试。");
    // The whole list is compared, so the order counts: display at the scan, then drawer, printer,
    // and last the notice that the receipt was not printed.
    const QStringList said = {
        "系统提示|顾客显示屏（COM2）无法使用：" + displayPty.device() + "不接受配置“2400,S,8,1”" + check,
        "系统提示|钱箱（COM3）无法使用：" + drawerPty.device() + "不接受配置“2400,S,8,1”" + check,
        "系统提示|小票打印机（COM1）无法使用：" + printerPty.device() + "不接受配置“9600,S,8,1”" + check,
        "系统提示|" + sale::kReceiptNotPrinted};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a restart");
        // A new POS stands for a restart: it reads the changed settings and has not yet reported
        // any device.
        shop().app.Pos = std::make_shared<POS>();
        for (int sale = 0; sale < 2; ++sale) {
            SCOPED_TRACE(sale == 0 ? "the first sale" : "the next sale");
            shop().rec.boxes.clear();
            perpos2 *p = scanned({"A60"});
            EXPECT_FALSE(pay(p, [&](sk *s) { plus(s); }));
            // The device messages come with the first sale of each start only, while the missing
            // receipt is reported at every sale, hence just the last entry for the second one.
            EXPECT_EQ(sale_test::shownBoxes(shop().rec), sale == 0 ? said : QStringList{said.last()});
            expectCleared(p);
            p->close();
        }
    }
    // Two starts with two sales each make four documents, and the towels go from 10 to 6.
    EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 4);
    EXPECT_EQ(stock(towel), 6);
    EXPECT_TRUE(displayPty.written().isEmpty());
    EXPECT_TRUE(drawerPty.written().isEmpty());
    EXPECT_TRUE(printerPty.written().isEmpty());
}

TEST_P(SellByKeys, AMemberPaysByCardAndCash)
{
    perpos2 *p = scanned({"A60", "B40"});
    EXPECT_FALSE(pay(p, [&](sk *s) {
        chooseMember(s);
        EXPECT_EQ(s->customerLabel()->text(), "[K001]王五");
        press(s, Qt::Key_PageDown);
        type(s, "70");
        enter(s);
        // The methods run cash, card, voucher and then round again, so two steps from the card
        // lead back to cash.
        press(s, Qt::Key_PageDown);
        press(s, Qt::Key_PageDown);
        EXPECT_EQ(s->selectedPayId(), -1);
        type(s, "30");
        // F4 inside the payment window confirms as well, and takes the 30 still in the box as the
        // cash row. The card's share leaves the member 100 - 70 = 30.
        press(s, Qt::Key_F4);
    }));
    EXPECT_EQ(header(), number() + QString(" customer=%1 count=100.00 pay=100.00 short=0.00").arg(member));
    EXPECT_EQ(payments(), QStringList({"-2=70.00", "-1=30.00"}));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("30"));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    expectCleared(p);
}

TEST_P(SellByKeys, AReturnGoesBackToTheCard)
{
    perpos2 *p = scanned({"B40"});
    EXPECT_FALSE(pay(p, [&](sk *s) {
        chooseMember(s);
        // PageUp changes the sale type to a return. The amount is still typed as a positive 40;
        // the document and its pay row store -40.00, the card rises from 100 to 140 and the stock
        // from 10 to 11.
        press(s, Qt::Key_PageUp);
        EXPECT_EQ(s->saleTypeList()->currentText(), "退货");
        press(s, Qt::Key_PageDown);
        type(s, "40");
        enter(s);
        plus(s);
    }));
    EXPECT_EQ(header(), number() + QString(" customer=%1 count=-40.00 pay=-40.00 short=0.00").arg(member));
    EXPECT_EQ(payments(), QStringList{"-2=-40.00"});
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("140"));
    EXPECT_EQ(stock(paste), 11);
    // Only the last frame is compared, since the total and the typed digits come before it.
    EXPECT_EQ(displayPty.written().right(shown(4, "0.00").size()).toHex(' '), shown(4, "0.00").toHex(' '));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    expectCleared(p);
}

TEST_P(SellByKeys, ACreditSaleToACustomer)
{
    shop().database().exec("UPDATE TabCustomer SET creditMoney = ?", {dialect().bindMoney(m("1000"))});
    perpos2 *p = scanned({"A60", "B40"});
    EXPECT_FALSE(pay(p, [&](sk *s) {
        chooseMember(s);
        // Replaces the queue instead of adding to it. It must come after `chooseMember`, whose own
        // question has been answered by then.
        shop().rec.answers = {platform::Answer::Yes};   // the amount owed
        press(s, Qt::Key_Slash, "/");
        EXPECT_TRUE(s->creditBox()->isChecked());
        type(s, "30");
        enter(s);
        // 30 received less 100 due. The box shows the debt as a negative change, whereas the
        // display gets it without the sign, as 70.00.
        EXPECT_EQ(s->changeBox()->text().trimmed(), "-70.00");
        QTest::mouseClick(s->findChild<QPushButton *>("ok"), Qt::LeftButton);
    }));
    // Within the customer's credit limit only the amount owed is asked about.
    ASSERT_EQ(shop().rec.boxes.size(), 2u);   // the re-pricing question, then the amount owed
    EXPECT_TRUE(shop().rec.last().text.startsWith("此笔是欠款,欠款为-70.00吗？")) << shop().rec.last().text.toStdString();
    EXPECT_EQ(header(), number() + QString(" customer=%1 count=100.00 pay=30.00 short=70.00").arg(member));
    EXPECT_EQ(payments(), QStringList{"-1=30.00"});
    EXPECT_EQ(displayPty.written().right(shown(4, "70.00").size()).toHex(' '), shown(4, "70.00").toHex(' '));
    expectCleared(p);
}

TEST_P(SellByKeys, AShopPayMethod)
{
    perpos2 *p = scanned({"A60"});
    EXPECT_FALSE(pay(p, [&](sk *s) {
        // No customer is chosen here, yet the card still takes its place in the list, so the
        // voucher is two steps from cash.
        press(s, Qt::Key_PageDown);
        press(s, Qt::Key_PageDown);
        EXPECT_EQ(s->selectedPayName(), "购物券");
        // The confirmation takes the received amount into its row.
        plus(s);
    }));
    EXPECT_EQ(payments(), QStringList{QString::number(voucher) + "=60.00"});
    EXPECT_EQ(header(), number() + " customer=-1 count=60.00 pay=60.00 short=0.00");
    expectCleared(p);
}

TEST_P(SellByKeys, F5PrintsNoReceiptForThatConfirmationOnly)
{
    perpos2 *p = scanned({"A60"});
    EXPECT_FALSE(pay(p, [&](sk *s) { press(s, Qt::Key_F5); }));
    EXPECT_EQ(sale::lastPrintout(), sale::Printout::None);
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    const QString first = number();
    // F5 refused (owed without a customer), then "+": printed.
    scanInto(p, "B40");
    EXPECT_FALSE(pay(p, [&](sk *s) {
        // 10 against a bill of 40 leaves 30 owed, which is refused without a customer. The exact
        // list of boxes also shows that the earlier sale raised none.
        type(s, "10");
        press(s, Qt::Key_F5);
        EXPECT_EQ(sale_test::shownBoxes(shop().rec), QStringList{"错误|需要存在客户才能欠款操作！"});
        EXPECT_TRUE(s->isVisible());
        type(s, "40");
        plus(s);
        EXPECT_FALSE(s->isVisible());
    }));
    EXPECT_EQ(sale::lastPrintout(), sale::Printout::Receipt);
    EXPECT_NE(number(), first);
    EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 2);
}

TEST_P(SellByKeys, ARefusedSettlementLeavesTheWindowWithItsBillPayRowsCustomerAndSalesperson)
{
    perpos2 *p = scanned({"A60", "B40"});
    // The picker returns id and name separated by a line break; the window shows them as
    // "[0]Admin" and the bill keeps the id 0.
    w->pickerAnswers["xzdgy"] = {QString("0\r\nAdmin")};
    // Another till spent part of the card meanwhile.
    shop().database().exec("UPDATE TabCustomer SET customerBalance = ?", {dialect().bindMoney(m("50"))});
    EXPECT_TRUE(pay(p, [&](sk *s) {
        chooseMember(s);
        QTest::mouseClick(s->salespersonLabel(), Qt::LeftButton);
        press(s, Qt::Key_PageDown);
        type(s, "100");
        plus(s);
        EXPECT_TRUE(shop().rec.last().text.startsWith("会员卡余额不足，仅剩 50.00 元，")) << shop().rec.last().text.toStdString();
        EXPECT_TRUE(s->isVisible());
        // The received box is empty because the 100 has already moved into a pay row. The refusal
        // keeps that row, which is why one row is expected below.
        EXPECT_EQ(s->receivedBox()->value(), Money());
        EXPECT_EQ(s->changeBox()->text().trimmed(), "0.00");
        EXPECT_EQ(p->bill().pays()->rowCount(), 1);
        EXPECT_EQ(p->bill().custcode, "K001");
        EXPECT_EQ(s->customerLabel()->text(), "[K001]王五");
        EXPECT_EQ(s->salespersonLabel()->text(), "[0]Admin");
        EXPECT_EQ(p->bill().employee, 0);
    }));
    EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 0);
    EXPECT_EQ(p->bill().lineCount(), 2);
    EXPECT_EQ(stock(towel), 10);
    EXPECT_TRUE(drawerPty.written().isEmpty());
}

TEST_P(SellByKeys, TheLastReceiptPrintsAgainFromThePaymentWindow)
{
    // The receipt's date line is the time of printing.
    const auto receipt = [this] {
        QString text = QStringDecoder("GB18030")(printerPty.written());
        return text.remove(QRegularExpression(QStringLiteral("日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}")));
    };
    perpos2 *p = scanned({"A60"});
    EXPECT_FALSE(pay(p, [&](sk *s) { plus(s); }));
    const QString first = receipt();
    ASSERT_TRUE(first.contains(number())) << first.toStdString();
    // Reprinting settles nothing: the payment window stays open over an empty bill, and the
    // document count is still 1 at the end.
    EXPECT_TRUE(pay(p, [&](sk *s) {
        press(s, Qt::Key_F6);
        EXPECT_TRUE(s->isVisible());
    }));
    EXPECT_EQ(receipt(), first);
    EXPECT_TRUE(pay(p, [&](sk *s) { QTest::mouseClick(s->findChild<QPushButton *>("reprint"), Qt::LeftButton); }));
    EXPECT_EQ(receipt(), first);
    EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 1);
}

// After a restart there is nothing to print again: F6 and the button say so, in the
// window, and nothing reaches the printer.
TEST_P(SellByKeys, NothingToPrintAgainIsSaid)
{
    sale::forgetLastReceipt();
    perpos2 *p = scanned({"A60"});
    EXPECT_TRUE(pay(p, [&](sk *s) {
        press(s, Qt::Key_F6);
        EXPECT_TRUE(s->isVisible());
        QTest::mouseClick(s->findChild<QPushButton *>("reprint"), Qt::LeftButton);
    }));
    // One box from F6 and one from the button, with the same text.
    ASSERT_EQ(shop().rec.boxes.size(), 2u) << shop().rec.texts().join('|').toStdString();
    for (const auto &box : shop().rec.boxes) {
        EXPECT_EQ(box.text, sale::kNothingToReprint);
        EXPECT_EQ(box.title, "提示");
        EXPECT_EQ(box.icon, platform::Icon::Information);
    }
    EXPECT_TRUE(printerPty.written().isEmpty());
    EXPECT_EQ(p->bill().lineCount(), 1);
}

TEST_P(SellByKeys, TheShiftReportMatchesWhatWasSold)
{
    shop().database().exec("UPDATE TabCustomer SET creditMoney = ?", {dialect().bindMoney(m("1000"))});
    perpos2 *p = scanned({"A60", "B40"});
    // Cash with change.
    EXPECT_FALSE(pay(p, [&](sk *s) {
        type(s, "150");
        plus(s);
    }));
    // A member by card and cash.
    scanInto(p, "A60");
    scanInto(p, "B40");
    EXPECT_FALSE(pay(p, [&](sk *s) {
        // `chooseMember` is needed for each member sale, because the window drops the customer
        // after every commit.
        chooseMember(s);
        press(s, Qt::Key_PageDown);
        type(s, "70");
        enter(s);
        press(s, Qt::Key_PageDown);
        press(s, Qt::Key_PageDown);
        type(s, "30");
        plus(s);
    }));
    // A return refunded in cash.
    scanInto(p, "B40");
    EXPECT_FALSE(pay(p, [&](sk *s) {
        press(s, Qt::Key_PageUp);
        // Nothing is typed, so the confirmation refunds the full 40.00 in cash.
        plus(s);
    }));
    // On credit for the member.
    scanInto(p, "A60");
    scanInto(p, "B40");
    EXPECT_FALSE(pay(p, [&](sk *s) {
        chooseMember(s);
        shop().rec.answers.push_back(platform::Answer::Yes);
        press(s, Qt::Key_Slash, "/");
        type(s, "30");
        plus(s);
    }));
    ASSERT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 4);

    // The range is wide enough to hold the documents whatever the clock says. The final 100 is the
    // float the shift starts with.
    const auto r = till::shiftReport(shop().db(), {"2000-01-01 00:00:00.000", "2100-01-01 00:00:00.000", 0, "01", m("100")});
    ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
    QStringList lines;
    for (const till::ReportLine &l : r.valueOr({}))
        lines << l.label + "=" + l.amount.toString(2);
    const QStringList expected{
        "初始金额=100.00",
        "销售额=260.00",              // 100 + 100 - 40 + 100
        "销售金额=160.00",            // cash of the documents 100 + 30 - 40 + 30, less the returns -40
        "退货金额=-40.00",
        "欠款金额=70.00",
        "客户消费金额=200.00",         // the member's two
        "不记名客户消费金额=60.00",    // 100 - 40
        "付款方式-现金=120.00",
        "付款方式-会员卡=70.00",
    };
    // These lines are looked up by content, so further lines or another order do not matter; only
    // the closing line is tied to its place.
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in " << lines.join(", ").toStdString();
    // Cash is 100 + 30 - 40 + 30 = 120, and the float of 100 makes 220. The card's 70 and the 70
    // owed are not part of it.
    EXPECT_EQ(lines.last(), "实收金额=220.00");   // the cash taken and the float
}

TEST_P(SellByKeys, AWriteThatFailsOnTheServerLeavesTheWindowAndConfirmsAgain)
{
    perpos2 *p = scanned({"A60", "B40"});
    // Not armed yet: the count starts just before the confirmation, so that it falls on the
    // settlement's own writes.
    testing_support::RefuseNthWrite fault(shop().db());
    EXPECT_FALSE(pay(p, [&](sk *s) {
        chooseMember(s);
        type(s, "100");
        // A write part-way through the settlement is refused by the server.
        fault.arm(3);
        plus(s);
        EXPECT_EQ(shop().rec.last().text, sale::kSaveFailed);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(p->bill().lineCount(), 2);
        EXPECT_EQ(p->bill().pays()->rowCount(), 1);
        EXPECT_EQ(p->bill().custcode, "K001");
        // Checked while the window is still open, before the retry: a write refused midway must
        // leave neither a document nor a change in stock from the writes before it.
        EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 0);
        EXPECT_EQ(stock(towel), 10);
        // Lifts the refusal so that the same bill can be confirmed again. The kept pay row is used
        // as it is, which the single -1=100.00 row afterwards shows.
        fault.arm(0);
        plus(s);
        EXPECT_FALSE(s->isVisible());
    }));
    EXPECT_EQ(shop().database().scalar("SELECT COUNT(*) FROM TabSell").toInt(), 1);
    EXPECT_EQ(payments(), QStringList{"-1=100.00"});
    EXPECT_EQ(stock(towel), 9);
    // One drawer opening: for the committed settlement only.
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    expectCleared(p);
}

TEST_P(SellByKeys, TheDisplayShowsTheNewTotalAfterRepricingAndAfterClearingTheCustomer)
{
    auto &d = shop().database();
    d.exec("INSERT INTO TabCustomer (customerCode, customerName, CustomerPrice, customerBargin) VALUES ('K002', '半价', '售价1', ?)",
           {dialect().bindMoney(m("0.5"))});
    shop().load();
    perpos2 *p = scanned({"A60", "B40"});
    EXPECT_TRUE(pay(p, [&](sk *s) {
        w->pickerAnswers["xzkh"] = {d.scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K002'")};
        // One Yes for re-pricing when the customer is chosen and one for going back when the
        // customer is cleared. The factor 0.5 takes the bill from 100 to 50, and clearing restores
        // 100.
        shop().rec.answers = {platform::Answer::Yes, platform::Answer::Yes};
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        EXPECT_EQ(p->bill().total(), m("50"));
        QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
        EXPECT_EQ(p->bill().total(), m("100"));
    }));
    // Three total frames: on opening, after the choice and after the clearing. No amount is typed,
    // so there are no frames for money received.
    EXPECT_EQ(displayPty.written().toHex(' '), (shown(2, "100.00") + shown(2, "50.00") + shown(2, "100.00")).toHex(' '));
    EXPECT_TRUE(drawerPty.written().isEmpty());
}

// googletest allows only letters, digits and underscores in these suffixes; they let one engine's
// run be picked out by name.
INSTANTIATE_TEST_SUITE_P(Drivers, SellByKeys, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine> &i) { return i.param == Engine::Sqlite ? "SQLite" : "PostgreSQL"; });

} // namespace
