// The payment window's confirmation without a window, on both drivers: a settlement that
// goes through returns what the receipt needs and brings the cached cursors along; one the
// server fails in the middle leaves nothing behind, shows the one failure box, logs the
// server's text in Err.txt and lets the cashier confirm the same bill again.

#include "savefixture.h"

#include "adapter.h"
#include "checks.h"
#include "cursor.h"
#include "busywait.h"
#include "faults.h"
#include "settlement.h"
#include "settings.h"

#include <QFile>
#include <QSqlDriver>

#include <sqlite3.h>

#include <optional>

namespace {

using namespace sale_test;

class SaleSaveTest : public SaveTest {};

TEST_P(SaleSaveTest, ACashSaleWithChangeIsWrittenAndReturnsWhatTheReceiptNeeds)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    shop().load();
    addLine(a, "1", "10.00", "6");
    addLine(b, "1", "5.50", "4");
    state.received = m("20");
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Saved);
    EXPECT_TRUE(rec().boxes.empty()) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved->number, QStringLiteral("LS") + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("00001"));
    EXPECT_FALSE(saved->isReturn);
    EXPECT_TRUE(saved->printReceipt);
    EXPECT_EQ(saved->total, m("15.50"));
    EXPECT_EQ(saved->paid, m("20"));
    EXPECT_EQ(saved->change, m("4.50"));
    EXPECT_EQ(saved->owed, Money());
    EXPECT_EQ(saved->customerId, -1);
    EXPECT_EQ(saved->payMethodName, "现金");
    // The received amount went into the cash row.
    EXPECT_EQ(state.received, Money());
    EXPECT_EQ(bill->paid(), m("20"));

    EXPECT_EQ(money("SELECT sellMoneyCount FROM TabSell WHERE sellCodeNumber = ?", {saved->number}), m("15.50"));
    EXPECT_EQ(money("SELECT SUM(PayMoney) FROM TabSellPay"), m("15.50"));
    EXPECT_DOUBLE_EQ(scalar("SELECT stockqty FROM goodsstock WHERE goodsid = ?", {a}).toDouble(), 4);
    // The cached stock follows the commit with nothing pending.
    cursor::Cursor *stock = shop().app.adapter(QStringLiteral("goodsstock"))->cursor();
    const qint64 row = stock->find(QStringLiteral("goodsid"), a);
    ASSERT_NE(row, 0);
    EXPECT_DOUBLE_EQ(stock->value(row, QStringLiteral("stockqty")).toDouble(), 4);
    EXPECT_TRUE(stock->changedRows().empty());
}

TEST_P(SaleSaveTest, AClosedBillSettlesNothing)
{
    shop().setting(QStringLiteral("是否允许负库存销售"), QStringLiteral("否"));
    ASSERT_TRUE(core::RefreshSettings(shop().app, db()));
    bill->close();
    const testing_support::Snapshot before = shop().database().snapshot();
    EXPECT_FALSE(confirm());
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Refused);
    EXPECT_TRUE(rec().boxes.empty());
    EXPECT_TRUE(testing_support::sameContents(before, shop().database().snapshot()));
}

TEST_P(SaleSaveTest, TwoSettlementsOfTheDayGetConsecutiveNumbers)
{
    const qint64 a = addGoods("A");
    QStringList numbers;
    for (int i = 0; i < 2; ++i) {
        bill->createtable(0);
        addLine(a, "1", "3.00");
        addPay(-1, "3.00");
        const auto saved = confirm();
        ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
        numbers << saved->number;
    }
    const QString day = QStringLiteral("LS") + today.toString(QStringLiteral("yyMMdd"));
    EXPECT_EQ(numbers, (QStringList{day + QStringLiteral("00001"), day + QStringLiteral("00002")}));
}

