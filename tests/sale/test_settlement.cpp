// The write of a settled bill on both drivers: every row of a cash sale with change and of
// a return, a card payment over the balance refused with nothing written, a write refused
// at each of its statements leaving the database and the bill as they were, and two tills
// selling the last unit.

#include "settlement.h"

#include "bill.h"
#include "cursor.h"
#include "database.h"
#include "busywait.h"
#include "dialog_recorder.h"
#include "faults.h"
#include "silentproxy.h"
#include "workers.h"
#include "procedures.h"

#include "schema.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <iostream>
#include <thread>

namespace {

using testing_support::DatabaseTest;
using platform::Engine;

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

std::string why(const platform::Status &s) { return s ? std::string() : s.error().text().toStdString(); }

const QString kWarehouse = QStringLiteral("01");
const QString kNumber = QStringLiteral("LS26123000001");

class SettlementTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        database().createSchema();
        bill.createtable(7, 0, 2);
    }

    qint64 addGoods(const char *code)
    {
        exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName) VALUES (?, ?)"),
             {QString::fromLatin1(code), QStringLiteral("商品")});
        return scalar(QStringLiteral("SELECT goodsId FROM TabGoods WHERE goodsCode = ?"), {QString::fromLatin1(code)})
            .toLongLong();
    }
    void addStock(qint64 goods, double qty, const QString &wh = kWarehouse)
    {
        exec(QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES (?, ?, ?)"), {wh, goods, qty});
    }
    qint64 addCustomer(const char *code, const char *balance)
    {
        exec(QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerBalance, customerCountMoney) "
                            "VALUES (?, ?, ?, ?)"),
             {QString::fromLatin1(code), QStringLiteral("会员"), dialect().bindMoney(m(balance)),
              dialect().bindMoney(m("100"))});
        return scalar(QStringLiteral("SELECT customerId FROM TabCustomer WHERE customerCode = ?"),
                      {QString::fromLatin1(code)})
            .toLongLong();
    }
    // A line of `qty` at `price` (no discount), costing `cost` a unit.
    void addLine(qint64 goods, const char *qty, const char *price, const char *cost = "0")
    {
        cursor::Cursor *l = bill.lines();
        const qint64 r = l->append();
        l->setValue(r, sale::line::GoodsId, goods);
        l->setValue(r, sale::line::Unit, QStringLiteral("个"));
        l->setValue(r, sale::line::RefPrice, QVariant::fromValue(m(price)));
        l->setValue(r, sale::line::Price, QVariant::fromValue(m(price)));
        l->setValue(r, sale::line::Quantity, QVariant::fromValue(m(qty)));
        l->setValue(r, sale::line::Amount, QVariant::fromValue(m(qty) * m(price)));
        l->setValue(r, sale::line::Cost, QVariant::fromValue(m(cost)));
    }
    void addPay(int payId, const char *amount, const QString &name = QStringLiteral("现金"))
    {
        cursor::Cursor *p = bill.pays();
        const qint64 r = p->append();
        p->setValue(r, sale::pay::Method, name);
        p->setValue(r, sale::pay::PayId, payId);
        p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
    }
    sale::SettlementSettings settings(const char *fkcxs = "是") const
    {
        sale::SettlementSettings s;
        s.warehouse = QStringLiteral(" 01 ");
        s.fkcxs = QString::fromUtf8(fkcxs);
        s.operatorId = 3;
        s.priceDec = 2;
        s.tjjf = QStringLiteral("是");
        s.cxjf = QStringLiteral("否");
        s.today = QDate(2026, 12, 30);
        return s;
    }
    Money money(const QString &sql, const QVariantList &values = {})
    {
        return dialect().readMoney(scalar(sql, values));
    }
    double stock(qint64 goods)
    {
        return scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"), {goods, kWarehouse})
            .toDouble();
    }
    // The rows of a table as text, one per row, ordered by `order`.
    QStringList rows(const QString &columns, const QString &table, const QString &order)
    {
        QStringList out;
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order)))
            << q.lastError().text().toStdString();
        const int n = columns.split(QLatin1Char(',')).size();
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < n; ++i)
                v << q.value(i).toString();
            out << v.join(QLatin1Char('|'));
        }
        return out;
    }
    // Money columns read through the dialect, as the cashier would see them.
    QString text(const QVariant &v) { return dialect().readMoney(v).toPlainString(); }

    // Another till holds its change (`hold`, in a transaction of its own connection) while
    // this one runs `mine`; once this one waits for its rows (PostgreSQL; SQLite's writer
    // waits for the whole database in its busy handler, which nothing outside sees) the
    // watcher runs `whenWaiting` on a connection of its own, and the other till runs `then`
    // and commits.
    struct Holding {
        std::function<void(QSqlDatabase &)> whenWaiting;
        std::function<void(QSqlDatabase &)> then;
    };
    platform::Status whileAnotherTillHolds(const std::function<void(QSqlDatabase &)> &hold,
                                           const std::function<platform::Status()> &mine, const Holding &also = {})
    {
        const Engine engine = GetParam();
        const QString location = database().location();
        std::promise<void> charged, release;
        std::thread other([&, release = release.get_future()]() mutable {
            const QString name = QStringLiteral("settle-other-till");
            {
                QSqlDatabase o = testing_support::openConnection(engine, location, name);
                platform::Transaction t(o);
                hold(o);
                charged.set_value();
                release.wait();
                if (also.then)
                    also.then(o);
                EXPECT_TRUE(t.commit());
            }
            testing_support::closeConnection(name);
        });
        std::thread watcher([&] {
            if (engine == Engine::Postgres) {
                const QString name = QStringLiteral("settle-watcher");
                {
                    QSqlDatabase w = testing_support::openConnection(engine, location, name);
                    QDeadlineTimer deadline(20000);
                    auto waiting = [&] {
                        QSqlQuery q(w);
                        return q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                     "AND wait_event_type = 'Lock'"))
                               && q.next() && q.value(0).toInt() > 0;
                    };
                    while (!waiting() && !deadline.hasExpired())
                        QThread::msleep(10);
                    EXPECT_FALSE(deadline.hasExpired()) << "this till never waited for the other's rows";
                    if (also.whenWaiting)
                        also.whenWaiting(w);
                }
                testing_support::closeConnection(name);
            }
            release.set_value();
        });
        charged.get_future().wait();
        const platform::Status r = mine();
        watcher.join();
        other.join();
        return r;
    }

    sale::Bill bill{4242, 0, 2};
};

