// ca and myCa: ca_set's checks and messages, and write-back on both servers.
#include "adapter.h"
#include "data_fixture.h"
#include "dialog_recorder.h"

#include "money.h"
#include "transaction.h"

#include <QSqlQuery>

#include <functional>
#include <gtest/gtest.h>

using namespace data_test;

namespace {

// Each lambda calls the one before it and adds one more setting, so neighbouring cases differ by a
// single property and the expected message pins the order of the checks. A new check in ca_set
// needs its own step in this chain at the same place.
TEST(CaSet, StopsAtTheFirstMissingSettingWithItsMessage)
{
    struct Case {
        const char *what;
        std::function<void(myCa &)> set;
        const char *message;   // nullptr: ca_set succeeds
    };
    auto key = [](myCa &a) { a.keyFieldList = QStringLiteral("Id"); };
    auto where = [=](myCa &a) { key(a); a.cwhere = QStringLiteral(" where 1=1"); };
    auto alias = [=](myCa &a) { where(a); a.cursorName = QStringLiteral("goodsstock"); };
    auto tables = [=](myCa &a) { alias(a); a.tables = QStringLiteral("goodsstock"); };
    auto updatable = [=](myCa &a) { tables(a); a.updatableFieldList = QStringLiteral("Id,cwhcode"); };
    // Blank does not mean the same for each property: a key list of two blanks is reported as
    // missing, while a cinstcmdreffldlst of two blanks satisfies the last check. A cwhere alone is
    // enough to pass the SelectCmd check, which is why the chain never sets ccmd.
    const Case cases[] = {
        {"nothing set", [](myCa &) {}, "此属性[KeyFieldList]必须填写!"},
        {"blank key", [](myCa &a) { a.keyFieldList = QStringLiteral("  "); a.ccmd = QStringLiteral("select 1"); }, "此属性[KeyFieldList]必须填写!"},
        {"no select text", key, "此属性[SelectCmd]必须填写!"},
        {"no cursor name", where, "此属性[alias]必须填写!"},
        {"no table", alias, "此属性[Tables]必须填写!"},
        {"no updatable columns", tables, "此属性[UpdatableFieldList]必须填写!"},
        {"no insert-refresh columns", updatable, "此属性[cInstCmdRefFldLst]或[InsertCmdRefreshFieldList]必须填写!"},
        {"blank cinstcmdreffldlst counts as set", [=](myCa &a) { updatable(a); a.cinstcmdreffldlst = QStringLiteral("  "); }, nullptr},
        {"complete", [=](myCa &a) { updatable(a); a.insertRefreshFieldList = QStringLiteral("Id"); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the count of one box below belongs to this case alone.
        testing_support::RecordingDialogs rec;
        myCa a;
        c.set(a);
        EXPECT_EQ(a.ca_set(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(rec.boxes.size(), 1u);
            EXPECT_EQ(rec.boxes[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(rec.boxes[0].title, QStringLiteral("系统提示"));
            EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Information);
        } else {
            EXPECT_TRUE(rec.boxes.empty());
        }
    }
}

// First adapter: ca_set derives the texts. Second adapter: the same texts are already filled in
// and must come through untouched.
TEST(CaSet, BuildsTheSelectTextUpdateNamesAndInsertRefresh)
{
    testing_support::RecordingDialogs rec;
    myCa a;
    a.keyFieldList = QStringLiteral("Id");
    a.cursorName = QStringLiteral("goodsstock");
    a.tables = QStringLiteral(" goodsstock ");
    a.updatableFieldList = QStringLiteral("Id,cwhcode,goodsid,stockqty");
    a.insertRefreshFieldList = QStringLiteral("Id");
    a.selectText = QStringLiteral("select old");
    a.cwhere = QStringLiteral(" where 1=1");   // only cwhere: it alone becomes the text
    ASSERT_TRUE(a.ca_set());
    EXPECT_EQ(a.selectText, QStringLiteral(" where 1=1"));
    // Each updatable column becomes the column, two blanks and table.column, joined by commas:
    // cwhcode gives "cwhcode  goodsstock.cwhcode". The table name is trimmed here, but the refresh
    // command below takes it with its blanks, hence the double blanks around goodsstock.
    EXPECT_EQ(a.updateNameList, QStringLiteral("Id  goodsstock.Id,cwhcode  goodsstock.cwhcode,goodsid  goodsstock.goodsid,stockqty  goodsstock.stockqty"));
    EXPECT_EQ(a.insertRefreshCmd, QStringLiteral(" select Id from  goodsstock  where Id=@@IDENTITY "));

    myCa b;   // what the creator set before ca_set stays
    b.keyFieldList = QStringLiteral("customerId");
    b.cursorName = QStringLiteral("kh");
    b.tables = QStringLiteral("tabcustomer");
    b.updatableFieldList = QStringLiteral("customerId,customerName");
    b.insertRefreshFieldList = QStringLiteral("customerId");
    b.selectText = QStringLiteral("select customerId, customerName from tabcustomer");
    // Names one of the two updatable columns on purpose: a derived list would also hold
    // customerId, so an overwrite would show.
    b.updateNameList = QStringLiteral("customerName  tabcustomer.customerName");
    b.insertRefreshCmd = QStringLiteral("select customerId from tabcustomer where customerId = ?");
    ASSERT_TRUE(b.ca_set());
    EXPECT_EQ(b.selectText, QStringLiteral("select customerId, customerName from tabcustomer"));
    EXPECT_EQ(b.updateNameList, QStringLiteral("customerName  tabcustomer.customerName"));
    EXPECT_EQ(b.insertRefreshCmd, QStringLiteral("select customerId from tabcustomer where customerId = ?"));
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(OneShotCa, OwnCursorNamesAndNoConnectionFillsFalse)
{
    // No StartFolder exists in this test, so there is no till connection to fall back on, and fill
    // has to answer false. The cursor names must differ because cursors are looked up by name in
    // one shared engine.
    ca a, b;
    EXPECT_FALSE(a.cursorName.isEmpty());
    EXPECT_NE(a.cursorName, b.cursorName);
    a.selectText = QStringLiteral("select 1");
    EXPECT_FALSE(a.fill());
}

// Runs each test on a new database per engine, holding one customer (id 1, code K1, balance 100)
// and seven log rows. An insert trigger on tabcustomer adds a log row, so the last identity made
// on the connection is not the customer's own.
class Adapters : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        folder = std::make_unique<StartFolder>();
        cfg = connectRun(GetParam(), *folder);
        // A fatal failure in SetUp skips the test body, but TearDown still runs and cleans up.
        ASSERT_GT(folder->state.ODBCConn, 0);
        db = folder->state.db();
        const Engine s = GetParam();
        // The seven log rows keep the two identity counters apart: the next customer gets 2 while
        // the next log row gets 8. SQLite holds money as whole ten-thousandths, so a balance of
        // 100 is written as 1000000 there and as 100 on PostgreSQL.
        exec(db, {QStringLiteral("CREATE TABLE tabcustomer (customerId %1, customerCode varchar(20), customerName varchar(40), "
                                 "customerBalance %2 DEFAULT 0, customerSex varchar(2) DEFAULT '男')").arg(testing_support::identityType(s), testing_support::moneyType(s)),
                  QStringLiteral("CREATE TABLE custlog (logId %1, note varchar(20))").arg(testing_support::identityType(s)),
                  QStringLiteral("INSERT INTO custlog (note) VALUES ('a'), ('b'), ('c'), ('d'), ('e'), ('f'), ('g')"),
                  QStringLiteral("INSERT INTO tabcustomer (customerCode, customerName, customerBalance) VALUES ('K1', '张三', %1)")
                      .arg(s == Engine::Sqlite ? "1000000" : "100")});
        // Created after K1 is inserted, so that row adds nothing to the log and its highest id
        // stays 7 until a test inserts a customer.
        if (s == Engine::Sqlite)
            exec(db, {QStringLiteral("CREATE TRIGGER custlog_ins AFTER INSERT ON tabcustomer BEGIN INSERT INTO custlog (note) VALUES ('new'); END")});
        else
            exec(db, {QStringLiteral("CREATE FUNCTION custlog_ins() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                     "INSERT INTO custlog (note) VALUES ('new'); RETURN NEW; END $$"),
                      QStringLiteral("CREATE TRIGGER custlog_ins AFTER INSERT ON tabcustomer FOR EACH ROW EXECUTE FUNCTION custlog_ins()")});
    }
    void TearDown() override
    {
        // The order matters: this copy of the connection is let go first, then the folder's
        // destructor closes the connection, and only then is the database dropped, since
        // PostgreSQL refuses to drop one that still has sessions.
        db = QSqlDatabase();
        folder.reset();
        dropDatabase(GetParam(), cfg);
    }

    // The customer picker's list, as its creator sets it up.
    std::unique_ptr<myCa> customers()
    {
        auto a = std::make_unique<myCa>();
        a->ncon = folder->state.ODBCConn;
        a->cursorName = QStringLiteral("xzkh");
        a->tables = QStringLiteral("tabcustomer");
        a->keyFieldList = QStringLiteral("customerId");
        a->updatableFieldList = QStringLiteral("customerId,customerCode,customerName,customerBalance,customerSex");
        a->insertRefreshFieldList = QStringLiteral("customerId");
        a->ccmd = QStringLiteral("select customerId, customerCode, customerName, customerBalance, customerSex from tabcustomer");
        a->cwhere = QStringLiteral(" where 1=1");
        EXPECT_TRUE(a->ca_set());
        return a;
    }

    // Reads the balance past the adapters, straight from the table. A failed query or an unknown
    // code gives -999, a balance no test expects, so the comparison fails instead of passing by
    // chance. On SQLite the stored integer goes to fromUnits: 2500000 becomes 250.
    Money balanceOnServer(const char *code)
    {
        QSqlQuery q(db);
        // Has the driver hand over numerics as text instead of double, so no digits are lost
        // before Money::parse.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        q.prepare(QStringLiteral("SELECT customerBalance FROM tabcustomer WHERE customerCode = ?"));
        q.addBindValue(QString::fromLatin1(code));
        if (!q.exec() || !q.next())
            return Money::fromInt(-999);
        return GetParam() == Engine::Sqlite ? Money::fromUnits(q.value(0).toLongLong()) : *Money::parse(q.value(0).toString());
    }

    std::unique_ptr<StartFolder> folder;
    core::NetConfig cfg;
    QSqlDatabase db;
};

TEST_P(Adapters, MyCaInsertTakesTheKeyOfItsOwnInsert)
{
    auto a = customers();
    ASSERT_TRUE(a->fill()) << a->lastError().text().toStdString();
    cursor::Cursor *c = a->cursor();
    ASSERT_EQ(c->rowCount(), 1);
    // append returns the row's number, which stays good across writeBack and is used below to read
    // the key filled into that same row.
    const qint64 r = c->append();
    c->setValue(r, QStringLiteral("customerCode"), QStringLiteral("K2"));
    c->setValue(r, QStringLiteral("customerName"), QStringLiteral("李四"));
    ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
    EXPECT_EQ(c->value(r, QStringLiteral("customerId")).toLongLong(), 2);   // not the log's 8
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT max(logId) FROM custlog")).toInt(), 8);
    // myCa takes only its insert-refresh columns: the server's default is not read back.
    EXPECT_FALSE(c->value(r, QStringLiteral("customerSex")).isValid());
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT customerSex FROM tabcustomer WHERE customerId = 2")).toString(), QStringLiteral("男"));
}

// The counterpart of the test above: with the same single insert-refresh column, ca also brings
// back the defaults the server filled in.
TEST_P(Adapters, CaInsertReadsBackTheWholeNewRow)
{
    ca a;
    // The condition 1=2 matches no row, so the cursor gets its columns but starts empty, ready for
    // an append.
    a.selectText = QStringLiteral("select customerId, customerCode, customerName, customerBalance, customerSex from tabcustomer where 1=2");
    a.tables = QStringLiteral("tabcustomer");
    a.keyFieldList = QStringLiteral("customerId");
    a.updatableFieldList = QStringLiteral("customerId,customerCode,customerName,customerBalance,customerSex");
    a.insertRefreshFieldList = QStringLiteral("customerId");
    ASSERT_TRUE(a.fill()) << a.lastError().text().toStdString();
    EXPECT_EQ(a.cursor()->rowCount(), 0);
    const qint64 r = a.cursor()->append();
    a.cursor()->setValue(r, QStringLiteral("customerCode"), QStringLiteral("K3"));
    ASSERT_TRUE(a.writeBack()) << a.lastError().text().toStdString();
    EXPECT_EQ(a.cursor()->value(r, QStringLiteral("customerId")).toLongLong(), 2);
    EXPECT_EQ(a.cursor()->value(r, QStringLiteral("customerSex")).toString(), QStringLiteral("男"));
    EXPECT_EQ(a.cursor()->value(r, QStringLiteral("customerBalance")).value<Money>(), Money());
}

// Another till changes the balance after this till read it.
TEST_P(Adapters, MyCaRefusesAnUpdateOfARowChangedMeanwhileAndCaOverwrites)
{
    // Both adapters read 100 before the other connection writes 250. myCa then refuses to save
    // because the row no longer holds what it read; ca finds the row by its key and writes over
    // it.
    auto mine = customers();
    ASSERT_TRUE(mine->fill());
    ca byKey;
    byKey.selectText = QStringLiteral("select customerId, customerBalance from tabcustomer");
    byKey.tables = QStringLiteral("tabcustomer");
    byKey.keyFieldList = QStringLiteral("customerId");
    byKey.updatableFieldList = QStringLiteral("customerBalance");
    ASSERT_TRUE(byKey.fill());

    ASSERT_TRUE(core::openConnection(QStringLiteral("other-till"), cfg, folder->path()));
    {
        // The inner block destroys the query before the connection is closed and removed, as Qt
        // requires. The false argument fetches the connection without trying to open it.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("other-till"), false));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE tabcustomer SET customerBalance = %1 WHERE customerCode = 'K1'")
                               .arg(GetParam() == Engine::Sqlite ? "2500000" : "250")));
    }
    QSqlDatabase::database(QStringLiteral("other-till"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("other-till"));

    mine->cursor()->first();
    mine->cursor()->setValue(QStringLiteral("customerBalance"), QVariant::fromValue(Money::fromInt(90)));
    EXPECT_FALSE(mine->writeBack());
    EXPECT_EQ(balanceOnServer("K1"), Money::fromInt(250));
    mine->revert();
    // revert goes back to the 100 read by fill, not to the server's present 250; seeing that takes
    // a new fill.
    EXPECT_EQ(mine->cursor()->value(QStringLiteral("customerBalance")).value<Money>(), Money::fromInt(100));

    byKey.cursor()->first();
    byKey.cursor()->setValue(QStringLiteral("customerBalance"), QVariant::fromValue(Money::fromInt(90)));
    EXPECT_TRUE(byKey.writeBack()) << byKey.lastError().text().toStdString();
    EXPECT_EQ(balanceOnServer("K1"), Money::fromInt(90));
}

// Covers the case where writeBack succeeded but its transaction did not: the cursor must still
// know the old values and which rows were appended, although both changes had already been sent.
TEST_P(Adapters, RevertAfterARolledBackSaveIncludingSentInserts)
{
    auto a = customers();
    ASSERT_TRUE(a->fill());
    cursor::Cursor *c = a->cursor();
    c->first();
    c->setValue(QStringLiteral("customerName"), QStringLiteral("王五"));
    const qint64 r = c->append();
    c->setValue(r, QStringLiteral("customerCode"), QStringLiteral("K9"));
    {
        // Leaving the block without a commit rolls the transaction back in its destructor, so the
        // server forgets both the renamed customer and K9.
        platform::Transaction tx(db);
        ASSERT_TRUE(tx.isActive());
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
        // a later step of the save fails: the transaction is left without commit
    }
    a->revert();
    // The appended row goes from the cursor too, though its insert had been sent once; otherwise
    // the list would show a customer the server does not have.
    EXPECT_EQ(c->rowCount(), 1);
    c->first();
    EXPECT_EQ(c->value(QStringLiteral("customerName")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM tabcustomer")).toInt(), 1);
}

TEST_P(Adapters, OneShotQueryBindsItsValues)
{
    ca q;
    q.selectText = QStringLiteral("select customerName from tabcustomer where customerCode = ?");
    q.parameters = {QStringLiteral("x' or '1'='1")};
    // The quotes stay part of the bound value, so the whole text is compared with customerCode and
    // matches no row. Pasted into the statement, it would turn into a condition true for K1.
    ASSERT_TRUE(q.fill()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.cursor()->rowCount(), 0);
    q.parameters = {QStringLiteral("K1")};
    // A second fill on the same adapter replaces the empty result with the rows for the new
    // parameter.
    ASSERT_TRUE(q.fill());
    EXPECT_EQ(q.cursor()->value(QStringLiteral("customerName")).toString(), QStringLiteral("张三"));
    EXPECT_NE(cursor::Engine::instance().cursor(q.cursorName), nullptr);
    const QString name = q.cursorName;
    {
        ca gone;
        gone.cursorName = QStringLiteral("_tmp");
        gone.selectText = QStringLiteral("select 1 as x");
        ASSERT_TRUE(gone.fill());
        // The cursor was named in lower case and is found in upper case: names are looked up
        // without regard to case.
        EXPECT_NE(cursor::Engine::instance().cursor(QStringLiteral("_TMP")), nullptr);
    }
    EXPECT_EQ(cursor::Engine::instance().cursor(QStringLiteral("_tmp")), nullptr);   // dropped with its adapter
}

// Runs the fixture once for each entry of drivers(); driverRow supplies the name shown for it.
INSTANTIATE_TEST_SUITE_P(Servers, Adapters, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

} // namespace