// A statement refused in the middle of the transaction (a test-only trigger): nothing of
// the settlement stays, the cashier sees the one failure box and never the server's text,
// Err.txt holds it, and the same bill confirmed again goes through.
TEST_P(SaleSaveTest, AStatementFailingInTheMiddleLeavesNothingAndTheSameBillGoesThroughAfter)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    addStock(b, 5);
    const qint64 c = addCustomer("M1", "50");
    shop().load();
    addLine(a, "2", "10.00", "6");
    addLine(b, "1", "5.50", "4");
    addPay(-2, "20.00", QStringLiteral("会员卡"));
    bill->custcode = QStringLiteral("M1");
    state.received = m("10");
    const testing_support::Snapshot before = written();
    cursor::Cursor *stock = shop().app.adapter(QStringLiteral("goodsstock"))->cursor();
    const qint64 stockRow = stock->find(QStringLiteral("goodsid"), a);

    const testing_support::RefuseNthWrite refuse(db());
    // The number's counter is the first write, the header the second, the first stock row the third.
    refuse.arm(3);
    EXPECT_FALSE(confirm());
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Failed);
    ASSERT_EQ(rec().boxes.size(), 1u) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rec().last().text, sale::kSaveFailed);
    EXPECT_EQ(rec().last().title, "错误");
    EXPECT_EQ(rec().last().icon, platform::Icon::Stop);
    EXPECT_TRUE(testing_support::sameContents(before, written()));
    EXPECT_DOUBLE_EQ(stock->value(stockRow, QStringLiteral("stockqty")).toDouble(), 5);
    const QStringList kept = billText();
    EXPECT_EQ(bill->paid(), m("30.00"));
    EXPECT_EQ(bill->custcode, "M1");

    QFile log(QStringLiteral("Err.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(testing_support::kInjectedFault));

    refuse.arm(0);
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rec().boxes.size(), 1u);
    EXPECT_EQ(billText(), kept);
    // The failed write used up its number.
    EXPECT_TRUE(saved->number.endsWith(QStringLiteral("00002")));
    EXPECT_EQ(money("SELECT customerBalance FROM TabCustomer WHERE customerId = ?", {c}), m("30"));
    EXPECT_DOUBLE_EQ(stock->value(stockRow, QStringLiteral("stockqty")).toDouble(), 3);
}

// The database refuses the Nth row written, for every N until the confirmation goes
// through: the number's draw (the first) is refused with the data error, every later one
// with the failure box; each time nothing of the sale stays and the bill is as it was.
TEST_P(SaleSaveTest, AConfirmationRefusedAtAnyWriteLeavesNothingAndKeepsTheBill)
{
    const qint64 a = addGoods("A"), b = addGoods("B");
    addStock(a, 5);
    addCustomer("M1", "50");
    shop().load();
    addLine(a, "2", "10.00", "6");
    addLine(b, "1", "5.50", "4");
    addPay(-2, "20.00", QStringLiteral("会员卡"));
    addPay(-1, "10.00");
    bill->custcode = QStringLiteral("M1");
    const QStringList kept = billText();
    const testing_support::RefuseNthWrite refuse(db());
    testing_support::FaultRun run;
    run.arm = [&](int n) {
        refuse.arm(n);
        rec().boxes.clear();
    };
    run.count = [&] { return refuse.written(); };
    run.step = [&] {
        const bool ok = confirm().has_value();
        EXPECT_EQ(billText(), kept);
        if (!ok && refuse.written() > 1)
            EXPECT_EQ(shownBoxes(rec()), QStringList{QStringLiteral("错误|") + sale::kSaveFailed});
        return ok;
    };
    run.state = [&] { return written(); };
    const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
    EXPECT_TRUE(report.tolerated.isEmpty()) << "went through past the refused write " << report.tolerated.first();
    // Every row written, from the number's draw to the customer's balance, failed it when refused.
    EXPECT_EQ(report.failures, report.operations);
    EXPECT_GE(report.failures, 10);
    EXPECT_EQ(money(QStringLiteral("SELECT customerBalance FROM TabCustomer")), m("30"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
}

// Another till spends the card balance between the checks and the write (a trigger on the
// header stands in for it): the write refuses with the balance as it is then, the box says
// so, and nothing is written.
TEST_P(SaleSaveTest, ACardBalanceSpentMeanwhileRefusesTheWriteWithTheBalanceMessage)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addCustomer("M1", "30");
    if (GetParam() == platform::Engine::Postgres) {
        exec(QStringLiteral("CREATE FUNCTION spend_elsewhere() RETURNS trigger AS $$ BEGIN "
                            "UPDATE tabcustomer SET customerbalance = 10; RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER t_spend BEFORE INSERT ON tabsell FOR EACH ROW EXECUTE FUNCTION spend_elsewhere()"));
    } else {
        exec(QStringLiteral("CREATE TRIGGER t_spend BEFORE INSERT ON TabSell BEGIN "
                            "UPDATE TabCustomer SET customerBalance = 100000; END"));   // 10.0000
    }
    addLine(a, "3", "10.00");
    addPay(-2, "30.00", QStringLiteral("会员卡"));
    bill->custcode = QStringLiteral("M1");
    const testing_support::Snapshot before = written();
    const QStringList kept = billText();
    EXPECT_FALSE(confirm());
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Failed);
    EXPECT_EQ(shownBoxes(rec()),
              QStringList{QStringLiteral("错误|会员卡余额不足，仅剩 10.00 元，请另支付 20.00 元。\r\n\r\n请重设付款方式！")});
    EXPECT_EQ(rec().last().icon, platform::Icon::Stop);
    EXPECT_TRUE(testing_support::sameContents(before, written()));
    EXPECT_EQ(billText(), kept);
}

