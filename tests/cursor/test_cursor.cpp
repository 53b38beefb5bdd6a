// The cursor engine over a real server database: a SQLite file and the private
// PostgreSQL server, one row per engine.
#include "cursoradapter.h"
#include "cursormodel.h"
#include "server_fixture.h"
#include "sqlite_util.h"

#include "money.h"
#include "schemadef.h"
#include "transaction.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>

using cursor::Adapter;
using cursor::Cursor;
using cursor::Kind;
using cursor::RowMatch;
using cursor_test::Engine;
using cursor_test::ServerDb;

namespace {

Money money(const char *s) { return *Money::parse(QString::fromLatin1(s)); }

QVariant serverValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<no row>");
    return q.value(0);
}

// The server's description, as the till's schema gives it: SQLite keeps money in INTEGER.
const platform::Schema &goodsSchema()
{
    static const platform::Schema s = [] {
        platform::Schema d;
        platform::Table t;
        t.name = QStringLiteral("goods");
        t.columns = {{QStringLiteral("goodsId"), platform::ColumnType::Integer},
                     {QStringLiteral("goodsCode"), platform::ColumnType::Text, 20},
                     {QStringLiteral("goodsName"), platform::ColumnType::Text, 40},
                     {QStringLiteral("price"), platform::ColumnType::Money},
                     {QStringLiteral("isActive"), platform::ColumnType::Bit},
                     {QStringLiteral("made"), platform::ColumnType::DateTime}};
        d.tables.push_back(t);
        return d;
    }();
    return s;
}

class CursorEngine : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        cursor::Engine::instance().setServerSchema(&goodsSchema());
        srv = std::make_unique<ServerDb>(GetParam());
        srv->exec({QStringLiteral("CREATE TABLE goods (goodsId %1, goodsCode varchar(20), goodsName varchar(40), "
                                  "price %2, isActive boolean DEFAULT true, made %3)")
                       .arg(srv->identityType(), srv->moneyType(), srv->dateTimeType()),
                   QStringLiteral("CREATE TABLE goodslog (logId %1, note varchar(20))").arg(srv->identityType()),
                   QStringLiteral("INSERT INTO goods (goodsCode, goodsName, price, made) VALUES "
                                  "('A01', '苹果', 12.3456, '2026-01-02 03:04:05.678'), "
                                  "('B02', '香蕉', 0.0001, NULL), ('c03', '梨', 100, NULL)")});
        if (GetParam() == Engine::Sqlite)   // money is whole ten-thousandths there
            srv->exec(QStringLiteral("UPDATE goods SET price = CAST(round(price * 10000) AS INTEGER)"));
    }

    // One pending change of each kind: A01 renamed 改, B02 removed, N1 added (its row id returned).
    static qint64 changeEachKind(Cursor *c)
    {
        if (!c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")))
            return 0;
        c->setValue(QStringLiteral("goodsName"), QStringLiteral("改"));
        if (!c->locate(QStringLiteral("goodsCode"), QStringLiteral("B02")))
            return 0;
        c->remove();
        const qint64 added = c->append();
        c->setValue(added, QStringLiteral("goodsCode"), QStringLiteral("N1"));
        return added;
    }

    // A goods adapter as the table adapters set theirs up.
    std::unique_ptr<Adapter> goods(const QString &name = QStringLiteral("Goods"))
    {
        auto a = std::make_unique<Adapter>();
        a->connectionName = srv->connection();
        a->cursorName = name;
        a->selectText = QStringLiteral("SELECT goodsId, goodsCode, goodsName, price, isActive, made FROM goods ORDER BY goodsId");
        a->tables = QStringLiteral("goods");
        a->keyFieldList = QStringLiteral("goodsId");
        a->updatableFieldList = QStringLiteral("goodsId,goodsCode,goodsName,price,isActive,made");
        a->insertRefreshFieldList = QStringLiteral("goodsId");
        return a;
    }

    std::unique_ptr<ServerDb> srv;
};

TEST_P(CursorEngine, FillsExactValuesIntoATableFoundByNameIgnoringCase)
{
    auto a = goods();
    ASSERT_TRUE(a->fill()) << a->lastError().text().toStdString();
    Cursor *c = cursor::Engine::instance().cursor(QStringLiteral("GOODS"));
    ASSERT_EQ(c, a->cursor());
    EXPECT_EQ(c->rowCount(), 3);
    EXPECT_EQ(c->kind(c->columnIndex(QStringLiteral("price"))), Kind::Money);
    ASSERT_TRUE(c->first());
    EXPECT_EQ(c->value(QStringLiteral("PRICE")).value<Money>(), money("12.3456"));
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("苹果"));
    EXPECT_EQ(c->value(QStringLiteral("isActive")).toBool(), true);
    EXPECT_EQ(c->value(QStringLiteral("made")).toString(), QStringLiteral("2026-01-02 03:04:05.678"));
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->value(QStringLiteral("price")).value<Money>(), money("0.0001"));
    EXPECT_FALSE(c->value(QStringLiteral("made")).isValid());

    // Local SQL sees the cursor under its name, in any case.
    QSqlQuery q = cursor::Engine::instance().query(QStringLiteral("SELECT sum(price) FROM goods WHERE goodsCode <> ?"),
                                                   {QStringLiteral("A01")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), money("100.0001").units());
}

// PostgreSQL's own texts of date-times drop trailing zeros of the second; the cursor
// holds every date-time in one form. A type the direct read does not take goes through Qt.
// SQLite holds a date-time as the text written, so only a server's own types are converted.
class ServerTypes : public CursorEngine {};

