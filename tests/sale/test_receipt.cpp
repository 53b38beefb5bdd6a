// The end of a committed settlement on both drivers: the change on the customer display,
// the drawer, the receipt on a serial receipt printer (exact bytes on pseudo-terminals),
// the delivery note through the report engine, the receipt variables, a printer that does
// not take the receipt and the reprint, and the operator, customer and supplier variables.

#include "salefixture.h"

#include "../report/fake_printers.h"
#include "bill.h"
#include "cursor.h"
#include "device_fixture.h"
#include "dialect.h"
#include "pos.h"
#include "receipt.h"
#include "reportsettings.h"
#include "settlement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

using platform::Engine;
using sale::Printout;
using sale_test::m;
using testing_support::Pty;
using till_test::hex;

// The drawer tests compare everything its line received with this one sequence, so a command sent
// twice fails as surely as a missing one.
const QByteArray kDrawer = hex("1B700032FA");

// What the display gets for a change: the change mode, then the amount.
QByteArray displayed(const char *amount)
{
    // The amount travels as plain ASCII between the fixed bytes and the closing 0D:
    // displayed("0.00") is 1B7334 1B5141 302E3030 0D.
    return hex("1B7334") + hex("1B5141") + QByteArray(amount) + hex("0D");
}

QString gb(const QByteArray &bytes)
{
    // GB18030 is looked up by name because it is not one of Qt's built-in encodings. A new decoder
    // for each call carries no state over, so the bytes passed in must hold whole characters.
    QStringDecoder decode("GB18030");
    return decode(bytes);
}

// Nothing goes raw to a real default printer from these tests.
using RecordingRawPrinterGuard = till_test::RecordingRawPrinter;

// One line to sell. Quantity and price stay text until m() turns them into Money, and price is the
// price sold at; addLine() supplies the list price, and the gap between the two is the discount.
struct Line {
    qint64 goods;
    const char *qty;
    const char *price;
};

