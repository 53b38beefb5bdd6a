// The older sale window's write of a settled bill on both drivers: its numbers, its
// amounts with the received box kept out of the pay rows, the one pay row of a bill without
// pay rows, the member card, the lines without unit and list price, the stock refusal, the
// batches without batch rows, and the second points account.

#include "settlement.h"

#include "bill.h"
#include "cursor.h"
#include "database.h"
#include "procedures.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using platform::Engine;

// The parse result is dereferenced unchecked, so callers must pass well-formed decimal text.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// The bare warehouse code the tables hold. older() passes it padded with blanks, so stock() and
// the expected TabList rows match only if the write trims the setting.
const QString kWh = QStringLiteral("01");
const QString kXs = QStringLiteral("XS26123000001");

// Runs against real tables per driver. A test fills `bill` through line() and pay(), saves it with
// write(), then reads the tables back as text through header(), payRows() and rows().
class OlderSettlement : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since database() is used right after it.
        DatabaseTest::SetUp();
        database().createSchema();
        // Starts the bill's cursors before line() appends to them. Tests that save a second bill
        // repeat this call, otherwise the lines of the first one would be counted again.
        bill.createtable(7, 0, 2);
    }

    // Returns the new id, looked up by code, so a test must use a code only once. The name is 货
    // plus the code, which the stock notices checked below contain. No stock row is made here;
    // that takes stockOf().
    qint64 goods(const QString &code, bool earnsPoints = true)
    {
        exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName, goodsIsMark) VALUES (?, ?, ?)"),
             {code, QStringLiteral("货") + code, dialect().bindBit(earnsPoints)});
        return scalar(QStringLiteral("SELECT goodsId FROM TabGoods WHERE goodsCode = ?"), {code}).toLongLong();
    }
    void stockOf(qint64 g, double qty)
    {
        exec(QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES (?, ?, ?)"), {kWh, g, qty});
    }
    double stock(qint64 g)
    {
        return scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"), {g, kWh}).toDouble();
    }
    // A member with a card balance and 100 spent so far.
    void member(const char *balance, QDate birth = QDate(1980, 5, 1))
    {
        // The 100 already spent is the base for the check that a sale of 100 brings
        // customerCountMoney to 200.
        exec(QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerBalance, customerCountMoney, "
                            "customerBirth, customerSort) VALUES ('M1', ?, ?, ?, ?, 4)"),
             {QStringLiteral("会员"), dialect().bindMoney(m(balance)), dialect().bindMoney(m("100")), dialect().bindDate(birth)});
        // The id is generated by the database, so it is read back for the expected rows. Setting
        // custcode is what puts the member on the bill; without it the saved header carries
        // customer -1.
        customer = scalar(QStringLiteral("SELECT customerId FROM TabCustomer WHERE customerCode = 'M1'")).toLongLong();
        bill.custcode = QStringLiteral("M1");
    }
    // The rule by amount: goodsmoney/goodspoint, then the second account's four values.
    void rule(const char *step, const char *points, const char *hair, const char *hairPoint, const char *hairBirth = "0",
              const char *hairHoliday = "0")
    {
        const platform::Dialect &d = dialect();
        // The rule is stored with -1 for both customer sort and goods, and still applies to the
        // member of sort 4 and to the goods of these tests. Birthday and holiday points of the
        // first account are fixed at 0, so those days can only move the second account.
        exec(QStringLiteral("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, goodsbirthpoint, "
                            "goodsHolpoint, Hairmoney, hairpoint, hairbirthpoint, hairHolpoint) "
                            "VALUES (-1, -1, ?, ?, ?, 0, 0, ?, ?, ?, ?)"),
             {QStringLiteral("金额"), d.bindMoney(m(step)), d.bindMoney(m(points)), d.bindMoney(m(hair)), d.bindMoney(m(hairPoint)),
              d.bindMoney(m(hairBirth)), d.bindMoney(m(hairHoliday))});
    }
    // The quantity is given as a positive number for returns too; the sign in TabList comes from
    // the bill's sale type. The cost is per unit: 2 at 10.00 with cost 6 gives a profit of 20 - 12
    // = 8. A calcost of 2 is what the batch test uses to have batches drawn down.
    void line(qint64 g, const char *qty, const char *price, const char *cost = "0", int calcost = 1)
    {
        cursor::Cursor *l = bill.lines();
        const qint64 r = l->append();
        // Name and points flag are taken from TabGoods so that the line agrees with the goods
        // record, while the reference price equals the price, leaving no discount on the line.
        const std::pair<QString, QVariant> values[] = {
            {sale::line::GoodsId, g},
            {sale::line::Name, scalar(QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsId = ?"), {g})},
            {sale::line::RefPrice, QVariant::fromValue(m(price))},
            {sale::line::Price, QVariant::fromValue(m(price))},
            {sale::line::Quantity, QVariant::fromValue(m(qty))},
            {sale::line::Amount, QVariant::fromValue(m(qty) * m(price))},
            {sale::line::Cost, QVariant::fromValue(m(cost))},
            {sale::line::CostMethod, calcost},
            {sale::line::EarnsPoints, scalar(QStringLiteral("SELECT goodsIsMark FROM TabGoods WHERE goodsId = ?"), {g}).toBool()},
        };
        for (const auto &[column, value] : values)
            l->setValue(r, column, value);
    }
    // Any id other than -2, the member card, gets the name for cash.
    void pay(int payId, const char *amount)
    {
        cursor::Cursor *p = bill.pays();
        const qint64 r = p->append();
        p->setValue(r, sale::pay::Method, payId == -2 ? QStringLiteral("会员卡") : QStringLiteral("现金"));
        p->setValue(r, sale::pay::PayId, payId);
        p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
    }
    // The older window's settings: the received box, the credit box, the selected method.
    sale::SettlementSettings older(const char *received, qint64 method = -1, bool credit = false, const char *fkcxs = "是")
    {
        sale::SettlementSettings s;
        // Padded on purpose, see kWh.
        s.warehouse = QStringLiteral(" 01 ");
        // With 是 a sale may take stock below zero; 否 makes the write refuse it.
        s.fkcxs = QString::fromUtf8(fkcxs);
        s.operatorId = 3;
        s.priceDec = 2;
        s.tjjf = QStringLiteral("是");   // plays no part here
        s.cxjf = QStringLiteral("否");
        // A fixed day keeps the birthday and holiday cases independent of the day the tests run.
        s.today = QDate(2026, 12, 30);
        s.variant = sale::SettlementVariant::Older;
        s.received = m(received);
        s.credit = credit;
        // Becomes the method of the single pay row when the bill has no pay rows of its own.
        s.payMethodId = method;
        return s;
    }
    // Saves under the number given, without drawing one from the counter. The settlement stays in
    // the member because change(), points2(), refusal() and stockNotice() are asked afterwards;
    // emplace replaces the previous one, so its results do not carry over.
    platform::Status write(const sale::SettlementSettings &s, const QString &number = kXs)
    {
        settlement.emplace(bill, s, db, s.payMethodId == -2 ? QStringLiteral("会员卡") : QStringLiteral("现金"));
        return settlement->write(number);
    }
    // Goes through the dialect so that both drivers give the same text for an amount, for example
    // 25.5 for 25.50.
    QString money(const QVariant &v) { return dialect().readMoney(v).toPlainString(); }
    // Rows as text; money columns (named in `moneyColumns`, by position) read as money.
    QStringList rows(const QString &sql, std::set<int> moneyColumns)
    {
        QStringList out;
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        // A value-returning function cannot use ASSERT_TRUE, so a failed query is reported here
        // and yields an empty list.
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList v;
            // Null is tested first and spelled out, so an unset column cannot pass for an empty
            // string or a zero.
            for (int i = 0; i < q.record().count(); ++i)
                v << (q.value(i).isNull() ? QStringLiteral("null")
                      : moneyColumns.count(i) ? money(q.value(i)) : q.value(i).toString());
            out << v.join(QLatin1Char('|'));
        }
        return out;
    }
    // There is no filter on the number, so comparing with a one-element list also proves that
    // exactly one bill was saved.
    QStringList header()
    {
        return rows(QStringLiteral("SELECT sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort, "
                                   "sellProfit, sellMemo, selltype FROM TabSell ORDER BY sellId"),
                    {2, 3, 4, 5});
    }
    QStringList payRows()
    {
        return rows(QStringLiteral("SELECT PayMethod, PayMoney, PayCodeNumber FROM TabSellPay ORDER BY PayId"), {1});
    }
    // Needs member() to have run, as it reads the row of `customer`.
    QString balance()
    {
        return money(scalar(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"), {customer}));
    }

    sale::Bill bill{5151, 0, 2};
    std::optional<sale::Settlement> settlement;
    // The same -1 the header shows for a bill without a member.
    qint64 customer = -1;
};

// The error may be asked for only when the status failed, hence the empty text on success.
std::string why(const platform::Status &s) { return s ? std::string() : s.error().text().toStdString(); }

// Total 2 x 10.00 + 5.50 = 25.50. Profit (20 - 12) + (5.50 - 4) = 9.50, from the costs on the
// lines.
TEST_P(OlderSettlement, ACashSaleWithoutPayRowsWritesOnePayRowOfTheSelectedMethodAndTheLinesOwnProfit)
{
    const qint64 a = goods("A"), b = goods("B");
    stockOf(a, 5);
    line(a, "2", "10.00", "6");
    line(b, "1", "5.50", "4");
    // 30 received for 25.50: the change 4.50 is given from the received box, not from a pay row.
    const platform::Status w = write(older("30"));
    ASSERT_TRUE(w) << why(w);
    EXPECT_EQ(settlement->change(), m("4.5"));
    EXPECT_EQ(header(), QStringList{kXs + "|-1|25.5|25.5|0|9.5|前台销售|1"});
    const QString ga = QString::number(a), gb = QString::number(b);
    // A sale stores its quantities negative but its amounts positive. Unit and list price must be
    // null, not empty or zero.
    EXPECT_EQ(rows(QStringLiteral("SELECT listCodeNumber, listGoods, listUnitPrice, ListUnits, listCount, listMoney, "
                                  "ListRebatePrice, ListProfit, cwhcode, ListURprice FROM TabList ORDER BY listId"),
                   {2, 4, 5, 6, 7, 9}),
              (QStringList{kXs + "|" + ga + "|10|null|-2|20|10|8|01|null", kXs + "|" + gb + "|5.5|null|-1|5.5|5.5|1.5|01|null"}));
    EXPECT_EQ(payRows(), QStringList{"-1|25.5|" + kXs});
    // The first goods go from 5 to 3. The second had no stock row and ends at -1, which the
    // default 是 setting allows.
    EXPECT_DOUBLE_EQ(stock(a), 3);
    EXPECT_DOUBLE_EQ(stock(b), -1);
}

// Pay rows summing to the total are written as they are: the change is not taken off.
TEST_P(OlderSettlement, PayRowsAreWrittenWithoutTheChangeAndTheCardRowChargesTheBalance)
{
    member("50");
    const qint64 a = goods("A");
    line(a, "1", "100.00", "60");
    pay(-2, "30");
    pay(-1, "70");
    // The 20 in the received box differs from the 100 in the pay rows, so a leak of the box into
    // either row would show.
    ASSERT_TRUE(write(older("20", -1)));
    EXPECT_EQ(header(), QStringList{kXs + "|" + QString::number(customer) + "|100|100|0|40|前台销售|1"});
    EXPECT_EQ(payRows(), (QStringList{"-2|30|" + kXs, "-1|70|" + kXs}));
    // Only the card row touches the balance: 50 - 30 = 20. The spent total grows by the whole
    // bill, 100 + 100 = 200.
    EXPECT_EQ(balance(), "20");
    EXPECT_EQ(money(scalar(QStringLiteral("SELECT customerCountMoney FROM TabCustomer"))), "200");
}

TEST_P(OlderSettlement, ACreditSalePaysTheReceivedAmountAndOwesTheRest)
{
    member("0");
    const qint64 a = goods("A");
    line(a, "1", "80.00", "50");
    ASSERT_TRUE(write(older("50", -1, true)));
    // After the total come 50 paid and 30 owed; the last 30 is the profit, 80 - 50, and equals the
    // debt only by the choice of numbers.
    EXPECT_EQ(header(), QStringList{kXs + "|" + QString::number(customer) + "|80|50|30|30|前台销售|1"});
    EXPECT_EQ(payRows(), QStringList{"-1|50|" + kXs});
}

// The credit box ticked with enough received: paid in full, nothing owed.
TEST_P(OlderSettlement, ACreditBoxWithoutAShortfallSavesTheBillAsPaidInFull)
{
    const qint64 a = goods("A");
    // The cost is left at 0, so the whole 80 counts as profit.
    line(a, "1", "80.00");
    ASSERT_TRUE(write(older("100", -1, true)));
    EXPECT_EQ(header(), QStringList{kXs + "|-1|80|80|0|80|前台销售|1"});
    // The pay row is capped at the total: 80, not the 100 received.
    EXPECT_EQ(payRows(), QStringList{"-1|80|" + kXs});
}

// Total, payment and profit turn negative, the profit being -(30 - 18) = -12, while the line
// quantity is stored as +3. Charging -30 to the card raises the balance from 10 to 40, and stock
// goes from 2 to 5.
TEST_P(OlderSettlement, AReturnWithoutPayRowsAndTheCardSelectedAddsTheTotalToTheBalance)
{
    member("10");
    const qint64 a = goods("A");
    stockOf(a, 2);
    line(a, "3", "10.00", "6");
    bill.saleType = sale::SaleTypeReturn;
    const QString xt = QStringLiteral("XT26123000001");
    ASSERT_TRUE(write(older("0", -2), xt));
    EXPECT_EQ(header(), QStringList{xt + "|" + QString::number(customer) + "|-30|-30|0|-12|前台退货|5"});
    EXPECT_EQ(rows(QStringLiteral("SELECT listCount, listMoney, ListProfit FROM TabList"), {0, 1, 2}), QStringList{"3|-30|-12"});
    EXPECT_EQ(payRows(), QStringList{"-2|-30|" + xt});
    EXPECT_EQ(balance(), "40");
    EXPECT_DOUBLE_EQ(stock(a), 5);
}

// A sale without pay rows with the card selected charges the whole total to the card.
TEST_P(OlderSettlement, ASaleWithoutPayRowsAndTheCardSelectedChargesTheTotal)
{
    member("50");
    line(goods("A"), "1", "30.00");
    // Nothing is received and no credit is ticked, yet the bill saves because the card covers it:
    // 50 - 30 = 20.
    ASSERT_TRUE(write(older("0", -2)));
    EXPECT_EQ(payRows(), QStringList{"-2|30|" + kXs});
    EXPECT_EQ(balance(), "20");
}

// Rule: 1 point per 100 on the first account; Hairmoney 10 and hairpoint 1 on the second,
// with 2 on a birthday and 5 on a points holiday.
TEST_P(OlderSettlement, TheSecondAccountCountsHairmoneyStepsOfTheLineAmount)
{
    // A line of 35 holds three full steps of 10, the remaining 5 earning nothing. The points per
    // step are 1 on a plain day, 1 + 2 = 3 on the birthday and 1 + 5 = 6 on a holiday, giving 3, 9
    // and 18. The return falls on both special days and still takes back only the plain 3. The
    // first account's step of 100 is not reached, so it stays 0.
    const struct {
        const char *what;
        bool back;
        QDate birth;
        bool holiday;
        const char *marks;
        const char *marks2;
        int customerMarks2;
    } cases[] = {
        {"a sale of 35", false, QDate(1980, 5, 1), false, "0", "3", 3},
        {"on the birthday", false, QDate(1980, 12, 30), false, "0", "9", 9},
        {"on a points holiday", false, QDate(1980, 5, 1), true, "0", "18", 18},
        {"a return on the birthday", true, QDate(1980, 12, 30), true, "0", "-3", -3},
    };
    int n = 0;
    for (const auto &c : cases) {
        // The queries below read whole tables without a filter, so the rows of the previous case
        // have to go.
        exec(QStringLiteral("DELETE FROM TabCustomer"));
        exec(QStringLiteral("DELETE FROM TabMarks"));
        exec(QStringLiteral("DELETE FROM TabSell"));
        exec(QStringLiteral("DELETE FROM integral"));
        exec(QStringLiteral("DELETE FROM holiday"));
        bill.createtable(7, 0, 2);
        member("0", c.birth);
        rule("100", "1", "10", "1", "2", "5");
        // The holiday runs from 29 to 31 December and so encloses the fixed today of the 30th.
        if (c.holiday)
            exec(QStringLiteral("INSERT INTO holiday (startDate, enddate) VALUES (?, ?)"),
                 {dialect().bindDateTime(QDateTime(QDate(2026, 12, 29), QTime(0, 0))),
                  dialect().bindDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)))});
        // TabGoods is not emptied between cases, so each case needs a goods code of its own.
        line(goods(QStringLiteral("P%1").arg(++n)), "1", "35.00");
        if (c.back)
            bill.saleType = sale::SaleTypeReturn;
        const platform::Status w = write(older("35"));
        ASSERT_TRUE(w) << c.what << ": " << why(w);
        // The points row names the bill in its memo and carries the operator id 3 from older().
        EXPECT_EQ(rows(QStringLiteral("SELECT CustomerId, MarksCount, MarksCount2, MarksMemo, UserId FROM TabMarks"), {1, 2}),
                  QStringList{QString::number(customer) + "|" + c.marks + "|" + c.marks2 + "|" + kXs + "|3"})
            << c.what;
        EXPECT_EQ(settlement->points2(), m(c.marks2)) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT customerMarks2 FROM TabCustomer")).toInt(), c.customerMarks2) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT customerMarks FROM TabCustomer")).toInt(), 0) << c.what;
    }
}