TEST_P(ServerTypes, ServerDateTimesTakeTheCursorsOneForm)
{
    srv->exec({QStringLiteral("UPDATE goods SET made = '2026-01-02 03:04:05.6' WHERE goodsCode = 'B02'"),
               QStringLiteral("UPDATE goods SET made = '2026-01-02 03:04:05' WHERE goodsCode = 'c03'")});
    auto a = goods();
    a->selectText = QStringLiteral("SELECT goodsCode, made, CAST(made AS date) AS day, price * 2 AS twice, -price AS minus, "
                                   "price / 7 AS seventh FROM goods ORDER BY goodsId");
    ASSERT_TRUE(a->fill()) << a->lastError().text().toStdString();
    Cursor *c = a->cursor();
    QStringList made, days;
    for (bool more = c->first(); more; more = c->next()) {
        made << c->value(QStringLiteral("made")).toString();
        days << c->value(QStringLiteral("day")).toString();
    }
    EXPECT_EQ(made, (QStringList{QStringLiteral("2026-01-02 03:04:05.678"), QStringLiteral("2026-01-02 03:04:05.600"),
                                 QStringLiteral("2026-01-02 03:04:05.000")}));
    EXPECT_EQ(days, (QStringList{QStringLiteral("2026-01-02 00:00:00.000"), QStringLiteral("2026-01-02 00:00:00.000"),
                                 QStringLiteral("2026-01-02 00:00:00.000")}));
    c->first();
    EXPECT_EQ(c->value(QStringLiteral("twice")).value<Money>(), money("24.6912"));
    EXPECT_EQ(c->value(QStringLiteral("minus")).value<Money>(), money("-12.3456"));
    EXPECT_EQ(c->value(QStringLiteral("seventh")).value<Money>(), money("1.7637"));   // 1.763657..., rounded
    c->next();
    EXPECT_EQ(c->value(QStringLiteral("minus")).value<Money>(), money("-0.0001"));

    auto other = goods(QStringLiteral("other"));
    other->selectText = QStringLiteral("SELECT goodsCode, CAST('\\x0102' AS bytea) AS raw, made FROM goods ORDER BY goodsId");
    ASSERT_TRUE(other->fill()) << other->lastError().text().toStdString();
    other->cursor()->first();
    EXPECT_EQ(other->cursor()->value(QStringLiteral("raw")).toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(other->cursor()->value(QStringLiteral("made")).toString(), QStringLiteral("2026-01-02 03:04:05.678"));
}

TEST_P(CursorEngine, BoundParametersAndAFailedFill)
{
    auto a = goods(QStringLiteral("one"));
    a->selectText = QStringLiteral("SELECT goodsId, goodsName FROM goods WHERE goodsCode = ? OR price = ?");
    a->parameters = {QStringLiteral("B02' OR 1=1 --"), QVariant::fromValue(money("100"))};
    ASSERT_TRUE(a->fill()) << a->lastError().text().toStdString();
    ASSERT_EQ(a->cursor()->rowCount(), 1);
    EXPECT_EQ(a->cursor()->value(QStringLiteral("goodsName")).toString(), QStringLiteral("梨"));

    auto bad = goods(QStringLiteral("bad"));
    bad->selectText = QStringLiteral("SELECT * FROM no_such_table");
    EXPECT_FALSE(bad->fill());
    EXPECT_TRUE(bad->lastError().isValid());
}

TEST_P(CursorEngine, WritesBackInsertUpdateDeleteWithTheServerKeyOfThisInsert)
{
    // The trigger draws a key from another table: the insert must not read that one back.
    srv->exec({QStringLiteral("INSERT INTO goodslog (note) VALUES ('x'), ('y'), ('z'), ('w'), ('v')")});
    srv->addInsertTrigger(QStringLiteral("goods"), QStringLiteral("goodslog"));
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("B02")));
    ASSERT_TRUE(c->setValue(QStringLiteral("price"), QVariant::fromValue(money("7.5"))));
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("c03")));
    ASSERT_TRUE(c->remove());
    const qint64 added = c->append();
    ASSERT_GT(added, 0);
    c->setValue(added, QStringLiteral("goodsCode"), QStringLiteral("D04"));
    c->setValue(added, QStringLiteral("goodsName"), QStringLiteral("桃"));
    c->setValue(added, QStringLiteral("price"), QVariant::fromValue(money("3.3333")));
    EXPECT_TRUE(c->hasChanges());
    EXPECT_EQ(c->rowCount(), 3);

    ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
    EXPECT_FALSE(c->hasChanges());
    const QVariant key = c->value(added, QStringLiteral("goodsId"));
    EXPECT_EQ(key.toLongLong(), 4);   // the goods key, not the log's 6
    QSqlDatabase db = srv->db();
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT goodsName FROM goods WHERE goodsId = 4")).toString(), QStringLiteral("桃"));
    EXPECT_EQ(Money::parse(serverValue(db, QStringLiteral("SELECT price FROM goods WHERE goodsId = 4")).toString()),
              GetParam() == Engine::Sqlite ? Money::fromInt(33333) : money("3.3333"));
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'c03'")).toInt(), 0);
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT isActive FROM goods WHERE goodsId = 4")).toBool(), true);   // server default
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goodslog")).toInt(), 6);

    // What was written is read back the same.
    auto again = goods(QStringLiteral("again"));
    ASSERT_TRUE(again->fill());
    ASSERT_TRUE(again->cursor()->locate(QStringLiteral("goodsCode"), QStringLiteral("B02")));
    EXPECT_EQ(again->cursor()->value(QStringLiteral("price")).value<Money>(), money("7.5"));
}

