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

const QByteArray kDrawer = hex("1B700032FA");

// What the display gets for a change: the change mode, then the amount.
QByteArray displayed(const char *amount)
{
    return hex("1B7334") + hex("1B5141") + QByteArray(amount) + hex("0D");
}

QString gb(const QByteArray &bytes)
{
    QStringDecoder decode("GB18030");
    return decode(bytes);
}

struct Line {
    qint64 goods;
    const char *qty;
    const char *price;
};

class Receipt : public till_test::DeviceTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        const QString stage = qEnvironmentVariable("TILL_STAGE_DIR") + "/report/";
        ASSERT_TRUE(QDir().mkpath(path("report")));
        for (const char *name : {"pos.json", "xsck.json"})
            ASSERT_TRUE(QFile::copy(stage + name, path(QStringLiteral("report/") + name)));
        mapPort("COM1", printerPty);
        mapPort("COM2", displayPty);
        mapPort("COM3", drawerPty);
        ini("小票打印机", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM1"}, {"配置", "9600,N,8,1"}});
        ini("顾客显示屏", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM2"}, {"配置", "2400,N,8,1"},
                           {"指令", "27,81,65,$,13"}});
        ini("钱箱", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM3"}, {"配置", "9600,N,8,1"},
                     {"指令", "27,112,0,50,250"}});

        shop = std::make_unique<sale_test::SaleShop>(GetParam());
        shop->app.mc = QStringLiteral(" 好邻居便利店 ");
        shop->app.AmountDec = 0;
        shop->app.UserName = QStringLiteral("ANNA(早班)");
        cola = shop->addGoods({"6901", "", "可乐", "10.00"});
        rice = shop->addGoods({"6902", "", "大米", "50.00"});
        shop->addStock(cola, "01", 100);
        shop->addStock(rice, "01", 100);
        auto &d = shop->database();
        d.exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA ', 'x')");
        anna = d.scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA '").toLongLong();
        shop->app.uid = int(anna);
        d.exec("INSERT INTO TabCustomer (customerCode, customerName, customerAddress, customerTel, cont_person, "
               "customertax, telephone, relat_user, customerBalance) "
               "VALUES ('K001', '王五', '人民路1号', '13800000000', '王小五', '010-1234', '13900000000', '赵六', ?)",
               {d.dialect().bindMoney(m("500"))});
        member = d.scalar("SELECT customerId FROM TabCustomer WHERE customerCode = 'K001'").toLongLong();
        d.exec("INSERT INTO TabMarks (CustomerId, MarksCount) VALUES (?, ?)", {member, d.dialect().bindMoney(m("100"))});
        shop->load();
        shop->app.Pos = std::make_shared<POS>();
        ASSERT_TRUE(shop->app.Pos->Printer.enabled);
        sale::forgetLastReceipt();
        bill.createtable(int(anna), 0, 2);
    }
    void TearDown() override
    {
        sale::forgetLastReceipt();
        if (shop)
            shop->app.Pos.reset();
        shop.reset();
        DeviceTest::TearDown();
    }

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
        p->setValue(r, sale::pay::PayId, -1);
        p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
    }

    // Settles the bill as the payment window does, then finishes it; the bill is reset
    // right after, as the window resets it.
    sale::ReceiptOutcome settle(const QList<Line> &lines, const char *paid, bool withMember,
                                int receiptFlag = 1, bool deliveryNote = false, bool noPrint = false)
    {
        for (const Line &l : lines)
            addLine(l);
        addPay(paid);
        bill.custcode = withMember ? QStringLiteral("K001") : QString();
        sale::SettlementSettings s;
        s.warehouse = shop->app.posmrck;
        s.fkcxs = QStringLiteral("是");
        s.operatorId = int(anna);
        sale::Settlement settlement(bill, s, shop->db(), QStringLiteral("现金"));
        const platform::Result<QString> number = settlement.settle();
        EXPECT_TRUE(number) << (number ? "" : number.error().text().toStdString());
        lastNumber = number ? *number : QString();
        sale::ReceiptInput in;
        in.bill = &bill;
        in.number = lastNumber;
        in.saleType = QStringLiteral(" 销售 ");
        in.total = bill.total();
        in.paid = bill.paid();
        in.change = settlement.change();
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
    QString var(const char *name) const { return shop->app.reportVariables.value(QString::fromUtf8(name)); }

    Pty printerPty, displayPty, drawerPty;
    std::unique_ptr<sale_test::SaleShop> shop;
    sale::Bill bill{70, 0, 2};
    qint64 cola = 0, rice = 0, anna = 0, member = 0;
    QString lastNumber;
};

TEST_P(Receipt, PaidExactlyShowsNoChangeOpensTheDrawerAndPrintsTheWholeReceipt)
{
    const auto out = settle({{cola, "2", "10.00"}}, "20.00", false);
    EXPECT_EQ(out.printout, Printout::Receipt);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(displayPty.written().toHex(' '), displayed("0.00").toHex(' '));
    EXPECT_EQ(drawerPty.written().toHex(' '), kDrawer.toHex(' '));
    EXPECT_EQ(var("找零"), "0.00");
    EXPECT_EQ(var("应付"), "20.00");
    EXPECT_EQ(var("实付"), "20.00");
    EXPECT_EQ(var("优惠"), "0.00");
    EXPECT_EQ(var("欠款"), "0");
    EXPECT_EQ(var("金额大写"), "贰拾元");
    EXPECT_EQ(var("nAmountDec"), "0");
    EXPECT_EQ(var("nPriceDec"), "2");
    EXPECT_TRUE(shop->rec.boxes.empty());

    const QByteArray bytes = printerPty.written();
    const QString text = gb(bytes);
    EXPECT_EQ(bytes, QStringEncoder("GB18030")(text)) << "the receipt goes in GB18030";
    // The date line carries the time of printing; the rest is compared whole.
    const QRegularExpression dateLine(QStringLiteral("\r日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    EXPECT_TRUE(text.contains(dateLine)) << text.toStdString();
    QString withoutDate = text;
    withoutDate.remove(dateLine);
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

INSTANTIATE_FOR_DRIVERS(Receipt);

} // namespace