// A query of the checks that fails: the data error's two boxes, nothing written.
TEST_P(SaleSaveTest, AFailedQueryOfTheChecksReportsTheDataErrorAndWritesNothing)
{
    const qint64 a = addGoods("A");
    addCustomer("M1", "30");
    exec(QStringLiteral("DROP TABLE holiday"));
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    bill->custcode = QStringLiteral("M1");
    const testing_support::Snapshot before = shop().database().snapshot();
    EXPECT_FALSE(confirm());
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Refused);
    ASSERT_EQ(rec().boxes.size(), 2u) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rec().boxes[0].text, "连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！");
    EXPECT_EQ(rec().boxes[1].title, "发生错误");
    EXPECT_TRUE(testing_support::sameContents(before, shop().database().snapshot()));
}

// A till whose server session ends in the middle of a settlement (the backend terminated
// by a trigger on the payment rows): nothing is written, the cashier is told, and the next
// confirmation writes under the same number, once, whether or not the lost write committed.
class LostSessionTest : public SaveTest {
public:
    void SetUp() override
    {
        SaveTest::SetUp();
        exec(QStringLiteral("CREATE FUNCTION end_my_session() RETURNS trigger AS $$ BEGIN "
                            "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER t_end_session BEFORE INSERT ON tabsellpay FOR EACH ROW "
                            "EXECUTE FUNCTION end_my_session()"));
        a = addGoods("A");
        addStock(a, 5);
        addLine(a, "1", "10.00");
        addPay(-1, "10.00");
        number = QStringLiteral("LS") + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("00001");
    }
    // The first confirmation loses its session; the connection is back for the test after.
    void loseTheSession()
    {
        before = written();
        EXPECT_FALSE(confirm());
        EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Failed);
        EXPECT_EQ(shownBoxes(rec()), QStringList{QStringLiteral("错误|") + sale::kSaveFailed});
        ASSERT_TRUE(shop().app.db().isOpen());   // reopened, as the next step of the till would
        EXPECT_TRUE(testing_support::sameContents(before, written()));
        exec(QStringLiteral("DROP TRIGGER t_end_session ON tabsellpay"));
    }
    qint64 a = 0;
    QString number;
    testing_support::Snapshot before;
};

TEST_P(LostSessionTest, NothingIsLeftAndTheNextConfirmationWritesUnderTheSameNumber)
{
    loseTheSession();
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved->number, number);
    EXPECT_FALSE(saved->foundWritten);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(PayMoney) FROM TabSellPay WHERE PayCodeNumber = ?"), {number}), m("10"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {a}).toDouble(), 4);
}

TEST_P(LostSessionTest, AWriteThatCommittedBeforeItsAnswerWasLostIsNotWrittenAgain)
{
    loseTheSession();
    // As if the commit had reached the server and only its answer was lost: the bill's rows
    // are there under its number.
    {
        sale::Settlement committed(*bill, sale::settlementSettings(shop().app, shop().app.posmrck.trimmed(), today), db(),
                                   state.payMethodName);
        const platform::Status w = committed.write(number);
        ASSERT_TRUE(w) << w.error().text().toStdString();
    }
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved->number, number);
    EXPECT_TRUE(saved->foundWritten);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSellPay")).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {a}).toDouble(), 4);
    // The next bill draws a number of its own.
    bill->createtable(0);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    const auto next = confirm();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->number.endsWith(QStringLiteral("00002")));
}