// A fill reads what its own connection sees, whatever is open around it: inside the
// connection's transaction, with a local read of the cursor still open, and for a table
// the server lacks even when a cursor of that name exists.
TEST_P(CursorEngine, AFillSeesItsConnectionsOwnTransactionAndOnlyServerTables)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(tx.isActive());
        srv->exec(QStringLiteral("INSERT INTO goods (goodsCode, goodsName) VALUES ('E05', '枣')"));
        ASSERT_TRUE(a->refresh()) << a->lastError().text().toStdString();
        EXPECT_EQ(a->cursor()->rowCount(), 4);
    }   // rolled back
    QSqlQuery open = cursor::Engine::instance().query(QStringLiteral("SELECT goodsCode FROM goods ORDER BY goodsCode"));
    ASSERT_TRUE(open.next());
    ASSERT_TRUE(a->refresh()) << a->lastError().text().toStdString();
    EXPECT_EQ(a->cursor()->rowCount(), 3);
    EXPECT_EQ(a->cursor()->find(QStringLiteral("goodsCode"), QStringLiteral("E05")), 0);
    open.finish();

    // A cursor named like a table the server does not have is never read as that table.
    auto shadow = goods(QStringLiteral("pricelist"));
    shadow->selectText = QStringLiteral("SELECT 1 AS x");
    ASSERT_TRUE(shadow->fill());
    auto b = goods(QStringLiteral("other"));
    b->selectText = QStringLiteral("SELECT x FROM pricelist");
    EXPECT_FALSE(b->fill());
    // After a copy the cursor records changes as before.
    a->cursor()->first();
    a->cursor()->setValue(QStringLiteral("goodsName"), QStringLiteral("改"));
    EXPECT_TRUE(a->cursor()->hasChanges());
    EXPECT_EQ(a->cursor()->append() > 0, true);
    EXPECT_EQ(a->cursor()->insertedRows().size(), 1u);
    a->revert();
    EXPECT_EQ(a->cursor()->rowCount(), 3);
}

TEST_P(CursorEngine, RefreshLeavesPendingChangesThenWritesAllOfThem)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    c->setValue(QStringLiteral("goodsName"), QStringLiteral("红苹果"));
    srv->exec(QStringLiteral("INSERT INTO goods (goodsCode, goodsName, price) VALUES ('E05', '枣', 1)"));
    ASSERT_TRUE(a->refresh());
    EXPECT_EQ(c->rowCount(), 3);   // not carried out
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("B02")));
    c->setValue(QStringLiteral("goodsName"), QStringLiteral("大香蕉"));
    ASSERT_TRUE(a->writeBack());
    EXPECT_EQ(serverValue(srv->db(), QStringLiteral("SELECT count(*) FROM goods WHERE goodsName IN ('红苹果', '大香蕉')")).toInt(), 2);
    ASSERT_TRUE(a->refresh());
    EXPECT_EQ(c->rowCount(), 4);
}

TEST_P(CursorEngine, RefreshRowKeepsAPendingChangeAndTakesTheRest)
{
    auto a = goods();
    a->updateNameList = QStringLiteral("goodsCode  goods.goodsCode,goodsName  goods.goodsName,price  goods.price");
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    c->setValue(QStringLiteral("price"), QVariant::fromValue(money("1")));
    srv->exec(QStringLiteral("UPDATE goods SET goodsName = '青苹果' WHERE goodsCode = 'A01'"));
    ASSERT_TRUE(a->refreshRow()) << a->lastError().text().toStdString();
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("青苹果"));
    EXPECT_EQ(c->value(QStringLiteral("price")).value<Money>(), money("1"));
}

TEST_P(CursorEngine, UpdateOrDeleteOfARowGoneFromTheServerFails)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    srv->exec(QStringLiteral("DELETE FROM goods WHERE goodsCode = 'A01'"));
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    c->setValue(QStringLiteral("goodsName"), QStringLiteral("无"));
    const platform::Status updated = a->writeBack();
    ASSERT_FALSE(updated);
    // The row is gone: the server took the statement, the connection is fine.
    EXPECT_TRUE(updated.error().text().contains(QStringLiteral("changed or deleted on the server"))) << updated.error().text().toStdString();
    EXPECT_FALSE(updated.error().isConnectionLost());
    EXPECT_EQ(a->lastError().text(), updated.error().sqlError().text());
    EXPECT_TRUE(c->hasChanges());
    a->revert();
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    ASSERT_TRUE(c->remove());
    EXPECT_FALSE(a->writeBack());
}

// Outside a transaction an insert the server took stays taken when reading back its
// values fails: the row is no longer pending, so a second write-back adds nothing.
TEST_P(CursorEngine, AnInsertTakenByTheServerIsNotSentAgainWhenItsRefreshFails)
{
    auto a = goods();
    a->insertRefreshCmd = QStringLiteral("SELECT noSuchColumn FROM goods WHERE goodsId = ?");
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    const qint64 added = c->append();
    c->setValue(added, QStringLiteral("goodsCode"), QStringLiteral("E05"));
    const platform::Status sent = a->writeBack();
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().text().contains(QStringLiteral("nosuchcolumn"), Qt::CaseInsensitive)) << sent.error().text().toStdString();
    EXPECT_TRUE(a->lastError().isValid());
    QSqlDatabase db = srv->db();
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'E05'")).toInt(), 1);
    EXPECT_FALSE(c->hasChanges());
    EXPECT_EQ(c->value(added, QStringLiteral("goodsId")).toLongLong(),
              serverValue(db, QStringLiteral("SELECT goodsId FROM goods WHERE goodsCode = 'E05'")).toLongLong());

    EXPECT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'E05'")).toInt(), 1);
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods")).toInt(), 4);
}