// Puts pseudo-terminals in place of the printer, the display and the drawer, and a fresh shop with
// two goods, one operator and one member behind them. Tests go through settle(), which commits a
// real sale and then runs the end of the settlement; they read the outcome from the terminals,
// from the report variables and from the recorded boxes.
class Receipt : public till_test::DeviceTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The devices have to be connected before the POS object is built further down, which
        // takes its device settings when it is constructed.
        connectSaleDevices(printerPty, displayPty, drawerPty);
        // A fatal assertion in a called function only leaves that function, so without this check
        // the set-up would carry on without devices.
        if (HasFatalFailure())
            return;

        shop = std::make_unique<sale_test::SaleShop>(GetParam());
        // The blanks around the shop name are deliberate: the receipt is expected to show it
        // trimmed.
        shop->app.mc = QStringLiteral(" 好邻居便利店 ");
        shop->app.AmountDec = 0;
        // The cashier's name differs from the operator's on purpose. 收银员 prints this text with its
        // shift, while 操作员 is looked up by uid and prints "ANNA".
        shop->app.UserName = QStringLiteral("ANNA(早班)");
        cola = shop->addGoods({"6901", "", "可乐", "10.00"});
        rice = shop->addGoods({"6902", "", "大米", "50.00"});
        shop->addStock(cola, "01", 100);
        shop->addStock(rice, "01", 100);
        auto &d = shop->database();
        d.exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA ', 'x')");
        anna = d.scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA '").toLongLong();
        shop->app.uid = int(anna);
        // The address, both phone numbers, the contact person and 赵六 differ from one another, so a
        // variable filled from the wrong column shows up. The balance goes through the dialect
        // because the two engines do not store money alike.
        d.exec("INSERT INTO TabCustomer (customerCode, customerName, customerAddress, customerTel, cont_person, "
               "customertax, telephone, relat_user, customerBalance) "
               "VALUES ('K001', '王五', '人民路1号', '13800000000', '王小五', '010-1234', '13900000000', '赵六', ?)",
               {d.dialect().bindMoney(m("500"))});
        member = d.scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K001'").toLongLong();
        d.exec("INSERT INTO TabMarks (CustomerId, MarksCount) VALUES (?, ?)", {member, d.dialect().bindMoney(m("100"))});
        // Loading comes after the inserts, so that the cached tables start out with these rows.
        shop->load();
        shop->app.Pos = std::make_shared<POS>();
        // Stops a wrong configuration here. With the printer disabled nothing reaches the paper
        // and no box appears, which would be harder to trace in the tests.
        ASSERT_TRUE(shop->app.Pos->Printer.enabled);
        // The last printout is kept outside the shop and outlives a test. Left in place, it would
        // let reprintLastReceipt() succeed before the current test has printed anything.
        sale::forgetLastReceipt();
        bill.createtable(int(anna), 0, 2);
    }
    void TearDown() override
    {
        sale::forgetLastReceipt();
        // The shop is missing when the set-up stopped early at the devices. The POS goes first,
        // then the shop, and the base class takes down the devices last.
        if (shop)
            shop->app.Pos.reset();
        shop.reset();
        DeviceTest::TearDown();
    }

    // Appends a complete row to the bill's cursor. Any goods id other than cola's is treated as
    // rice, so a third article would need its own code, name and list price here.
    void addLine(const Line &l)
    {
        cursor::Cursor *c = bill.lines();
        const qint64 r = c->append();
        const bool isCola = l.goods == cola;
        c->setValue(r, sale::line::GoodsId, l.goods);
        c->setValue(r, sale::line::Code, QString(isCola ? "6901" : "6902"));
        c->setValue(r, sale::line::Name, QString(isCola ? "可乐" : "大米"));
        c->setValue(r, sale::line::Unit, QStringLiteral("个"));
        c->setValue(r, sale::line::OriginalPrice, QVariant::fromValue(m(isCola ? "10.00" : "50.00")));
        c->setValue(r, sale::line::RefPrice, QVariant::fromValue(m(l.price)));
        // The discount factor stays 1 even when the price is below the list price. The expected 优惠
        // follows from the prices instead: two colas at 9.00 against 10.00 give 2 × 1.00 = 2.00.
        c->setValue(r, sale::line::Discount, QVariant::fromValue(m("1")));
        c->setValue(r, sale::line::Price, QVariant::fromValue(m(l.price)));
        c->setValue(r, sale::line::Quantity, QVariant::fromValue(m(l.qty)));
        c->setValue(r, sale::line::Amount, QVariant::fromValue(m(l.qty) * m(l.price)));
    }
    void addPay(const char *amount)
    {
        cursor::Cursor *p = bill.pays();
        const qint64 r = p->append();
        p->setValue(r, sale::pay::Method, QStringLiteral("现金"));
        // The id -1 goes with 现金, the cash row.
        p->setValue(r, sale::pay::PayId, -1);
        p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
    }

    // Settles the bill as the payment window does, then finishes it; the bill is reset
    // right after, as the window resets it.
    sale::ReceiptOutcome settle(const QList<Line> &lines, const char *paid, bool withMember,
                                int receiptFlag = 1, bool deliveryNote = false, bool noPrint = false)
    {
        // The lines are added to whatever the bill already holds, so the bill must be empty on
        // entry. SetUp() and the reset at the end of this method see to that.
        for (const Line &l : lines)
            addLine(l);
        addPay(paid);
        // An empty customer code makes the sale anonymous.
        bill.custcode = withMember ? QStringLiteral("K001") : QString();
        bill.saleType = saleType;
        sale::SettlementSettings s;
        s.warehouse = shop->app.posmrck;
        s.fkcxs = QStringLiteral("是");
        s.operatorId = int(anna);
        sale::Settlement settlement(bill, s, shop->db(), QStringLiteral("现金"));
        const platform::Result<QString> number = settlement.settle();
        // ASSERT cannot be used in a function that returns a value, so a failed settlement is
        // recorded here and the method goes on with an empty number.
        EXPECT_TRUE(number) << (number ? "" : number.error().text().toStdString());
        lastNumber = number ? *number : QString();
        sale::ReceiptInput in;
        // The input points at the live bill instead of a copy. The lines must therefore stay until
        // finishSettlement() returns, which is why createtable() comes after it.
        in.bill = &bill;
        in.number = lastNumber;
        // The blanks around the type, and around the warehouse below, check that both are trimmed
        // before they reach the variables and the paper.
        in.saleType = QLatin1Char(' ') + saleType + QLatin1Char(' ');
        in.total = bill.total();
        in.paid = bill.paid();
        // The change is signed: 80.00 paid on 100.00 gives -20.00.
        in.change = settlement.change();
        // The owed amount is read back from the committed sale, so the receipt gets what was
        // stored and not a figure worked out in the test.
        in.owed = shop->database().dialect().readMoney(
            shop->database().scalar("SELECT sellMoneyShort FROM TabSell WHERE sellCodeNumber = ?", {lastNumber}));
        in.customerId = settlement.customerId();
        in.salesperson = QStringLiteral("无");
        in.warehouse = QStringLiteral(" 01 ");
        in.cashier = shop->app.UserName;
        in.noPrint = noPrint;
        in.deliveryNote = deliveryNote;
        in.receiptFlag = receiptFlag;
        const sale::ReceiptOutcome out = sale::finishSettlement(in);
        bill.createtable(int(anna));
        return out;
    }
    // A missing name also gives an empty string, so a comparison with "" cannot tell an unset
    // variable from an empty one.
    QString var(const char *name) const { return shop->app.reportVariables.value(QString::fromUtf8(name)); }

    // Members are destroyed in reverse order, so the terminals outlive the shop even when
    // TearDown() did not release it.
    Pty printerPty, displayPty, drawerPty;
    std::unique_ptr<sale_test::SaleShop> shop;
    sale::Bill bill{70, 0, 2};
    qint64 cola = 0, rice = 0, anna = 0, member = 0;
    QString lastNumber;
    // Read by settle(); a test sets it beforehand to turn the next settlement into a return.
    QString saleType = sale::SaleTypeSale;
};