// The 35.00 line gives three steps on both accounts: 3 x 2 = 6 and 3 x 1 = 3. If the 50.00 line
// counted, its five steps would make that 16 and 8. The tjjf setting is 是 throughout.
TEST_P(OlderSettlement, BothAccountsGrowAndGoodsThatEarnNoPointsEarnNoneWhateverTjjfSays)
{
    member("0");
    rule("10", "2", "10", "1");
    line(goods("A"), "1", "35.00");
    line(goods("N", false), "1", "50.00");
    ASSERT_TRUE(write(older("85")));
    EXPECT_EQ(rows(QStringLiteral("SELECT MarksCount, MarksCount2 FROM TabMarks"), {0, 1}), QStringList{"6|3"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT customerMarks FROM TabCustomer")).toInt(), 6);
    EXPECT_EQ(scalar(QStringLiteral("SELECT customerMarks2 FROM TabCustomer")).toInt(), 3);
}

// The first bill has no member. The second has one, but the rule's steps are 0, which must neither
// earn points nor fail the write.
TEST_P(OlderSettlement, WithoutAStepNorACustomerNoPointsRowIsWritten)
{
    rule("0", "1", "0", "1");
    line(goods("A"), "1", "35.00");
    ASSERT_TRUE(write(older("35")));
    member("0");
    bill.createtable(7, 0, 2);
    // Assigned again after createtable, so that the test does not depend on whether that call
    // keeps the code member() set.
    bill.custcode = QStringLiteral("M1");
    line(goods("B"), "1", "35.00");
    ASSERT_TRUE(write(older("35"), QStringLiteral("XS26123000002")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabMarks")).toInt(), 0);
}

// With negative stock forbidden a sale over the stock, or of goods without a stock row,
// rolls back with the older window's message and names the goods for the notice.
TEST_P(OlderSettlement, StockBelowTheQuantityRefusesTheSaleAndWritesNothing)
{
    const qint64 a = goods("A"), b = goods("B");
    stockOf(a, 5);
    for (const bool missingRow : {false, true}) {
        bill.createtable(7, 0, 2);
        // One piece of the first goods is in stock. With the missing row this line passes and only
        // the second goods can be the reason for the refusal; otherwise it fits alone and so does
        // the next line, and only their sum of 6 exceeds the 5.
        line(a, "1", "10.00");
        if (missingRow)
            line(b, "1", "10.00");
        else
            line(a, "5", "10.00");   // 6 of 5 over two lines
        // Taken once the bill is filled, just before the write, so any difference afterwards comes
        // from the write itself.
        const testing_support::Snapshot before = database().snapshot();
        // 70 covers both totals, 20 and 60, so the refusal cannot stem from too little money.
        const platform::Status w = write(older("70", -1, false, "否"));
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().text(), sale::kOlderNoStock);
        EXPECT_EQ(settlement->refusal(), sale::Refusal::Stock);
        EXPECT_EQ(settlement->stockNotice(), missingRow ? QStringLiteral("商品货B库存不足!无法继续!")
                                                        : QStringLiteral("商品货A库存不足!无法继续!"));
        // Comparing the contents also catches a deduction for an earlier line that was left behind
        // when a later one was refused.
        EXPECT_TRUE(testing_support::sameContents(before, database().snapshot()));
    }
    // A return adds stock: goods without a stock row get one.
    bill.createtable(7, 0, 2);
    line(b, "2", "10.00");
    bill.saleType = sale::SaleTypeReturn;
    // Negative stock is still forbidden here, which does not hinder a return.
    ASSERT_TRUE(write(older("0", -1, false, "否"), QStringLiteral("XT26123000001")));
    EXPECT_DOUBLE_EQ(stock(b), 2);
    EXPECT_TRUE(settlement->stockNotice().isEmpty());
}

// Batches: a sale takes the oldest first; a return refills only purchase, transfer and
// assembly lines (not opening stock); no batch rows; the profit is the line's own.
TEST_P(OlderSettlement, BatchesAreWalkedWithoutBatchRowsAndAReturnRefillsOnlyCrDbZzLines)
{
    const qint64 g = goods("G");
    stockOf(g, 30);
    // Adds an incoming line with its remaining quantity and returns its id. The highest listId is
    // the row just inserted, as nothing else writes meanwhile. The batch price is 3, unlike the
    // cost of 2 on the sold lines, so the profit shows which of the two was used.
    auto inbound = [&](const char *number, const char *at, int count, double remain, const char *batch) {
        exec(QStringLiteral("INSERT INTO TabList (listCodeNumber, ListDate, listGoods, listCount, ListRebatePrice, cwhcode, "
                            "BatchCode, RemainQty) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {QString::fromLatin1(number),
              dialect().bindDateTime(QDateTime::fromString(QString::fromLatin1(at), QStringLiteral("yyyy-MM-dd HH:mm:ss"))), g,
              dialect().bindMoney(Money::fromInt(count)), dialect().bindMoney(m("3")), kWh, QString::fromLatin1(batch), remain});
        return scalar(QStringLiteral("SELECT MAX(listId) FROM TabList")).toLongLong();
    };
    const qint64 cr = inbound("CR26120100001", "2026-12-01 09:00:00", 5, 5, "B1");
    const qint64 bd = inbound("BD26121500001", "2026-12-15 09:00:00", 10, 10, "B2");
    auto remain = [&](qint64 id) { return scalar(QStringLiteral("SELECT RemainQty FROM TabList WHERE listId = ?"), {id}).toDouble(); };

    // 7 pieces take all 5 of the older line and 2 of the 10 in the newer one, leaving 0 and 8.
    line(g, "7", "10.00", "2", 2);
    ASSERT_TRUE(write(older("70")));
    EXPECT_DOUBLE_EQ(remain(cr), 0);
    EXPECT_DOUBLE_EQ(remain(bd), 8);
    // 7 x (10 - 2) = 56 uses the line's own cost; the batch price of 3 would give 49.
    EXPECT_EQ(money(scalar(QStringLiteral("SELECT ListProfit FROM TabList WHERE listCodeNumber = ?"), {kXs})), "56");

    bill.createtable(7, 0, 2);
    line(g, "4", "10.00", "2", 2);
    bill.saleType = sale::SaleTypeReturn;
    const QString xt = QStringLiteral("XT26123000001");
    ASSERT_TRUE(write(older("0"), xt));
    EXPECT_DOUBLE_EQ(remain(bd), 8);   // opening stock is not refilled
    // All 4 returned pieces go to the CR line, which was empty and has room for 5.
    EXPECT_DOUBLE_EQ(remain(cr), 4);
    // Again from the line's own cost: -(4 x (10 - 2)) = -32.
    EXPECT_EQ(money(scalar(QStringLiteral("SELECT ListProfit FROM TabList WHERE listCodeNumber = ?"), {xt})), "-32");
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tablist_batchcode")).toInt(), 0);
}

TEST_P(OlderSettlement, SalesDrawXsAndReturnsXtOnTheirOwnDailyCountersSharedWithOpeningDebts)
{
    line(goods("A"), "1", "10.00");
    // Numbers carry the current date, not the fixed today of older().
    const QString day = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    // Unlike write(), settle() draws the number itself. On failure the lambda returns an empty
    // string, so the comparison at the call fails as well. The same bill is saved again on each
    // call.
    auto settle = [&] {
        settlement.emplace(bill, older("10"), db, QStringLiteral("现金"));
        const platform::Result<QString> n = settlement->settle();
        EXPECT_TRUE(n) << (n ? std::string() : n.error().text().toStdString());
        return n ? *n : QString();
    };
    EXPECT_EQ(settle(), "XS" + day + "00001");
    // The customer form's opening debt draws on the same series.
    EXPECT_EQ(core::GetCodeNumber(db, QStringLiteral("XS")), "XS" + day + "00002");
    // Number 2 went to the direct draw above, so the next sale gets 3.
    EXPECT_EQ(settle(), "XS" + day + "00003");
    bill.saleType = sale::SaleTypeReturn;
    EXPECT_EQ(settle(), "XT" + day + "00001");
    EXPECT_EQ(settle(), "XT" + day + "00002");
    // Two sales and two returns; the number drawn directly saved no bill.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 4);
}

// Two tills drawing sale numbers at the same moment never get the same one.
TEST_P(OlderSettlement, TwoTillsDrawingXsAtOnceGetDistinctNumbers)
{
    constexpr int kEach = 25;
    // Engine and location are read before the threads start, so the threads do not call into the
    // fixture.
    const Engine e = engine();
    const QString location = database().location();
    // Each thread appends only to its own vector, so no lock is needed.
    std::vector<QString> drawn[2];
    auto till = [&](int i) {
        const QString name = QStringLiteral("xs-till-%1").arg(i);
        {
            // Qt allows a connection to be used only in the thread that created it, so each till
            // opens its own under a distinct name. The inner block ends the handle's life before
            // the connection is closed by name.
            QSqlDatabase c = testing_support::openConnection(e, location, name);
            // A draw without a result is skipped and shows up below as a total under 50.
            for (int k = 0; k < kEach; ++k)
                if (const std::optional<QString> n = core::GetCodeNumber(c, QStringLiteral("XS")))
                    drawn[i].push_back(*n);
        }
        testing_support::closeConnection(name);
    };
    std::thread one(till, 0), two(till, 1);
    // Both threads must have ended before their vectors are read.
    one.join();
    two.join();
    std::set<QString> all(drawn[0].begin(), drawn[0].end());
    all.insert(drawn[1].begin(), drawn[1].end());
    EXPECT_EQ(drawn[0].size() + drawn[1].size(), size_t(2 * kEach));
    // The set drops duplicates, so a size of 50 means no number was given twice.
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    EXPECT_EQ(*all.begin(), "XS" + day + "00001");
    // The counter is padded to five digits, so text order equals number order. With 50 distinct
    // numbers, a first of 00001 and a last of 00050 leave no gap.
    EXPECT_EQ(*all.rbegin(), "XS" + day + QStringLiteral("%1").arg(2 * kEach, 5, 10, QLatin1Char('0')));
}

INSTANTIATE_FOR_DRIVERS(OlderSettlement);

} // namespace