// Another till changes the price between this till's read and its write-back.
TEST_P(CursorEngine, MatchingChangedValuesAsReadRefusesAConflictingUpdate)
{
    for (RowMatch match : {RowMatch::KeyAndModified, RowMatch::Key}) {
        SCOPED_TRACE(match == RowMatch::Key ? "key" : "key and modified");
        srv->exec(QStringLiteral("UPDATE goods SET price = %1 WHERE goodsCode = 'A01'").arg(GetParam() == Engine::Sqlite ? "50000" : "5"));
        auto a = goods(QStringLiteral("conflict"));
        a->rowMatch = match;
        ASSERT_TRUE(a->fill());
        Cursor *c = a->cursor();
        ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
        c->setValue(QStringLiteral("price"), QVariant::fromValue(money("6")));
        QSqlQuery other(srv->otherDb());
        ASSERT_TRUE(other.exec(QStringLiteral("UPDATE goods SET price = %1 WHERE goodsCode = 'A01'").arg(GetParam() == Engine::Sqlite ? "90000" : "9")));
        const bool written = a->writeBack().ok();
        const Money onServer = *Money::parse(serverValue(srv->db(), QStringLiteral("SELECT price FROM goods WHERE goodsCode = 'A01'")).toString());
        const Money nine = GetParam() == Engine::Sqlite ? Money::fromInt(90000) : money("9");
        const Money six = GetParam() == Engine::Sqlite ? Money::fromInt(60000) : money("6");
        if (match == RowMatch::KeyAndModified) {
            EXPECT_FALSE(written);
            EXPECT_EQ(onServer, nine);   // the other till's value stays
        } else {
            EXPECT_TRUE(written);
            EXPECT_EQ(onServer, six);
        }
    }
}

TEST_P(CursorEngine, RevertAfterARolledBackSaveRestoresRowsAsRead)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    const qint64 added = changeEachKind(c);
    ASSERT_GT(added, 0);
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(tx.isActive()) << tx.error().text().toStdString();
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();   // sent, then a later step fails
        EXPECT_FALSE(c->hasChanges());
        EXPECT_GT(c->value(added, QStringLiteral("goodsId")).toLongLong(), 0);
    }   // rolled back
    a->revert();
    EXPECT_EQ(c->rowCount(), 3);
    EXPECT_EQ(c->find(QStringLiteral("goodsCode"), QStringLiteral("N1")), 0);
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("苹果"));
    EXPECT_NE(c->find(QStringLiteral("goodsCode"), QStringLiteral("B02")), 0);
    EXPECT_EQ(serverValue(srv->db(), QStringLiteral("SELECT count(*) FROM goods")).toInt(), 3);
    EXPECT_EQ(serverValue(srv->db(), QStringLiteral("SELECT goodsName FROM goods WHERE goodsCode = 'A01'")).toString(), QStringLiteral("苹果"));

    // After a commit the sent changes are final.
    c->first();
    c->setValue(QStringLiteral("goodsName"), QStringLiteral("定"));
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack());
        ASSERT_TRUE(tx.commit());
    }
    a->revert();
    c->first();
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("定"));
}

// A save whose transaction did not commit (a later step failed, or the commit itself)
// leaves its changes pending: saving again sends them, instead of finding nothing to send.
TEST_P(CursorEngine, ChangesSentInATransactionThatRolledBackAreSentAgain)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    const qint64 added = changeEachKind(c);
    ASSERT_GT(added, 0);
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
        // Changed again after the send: the row keeps its values as read.
        ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
        c->setValue(QStringLiteral("goodsName"), QStringLiteral("再改"));
    }   // rolled back
    EXPECT_TRUE(c->hasChanges());
    EXPECT_EQ(c->insertedRows(), (std::vector<qint64>{added}));
    EXPECT_EQ(c->deletedRows().size(), 1u);
    ASSERT_EQ(c->changedRows().size(), 1u);
    EXPECT_EQ(c->originalRow(c->changedRows()[0]).value(2).toString(), QStringLiteral("苹果"));
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_FALSE(c->hasChanges());
    QSqlDatabase db = srv->db();
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT goodsName FROM goods WHERE goodsCode = 'A01'")).toString(), QStringLiteral("再改"));
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'B02'")).toInt(), 0);
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'N1'")).toInt(), 1);
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods")).toInt(), 3);

    // Added and removed again inside a transaction that rolled back: never on the server.
    const qint64 brief = c->append();
    c->setValue(brief, QStringLiteral("goodsCode"), QStringLiteral("T1"));
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack());
        ASSERT_TRUE(c->remove(brief));
        ASSERT_TRUE(a->writeBack());
    }
    EXPECT_FALSE(c->hasChanges());
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods")).toInt(), 3);
}

// The key the server drew for an insert that rolled back is not the row's: another till
// may draw it meanwhile, and the next save lets the server draw again.
TEST_P(CursorEngine, AnInsertSentAgainAfterARollbackGetsAKeyOfItsOwn)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    const qint64 added = c->append();
    c->setValue(added, QStringLiteral("goodsCode"), QStringLiteral("N1"));
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
        EXPECT_GT(c->value(added, QStringLiteral("goodsId")).toLongLong(), 0);
    }   // rolled back
    EXPECT_FALSE(c->value(added, QStringLiteral("goodsId")).isValid());
    QSqlQuery other(srv->otherDb());
    ASSERT_TRUE(other.exec(QStringLiteral("INSERT INTO goods (goodsCode) VALUES ('X9')")));
    {
        platform::Transaction tx(srv->db());
        ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
        ASSERT_TRUE(tx.commit());
    }
    QSqlDatabase db = srv->db();
    EXPECT_EQ(c->value(added, QStringLiteral("goodsId")).toLongLong(),
              serverValue(db, QStringLiteral("SELECT goodsId FROM goods WHERE goodsCode = 'N1'")).toLongLong());
    EXPECT_EQ(serverValue(db, QStringLiteral("SELECT count(*) FROM goods")).toInt(), 5);
}