TEST_P(SettlementTest, ACashSaleWithChangeWritesEveryRowAndTakesTheChangeOffTheCash)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    addLine(a, "1", "10.00", "6");
    addLine(b, "1", "5.50", "4");   // no stock row yet: the sale makes one
    addPay(-1, "20.00");
    bill.employee = 9;
    sale::Settlement s(bill, settings(), db, QStringLiteral(" 现金 "));
    { const platform::Status w = s.write(kNumber); ASSERT_TRUE(w) << why(w); }
    EXPECT_FALSE(s.foundWritten());

    QSqlQuery h(db);
    platform::Dialect::prepareQuery(h);
    ASSERT_TRUE(h.exec(QStringLiteral("SELECT sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort, "
                                      "sellMemo, sellUser, sellMethod, SellEmployeeKey, selltype, Paymethod, cwhcode, "
                                      "sellDate FROM TabSell")));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), kNumber);
    EXPECT_EQ(h.value(1).toInt(), -1);
    EXPECT_EQ(text(h.value(2)), "15.5");
    EXPECT_EQ(text(h.value(3)), "15.5");
    EXPECT_EQ(text(h.value(4)), "0");
    EXPECT_EQ(h.value(5).toString(), "前台销售");
    EXPECT_EQ(h.value(6).toInt(), 3);
    EXPECT_TRUE(h.value(7).toBool());
    EXPECT_EQ(h.value(8).toString(), "9");
    EXPECT_EQ(h.value(9).toInt(), 1);
    EXPECT_EQ(h.value(10).toString(), "现金");
    EXPECT_EQ(h.value(11).toString(), "01");
    EXPECT_FALSE(h.value(12).isNull());
    EXPECT_FALSE(h.next());

    QSqlQuery l(db);
    platform::Dialect::prepareQuery(l);
    ASSERT_TRUE(l.exec(QStringLiteral("SELECT listCodeNumber, listGoods, listUnitPrice, ListUnits, listCount, listMoney, "
                                      "ListRebate, ListRebatePrice, ListProfit, cwhcode, ListURprice, RemainQty, BatchCode "
                                      "FROM TabList ORDER BY listId")));
    QStringList lines;
    while (l.next())
        lines << QStringList{l.value(0).toString(), l.value(1).toString(), text(l.value(2)), l.value(3).toString(),
                             text(l.value(4)), text(l.value(5)), QString::number(l.value(6).toDouble()), text(l.value(7)),
                             text(l.value(8)), l.value(9).toString(), text(l.value(10)),
                             l.value(11).isNull() ? "null" : "set", l.value(12).isNull() ? "null" : "set"}
                     .join('|');
    EXPECT_EQ(lines, (QStringList{kNumber + "|" + QString::number(a) + "|10|个|-1|10|1|10|4|01|10|null|null",
                                  kNumber + "|" + QString::number(b) + "|5.5|个|-1|5.5|1|5.5|1.5|01|5.5|null|null"}));

    QSqlQuery p(db);
    platform::Dialect::prepareQuery(p);
    ASSERT_TRUE(p.exec(QStringLiteral("SELECT PayMethod, PayMoney, PayCodeNumber, userid, sellEmployeeKey, selltype, PayDate "
                                      "FROM TabSellPay")));
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.value(0).toInt(), -1);
    EXPECT_EQ(text(p.value(1)), "15.5");
    EXPECT_EQ(p.value(2).toString(), kNumber);
    EXPECT_EQ(p.value(3).toInt(), 3);
    EXPECT_EQ(p.value(4).toString(), "9");
    EXPECT_EQ(p.value(5).toInt(), 0);
    EXPECT_FALSE(p.value(6).isNull());
    EXPECT_FALSE(p.next());

    EXPECT_DOUBLE_EQ(stock(a), 4);
    EXPECT_DOUBLE_EQ(stock(b), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goodsstock")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabMarks")).toInt(), 0);
    // The bill is the caller's to reset.
    EXPECT_EQ(bill.lineCount(), 2);
    EXPECT_EQ(bill.total(), m("15.50"));
}

TEST_P(SettlementTest, AReturnWritesTheOppositeSignsPutsTheStockBackAndRefundsTheCard)
{
    const qint64 a = addGoods("A");
    addStock(a, 2);
    const qint64 c = addCustomer("M1", "10");
    addLine(a, "3", "10.00", "6");
    addPay(-2, "30.00", QStringLiteral("会员卡"));
    bill.saleType = sale::SaleTypeReturn;
    bill.custcode = QStringLiteral("M1");
    bill.employee = -1;
    sale::Settlement s(bill, settings("否"), db, QStringLiteral("会员卡"));
    { const platform::Status w = s.write(kNumber); ASSERT_TRUE(w) << why(w); }
    EXPECT_EQ(s.customerId(), c);

    EXPECT_EQ(rows("sellCustomer, sellMemo, SellEmployeeKey, selltype", "TabSell", "sellId"),
              (QStringList{QString::number(c) + "|前台退货|-1|5"}));
    EXPECT_FALSE(scalar("SELECT sellMethod FROM TabSell").toBool());
    EXPECT_EQ(money("SELECT sellMoneyCount FROM TabSell"), m("-30"));
    EXPECT_EQ(money("SELECT sellMoneyPay FROM TabSell"), m("-30"));
    EXPECT_EQ(money("SELECT sellMoneyShort FROM TabSell"), Money());
    EXPECT_EQ(money("SELECT listCount FROM TabList"), m("3"));
    EXPECT_EQ(money("SELECT listMoney FROM TabList"), m("-30"));
    EXPECT_EQ(money("SELECT ListProfit FROM TabList"), m("-12"));
    EXPECT_EQ(money("SELECT ListRebatePrice FROM TabList"), m("10"));
    EXPECT_EQ(rows("PayMethod", "TabSellPay", "PayId"), (QStringList{"-2"}));
    EXPECT_EQ(money("SELECT PayMoney FROM TabSellPay"), m("-30"));
    EXPECT_DOUBLE_EQ(stock(a), 5);
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("40"));
    EXPECT_EQ(money("SELECT customerCountMoney FROM TabCustomer"), m("70"));
}

TEST_P(SettlementTest, ACreditSaleWithACardRowAndCashWritesWhatWasPaidAndWhatIsOwed)
{
    const qint64 a = addGoods("A");
    addCustomer("M1", "30");
    addLine(a, "1", "100.00");
    addPay(-2, "30.00", QStringLiteral("会员卡"));
    addPay(-1, "50.00");
    bill.custcode = QStringLiteral("M1");
    sale::Settlement s(bill, settings(), db, QStringLiteral("现金"));
    { const platform::Status w = s.write(kNumber); ASSERT_TRUE(w) << why(w); }
    EXPECT_EQ(money("SELECT sellMoneyCount FROM TabSell"), m("100"));
    EXPECT_EQ(money("SELECT sellMoneyPay FROM TabSell"), m("80"));
    EXPECT_EQ(money("SELECT sellMoneyShort FROM TabSell"), m("20"));
    EXPECT_EQ(rows("PayMethod", "TabSellPay", "PayId"), (QStringList{"-2", "-1"}));
    EXPECT_EQ(money("SELECT SUM(PayMoney) FROM TabSellPay"), m("80"));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), Money());
    EXPECT_EQ(money("SELECT customerCountMoney FROM TabCustomer"), m("200"));
}

// A card row of 30 and cash of 80 on a bill of 100, the card selected: the change of 10
// still comes off the cash row, never the card's.
TEST_P(SettlementTest, TheChangeComesOffTheCashRowWhateverMethodIsSelected)
{
    const qint64 a = addGoods("A");
    addCustomer("M1", "50");
    addLine(a, "1", "100.00");
    addPay(-2, "30.00", QStringLiteral("会员卡"));
    addPay(-1, "80.00");
    bill.custcode = QStringLiteral("M1");
    sale::Settlement s(bill, settings(), db, QStringLiteral("会员卡"));
    { const platform::Status w = s.write(kNumber); ASSERT_TRUE(w) << why(w); }
    EXPECT_EQ(money("SELECT PayMoney FROM TabSellPay WHERE PayMethod = -2"), m("30"));
    EXPECT_EQ(money("SELECT PayMoney FROM TabSellPay WHERE PayMethod = -1"), m("70"));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("20"));
}