TEST_P(LostSessionTest, ABillChangedAfterALostWriteThatCommittedIsNotSoldAgain)
{
    loseTheSession();
    exec(QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellMoneyCount) VALUES (?, ?)"),
         {number, dialect().bindMoney(m("10"))});
    // The cashier, told the save failed, adds a unit and confirms again.
    addLine(a, "1", "10.00");
    addPay(-1, "20.00");
    rec().boxes.clear();
    EXPECT_FALSE(confirm());
    EXPECT_EQ(shownBoxes(rec()), QStringList{QStringLiteral("错误|") + sale::kEarlierSaleStands.arg(number)});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
    EXPECT_EQ(bill->lineCount(), 2);
    // Told, the cashier may still sell the changed bill: it is a sale of its own.
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saved->number.endsWith(QStringLiteral("00002")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 2);
}

TEST_P(LostSessionTest, ABillChangedAfterALostWriteThatDidNotCommitIsWrittenOnceUnderANewNumber)
{
    loseTheSession();
    addLine(a, "1", "10.00");
    addPay(-1, "20.00");
    rec().boxes.clear();
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rec().boxes.empty());
    EXPECT_TRUE(saved->number.endsWith(QStringLiteral("00002")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {a}).toDouble(), 3);
}

// Only a server has a session to lose.
// SQLite: another till's read begins as the settlement writes its header and stands across
// its commit, longer than the till waits. The cashier sees the one failure box, nothing is
// written, the bill stays, and confirmed again once the read is over, the sale is written
// once under a number of its own.
class BusyFileTest : public SaveTest {};

TEST_P(BusyFileTest, AReadStandingAcrossTheCommitEndsInTheFailureBoxAndTheBillStays)
{
    const qint64 a = addGoods("A");
    addStock(a, 5);
    addLine(a, "1", "10.00");
    addPay(-1, "10.00");
    QSqlDatabase till = shop().app.db();
    platform::installBusyWait(till, 200);
    // The read begins from inside the write, on the till's connection only.
    struct Reader {
        QString file;
        std::optional<testing_support::SqliteReadHold> hold;
    } reader{shop().database().location(), {}};
    sqlite3 *handle = *static_cast<sqlite3 *const *>(till.driver()->handle().constData());
    ASSERT_EQ(sqlite3_create_function(handle, "begin_other_read", 0, SQLITE_UTF8, &reader,
                                      [](sqlite3_context *c, int, sqlite3_value **) {
                                          auto *r = static_cast<Reader *>(sqlite3_user_data(c));
                                          if (!r->hold)
                                              r->hold.emplace(r->file);
                                          sqlite3_result_null(c);
                                      },
                                      nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(testing_support::exec(till, QStringLiteral("CREATE TEMP TRIGGER t_other_read AFTER INSERT ON TabSell "
                                                           "BEGIN SELECT begin_other_read(); END")));
    const QStringList kept = billText();
    const testing_support::Snapshot before = written();
    EXPECT_FALSE(confirm());
    ASSERT_TRUE(reader.hold && reader.hold->holding());
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Failed);
    EXPECT_EQ(shownBoxes(rec()), QStringList{QStringLiteral("错误|") + sale::kSaveFailed});
    EXPECT_TRUE(testing_support::sameContents(before, written()));
    EXPECT_EQ(billText(), kept);

    reader.hold.reset();
    ASSERT_TRUE(testing_support::exec(till, QStringLiteral("DROP TRIGGER t_other_read")));
    const auto saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(saved->foundWritten);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT sellCodeNumber FROM TabSell")).toString(), saved->number);
    EXPECT_TRUE(saved->number.endsWith(QStringLiteral("00002")));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {a}).toDouble(), 4);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, BusyFileTest, ::testing::Values(platform::Engine::Sqlite), testing_support::driverRow);

INSTANTIATE_TEST_SUITE_P(Server, LostSessionTest, ::testing::Values(platform::Engine::Postgres), testing_support::driverRow);

INSTANTIATE_TEST_SUITE_P(Drivers, SaleSaveTest, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

} // namespace