TEST_P(CursorEngine, DeletedRowsAreInvisibleToEveryRead)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("B02")));
    const qint64 gone = c->current();
    ASSERT_TRUE(c->remove());
    EXPECT_EQ(c->rowCount(), 2);
    EXPECT_EQ(c->find(QStringLiteral("goodsCode"), QStringLiteral("B02")), 0);
    EXPECT_FALSE(c->goTo(gone));
    QSqlQuery q = cursor::Engine::instance().query(QStringLiteral("SELECT count(*) FROM goods WHERE goodsCode = 'B02'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    int seen = 0;
    for (bool more = c->first(); more; more = c->next())
        ++seen;
    EXPECT_EQ(seen, 2);
    // Deleting through local SQL is recorded the same way.
    ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("DELETE FROM goods WHERE goodsCode = 'A01'")));
    EXPECT_EQ(c->deletedRows().size(), 2u);
    ASSERT_TRUE(a->writeBack());
    EXPECT_EQ(serverValue(srv->db(), QStringLiteral("SELECT count(*) FROM goods")).toInt(), 1);
}

// A refresh with nothing pending reads again only when the rows may differ: a SQLite
// server tells of its own and other connections' changes, so an unchanged one costs no
// refill (views are not reset); PostgreSQL is read again. Either way the rows are the
// server's and the first row is current.
TEST_P(CursorEngine, ARefreshReadsAgainOnlyWhatMayHaveChanged)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    int resets = 0;
    QObject::connect(c, &Cursor::reset, [&] { ++resets; });
    const bool sqlite = GetParam() == Engine::Sqlite;
    auto refreshed = [&](int expectedResets) {
        EXPECT_TRUE(a->refresh()) << a->lastError().text().toStdString();
        EXPECT_EQ(resets, expectedResets);
        EXPECT_EQ(c->value(QStringLiteral("goodsCode")).toString(), QStringLiteral("A01"));
    };
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("c03")));
    refreshed(sqlite ? 0 : 1);
    auto second = goods(QStringLiteral("second"));   // the copy of another fill changes no server table
    ASSERT_TRUE(second->fill());
    refreshed(sqlite ? 0 : 2);

    QSqlQuery other(srv->otherDb());   // another till
    ASSERT_TRUE(other.exec(QStringLiteral("INSERT INTO goods (goodsCode, goodsName) VALUES ('E05', '枣')")));
    refreshed(sqlite ? 1 : 3);
    EXPECT_EQ(c->rowCount(), 4);

    srv->exec(QStringLiteral("UPDATE goods SET goodsName = '青苹果' WHERE goodsCode = 'A01'"));   // this till
    refreshed(sqlite ? 2 : 4);
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("青苹果"));

    {   // the cursor's rows changed by local SQL without a pending change
        cursor::TrackingOff off;
        ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("UPDATE Goods SET goodsName = '改'")));
    }
    refreshed(sqlite ? 3 : 5);
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("青苹果"));

    a->parameters = {1};
    a->selectText = QStringLiteral("SELECT goodsId, goodsCode, goodsName, price, isActive, made FROM goods WHERE goodsId > ? ORDER BY goodsId");
    EXPECT_TRUE(a->refresh());
    EXPECT_EQ(c->rowCount(), 3);
}

// With the tables it reads named, a refresh from PostgreSQL too reads again only after a
// committed insert, update or delete in one of them (or a change of the cursor's rows).
TEST_P(CursorEngine, ARefreshOfNamedTablesReadsAgainOnlyAfterTheyChanged)
{
    auto a = goods();
    a->sourceTables = {QStringLiteral("goods")};
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    int resets = 0;
    QObject::connect(c, &Cursor::reset, [&] { ++resets; });
    auto refreshed = [&](bool readAgain) {
        const int before = resets;
        EXPECT_TRUE(a->refresh()) << a->lastError().text().toStdString();
        EXPECT_EQ(resets, before + (readAgain ? 1 : 0));
    };
    refreshed(false);
    refreshed(false);
    QSqlQuery other(srv->otherDb());   // another till
    struct Step {
        const char *what;
        const char *sql;
    };
    for (const Step &s : {Step{"insert", "INSERT INTO goods (goodsCode, goodsName) VALUES ('E05', '枣')"},
                          Step{"update", "UPDATE goods SET goodsName = '青苹果' WHERE goodsCode = 'A01'"},
                          Step{"delete", "DELETE FROM goods WHERE goodsCode = 'E05'"}}) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(other.exec(QString::fromUtf8(s.sql))) << other.lastError().text().toStdString();
        refreshed(true);
        refreshed(false);
    }
    EXPECT_EQ(c->rowCount(), 3);
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("青苹果"));

    // A change not yet committed is not seen; its commit is.
    ASSERT_TRUE(srv->otherDb().transaction());
    ASSERT_TRUE(other.exec(QStringLiteral("UPDATE goods SET goodsName = '梨' WHERE goodsCode = 'A01'")));
    refreshed(false);
    ASSERT_TRUE(srv->otherDb().commit());
    refreshed(true);
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("梨"));

    {   // the cursor's rows changed by local SQL without a pending change
        cursor::TrackingOff off;
        ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("UPDATE Goods SET goodsName = '改'")));
    }
    refreshed(true);
    EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("梨"));
}