TEST_P(SettlementTest, RefusedSettlementsWriteNothing)
{
    const qint64 a = addGoods("A");
    addStock(a, 10);
    addCustomer("M1", "30");
    addCustomer("DUP", "0");
    addCustomer("DUP", "0");
    struct Case {
        const char *name;
        const char *qty;
        int payId;
        const char *paid;
        const char *customer;
        sale::Refusal why;
        const char *message;
    };
    const Case cases[] = {
        {"card over the balance", "5", -2, "50.00", "M1", sale::Refusal::CardBalance,
         "会员卡余额不足，仅剩 30.00 元，请另支付 20.00 元。\r\n\r\n请重设付款方式！"},
        {"more than the stock", "11", -1, "20.00", "", sale::Refusal::Stock, "不允许负库存销售！"},
        {"change from a card", "1", -2, "20.00", "M1", sale::Refusal::Change,
         "找零金额大于现金付款金额，不能找零！请重设付款方式！"},
        {"a customer code of two", "1", -1, "10.00", "DUP", sale::Refusal::Customer, "客户编号重复或不存在!"},
        {"an unknown customer", "1", -1, "10.00", "NONE", sale::Refusal::Customer, "客户编号重复或不存在!"},
    };
    const testing_support::Snapshot before = database().snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bill.createtable(7, 0, 2);
        addLine(a, c.qty, "10.00");
        addPay(c.payId, c.paid);
        bill.custcode = QString::fromLatin1(c.customer);
        sale::Settlement s(bill, settings("否"), db);
        const platform::Status r = s.write(kNumber);
        ASSERT_FALSE(r);
        EXPECT_EQ(s.refusal(), c.why);
        EXPECT_EQ(r.error().text(), QString::fromUtf8(c.message));
        EXPECT_TRUE(testing_support::sameContents(before, database().snapshot()));
    }
}

// The database refuses the Nth row the settlement writes, for every N until it goes
// through: each failure leaves every table and the bill as they were.
TEST_P(SettlementTest, AWriteRefusedAtAnyStatementLeavesTheDatabaseAndTheBillAsBefore)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    addStock(b, 1);
    addCustomer("M1", "50");
    addLine(a, "2", "10.00", "6");
    addLine(b, "1", "5.50", "4");
    addPay(-2, "20.00", QStringLiteral("会员卡"));
    addPay(-1, "10.00");
    bill.custcode = QStringLiteral("M1");
    const testing_support::RefuseNthWrite refuse(db);
    testing_support::FaultRun run;
    run.arm = [&](int n) { refuse.arm(n); };
    run.count = [&] { return refuse.written(); };
    run.step = [&] {
        sale::Settlement s(bill, settings("否"), db, QStringLiteral("现金"));
        const bool ok = bool(s.write(kNumber));
        EXPECT_EQ(bill.lineCount(), 2);
        EXPECT_EQ(bill.total(), m("25.50"));
        EXPECT_EQ(bill.paid(), m("30.00"));
        EXPECT_EQ(bill.custcode, "M1");
        return ok;
    };
    run.state = [&] { return database().snapshot(); };
    const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
    EXPECT_TRUE(report.tolerated.isEmpty()) << "the settlement went through past the refused write "
                                            << report.tolerated.first();
    // header, two stock rows, two lines, two payments, the customer twice
    EXPECT_EQ(report.failures, 9);
    EXPECT_DOUBLE_EQ(stock(a), 3);
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("30"));
    EXPECT_EQ(money("SELECT SUM(PayMoney) FROM TabSellPay"), m("25.50"));
}