TEST_P(Receipt, PaidExactlyShowsNoChangeOpensTheDrawerAndPrintsTheWholeReceipt)
{
    const auto out = settle({{cola, "2", "10.00"}}, "20.00", false);
    EXPECT_EQ(out.printout, Printout::Receipt);
    EXPECT_FALSE(out.failed);
    // Comparing hex text instead of raw bytes makes a failure readable, since the sequences hold
    // control characters.
    EXPECT_EQ(displayPty.written().toHex(' '), displayed("0.00").toHex(' '));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    EXPECT_EQ(var("找零"), "0.00");
    EXPECT_EQ(var("应付"), "20.00");
    EXPECT_EQ(var("实付"), "20.00");
    EXPECT_EQ(var("优惠"), "0.00");
    // Nothing owed is a bare "0", not "0.00", and in that case the receipt leaves out its 欠款 line.
    EXPECT_EQ(var("欠款"), "0");
    EXPECT_EQ(var("金额大写"), "贰拾元");
    // The amount decimals are 0, as set in SetUp(), yet the amounts above keep two places.
    EXPECT_EQ(var("nAmountDec"), "0");
    EXPECT_EQ(var("nPriceDec"), "2");
    EXPECT_TRUE(shop->rec.boxes.empty());

    const QByteArray bytes = printerPty.written();
    const QString text = gb(bytes);
    // Encoding the decoded text again gives the same bytes only if every byte was valid GB18030; a
    // character lost in decoding would change the result.
    EXPECT_EQ(bytes, QStringEncoder("GB18030")(text)) << "the receipt goes in GB18030";
    // The date line carries the time of printing; the rest is compared whole.
    const QRegularExpression dateLine(QStringLiteral("\r日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    // Checked before the line is removed, because removing a missing line does nothing and would
    // hide its absence.
    EXPECT_TRUE(text.contains(dateLine)) << text.toStdString();
    QString withoutDate = text;
    withoutDate.remove(dateLine);
    // Blanks, carriage returns and line feeds all count. Quantity, price and amount are
    // right-aligned: a price of 10.00 has three blanks after the ×, and 9.00 has four.
    EXPECT_EQ(withoutDate, QStringLiteral(
        " \u3000\u3000\u3000\u3000\u3000欢迎光临"
        "\r好邻居便利店"
        "\r单号：%1"
        "\r收银员：ANNA(早班) 仓库：01"
        "\r类型：销售 导购：无"
        "\r客户：不记名客户"
        "\r--------------------------------"
        "\r品名/数量×单价 金额"
        "\r--------------------------------"
        "\r可乐"
        "\r     2个 ×   10.00      20.00"
        "\r--------------------------------"
        "\r应付：20.00 优惠：0.00"
        "\r实付：20.00 找零：0.00"
        "\r大写：贰拾元"
        "\r操作员：ANNA"
        "\r--------------------------------"
        "\r谢谢\n\n\n\n\n").arg(lastNumber));
}

// The change, the owed amount and the discount of a sale paid exactly, on credit and below the list price.
TEST_P(Receipt, ChangeOwedAmountAndDiscountOnDisplayVariablesAndPaper)
{
    // On credit, 2 × 50.00 = 100.00 less 80.00 paid leaves 20.00 owed; the variable and the paper
    // show the change as -20.00, but the display shows 20.00 without the sign. Two colas at 9.00
    // come to 18.00, so 20.00 paid gives 2.00 back. In the last case 100.00 - 60.00 = 40.00, and
    // the second article follows a line feed and a blank where the first follows a carriage
    // return.
    const struct {
        const char *name;
        QList<Line> lines;
        const char *paid;
        bool member;
        const char *display, *change, *owed, *discount;
        QStringList onPaper;
    } cases[] = {
        {"credit 80 of 100", {{rice, "2", "50.00"}}, "80.00", true, "20.00", "-20.00", "20", "0.00",
         {"\r应付：100.00 优惠：0.00", "\r实付：80.00 找零：-20.00", "\r欠款：20.00", "\r大写：壹佰元"}},
        {"two at 9.00 of 10.00", {{cola, "2", "9.00"}}, "20.00", false, "2.00", "2.00", "0", "2.00",
         {"\r应付：18.00 优惠：2.00", "\r实付：20.00 找零：2.00", "\r     2个 ×    9.00      18.00"}},
        {"two goods with change", {{cola, "1", "10.00"}, {rice, "1", "50.00"}}, "100.00", false, "40.00", "40.00", "0",
         "0.00", {"\r可乐\r     1个 ×   10.00      10.00\n 大米\r     1个 ×   50.00      50.00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = settle(c.lines, c.paid, c.member);
        EXPECT_EQ(out.printout, Printout::Receipt);
        // Each pass expects a single sequence although the terminals are shared by all cases. This
        // relies on written() handing over only what has arrived since it was last called, so each
        // terminal has to be read in every pass.
        EXPECT_EQ(displayPty.written().toHex(' '), displayed(c.display).toHex(' '));
        EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
        EXPECT_EQ(var("找零"), c.change);
        EXPECT_EQ(var("欠款"), c.owed);
        EXPECT_EQ(var("优惠"), c.discount);
        const QString text = gb(printerPty.written());
        for (const QString &p : c.onPaper)
            EXPECT_TRUE(text.contains(p)) << p.toStdString() << "\n" << text.toStdString();
        // The 欠款 line must be there exactly when something is owed, so this checks its absence as
        // well as its presence.
        EXPECT_EQ(text.contains("欠款："), QString(c.owed) != "0") << text.toStdString();
    }
    EXPECT_TRUE(shop->rec.boxes.empty());
}

// Every variable of a member's sale, and of a return: the drawer opens and the display
// shows the amount given back.
TEST_P(Receipt, EveryVariableOfASaleAndOfAReturn)
{
    // Both passes use the same shop and member, so the return comes on top of the sale's points
    // and stock.
    for (const bool isReturn : {false, true}) {
        SCOPED_TRACE(isReturn ? "return" : "sale");
        saleType = isReturn ? sale::SaleTypeReturn : sale::SaleTypeSale;
        // The quantity stays positive for a return; only saleType marks it as one. The sale has
        // 30.00 - 27.00 = 3.00 change, while the return is settled with exactly 27.00 and has
        // none.
        const auto out = settle({{cola, "3", "9.00"}}, isReturn ? "27.00" : "30.00", true);
        ASSERT_EQ(out.printout, Printout::Receipt);
        EXPECT_EQ(displayPty.written().toHex(' '), displayed(isReturn ? "0.00" : "3.00").toHex(' '));
        EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
        // The total is read after the settlement because it moves with each pass. It is formatted
        // without decimals, as the variable is.
        const QString points = shop->database().dialect()
                                   .readMoney(shop->database().scalar(
                                       "SELECT SUM(MarksCount) FROM TabMarks WHERE CustomerId = ?", {member}))
                                   .toString(0);
        const QMap<QString, QString> expected = {
            {"标题", "　　　　　欢迎光临\r\n好邻居便利店\r\n"},
            {"单号", lastNumber},
            {"应付", "27.00"},
            {"实付", isReturn ? "27.00" : "30.00"},
            {"找零", isReturn ? "0.00" : "3.00"},
            {"收银员", "ANNA(早班)"},
            {"优惠", "3.00"},
            {"总积分", points},
            {"尾注", "谢谢"},
            {"类型", saleType},
            {"导购员", "无"},
            {"仓库", "01"},
            {"金额大写", "贰拾柒元"},
            {"地址", "人民路1号"},
            {"电话", "13800000000"},
            {"欠款", "0"},
            {"整单折扣", "0"},
            {"nAmountDec", "0"},
            {"nPriceDec", "2"},
            {"操作员", "ANNA"},
            {"客户编号", "K001"},
            {"客户名称", "王五"},
            {"客户地址", "人民路1号"},
            {"客户联系人", "王小五"},
            {"客户电话", "13800000000"},
            {"客户传真", "010-1234"},
            {"客户联系人手机", "13900000000"},
            {"业务员名称", "赵六"},
        };
        // The whole map is compared, so an extra variable fails like a missing or wrong one. A
        // variable added to the receipt has to be added to the expected list too.
        EXPECT_EQ(shop->app.reportVariables, expected);
        const QString text = gb(printerPty.written());
        EXPECT_TRUE(text.contains("\r类型：" + saleType + " 导购：无")) << text.toStdString();
    }
    // The points cannot be read: "0".
    shop->database().exec("DROP TABLE TabMarks");
    // Skips settle(), since only the variables matter here. The bill was reset by the last pass,
    // so this line stands alone on it.
    addLine({cola, "1", "10.00"});
    sale::ReceiptInput in;
    in.bill = &bill;
    in.customerId = member;
    sale::finishSettlement(in);
    EXPECT_EQ(var("总积分"), "0");
}

// A member's receipt carries the member; the next anonymous one none of it, in the
// variables and on paper.
TEST_P(Receipt, AnAnonymousBillAfterAMemberPrintsNoneOfTheMembersDetails)
{
    // The member's sale has to come first: the report variables stay in the app between
    // settlements, and its leftovers are what the second sale must clear.
    const auto first = settle({{cola, "1", "10.00"}}, "10.00", true);
    ASSERT_EQ(first.printout, Printout::Receipt);
    const QString memberText = gb(printerPty.written());
    const QStringList details = {"K001", "王五", "人民路1号", "13800000000", "王小五", "010-1234", "13900000000", "赵六"};
    // Every detail has to appear on the member's paper first; otherwise its absence from the
    // anonymous receipt would prove nothing.
    for (const QString &d : details)
        EXPECT_TRUE(memberText.contains(d)) << d.toStdString() << "\n" << memberText.toStdString();
    const QString points = shop->database().dialect()
                               .readMoney(shop->database().scalar("SELECT SUM(MarksCount) FROM TabMarks WHERE CustomerId = ?", {member}))
                               .toString(0);
    EXPECT_EQ(var("总积分"), points);
    EXPECT_TRUE(memberText.contains("积分：" + points)) << memberText.toStdString();
    EXPECT_EQ(var("客户名称"), "王五");
    EXPECT_EQ(var("地址"), "人民路1号");
    EXPECT_EQ(var("电话"), "13800000000");

    settle({{cola, "1", "10.00"}}, "10.00", false);
    const QString anonymous = gb(printerPty.written());
    EXPECT_TRUE(anonymous.contains("\r客户：不记名客户")) << anonymous.toStdString();
    for (const QString &d : details)
        EXPECT_FALSE(anonymous.contains(d)) << d.toStdString() << "\n" << anonymous.toStdString();
    EXPECT_FALSE(anonymous.contains("积分：")) << anonymous.toStdString();
    EXPECT_EQ(var("客户名称"), "不记名客户");
    // The customer's name is the one exception, because it holds the text for an anonymous
    // customer instead of being emptied.
    for (const QString &name : sale::customerVariables())
        if (name != "客户名称")
            EXPECT_EQ(shop->app.reportVariables.value(name), "") << name.toStdString();
    for (const char *name : {"地址", "电话", "总积分"})
        EXPECT_EQ(var(name), "") << name;
}

// F5 prints no receipt: the delivery note when its box is ticked, else nothing; the
// display and the drawer work all the same. "不打印单据" sets no variable and prints nothing.
TEST_P(Receipt, NoReceiptByF5OrByTheNoPrintBox)
{
    testing_support::FakePrinters printers;
    const struct {
        const char *name;
        int flag;
        bool note, noPrint;
        Printout printout;
        int pdfs;
    } cases[] = {
        {"F5 with the delivery note", 0, true, false, Printout::DeliveryNote, 1},
        {"F5 without it", 0, false, false, Printout::None, 0},
        {"no print, delivery note ticked", 1, true, true, Printout::None, 0},
        {"no print", 1, false, true, Printout::None, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The files and the variables start afresh in each pass, so a note or a number left by the
        // previous case cannot satisfy the checks. The single seeded variable shows whether the
        // map was touched at all.
        printers.files.clear();
        shop->app.reportVariables = {{"公司名称", "好邻居便利店"}};
        const auto out = settle({{rice, "1", "50.00"}}, "60.00", false, c.flag, c.note, c.noPrint);
        EXPECT_EQ(out.printout, c.printout);
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(displayPty.written().toHex(' '), displayed("10.00").toHex(' '));
        EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
        EXPECT_TRUE(printerPty.written().isEmpty());
        EXPECT_EQ(printers.files.size(), c.pdfs);
        // With noPrint the map must be exactly the seeded one, even when the delivery note is
        // ticked. Without it the variables are filled although F5 alone prints nothing.
        if (c.noPrint)
            EXPECT_EQ(shop->app.reportVariables, (QMap<QString, QString>{{"公司名称", "好邻居便利店"}}));
        else
            EXPECT_EQ(var("单号"), lastNumber);
        // The tests that print a receipt find nPriceDec set, so its absence shows that the
        // receipt's own preparation did not run.
        EXPECT_FALSE(shop->app.reportVariables.contains("nPriceDec"));
    }
    EXPECT_TRUE(shop->rec.boxes.empty());
}

// A text folded so that what pdftotext reads back from the CJK fonts compares with what was
// printed: the radicals it gives for some ideographs (⼾, ⺠) and full-width forms.
QString folded(const QString &s)
{
    // The order matters. Compatibility normalization turns the radical ⼾ into 戶, which the first
    // replacement then maps to 户; ⺠ has no such decomposition and is replaced directly.
    // Normalization also makes the full-width colon a plain one, so expected texts must be folded
    // as well.
    return s.normalized(QString::NormalizationForm_KC).replace(u'戶', u'户').replace(u'⺠', u'民');
}

// The text of a PDF through pdftotext, folded; empty when the tool is missing. pdftotext
// drops digits that follow Latin letters in these PDFs ("LS26..." reads "LS"), so numbers
// are checked in the variables the note printed with.
QString pdfText(const QString &file)
{
    QProcess p;
    // The final "-" sends the text to standard output, so no file has to be cleaned up.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Also false when the program could not be started; the empty text then makes the expectations
    // on the paper fail.
    if (!p.waitForFinished(30000))
        return {};
    return folded(QString::fromUtf8(p.readAllStandardOutput()));
}

// Folds only the expected texts; the PDF's text must already be folded, as pdfText() returns it.
void expectOnPaper(const QString &pdf, const QStringList &expected)
{
    for (const QString &e : expected)
        EXPECT_TRUE(pdf.contains(folded(e))) << e.toStdString() << "\n" << pdf.toStdString();
}

// A copy of a printout in the pictures folder, to look at.
void keepForLooking(const QString &file, const QString &name)
{
    // Without the environment variable no copy is made.
    const QString dir = qEnvironmentVariable("TILL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // QFile::copy() does not overwrite, so an earlier copy has to go first. The tests run once per
    // engine under the same file name, and the copy of the later run is the one that stays.
    QFile::remove(dir + "/" + name);
    QFile::copy(file, dir + "/" + name);
}

// The delivery note is rendered from the bill before the window resets it: the lines,
// the customer, the address, the phone and the total in capitals are on the paper.
TEST_P(Receipt, TheDeliveryNoteCarriesTheBillAndTheCustomer)
{
    // Stops at once when the tool is missing; otherwise each text below would be reported as
    // absent from the paper.
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty());
    testing_support::FakePrinters printers;
    // 2 × 9.00 + 50.00 = 68.00, paid exactly, with 2.00 off the colas. The receipt flag is 1 here,
    // so the ticked note takes the receipt's place and is not printed beside it.
    const auto out = settle({{cola, "2", "9.00"}, {rice, "1", "50.00"}}, "68.00", true, 1, true);
    EXPECT_EQ(out.printout, Printout::DeliveryNote);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(printerPty.written().isEmpty()) << "no receipt beside the delivery note";
    ASSERT_EQ(printers.files.size(), 1);
    EXPECT_EQ(printers.opened, QStringList{QString()});   // the default printer
    EXPECT_EQ(bill.lineCount(), 0);                         // reset after it printed
    const QString text = pdfText(printers.files[0]);
    EXPECT_EQ(var("单号"), lastNumber);
    EXPECT_EQ(var("客户编号"), "K001");
    // Unlike the receipt, the note prints its 欠款 line even when nothing is owed.
    const QStringList expected = {QStringLiteral("销售出库单"), QStringLiteral("单号：LS"), QStringLiteral("客户：王五"),
                             QStringLiteral("6901"), QStringLiteral("可乐"),
                             QStringLiteral("大米"), QStringLiteral("68.00"), QStringLiteral("金额大写：陆拾捌元"),
                             QStringLiteral("送货地址：人民路1号"), QStringLiteral("联系电话：13800000000"),
                             QStringLiteral("优惠：2.00"), QStringLiteral("欠款：0.00")};
    expectOnPaper(text, expected);
    keepForLooking(printers.files[0], "delivery-note.pdf");
}

// A receipt the printer did not take: the printer says why, our box says the sale stays
// saved, and the reprint prints it whole with its own variables, leaving the till's as
// they are.
TEST_P(Receipt, AReceiptThePrinterDidNotTakeIsSaidAndPrintedAgainWhole)
{
    // The device name is taken before the hang-up because the expected message contains it.
    const QString gone = printerPty.device();
    printerPty.hangUp();
    const auto out = settle({{cola, "2", "9.00"}}, "20.00", true);
    // The printout names what was attempted and failed says how it went, so a receipt that was not
    // printed still counts as Receipt and can be reprinted.
    EXPECT_EQ(out.printout, Printout::Receipt);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(sale_test::shownBoxes(shop->rec),
              QStringList({"系统提示|小票打印机（COM1）无法使用：" + gone
                               + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）。请在“硬件设置”中检查端口和配置并测试。",
                           "系统提示|" + sale::kReceiptNotPrinted}));
    // The indexed checks below need both boxes to exist.
    ASSERT_EQ(shop->rec.boxes.size(), 2u);
    EXPECT_EQ(shop->rec.boxes[0].icon, platform::Icon::Exclamation);
    EXPECT_EQ(shop->rec.boxes[1].icon, platform::Icon::Exclamation);
    // The sale is committed before anything is printed, so a printer failure leaves it in the
    // database.
    EXPECT_EQ(shop->database().scalar("SELECT COUNT(*) FROM TabSell WHERE sellCodeNumber = ?", {lastNumber}).toInt(), 1);
    EXPECT_EQ(displayPty.written().toHex(' '), displayed("2.00").toHex(' '));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    const QString number = lastNumber;

    // A different number stands in the variables before the reprint. The paper must still carry
    // the first sale's number, and this value must survive.
    shop->app.reportVariables["单号"] = QStringLiteral("LS-OTHER");
    Pty fixed;
    // The port is mapped anew without rebuilding the POS object, so the reprint has to pick up the
    // current mapping when it prints.
    mapPort("COM1", fixed);
    EXPECT_EQ(sale::lastPrintout(), Printout::Receipt);
    ASSERT_TRUE(sale::reprintLastReceipt());
    const QByteArray first = fixed.written();
    const QString text = gb(first);
    for (const QString &e : {" \u3000\u3000\u3000\u3000\u3000欢迎光临\r好邻居便利店\r单号：" + number,
                             QStringLiteral("\r客户：王五"), QStringLiteral("\r可乐\r     2个 ×    9.00      18.00"),
                             QStringLiteral("\r应付：18.00 优惠：2.00"), QStringLiteral("\r实付：20.00 找零：2.00"),
                             QStringLiteral("\r操作员：ANNA")})
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    // The closing text with its five line feeds shows that the reprint ran to the end and did not
    // stop partway.
    EXPECT_TRUE(text.endsWith("\r谢谢\n\n\n\n\n")) << text.toStdString();
    EXPECT_EQ(shop->app.reportVariables.value("单号"), "LS-OTHER");
    EXPECT_EQ(shop->rec.boxes.size(), 2u);
    // Again, the same paper (but for the date line, the time of printing); no drawer and
    // no display.
    const auto undated = [](const QByteArray &paper) {
        return gb(paper).remove(QRegularExpression(QStringLiteral("日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}")));
    };
    ASSERT_TRUE(sale::reprintLastReceipt());
    EXPECT_EQ(undated(fixed.written()), undated(first));
    // The checks after the settlement already emptied both terminals, so anything found here would
    // come from the reprints.
    EXPECT_TRUE(displayPty.written().isEmpty());
    EXPECT_TRUE(drawerPty.written().isEmpty());
}

// The delivery note on a till without a default printer: the box; the reprint prints it
// once a printer is there.
TEST_P(Receipt, ADeliveryNoteWithoutAPrinterIsSaidAndPrintedAgain)
{
    testing_support::FakePrinters printers;
    // The list is saved before it is cleared, so that the same printers can come back for the
    // reprint.
    const auto all = printers.list;
    printers.list.clear();
    const auto out = settle({{rice, "1", "50.00"}}, "50.00", true, 1, true);
    EXPECT_EQ(out.printout, Printout::DeliveryNote);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(sale_test::shownBoxes(shop->rec), QStringList{"系统提示|" + sale::kDeliveryNoteNotPrinted});
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    printers.list = all;
    ASSERT_TRUE(sale::reprintLastReceipt());
    // Exactly one file: the failed attempt left none, and the reprint made one.
    ASSERT_EQ(printers.files.size(), 1);
    const QString text = pdfText(printers.files[0]);
    expectOnPaper(text, {QStringLiteral("单号：LS"), QStringLiteral("大米"), QStringLiteral("客户：王五")});
}

// A disabled receipt printer prints nothing and says nothing; nothing to reprint before
// the first printout.
TEST_P(Receipt, ADisabledReceiptPrinterPrintsAndSaysNothing)
{
    EXPECT_FALSE(sale::reprintLastReceipt());
    ini("小票打印机", {{"启用", "否"}});
    // The object holds the settings it was built with, so a new one is needed for the change in
    // the ini file to take effect.
    shop->app.Pos = std::make_shared<POS>();
    const auto out = settle({{cola, "1", "10.00"}}, "10.00", false);
    // A disabled printer is not a failure: the outcome is still Receipt with failed false, and the
    // drawer opens as usual.
    EXPECT_EQ(out.printout, Printout::Receipt);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(printerPty.written().isEmpty());
    EXPECT_TRUE(shop->rec.boxes.empty());
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
}

// A receipt printer with a driver: the receipt goes through the report engine to the
// default printer, with the same variables and lines.
TEST_P(Receipt, AReceiptPrinterWithADriverPrintsThroughTheReportEngine)
{
    testing_support::FakePrinters printers;
    RecordingRawPrinterGuard raw;
    // Changing the interface type is what moves the receipt from the serial line to the report
    // engine, so the terminal must stay empty and one PDF must appear.
    ini("小票打印机", {{"启用", "是"}, {"接口类型", "有驱动小票打印机"}});
    shop->app.Pos = std::make_shared<POS>();
    // 18.00 + 50.00 = 68.00, so 70.00 paid leaves 2.00 change, the same figure as the discount on
    // the colas.
    const auto out = settle({{cola, "2", "9.00"}, {rice, "1", "50.00"}}, "70.00", true);
    EXPECT_EQ(out.printout, Printout::Receipt);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(printerPty.written().isEmpty());
    ASSERT_EQ(printers.files.size(), 1);
    const QString text = pdfText(printers.files[0]);
    const QStringList expected = {QStringLiteral("欢迎光临"), QStringLiteral("好邻居便利店"), QStringLiteral("客户：王五"),
                                  QStringLiteral("可乐"), QStringLiteral("大米"), QStringLiteral("应付：68.00"),
                                  QStringLiteral("找零：2.00"), QStringLiteral("优惠：2.00"), QStringLiteral("谢谢")};
    expectOnPaper(text, expected);
    keepForLooking(printers.files[0], "receipt.pdf");
}

INSTANTIATE_FOR_DRIVERS(Receipt);

// ReportSettings over the cached operators, customers and suppliers.
class ReportSettingsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<sale_test::SaleShop>(GetParam());
        auto &d = shop->database();
        // The name is stored with trailing blanks to check that 操作员 and 导购员 come out trimmed.
        d.exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA  ', 'x')");
        anna = d.scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA  '").toLongLong();
        d.exec("INSERT INTO TabCustomer (customerCode, customerName, customerAddress, customerTel, cont_person, "
               "customertax, telephone, relat_user) "
               "VALUES ('K001', '王五', '人民路1号', '13800000000', '王小五', '010-1234', '13900000000', '赵六')");
        member = d.scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K001'").toLongLong();
        d.exec("INSERT INTO TabStorage (storagecode, storageName, storageTel, storageFax, storageAddress, "
               "storageTouchName, storageTouchMobile, storageBank, storageAccounts) "
               "VALUES ('G01', '粮油公司', '010-1', '010-2', '东路2号', '李四', '13700000000', '农业银行', '6228')");
        supplier = d.scalar("SELECT storageId FROM TabStorage WHERE storagecode = 'G01'").toLongLong();
        shop->load();
    }
    // Returns a reference, so a test can replace the app's whole map by assigning to it.
    QMap<QString, QString> &vars() { return shop->app.reportVariables; }

    std::unique_ptr<sale_test::SaleShop> shop;
    qint64 anna = 0, member = 0, supplier = 0;
};

TEST_P(ReportSettingsTest, OperatorAndSalespersonByTheirIds)
{
    shop->database().exec("INSERT INTO TabUser (userName, userPassword) VALUES ('BEN', 'x')");
    // This operator was inserted after load(), so the lookup cannot rely on the rows cached at
    // that time.
    const qint64 ben = shop->database().scalar("SELECT userId FROM TabUser WHERE userName = 'BEN'").toLongLong();
    const struct {
        const char *name;
        // A QVariant because the type counts as well as the value: the operator's own id given as
        // text is ignored.
        QVariant id;
        // A null string and an empty one mean different things here: an unknown id such as 9999
        // clears the variable to "", while an id that is not given leaves "before" in place.
        QString expected;   // null: left as it was
    } cases[] = {
        {"the administrator", 0, "系统管理员"},
        {"an operator, trimmed", anna, "ANNA"},
        {"one added since start-up", ben, "BEN"},
        {"no such operator", 9999, ""},
        {"none", QVariant(), QString()},
        {"-1", -1, QString()},
        {"a text is no number", QString::number(anna), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are seeded in each pass, so the checks show that the operator's argument
        // leaves the salesperson alone.
        vars() = {{"操作员", "before"}, {"导购员", "before"}};
        sale::ReportSettings(QVariant(), c.id);
        EXPECT_EQ(vars().value("操作员"), c.expected.isNull() ? "before" : c.expected);
        EXPECT_EQ(vars().value("导购员"), "before");
        sale::ReportSettings(QVariant(), QVariant(), c.id);
        EXPECT_EQ(vars().value("导购员"), c.expected.isNull() ? "before" : c.expected);
    }
}

TEST_P(ReportSettingsTest, CustomerAndSupplierGroups)
{
    // Compared by position, so the order has to match customerVariables(), as the next list has to
    // match supplierVariables().
    const QStringList customer = {"K001", "王五", "人民路1号", "王小五", "13800000000", "010-1234", "13900000000", "赵六"};
    const QStringList storage = {"G01", "粮油公司", "010-1", "010-2", "东路2号", "李四", "13700000000", "农业银行", "6228"};
    // The default text sets a missing variable apart from an empty one, which a plain lookup would
    // not do.
    const auto group = [this](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << vars().value(n, "(unset)");
        return out;
    };
    // The counts have to equal the lengths of the two name lists: eight for the customer and nine
    // for the supplier.
    const QStringList unsetCustomer(8, "(unset)"), unsetSupplier(9, "(unset)");

    // The receipt's call without a customer: only the operator.
    sale::ReportSettings(-1, anna);
    EXPECT_EQ(vars().value("操作员"), "ANNA");
    EXPECT_EQ(group(sale::customerVariables()), unsetCustomer);

    sale::ReportSettings(member, anna);
    EXPECT_EQ(group(sale::customerVariables()), customer);
    // Not found, not given, or given as text: the group stays.
    for (const QVariant &id : {QVariant(9999), QVariant(-1), QVariant(QString::number(member + 1)), QVariant()}) {
        sale::ReportSettings(id, anna);
        EXPECT_EQ(group(sale::customerVariables()), customer);
    }
    // Filling the customer's group must not touch the supplier's.
    EXPECT_EQ(group(sale::supplierVariables()), unsetSupplier);

    sale::ReportSettings(QVariant(), QVariant(), QVariant(), supplier);
    EXPECT_EQ(group(sale::supplierVariables()), storage);
    sale::ReportSettings(QVariant(), QVariant(), QVariant(), 9999);
    // An unknown supplier leaves the group as it was, like an unknown customer and unlike an
    // unknown operator, whose name is cleared.
    EXPECT_EQ(group(sale::supplierVariables()), storage);

    // A customer added since start-up is found.
    shop->database().exec("INSERT INTO TabCustomer (customerCode, customerName) VALUES ('K002', '新客户')");
    const qint64 added = shop->database().scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K002'").toLongLong();
    sale::ReportSettings(added, QVariant());
    EXPECT_EQ(vars().value("客户编号"), "K002");
    EXPECT_EQ(vars().value("客户名称"), "新客户");
    // The new customer has no address. The empty value must replace the previous member's, so a
    // customer that is found overwrites the group's older details.
    EXPECT_EQ(vars().value("客户地址"), "");
}

INSTANTIATE_FOR_DRIVERS(ReportSettingsTest);


} // namespace