// An index declared before the first fill is there when the rows arrive and after every
// refill; a lookup by it ignores case and never finds a blank value.
TEST_P(CursorEngine, AnIndexDeclaredBeforeTheFillServesLookups)
{
    srv->exec(QStringLiteral("INSERT INTO goods (goodsCode, goodsName) VALUES (NULL, '无码')"));
    auto a = goods();
    a->addIndex(QStringLiteral("goodsCode"), true);
    for (int fill = 0; fill < 2; ++fill) {
        ASSERT_TRUE(a->fill()) << a->lastError().text().toStdString();
        Cursor *c = a->cursor();
        EXPECT_EQ(c->rowCount(), 4);
        ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("a01")));
        EXPECT_EQ(c->value(QStringLiteral("goodsName")).toString(), QStringLiteral("苹果"));
        EXPECT_EQ(c->find(QStringLiteral("goodsCode"), QVariant()), 0);
        QSqlQuery plan = cursor::Engine::instance().query(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM Goods WHERE goodsCode = ? COLLATE NOCASE"), {QStringLiteral("x")});
        QString detail;
        while (plan.next())
            detail += plan.value(3).toString();
        EXPECT_TRUE(detail.contains(QLatin1String("INDEX Goods$x1"))) << detail.toStdString();
    }
}

// A server read that fails after some rows came (a division by zero at the third row of
// a plain scan) leaves the cursor as it was, not with the rows that arrived. PostgreSQL
// sends rows as it makes them; a SQLite server's copy is one statement of its own.
class PartialReads : public CursorEngine {};