// Two tills, each with its own connection, sell the last unit with negative stock
// forbidden: the first writes its sale, the second is refused and writes nothing.
TEST_P(SettlementTest, TwoTillsSellingTheLastUnitOneIsRefusedAndStockNeverGoesBelowZero)
{
    const qint64 a = addGoods("A");
    addStock(a, 1);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    QSqlDatabase other = openSecond();
    sale::Bill second(4343, 0, 2);
    second.createtable(7, 0, 2);
    {
        cursor::Cursor *l = second.lines();
        const qint64 r = l->append();
        l->setValue(r, sale::line::GoodsId, a);
        l->setValue(r, sale::line::Quantity, QVariant::fromValue(m("1")));
        l->setValue(r, sale::line::Amount, QVariant::fromValue(m("10")));
        cursor::Cursor *p = second.pays();
        const qint64 q = p->append();
        p->setValue(q, sale::pay::PayId, -1);
        p->setValue(q, sale::pay::Amount, QVariant::fromValue(m("10")));
    }
    sale::Settlement one(bill, settings("否"), db);
    sale::Settlement two(second, settings("否"), other);
    ASSERT_TRUE(one.write(kNumber));
    const testing_support::Snapshot after = database().snapshot();
    const platform::Status refused = two.write(QStringLiteral("LS26123000002"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(two.refusal(), sale::Refusal::Stock);
    EXPECT_TRUE(testing_support::sameContents(after, database().snapshot()));
    EXPECT_DOUBLE_EQ(stock(a), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
}

// Another till spends the card balance while this settlement runs: the settlement waits for
// its row, sees the balance it left, and is refused with the balance message, writing nothing.
TEST_P(SettlementTest, ACardBalanceSpentByAnotherTillMeanwhileRefusesTheSettlementCleanly)
{
    const qint64 a = addGoods("A");
    const qint64 c = addCustomer("M1", "50");
    addLine(a, "1", "40.00");
    addPay(-2, "40.00", QStringLiteral("会员卡"));
    bill.custcode = QStringLiteral("M1");
    const platform::Column &balance = *core::schemaTable(QStringLiteral("TabCustomer"))->column(QStringLiteral("customerBalance"));
    const QStringList kWritten{QStringLiteral("tabsell"), QStringLiteral("tablist"), QStringLiteral("tabsellpay"),
                               QStringLiteral("goodsstock"), QStringLiteral("tabmarks")};
    testing_support::Snapshot before;
    sale::Settlement s(bill, settings(), db);
    const platform::Status r = whileAnotherTillHolds(
        [&](QSqlDatabase &o) {
            QSqlError e;
            const auto taken = platform::dialectOf(o).guardedAdd(o, QStringLiteral("TabCustomer"), balance,
                                                                 {QStringLiteral("customerId")}, {c},
                                                                 platform::dialectOf(o).bindMoney(m("-30")), &e);
            EXPECT_TRUE(taken.value_or(false)) << e.text().toStdString();
        },
        [&] {
            before = database().snapshot(kWritten);
            return s.write(kNumber);
        });
    ASSERT_FALSE(r);
    EXPECT_EQ(s.refusal(), sale::Refusal::CardBalance);
    EXPECT_EQ(r.error().text(), "会员卡余额不足，仅剩 20.00 元，请另支付 20.00 元。\r\n\r\n请重设付款方式！");
    EXPECT_TRUE(testing_support::sameContents(before, database().snapshot(kWritten)));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("20"));
    EXPECT_EQ(money("SELECT customerCountMoney FROM TabCustomer"), m("100"));
}

// The other till takes the last unit while this one settles: this one waits for the stock
// row, then is refused; the stock ends at 0.
TEST_P(SettlementTest, TheLastUnitTakenByAnotherTillMeanwhileRefusesTheSale)
{
    const qint64 a = addGoods("A");
    addStock(a, 1);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    const platform::Column &qty = *core::schemaTable(QStringLiteral("goodsstock"))->column(QStringLiteral("stockqty"));
    sale::Settlement s(bill, settings("否"), db);
    const platform::Status r = whileAnotherTillHolds(
        [&](QSqlDatabase &o) {
            const auto taken = platform::dialectOf(o).guardedAdd(o, QStringLiteral("goodsstock"), qty,
                                                                 {QStringLiteral("goodsid"), QStringLiteral("cwhcode")},
                                                                 {a, kWarehouse}, -1.0);
            EXPECT_TRUE(taken.value_or(false));
        },
        [&] { return s.write(kNumber); });
    ASSERT_FALSE(r);
    EXPECT_EQ(s.refusal(), sale::Refusal::Stock);
    EXPECT_DOUBLE_EQ(stock(a), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabList")).toInt(), 0);
}

// settle() draws the day's next number for each settlement, on either till.
TEST_P(SettlementTest, EachSettlementDrawsTheNextNumberOfTheDay)
{
    const qint64 a = addGoods("A");
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    QSqlDatabase other = openSecond();
    const QString day = QStringLiteral("LS") + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    sale::Settlement here(bill, settings(), db), there(bill, settings(), other);
    const platform::Result<QString> first = here.settle();
    const platform::Result<QString> second = there.settle();
    ASSERT_TRUE(first) << first.error().text().toStdString();
    ASSERT_TRUE(second) << second.error().text().toStdString();
    EXPECT_EQ(*first, day + QStringLiteral("00001"));
    EXPECT_EQ(*second, day + QStringLiteral("00002"));
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), (QStringList{*first, *second}));
}

// A retry under the same number after the answer to the commit was lost writes nothing.
TEST_P(SettlementTest, ARetryUnderANumberAlreadyWrittenWritesNothingAgain)
{
    const qint64 a = addGoods("A");
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    sale::Settlement s(bill, settings(), db);
    ASSERT_TRUE(s.write(kNumber));
    const testing_support::Snapshot once = database().snapshot();
    ASSERT_TRUE(s.write(kNumber));
    EXPECT_TRUE(s.foundWritten());
    EXPECT_TRUE(testing_support::sameContents(once, database().snapshot()));
}

// After the commit the cached cursors take the quantities as read rows: the goods' current
// stock, the warehouse's stock row, and a first stock row with the key the server gave it.
TEST_P(SettlementTest, AfterTheCommitTheCachedGoodsAndStockTakeTheQuantitiesWithNothingPending)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    addStock(a, 7, QStringLiteral("02"));
    using cursor::Kind;
    cursor::Cursor goods(QStringLiteral("settle_goods"),
                         {{QStringLiteral("goodsId"), Kind::Integer, 0}, {QStringLiteral("当前库存"), Kind::Real, 0.0}});
    cursor::Cursor stockRows(QStringLiteral("settle_stock"), {{QStringLiteral("id"), Kind::Integer, 0},
                                                              {QStringLiteral("cwhcode"), Kind::Text, QString()},
                                                              {QStringLiteral("goodsid"), Kind::Integer, 0},
                                                              {QStringLiteral("stockqty"), Kind::Real, 0.0}});
    for (const auto &[id, qty] : {std::pair{a, 12.0}, std::pair{b, 0.0}}) {
        const qint64 r = goods.append();
        goods.setValue(r, QStringLiteral("goodsId"), id);
        goods.setValue(r, QStringLiteral("当前库存"), qty);
        goods.acceptRow(r);
    }
    for (const char *wh : {"02", "01"}) {
        const qint64 r = stockRows.append();
        stockRows.setValue(r, QStringLiteral("id"),
                           scalar(QStringLiteral("SELECT id FROM goodsstock WHERE cwhcode = ?"), {QString::fromLatin1(wh)}));
        stockRows.setValue(r, QStringLiteral("cwhcode"), QString::fromLatin1(wh) + QStringLiteral("  "));
        stockRows.setValue(r, QStringLiteral("goodsid"), a);
        stockRows.setValue(r, QStringLiteral("stockqty"), wh[1] == '1' ? 5.0 : 7.0);
        stockRows.acceptRow(r);
    }
    addLine(a, "2", "10.00");
    addLine(b, "1", "5.00");
    addPay(-1, "25.00");
    sale::Settlement s(bill, settings(), db);
    { const platform::Status w = s.write(kNumber); ASSERT_TRUE(w) << why(w); }
    s.applyToCache(&goods, &stockRows);
    EXPECT_FALSE(goods.hasChanges());
    EXPECT_FALSE(stockRows.hasChanges());
    EXPECT_DOUBLE_EQ(goods.value(goods.find(QStringLiteral("goodsId"), a), QStringLiteral("当前库存")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(goods.value(goods.find(QStringLiteral("goodsId"), b), QStringLiteral("当前库存")).toDouble(), -1);
    QStringList cached;
    for (qint64 r : stockRows.rowIds())
        cached << QStringList{stockRows.value(r, QStringLiteral("id")).toString(),
                              stockRows.value(r, QStringLiteral("cwhcode")).toString().trimmed(),
                              stockRows.value(r, QStringLiteral("goodsid")).toString(),
                              QString::number(stockRows.value(r, QStringLiteral("stockqty")).toDouble())}
                      .join('|');
    EXPECT_EQ(cached, rows("id, cwhcode, goodsid, stockqty", "goodsstock", "cwhcode DESC, goodsid"));
    EXPECT_EQ(cached.size(), 3);
}

// Points by amount: 10 a step of 100, 5 more a step on the customer's birthday (sales only).
TEST_P(SettlementTest, PointsByAmountWithTheBirthdayOnASaleAndWithoutOnAReturn)
{
    const qint64 a = addGoods("A"), special = addGoods("S");
    const qint64 c = addCustomer("M1", "0");
    exec(QStringLiteral("UPDATE TabCustomer SET customerBirth = ?, customerMarks = 0"), {dialect().bindDate(QDate(1990, 12, 30))});
    exec(QStringLiteral("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, goodsbirthpoint, "
                        "goodsHolpoint) VALUES (-1, -1, '金额', ?, ?, ?, ?)"),
         {dialect().bindMoney(m("100")), dialect().bindMoney(m("10")), dialect().bindMoney(m("5")), dialect().bindMoney(m("0"))});
    auto settle = [&](const char *number, bool back) {
        bill.createtable(7, 0, 2);
        addLine(a, "1", "250.00");
        addLine(special, "1", "500.00");
        bill.lines()->setValue(bill.lines()->rowIds().back(), sale::line::EarnsPoints, false);   // tjjf "是": none
        addPay(-1, "750.00");
        bill.custcode = QStringLiteral("M1");
        if (back)
            bill.saleType = sale::SaleTypeReturn;
        sale::Settlement s(bill, settings(), db);
        const platform::Status w = s.write(QString::fromLatin1(number));
        EXPECT_TRUE(w) << why(w);
        return s.points();
    };
    EXPECT_EQ(settle("LS26123000001", false), m("30"));
    EXPECT_EQ(settle("LS26123000002", true), m("-20"));
    EXPECT_EQ(rows("CustomerId, MarksMemo, UserId", "TabMarks", "MarksId"),
              (QStringList{QString::number(c) + "|LS26123000001|3", QString::number(c) + "|LS26123000002|3"}));
    EXPECT_EQ(money("SELECT SUM(MarksCount) FROM TabMarks"), m("10"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT customerMarks FROM TabCustomer")).toInt(), 10);
    EXPECT_FALSE(scalar(QStringLiteral("SELECT MarksDate FROM TabMarks")).isNull());

    // Entered without a birthday (stored as 1900): no birthday points on that day.
    exec(QStringLiteral("UPDATE TabCustomer SET customerBirth = ?"), {dialect().bindDate(QDate(1900, 12, 30))});
    EXPECT_EQ(settle("LS26123000003", false), m("20"));
}

// Points by amount count the whole steps the line's amount reached, exactly: 10 points a
// step of 200.00, on a sale and on a return.
TEST_P(SettlementTest, PointsByAmountCountOnlyTheWholeStepsTheLineReached)
{
    const qint64 a = addGoods("A");
    addCustomer("M1", "0");
    exec(QStringLiteral("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, goodsbirthpoint, "
                        "goodsHolpoint) VALUES (-1, -1, '金额', ?, ?, 0, 0)"),
         {dialect().bindMoney(m("200")), dialect().bindMoney(m("10"))});
    const struct {
        const char *amount;
        const char *points;
    } cases[] = {{"199.99", "0"}, {"200.00", "10"}, {"200.01", "10"}, {"399.99", "10"}, {"400.00", "20"}, {"0.01", "0"}};
    int n = 0;
    for (const auto &c : cases)
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(c.amount) + (back ? " returned" : " sold"));
            bill.createtable(7, 0, 2);
            addLine(a, "1", c.amount);
            addPay(-1, c.amount);
            bill.custcode = QStringLiteral("M1");
            if (back)
                bill.saleType = sale::SaleTypeReturn;
            sale::Settlement s(bill, settings(), db);
            const platform::Status w = s.write(QStringLiteral("LS261230%1").arg(++n, 5, 10, QLatin1Char('0')));
            ASSERT_TRUE(w) << why(w);
            EXPECT_EQ(s.points(), back ? -m(c.points) : m(c.points));
        }
    EXPECT_EQ(money("SELECT SUM(MarksCount) FROM TabMarks"), Money());
}

// Points that come out in fractions (by goods: 1.5 a unit, 0.4 a unit) are rounded once a
// bill, and the customer's counter takes what the points rows hold, sale after sale and
// after a return.
TEST_P(SettlementTest, TheCustomersPointsCounterAgreesWithItsPointsRows)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    const qint64 c = addCustomer("M1", "0");
    exec(QStringLiteral("UPDATE TabCustomer SET customerMarks = 0"));
    exec(QStringLiteral("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, goodsbirthpoint, "
                        "goodsHolpoint) VALUES (-1, -1, '商品', 0, 0, 0, 0)"));
    sale::SettlementSettings byGoods = settings();
    byGoods.jfsz = QStringLiteral("商品");
    const struct {
        qint64 goods;
        const char *perUnit;
        bool back;
        const char *points;
    } bills[] = {{a, "1.5", false, "2"}, {a, "1.5", false, "2"}, {b, "0.4", false, "0"}, {a, "1.5", true, "-2"}, {b, "0.5", false, "1"}};
    int n = 0;
    for (const auto &x : bills) {
        SCOPED_TRACE(n);
        bill.createtable(7, 0, 2);
        addLine(x.goods, "1", "10.00");
        bill.lines()->setValue(bill.lines()->rowIds().front(), sale::line::Points, QVariant::fromValue(m(x.perUnit)));
        addPay(-1, "10.00");
        bill.custcode = QStringLiteral("M1");
        if (x.back)
            bill.saleType = sale::SaleTypeReturn;
        sale::Settlement s(bill, byGoods, db);
        const platform::Status w = s.write(QStringLiteral("LS261230%1").arg(++n, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(w) << why(w);
        EXPECT_EQ(s.points(), m(x.points));
        EXPECT_EQ(money("SELECT COALESCE(SUM(MarksCount), 0) FROM TabMarks WHERE CustomerId = ?", {c}),
                  Money::fromInt(scalar(QStringLiteral("SELECT customerMarks FROM TabCustomer WHERE customerId = ?"), {c}).toInt()));
    }
    EXPECT_EQ(money("SELECT SUM(MarksCount) FROM TabMarks"), m("3"));
    // a bill of no whole point writes no points row
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabMarks")).toInt(), 4);
}

// The statements a settlement keeps for its connection are not reused once the connection
// was closed and opened again (the driver let them go with the old file or session).
TEST_P(SettlementTest, ASettlementAfterTheConnectionWasOpenedAgainWrites)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    QSqlDatabase till = openSecond();
    {
        sale::Settlement s(bill, settings("否"), till);
        ASSERT_TRUE(s.write(QStringLiteral("LS26123000001")));
    }
    till.close();
    ASSERT_TRUE(till.open()) << till.lastError().text().toStdString();
    ASSERT_TRUE(dialect().configureConnection(till));
    sale::Settlement s(bill, settings("否"), till);
    const platform::Status w = s.write(QStringLiteral("LS26123000002"));
    ASSERT_TRUE(w) << why(w);
    EXPECT_DOUBLE_EQ(stock(a), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabList")).toInt(), 2);
}

// The line cursor's profits are worked out again before the write and stay as they are
// when the write is refused.
TEST_P(SettlementTest, TheProfitsAreRecomputedBeforeTheWriteAndKeptWhenItFails)
{
    const qint64 a = addGoods("A");
    addStock(a, 1);
    addLine(a, "3", "10.00", "6.5");
    addPay(-1, "30.00");
    cursor::Cursor *l = bill.lines();
    const qint64 row = l->rowIds().front();
    l->setValue(row, sale::line::Profit, QVariant::fromValue(m("99")));   // stale
    sale::Settlement::recomputeProfits(bill);
    EXPECT_EQ(l->value(row, sale::line::Profit).value<Money>(), m("10.50"));
    sale::Settlement s(bill, settings("否"), db);
    ASSERT_FALSE(s.write(kNumber));   // 3 taken from a stock of 1
    EXPECT_EQ(s.refusal(), sale::Refusal::Stock);
    EXPECT_EQ(l->value(row, sale::line::Profit).value<Money>(), m("10.50"));
}

// Two tills take the first stock rows of two goods in opposite order: the other till has
// inserted the first row of A and waits to insert B's; this one's bill lists B before A.
// Stock rows are taken in goods order, so this one waits for A instead of holding B, and
// both commit (taken in the bill's order, each would wait for the other for good).
TEST_P(SettlementTest, TwoTillsTakingTheFirstStockRowsOfTwoGoodsInOppositeOrderBothCommit)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    ASSERT_LT(a, b);
    addLine(b, "1", "5.00");
    addLine(a, "2", "10.00");
    addPay(-1, "25.00");
    const QString upsert = dialect().upsertSql(QStringLiteral("goodsstock"), {QStringLiteral("goodsid"), QStringLiteral("cwhcode")},
                                               {QStringLiteral("stockqty")}, platform::Dialect::OnConflict::Add);
    sale::Settlement s(bill, settings(), db);
    const platform::Status r = whileAnotherTillHolds(
        [&](QSqlDatabase &o) { EXPECT_TRUE(testing_support::exec(o, upsert, {a, kWarehouse, -1.0})); },
        [&] { return s.write(kNumber); },
        {.whenWaiting = {}, .then = [&](QSqlDatabase &o) { EXPECT_TRUE(testing_support::exec(o, upsert, {b, kWarehouse, -1.0})); }});
    ASSERT_TRUE(r) << why(r);
    EXPECT_DOUBLE_EQ(stock(a), -3);
    EXPECT_DOUBLE_EQ(stock(b), -2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goodsstock")).toInt(), 2);
}

// Another session gives the document written under `from` the number `to`, as its commit
// of that write would have stored it there.
void renumber(QSqlDatabase &o, const QString &from, const QString &to)
{
    for (const auto &[table, column] : {std::pair{"TabSell", "sellCodeNumber"}, std::pair{"TabList", "listCodeNumber"},
                                        std::pair{"TabSellPay", "PayCodeNumber"}})
        EXPECT_TRUE(testing_support::exec(
            o, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QString::fromLatin1(table), QString::fromLatin1(column)),
            {to, from}));
}

const QString kScratch = QStringLiteral("LS26123099999");

// The answer to an earlier session's commit of this very bill comes late: this write waits
// for the number's key, finds the bill written and writes nothing of its own.
TEST_P(SettlementTest, ThisBillCommittedMeanwhileUnderItsNumberIsFoundWrittenAndNotWrittenAgain)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    sale::Settlement s(bill, settings(), db);
    { const platform::Status w = s.write(kScratch); ASSERT_TRUE(w) << why(w); }
    const platform::Status r = whileAnotherTillHolds([&](QSqlDatabase &o) { renumber(o, kScratch, kNumber); },
                                                     [&] { return s.write(kNumber); });
    ASSERT_TRUE(r) << why(r);
    EXPECT_TRUE(s.foundWritten());
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), QStringList{kNumber});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabList")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSellPay")).toInt(), 1);
    EXPECT_DOUBLE_EQ(stock(a), 4);
}

// A number another document holds is no proof that this bill was written: whether that
// document came first or is committed while this write waits, the write fails, writes
// nothing and leaves the bill to confirm again under a number of its own.
TEST_P(SettlementTest, ANumberThatAnotherDocumentHoldsFailsTheWriteAndWritesNothing)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addCustomer("M9", "0");
    struct Case {
        const char *what;
        int payId;              // the other document: one of A at 10.00 paid by this method,
        const char *custcode;   // for this customer; payId 0: a bare header
        const char *qty = "1";
    };
    const Case cases[] = {{"a bare header", 0, ""},
                          {"another bill of the same goods", -2, ""},
                          {"the same bill for another customer", -1, "M9"},
                          {"the same goods in another quantity", -1, "", "2"}};
    for (bool meanwhile : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (meanwhile ? ", committed while this write waits" : ", there first"));
            exec(QStringLiteral("DELETE FROM TabSellPay"));
            exec(QStringLiteral("DELETE FROM TabList"));
            exec(QStringLiteral("DELETE FROM TabSell"));
            exec(QStringLiteral("UPDATE goodsstock SET stockqty = 5"));
            bill.createtable(7, 0, 2);
            if (c.payId == 0) {
                exec(QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellMemo) VALUES (?, ?)"),
                     {kScratch, QStringLiteral("前台销售")});
            } else {
                addLine(a, c.qty, "10.00");
                addPay(c.payId, c.qty[0] == '2' ? "20.00" : "10.00");
                bill.custcode = QString::fromLatin1(c.custcode);
                const platform::Status w = sale::Settlement(bill, settings(), db).write(kScratch);
                ASSERT_TRUE(w) << why(w);
            }
            const double left = stock(a);
            bill.createtable(7, 0, 2);
            addLine(a, "1", "10.00");
            addPay(-1, "10.00");
            if (!meanwhile)
                renumber(db, kScratch, kNumber);
            const testing_support::Snapshot before = database().snapshot();
            sale::Settlement s(bill, settings(), db);
            const platform::Status r = meanwhile
                ? whileAnotherTillHolds([&](QSqlDatabase &o) { renumber(o, kScratch, kNumber); }, [&] { return s.write(kNumber); })
                : s.write(kNumber);
            EXPECT_FALSE(r);
            EXPECT_FALSE(s.foundWritten());
            EXPECT_EQ(s.refusal(), sale::Refusal::None);
            // What stands is the other document alone.
            if (!meanwhile)
                EXPECT_TRUE(testing_support::sameContents(before, database().snapshot()));
            EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), QStringList{kNumber});
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabList")).toInt(), c.payId == 0 ? 0 : 1);
            EXPECT_DOUBLE_EQ(stock(a), left);
        }
}