TEST_P(PartialReads, ARefillThatFailsPartWayLeavesTheRowsAsTheyWere)
{
    auto a = goods();
    ASSERT_TRUE(a->fill());
    Cursor *c = a->cursor();
    ASSERT_EQ(c->rowCount(), 3);
    a->selectText = QStringLiteral("SELECT goodsId / CASE WHEN goodsCode = 'c03' THEN 0 ELSE 1 END AS goodsId, "
                                   "goodsCode, goodsName, price, isActive, made FROM goods");
    EXPECT_FALSE(a->fill());
    EXPECT_TRUE(a->lastError().isValid());
    EXPECT_EQ(a->cursor(), c);
    EXPECT_EQ(c->rowCount(), 3);
    EXPECT_NE(c->find(QStringLiteral("goodsCode"), QStringLiteral("c03")), 0);
    EXPECT_FALSE(c->hasChanges());

    // The cursor goes on as before: a change is tracked and written back.
    ASSERT_TRUE(c->locate(QStringLiteral("goodsCode"), QStringLiteral("A01")));
    ASSERT_TRUE(c->setValue(QStringLiteral("goodsName"), QStringLiteral("新")));
    EXPECT_TRUE(c->hasChanges());
    ASSERT_TRUE(a->writeBack()) << a->lastError().text().toStdString();
    EXPECT_EQ(serverValue(srv->db(), QStringLiteral("SELECT goodsName FROM goods WHERE goodsCode = 'A01'")).toString(),
              QStringLiteral("新"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CursorEngine, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);
INSTANTIATE_TEST_SUITE_P(Engines, ServerTypes, ::testing::Values(Engine::Postgres),
                         testing_support::driverRow);
INSTANTIATE_TEST_SUITE_P(Engines, PartialReads, ::testing::Values(Engine::Postgres),
                         testing_support::driverRow);

// ---- engine-only behaviour (no server needed)

TEST(CursorSchema, AddedRowsTakeTheDeclaredDefaults)
{
    Cursor c(QStringLiteral("sorts"), {{QStringLiteral("类别名称"), Kind::Text, QStringLiteral("新类别")},
                                       {QStringLiteral("参考上限"), Kind::Money, 100},
                                       {QStringLiteral("允许打折"), Kind::Bool, true},
                                       {QStringLiteral("goodsId"), Kind::Integer, {}}});
    const qint64 r = c.append();
    ASSERT_GT(r, 0);
    EXPECT_EQ(c.current(), r);
    EXPECT_EQ(c.value(QStringLiteral("类别名称")).toString(), QStringLiteral("新类别"));
    EXPECT_EQ(c.value(QStringLiteral("参考上限")).value<Money>(), Money::fromInt(100));
    EXPECT_EQ(c.value(QStringLiteral("允许打折")).toBool(), true);
    EXPECT_FALSE(c.value(QStringLiteral("goodsId")).isValid());
    EXPECT_EQ(c.insertedRows().size(), 1u);
    c.revert();
    EXPECT_EQ(c.rowCount(), 0);
}

TEST(CursorIndex, ALookupByCodeUsesTheIndex)
{
    Cursor c(QStringLiteral("codes"), {{QStringLiteral("code"), Kind::Text, {}}, {QStringLiteral("n"), Kind::Integer, {}}});
    {
        cursor::TrackingOff off;
        for (int i = 0; i < 200; ++i)
            cursor::Engine::instance().exec(QStringLiteral("INSERT INTO codes VALUES (?, ?)"), {QStringLiteral("X%1").arg(i), i});
    }
    ASSERT_TRUE(c.addIndex(QStringLiteral("code"), true));
    ASSERT_TRUE(c.locate(QStringLiteral("code"), QStringLiteral("x150")));   // ignoring case
    EXPECT_EQ(c.value(QStringLiteral("n")).toInt(), 150);
    QSqlQuery plan = cursor::Engine::instance().query(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM codes WHERE code = ? COLLATE NOCASE ORDER BY rowid LIMIT 1"), {QStringLiteral("x")});
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString() + QLatin1Char('\n');
    EXPECT_TRUE(detail.contains(QLatin1String("INDEX codes$x1"))) << detail.toStdString();
}

TEST(CursorModelTest, SortingTheGridSetsTheOrderOfAScanAndEditsAreBuffered)
{
    Cursor c(QStringLiteral("grid"), {{QStringLiteral("name"), Kind::Text, {}}, {QStringLiteral("amount"), Kind::Money, {}}});
    {
        cursor::TrackingOff off;
        cursor::Engine::instance().exec(QStringLiteral("INSERT INTO grid VALUES ('b', 20000), ('a', 35000), ('c', 5000)"));
    }
    c.notifyReset();
    cursor::CursorModel m(&c);
    m.setEditable(true);
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("2.00"));
    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("a"));
    QStringList scan;
    for (bool more = c.first(); more; more = c.next())
        scan << c.value(QStringLiteral("name")).toString();
    EXPECT_EQ(scan, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    EXPECT_FALSE(m.setData(m.index(2, 1), QStringLiteral("abc")));
    ASSERT_TRUE(m.setData(m.index(2, 1), QStringLiteral("1.25")));
    EXPECT_EQ(m.data(m.index(2, 1)).toString(), QStringLiteral("1.25"));
    EXPECT_EQ(c.changedRows().size(), 1u);
    EXPECT_EQ(c.originalRow(m.rowId(2)).value(1).value<Money>(), Money::fromUnits(5000));
}

} // namespace

namespace {

// Rows with ties and NULLs in both keys, so every step of an order has a case.
void fillTies(Cursor &c)
{
    cursor::TrackingOff off;
    cursor::Engine::instance().exec(QStringLiteral(
        "INSERT INTO %1 VALUES ('b', 2), ('A', NULL), (NULL, 1), ('a', 2), ('b', 1), (NULL, NULL), ('c', 2), ('B', 2), ('a', 1)")
                                        .arg(c.name()));
    c.notifyReset();
}

std::vector<qint64> scanForward(Cursor &c)
{
    std::vector<qint64> r;
    for (bool more = c.first(); more; more = c.next())
        r.push_back(c.current());
    return r;
}

std::vector<qint64> scanBackward(Cursor &c)
{
    std::vector<qint64> r;
    for (bool more = c.last(); more; more = c.previous())
        r.push_back(c.current());
    return r;
}

std::vector<qint64> sqlOrder(const Cursor &c, const QString &order)
{
    std::vector<qint64> r;
    QSqlQuery q = cursor::Engine::instance().query(QStringLiteral("SELECT rowid FROM %1 ORDER BY %2rowid")
                                                       .arg(c.name(), order.isEmpty() ? QString() : order + QStringLiteral(", ")));
    while (q.next())
        r.push_back(q.value(0).toLongLong());
    return r;
}

} // namespace

// Moving follows the cursor's order, then the row id, with NULLs first as SQLite sorts
// them: forward, backward, and from a row reached by goTo.
class CursorOrder : public ::testing::TestWithParam<const char *> {};

TEST_P(CursorOrder, StepsFollowTheOrderThenTheRowId)
{
    Cursor c(QStringLiteral("ties"), {{QStringLiteral("name"), Kind::Text, {}}, {QStringLiteral("grp"), Kind::Integer, {}}});
    fillTies(c);
    const QString order = QString::fromUtf8(GetParam());
    c.setOrder(order);
    const std::vector<qint64> expected = sqlOrder(c, order);
    ASSERT_EQ(expected.size(), 9u);
    EXPECT_EQ(c.rowIds(), expected);
    EXPECT_EQ(scanForward(c), expected);
    EXPECT_EQ(scanBackward(c), std::vector<qint64>(expected.rbegin(), expected.rend()));
    for (size_t i = 0; i + 1 < expected.size(); ++i) {
        ASSERT_TRUE(c.goTo(expected[i]));
        ASSERT_TRUE(c.next());
        EXPECT_EQ(c.current(), expected[i + 1]) << "after position " << i;
        EXPECT_TRUE(c.precedes(expected[i], expected[i + 1]));
        EXPECT_FALSE(c.precedes(expected[i + 1], expected[i]));
    }
    ASSERT_TRUE(c.goTo(expected.back()));
    EXPECT_FALSE(c.next());
    EXPECT_TRUE(c.eof());
}

INSTANTIATE_TEST_SUITE_P(Orders, CursorOrder,
                         ::testing::Values("", "name", "name DESC", "grp DESC, name", "grp, name DESC",
                                           "\"name\" COLLATE NOCASE ASC", "name NULLS LAST"));

// Removing the current row makes the next row in the order current, also after locate;
// a row removed by local SQL is stepped over from its place.
TEST(CursorRemove, TheNextRowBecomesCurrent)
{
    for (const QString order : {QString(), QStringLiteral("name DESC")}) {
        SCOPED_TRACE(order.toStdString());
        Cursor c(QStringLiteral("ties"), {{QStringLiteral("name"), Kind::Text, {}}, {QStringLiteral("grp"), Kind::Integer, {}}});
        fillTies(c);
        c.setOrder(order);
        const std::vector<qint64> rows = sqlOrder(c, order);
        auto after = [&](qint64 id) {
            const std::vector<qint64> now = sqlOrder(c, order);
            const auto it = std::upper_bound(now.begin(), now.end(), id, [&](qint64 a, qint64 b) {
                return std::find(rows.begin(), rows.end(), a) < std::find(rows.begin(), rows.end(), b);
            });
            return it == now.end() ? 0 : *it;
        };

        ASSERT_TRUE(c.locate(QStringLiteral("name"), QStringLiteral("c")));
        const qint64 located = c.current();
        ASSERT_TRUE(c.remove());
        EXPECT_FALSE(c.eof());
        EXPECT_EQ(c.current(), after(located));
        EXPECT_EQ(c.find(QStringLiteral("name"), QStringLiteral("c")), 0);
        EXPECT_EQ(c.rowCount(), 8);

        ASSERT_TRUE(c.goTo(rows[3]));
        ASSERT_TRUE(c.remove());
        EXPECT_EQ(c.current(), after(rows[3]));

        ASSERT_TRUE(c.goTo(rows.back()));
        ASSERT_TRUE(c.remove());
        EXPECT_TRUE(c.eof());
        EXPECT_EQ(c.current(), 0);

        ASSERT_TRUE(c.first());
        const qint64 firstRow = c.current();
        ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("DELETE FROM ties WHERE rowid = ?"), {firstRow}));
        ASSERT_TRUE(c.next());
        EXPECT_EQ(c.current(), after(firstRow));
        EXPECT_EQ(c.rowCount(), 5);
        EXPECT_EQ(c.deletedRows().size(), 4u);
    }
}