INSTANTIATE_FOR_DRIVERS(SettlementTest);

// A till's connection to the server is lost in the middle of a settlement.
class LostConnectionTest : public SettlementTest {
protected:
    Engine engine() const override { return Engine::Postgres; }
    qint64 backend(QSqlDatabase c) { return testing_support::scalar(c, QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }
    int count(const char *table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt(); }
};

// Before the commit: the server ends the session while the write waits for a row. The
// write fails as a lost connection and leaves nothing; confirmed again, the same bill is
// written once under the same number on a new session.
TEST_P(LostConnectionTest, LostBeforeTheCommitLeavesNothingAndTheRetryWritesTheSaleOnce)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    QSqlDatabase till = openSecond();
    const qint64 mine = backend(till);
    sale::Settlement s(bill, settings(), till);
    sale::LostWrite lost;
    const platform::Status r = whileAnotherTillHolds(
        [&](QSqlDatabase &o) {
            EXPECT_TRUE(testing_support::exec(o, QStringLiteral("UPDATE goodsstock SET stockqty = stockqty + 1 WHERE goodsid = ?"), {a}));
        },
        [&]() -> platform::Status {
            const platform::Result<QString> settled = s.settle(&lost);
            if (!settled)
                return settled.error();
            return {};
        },
        {.whenWaiting = [&](QSqlDatabase &w) {
            EXPECT_TRUE(testing_support::scalar(w, QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {mine}).toBool());
        },
         .then = {}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().isConnectionLost()) << why(r);
    EXPECT_EQ(s.refusal(), sale::Refusal::None);
    EXPECT_FALSE(lost.number.isEmpty());
    EXPECT_EQ(count("TabSell"), 0);
    EXPECT_EQ(count("TabList"), 0);
    EXPECT_EQ(count("TabSellPay"), 0);
    EXPECT_DOUBLE_EQ(stock(a), 6);

    const QString number = lost.number;
    const platform::Result<QString> again = s.settle(&lost);
    ASSERT_TRUE(again) << again.error().text().toStdString();
    EXPECT_EQ(*again, number);
    EXPECT_TRUE(lost.number.isEmpty());   // nothing left to retry
    EXPECT_FALSE(s.foundWritten());
    EXPECT_NE(backend(till), mine);
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellId"), QStringList{*again});
    EXPECT_EQ(count("TabList"), 1);
    EXPECT_DOUBLE_EQ(stock(a), 5);
}

// After the commit was sent: the server commits, the answer never reaches the till. The
// failure is a lost connection; the same bill confirmed again reuses the number, finds the
// document and writes nothing twice. A bill changed since is another sale with a number of
// its own.
TEST_P(LostConnectionTest, LostAfterTheCommitWasSentTheRetryFindsTheSaleAndDoesNotWriteItTwice)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    testing_support::SilentProxy cutter(database().server().port);
    ASSERT_TRUE(cutter.listening());
    const QString name = QStringLiteral("settle-through-cutter");
    QSqlDatabase till = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    till.setHostName(QStringLiteral("127.0.0.1"));
    till.setPort(cutter.port());
    till.setUserName(database().server().user);
    till.setPassword(database().server().password);
    till.setDatabaseName(database().location());
    dialect().prepareConnection(till, 10);
    ASSERT_TRUE(till.open()) << till.lastError().text().toStdString();
    ASSERT_TRUE(dialect().configureConnection(till));
    {
        sale::Settlement s(bill, settings(), till);
        sale::LostWrite lost;
        cutter.cutAfterAnswerTo("COMMIT");
        const platform::Result<QString> first = s.settle(&lost);
        ASSERT_FALSE(first);
        EXPECT_TRUE(cutter.hasCut());
        EXPECT_TRUE(first.error().isConnectionLost()) << first.error().text().toStdString();
        ASSERT_FALSE(lost.number.isEmpty());
        // The server did commit it.
        EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellId"), QStringList{lost.number});
        const QString number = lost.number;

        const platform::Result<QString> again = s.settle(&lost);
        ASSERT_TRUE(again) << again.error().text().toStdString();
        EXPECT_EQ(*again, number);
        EXPECT_TRUE(s.foundWritten());
        EXPECT_EQ(count("TabSell"), 1);
        EXPECT_EQ(count("TabList"), 1);
        EXPECT_EQ(count("TabSellPay"), 1);
        EXPECT_DOUBLE_EQ(stock(a), 4);

        // Lost again (committed again), then the cashier changes the bill: the sale that
        // stands is said first, and nothing more is written; told, the cashier may sell
        // the changed bill as a sale of its own.
        cutter.cutAfterAnswerTo("COMMIT");
        ASSERT_FALSE(s.settle(&lost));
        ASSERT_FALSE(lost.number.isEmpty());
        const QString second = lost.number;
        addLine(a, "1", "10.00");
        addPay(-1, "10.00");
        const platform::Result<QString> told = s.settle(&lost);
        ASSERT_FALSE(told);
        EXPECT_EQ(s.refusal(), sale::Refusal::EarlierSale);
        EXPECT_EQ(told.error().text(), sale::kEarlierSaleStands.arg(second));
        EXPECT_EQ(count("TabSell"), 2);
        const platform::Result<QString> changed = s.settle(&lost);
        ASSERT_TRUE(changed) << changed.error().text().toStdString();
        EXPECT_NE(*changed, number);
        EXPECT_FALSE(s.foundWritten());
        EXPECT_EQ(count("TabSell"), 3);
        EXPECT_DOUBLE_EQ(stock(a), 1);
    }
    till = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

INSTANTIATE_TEST_SUITE_P(Postgres, LostConnectionTest, ::testing::Values(Engine::Postgres), testing_support::driverRow);

// Goods kept by batch: inbound lines of 5 (older, cost 3) and 10 (newer, cost 4).
class BatchSettlementTest : public SettlementTest {
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        goods = addGoods("G");
        addStock(goods, 30);
        older = inbound("CR26120100001", "2026-12-01 09:00:00", 5, "3", "B1", QDate(2026, 11, 1));
        newer = inbound(" DB2612150001", "2026-12-15 09:00:00", 10, "4", "B2", QDate());
    }
    qint64 inbound(const char *number, const char *at, int count, const char *cost, const char *batch, QDate made)
    {
        exec(QStringLiteral("INSERT INTO TabList (listCodeNumber, ListDate, listGoods, listCount, ListRebatePrice, cwhcode, "
                            "BatchCode, ProductDate, RemainQty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QString::fromLatin1(number),
              dialect().bindDateTime(QDateTime::fromString(QString::fromLatin1(at), QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
              goods, dialect().bindMoney(Money::fromInt(count)), dialect().bindMoney(m(cost)), kWarehouse + "  ",
              QString::fromLatin1(batch), dialect().bindDate(made), double(count)});
        return scalar(QStringLiteral("SELECT MAX(listId) FROM TabList")).toLongLong();
    }
    void sell(const char *qty, const char *number, bool back = false)
    {
        bill.createtable(7, 0, 2);
        addLine(goods, qty, "10.00", "2");
        bill.lines()->setValue(bill.lines()->rowIds().front(), sale::line::CostMethod, 2);
        addPay(-1, "1000.00");
        if (back)
            bill.saleType = sale::SaleTypeReturn;
        sale::Settlement s(bill, settings("否"), db);
        const platform::Status w = s.write(QString::fromLatin1(number));
        ASSERT_TRUE(w) << why(w);
    }
    double remain(qint64 id) { return scalar(QStringLiteral("SELECT RemainQty FROM TabList WHERE listId = ?"), {id}).toDouble(); }
    QStringList batchRows(const char *number)
    {
        QStringList out;
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        q.prepare(QStringLiteral("SELECT goodsid, batchcode, productdate, goodsunits, UnitPrice, amount FROM tablist_batchcode "
                                 "WHERE listcodenumber = ? ORDER BY batchcode"));
        q.addBindValue(QString::fromLatin1(number));
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), dialect().readDate(q.value(2)).toString(Qt::ISODate),
                               q.value(3).toString(), text(q.value(4)), text(q.value(5))}
                       .join('|');
        return out;
    }
    Money profit(const char *number)
    {
        return money(QStringLiteral("SELECT ListProfit FROM TabList WHERE listCodeNumber = ?"), {QString::fromLatin1(number)});
    }

    qint64 goods = 0, older = 0, newer = 0;
};

TEST_P(BatchSettlementTest, ASaleTakesTheOldestBatchesFirstAndAReturnFillsTheNewestFirst)
{
    sell("7", "LS26123000001");
    EXPECT_DOUBLE_EQ(remain(older), 0);
    EXPECT_DOUBLE_EQ(remain(newer), 8);
    const QString g = QString::number(goods);
    EXPECT_EQ(batchRows("LS26123000001"), (QStringList{g + "|B1|2026-11-01|个|3|-5", g + "|B2||个|4|-2"}));
    EXPECT_EQ(profit("LS26123000001"), m("47"));   // 70 - 5 x 3 - 2 x 4

    sell("4", "LS26123000002", true);
    EXPECT_DOUBLE_EQ(remain(newer), 10);
    EXPECT_DOUBLE_EQ(remain(older), 2);
    EXPECT_EQ(batchRows("LS26123000002"), (QStringList{g + "|B1|2026-11-01|个|3|2", g + "|B2||个|4|2"}));
    EXPECT_EQ(profit("LS26123000002"), m("-26"));   // -(40 - 2 x 4 - 2 x 3)
    EXPECT_DOUBLE_EQ(stock(goods), 27);
}

TEST_P(BatchSettlementTest, WhatTheBatchesCannotCoverCostsTheWeightedPrice)
{
    sell("17", "LS26123000001");
    EXPECT_DOUBLE_EQ(remain(older), 0);
    EXPECT_DOUBLE_EQ(remain(newer), 0);
    EXPECT_EQ(profit("LS26123000001"), m("111"));   // 170 - 5 x 3 - 10 x 4 - 2 x 2
    // A return beyond what was sold from the batches fills them to their counts, no further.
    sell("20", "LS26123000002", true);
    EXPECT_DOUBLE_EQ(remain(older), 5);
    EXPECT_DOUBLE_EQ(remain(newer), 10);
}

INSTANTIATE_FOR_DRIVERS(BatchSettlementTest);

// Two tills as two processes settle at the same moment on one database: the goods A and
// the batch goods G in opposite order on each bill, one card charge of 40 each on a balance
// of 50, and each a first sale of C in a warehouse without stock rows.
class TwoTillProcessesTest : public BatchSettlementTest {};

TEST_P(TwoTillProcessesTest, NumbersStockBatchesAndBalancesComeOutExact)
{
    const qint64 a = addGoods("A"), c = addGoods("C");
    addStock(a, 1000);
    exec(QStringLiteral("UPDATE goodsstock SET stockqty = 1000 WHERE goodsid = ?"), {goods});
    addCustomer("M1", "50");
    const int kEach = 40;
    QStringList outs;
    std::vector<QStringList> args;
    for (int t = 0; t < 2; ++t) {
        outs << path(QStringLiteral("till%1.txt").arg(t));
        args.push_back({database().spec(), QString::number(t), QString::number(kEach), outs.back()});
    }
    testing_support::ReadyWorkers tills;
    ASSERT_TRUE(tills.start(QStringLiteral(SALE_SETTLE_WORKER), args));
    tills.go();
    tills.finish();
    QStringList numbers;
    int sales = 0, cards = 0, cardsRefused = 0, firsts = 0;
    for (const QString &o : outs) {
        QFile f(o);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString &l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QString what = l.section(u' ', 0, 0);
            ASSERT_NE(what, "failed") << l.toStdString();
            if (what == "card-refused") {
                ++cardsRefused;
                continue;
            }
            numbers << l.section(u' ', 1);
            (what == "sale" ? sales : what == "card" ? cards : firsts)++;
        }
    }
    EXPECT_EQ(sales, 2 * kEach);
    EXPECT_EQ(firsts, 2);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(cardsRefused, 1);
    numbers.sort();
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), numbers);

    EXPECT_DOUBLE_EQ(stock(a), 1000 - sales - cards);
    EXPECT_DOUBLE_EQ(stock(goods), 1000 - sales);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goodsstock WHERE goodsid = ?"), {c}).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = '09'"), {c}).toDouble(), -2);
    // The batches emptied exactly once each: what the batch rows took is what they held.
    EXPECT_DOUBLE_EQ(remain(older), 0);
    EXPECT_DOUBLE_EQ(remain(newer), 0);
    EXPECT_EQ(money("SELECT SUM(amount) FROM tablist_batchcode WHERE batchcode = 'B1'"), m("-5"));
    EXPECT_EQ(money("SELECT SUM(amount) FROM tablist_batchcode WHERE batchcode = 'B2'"), m("-10"));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("10"));
    EXPECT_EQ(money("SELECT SUM(PayMoney) FROM TabSellPay WHERE PayMethod = -2"), m("40"));
}