// The kept row count follows every way rows come and go: the cursor's own operations,
// local SQL, revert and a fill.
TEST(CursorCount, FollowsAppendRemoveLocalSqlAndRevert)
{
    Cursor c(QStringLiteral("counted"), {{QStringLiteral("n"), Kind::Integer, {}}});
    Cursor other(QStringLiteral("other"), {{QStringLiteral("n"), Kind::Integer, {}}});
    EXPECT_EQ(c.rowCount(), 0);
    const qint64 a = c.append();
    c.append();
    EXPECT_EQ(c.rowCount(), 2);
    other.append();
    EXPECT_EQ(c.rowCount(), 2);
    ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("INSERT INTO counted (n) VALUES (1), (2), (3)")));
    EXPECT_EQ(c.rowCount(), 5);
    ASSERT_TRUE(c.remove(a));
    EXPECT_EQ(c.rowCount(), 4);
    ASSERT_TRUE(cursor::Engine::instance().exec(QStringLiteral("DELETE FROM counted WHERE n = 2")));
    EXPECT_EQ(c.rowCount(), 3);
    c.revert();
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_EQ(other.rowCount(), 1);
}

// A model over a cursor hears of one row added or removed at its place in the order, and
// of a changed value at that row; only a new order or new rows reset it.
TEST(CursorModelTest, OneRowAddedOrRemovedIsOneRowForTheModel)
{
    Cursor c(QStringLiteral("ties"), {{QStringLiteral("name"), Kind::Text, QStringLiteral("b")}, {QStringLiteral("grp"), Kind::Integer, 1}});
    fillTies(c);
    cursor::CursorModel m(&c);
    m.sort(0, Qt::AscendingOrder);
    int resets = 0;
    std::vector<std::pair<char, int>> events;
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int f, int l) {
        EXPECT_EQ(f, l);
        events.emplace_back('+', f);
    });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int f, int l) {
        EXPECT_EQ(f, l);
        events.emplace_back('-', f);
    });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex &tl, const QModelIndex &) {
        events.emplace_back('=', tl.row());
    });
    const qint64 added = c.append();   // name 'b', the last of the b's
    const std::vector<qint64> order = c.rowIds();
    const int at = int(std::find(order.begin(), order.end(), added) - order.begin());
    ASSERT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.rowId(at), added);
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_EQ(m.rowId(r), order[size_t(r)]);
    c.setValue(added, QStringLiteral("grp"), 7);
    ASSERT_TRUE(c.goTo(order[2]));
    ASSERT_TRUE(c.remove());
    EXPECT_EQ(m.rowCount(), 9);
    EXPECT_EQ(m.rowOf(order[3]), 2);
    EXPECT_EQ(m.rowOf(order[2]), -1);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(events, (std::vector<std::pair<char, int>>{{'+', at}, {'=', at}, {'-', 2}}));
}

// Blocks of row ids split and merge as rows come and go; positions stay exact.
TEST(CursorModelTest, TheRowListKeepsPositionsOverManyChanges)
{
    cursor::RowList list;
    std::vector<qint64> plain;
    for (qint64 i = 1; i <= 3000; ++i)
        plain.push_back(i * 2);
    list.assign(plain);
    QRandomGenerator rng(3);
    qint64 next = 1;
    for (int i = 0; i < 6000; ++i) {
        if (rng.bounded(3) == 0 && !plain.empty()) {
            const size_t at = rng.bounded(quint32(plain.size()));
            plain.erase(plain.begin() + long(at));
            list.erase(at);
        } else {
            const size_t at = rng.bounded(quint32(plain.size() + 1));
            plain.insert(plain.begin() + long(at), next);
            list.insert(at, next);
            next += 2;
        }
        if (i % 500 == 0)
            ASSERT_EQ(list.indexOf(plain[plain.size() / 2]), int(plain.size() / 2));
    }
    ASSERT_EQ(list.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(list.at(i), plain[i]);
        ASSERT_EQ(list.indexOf(plain[i]), int(i));
    }
    EXPECT_EQ(list.indexOf(100001), -1);
}