INSTANTIATE_FOR_DRIVERS(TwoTillProcessesTest);

// SQLite: another connection's read transaction (a till reading a list, a backup reading)
// stands while a till settles; no writer can commit until it ends.
class SqliteReaderTest : public SettlementTest {
protected:
    Engine engine() const override { return Engine::Sqlite; }
    void SetUp() override
    {
        SettlementTest::SetUp();
        platform::installBusyWait(db, 200);
        goods = addGoods("A");
        addStock(goods, 5);
        addLine(goods, "1", "10.00");
        addPay(-1, "10.00");
    }
    qint64 goods = 0;
};

// Across the draw, for longer than one busy time-out: the draw waits and tries again, and
// the sale is written under the number the counter holds.
TEST_P(SqliteReaderTest, AcrossTheDrawTheSaleIsWrittenUnderTheNumberTheCounterHolds)
{
    const QString day = QStringLiteral("LS") + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    testing_support::RecordingDialogs boxes;
    sale::Settlement s(bill, settings(), db);
    platform::Result<QString> settled = platform::DbError::message(QString());
    {
        testing_support::SqliteReadHold reader(database().location());
        ASSERT_TRUE(reader.holding());
        const int before = platform::busyWaitsBegun();
        reader.releaseWhen([before] { return platform::busyWaitsBegun() >= before + 2; });
        settled = s.settle();
    }
    ASSERT_TRUE(settled) << settled.error().text().toStdString();
    EXPECT_EQ(*settled, day + QStringLiteral("00001"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"), {day}).toString(), "1");
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), QStringList{*settled});
    EXPECT_DOUBLE_EQ(stock(goods), 4);
    // the next one draws the next number
    const platform::Result<QString> next = s.settle();
    ASSERT_TRUE(next) << next.error().text().toStdString();
    EXPECT_EQ(*next, day + QStringLiteral("00002"));
}

// Across the write's commit, for longer than the busy time-out: the write fails as a whole,
// never as a success, and the bill confirmed again afterwards is written once.
TEST_P(SqliteReaderTest, AcrossTheWriteTheWriteFailsWholeAndTheBillIsWrittenOnceWhenConfirmedAgain)
{
    const std::optional<QString> drawn = core::GetCodeNumber(db, QStringLiteral("LS"));
    ASSERT_TRUE(drawn);
    const testing_support::Snapshot before = database().snapshot();
    sale::Settlement s(bill, settings(), db);
    {
        testing_support::SqliteReadHold reader(database().location());
        ASSERT_TRUE(reader.holding());
        const platform::Status w = s.write(*drawn);
        EXPECT_FALSE(w);
        EXPECT_FALSE(s.foundWritten());
        EXPECT_EQ(s.refusal(), sale::Refusal::None);
    }
    EXPECT_TRUE(testing_support::sameContents(before, database().snapshot()));
    const platform::Result<QString> again = s.settle();
    ASSERT_TRUE(again) << again.error().text().toStdString();
    EXPECT_NE(*again, *drawn);
    EXPECT_EQ(rows("sellCodeNumber", "TabSell", "sellCodeNumber"), QStringList{*again});
    EXPECT_DOUBLE_EQ(stock(goods), 4);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteReaderTest, ::testing::Values(Engine::Sqlite), testing_support::driverRow);

// Three tills on one SQLite file, one of them frozen by its machine (stopped) while it holds
// the write lock, for longer than the others wait for it. The others' settlements fail
// meanwhile and are confirmed again; afterwards every bill a till reported saved is in the
// database once, under its own number, and the stock is what the saved bills took.
class FrozenTillTest : public BatchSettlementTest {
protected:
    Engine engine() const override { return Engine::Sqlite; }
};

// Whether the process holds SQLite's write lock (the reserved byte) on some file.
bool holdsWriteLock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray reserved = QByteArray::number(0x40000001);
    for (const QByteArray &l : locks.readAll().split('\n')) {
        const QList<QByteArray> f = l.simplified().split(' ');
        if (f.size() >= 8 && f[3] == "WRITE" && f[4] == QByteArray::number(pid) && f[6] == reserved)
            return true;
    }
    return false;
}

TEST_P(FrozenTillTest, EveryBillReportedSavedIsWrittenOnceUnderItsOwnNumber)
{
    const qint64 a = addGoods("A");
    addGoods("C");
    addStock(a, 1000);
    exec(QStringLiteral("UPDATE goodsstock SET stockqty = 1000 WHERE goodsid = ?"), {goods});
    addCustomer("M1", "50");
    const int kEach = 60;
    const int kBusyMs = 150;
    QStringList outs;
    std::vector<QStringList> args;
    for (int t = 0; t < 3; ++t) {
        outs << path(QStringLiteral("till%1.txt").arg(t));
        args.push_back({database().spec(), QString::number(t % 2), QString::number(kEach), outs.back(), QString::number(kBusyMs)});
    }
    testing_support::ReadyWorkers tills;
    ASSERT_TRUE(tills.start(QStringLiteral(SALE_SETTLE_WORKER), args));
    tills.go();
    // Freeze the first till whenever it is caught holding the write lock, and between two
    // freezes stand still while reading (another till stopped while it reads a list), each
    // for longer than the tills wait for a lock.
    const qint64 frozen = tills.at(0).processId();
    int freezes = 0, reads = 0;
    QDeadlineTimer deadline(120000);
    while (freezes < 4 && tills.at(0).state() == QProcess::Running && !deadline.hasExpired()) {
        ::kill(pid_t(frozen), SIGSTOP);
        if (holdsWriteLock(frozen)) {
            ++freezes;
            QThread::msleep(4 * kBusyMs);
            ::kill(pid_t(frozen), SIGCONT);
            testing_support::SqliteReadHold reader(database().location());
            reads += reader.holding();
            QThread::msleep(4 * kBusyMs);
        }
        ::kill(pid_t(frozen), SIGCONT);
        QThread::msleep(1 + freezes);
    }
    EXPECT_GE(freezes, 1) << "the till was never caught holding the write lock";
    EXPECT_EQ(reads, freezes);
    tills.finish();
    QStringList numbers;
    int sales = 0, cards = 0, failures = 0;
    for (const QString &o : outs) {
        QFile f(o);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString &l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QString what = l.section(u' ', 0, 0);
            if (what == "failed") {
                ++failures;
                continue;
            }
            if (what == "card-refused")
                continue;
            numbers << l.section(u' ', 1);
            sales += what == "sale";
            cards += what == "card";
        }
    }
    EXPECT_EQ(sales, 3 * kEach);
    std::cout << "settlements that failed and were confirmed again: " << failures << '\n';
    numbers.sort();
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
    const QStringList stored = rows("sellCodeNumber", "TabSell", "sellCodeNumber");
    const QSet<QString> reported(numbers.begin(), numbers.end()), there(stored.begin(), stored.end());
    EXPECT_EQ(QStringList((reported - there).values()).join(' ').toStdString(), "") << "reported saved, not in the database";
    EXPECT_EQ(QStringList((there - reported).values()).join(' ').toStdString(), "") << "in the database, never reported saved";
    EXPECT_EQ(stored.size(), numbers.size());
    for (const QString &n : numbers)
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSellPay WHERE PayCodeNumber = ?"), {n}).toInt(), 1) << n.toStdString();
    EXPECT_DOUBLE_EQ(stock(a), 1000 - sales - cards);
    EXPECT_DOUBLE_EQ(stock(goods), 1000 - sales);
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer"), m("50") - m("40") * cards);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, FrozenTillTest, ::testing::Values(Engine::Sqlite), testing_support::driverRow);

} // namespace
