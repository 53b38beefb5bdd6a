// A till's connection outlives its session: a terminated backend and a restarted server
// are reopened before the next step, a transaction that lost its session fails and is
// never carried on in a new one, the cursors stay; on SQLite a locked file only makes the
// steps of that moment fail.

#include "connection.h"
#include "cursoradapter.h"
#include "database.h"
#include "private_pg_server.h"
#include "result.h"
#include "session.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Engine;

namespace {

const QString kTill = QStringLiteral("till-session");

QVariant ask(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

// The till's connection, opened from its settings as the programs open theirs.
void openTill(const testing_support::PgServer &server, const QString &database, const QString &folder)
{
    core::NetConfig cfg;
    cfg.server = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    cfg.uid = server.user;
    cfg.pwd = server.password;
    cfg.database = database;
    QSqlError e;
    ASSERT_TRUE(core::openConnection(kTill, cfg, folder, core::kConnectTimeout, &e)) << e.text().toStdString();
}

void closeTill()
{
    QSqlDatabase::database(kTill, false).close();
    QSqlDatabase::removeDatabase(kTill);
}

// A cursor of the table's rows, filled from the till's connection.
std::unique_ptr<cursor::Adapter> goods()
{
    auto a = std::make_unique<cursor::Adapter>();
    a->connectionName = kTill;
    a->cursorName = QStringLiteral("reconnect_goods");
    a->selectText = QStringLiteral("SELECT id, name FROM goods ORDER BY id");
    a->tables = QStringLiteral("goods");
    a->keyFieldList = QStringLiteral("id");
    a->updatableFieldList = QStringLiteral("id,name");
    EXPECT_TRUE(a->fill()) << a->lastError().text().toStdString();
    return a;
}

void makeGoods(const QSqlDatabase &db)
{
    QSqlDatabase d = db;
    ASSERT_TRUE(platform::execSql(d, QStringLiteral("CREATE TABLE goods (id integer PRIMARY KEY, name varchar(20))")));
    ASSERT_TRUE(platform::execSql(d, QStringLiteral("INSERT INTO goods VALUES (1, 'tea'), (2, 'rice')")));
}

// The cursor kept its rows, and a change made in it is written back on the new session.
void expectTheCursorGoesOn(cursor::Adapter &a, const QSqlDatabase &check)
{
    cursor::Cursor *c = a.cursor();
    ASSERT_EQ(c->rowIds().size(), 2u);
    EXPECT_EQ(c->value(c->rowIds()[1], QStringLiteral("name")).toString(), QStringLiteral("rice"));
    ASSERT_TRUE(c->setValue(c->rowIds()[1], QStringLiteral("name"), QStringLiteral("noodles")));
    EXPECT_TRUE(a.writeBack()) << a.lastError().text().toStdString();
    EXPECT_EQ(ask(check, QStringLiteral("SELECT name FROM goods WHERE id = 2")).toString(), QStringLiteral("noodles"));
}

void terminate(testing_support::Database &data, qint64 pid)
{
    // The second argument waits until the backend has ended.
    ASSERT_TRUE(data.scalar(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid}).toBool());
}

class Reconnect : public ::testing::Test {
protected:
    void TearDown() override { closeTill(); }
    QTemporaryDir folder;
};

TEST_F(Reconnect, ATerminatedSessionIsReopenedBeforeTheNextStepAndTheCursorsStay)
{
    testing_support::Database data(Engine::Postgres, QStringLiteral("reconnect"));
    makeGoods(data.db());
    openTill(data.server(), data.location(), folder.path());
    auto cursor = goods();
    const qint64 before = ask(QSqlDatabase::database(kTill, false), QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    terminate(data, before);

    QSqlDatabase db = platform::liveConnection(kTill);
    ASSERT_TRUE(db.isOpen());
    const qint64 after = ask(db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    EXPECT_NE(after, 0);
    EXPECT_NE(after, before);
    expectTheCursorGoesOn(*cursor, data.db());
}

TEST_F(Reconnect, ATransactionThatLostItsSessionFailsAndIsNotCarriedOnInANewOne)
{
    testing_support::Database data(Engine::Postgres, QStringLiteral("reconnect"));
    makeGoods(data.db());
    openTill(data.server(), data.location(), folder.path());
    QSqlDatabase db = QSqlDatabase::database(kTill, false);
    {
        platform::Transaction t(db);
        ASSERT_TRUE(t.isActive());
        ASSERT_TRUE(platform::execSql(db, QStringLiteral("INSERT INTO goods VALUES (3, 'salt')")));
        terminate(data, ask(data.db(), QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                                      "AND state = 'idle in transaction'")).toLongLong());
        // In the middle of the step: the connection is left as it is, the next statement fails
        // as a lost connection and so does the commit.
        QSqlDatabase same = platform::liveConnection(kTill);
        QSqlQuery q(same);
        EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO goods VALUES (4, 'sugar')")));
        EXPECT_TRUE(platform::DbError::of(q).isConnectionLost()) << q.lastError().text().toStdString();
        EXPECT_FALSE(t.commit().ok());
    }
    // The next step has a new session; nothing of the lost transaction was written.
    QSqlDatabase next = platform::liveConnection(kTill);
    EXPECT_EQ(ask(next, QStringLiteral("SELECT COUNT(*) FROM goods")).toInt(), 2);
    EXPECT_EQ(data.scalar(QStringLiteral("SELECT COUNT(*) FROM goods")).toInt(), 2);
}

TEST_F(Reconnect, AfterTheServerRestartedTheNextStepRunsOnANewSession)
{
    testing_support::PrivatePgServer own;
    ASSERT_TRUE(own.started());
    const testing_support::PgServer s = own.server();
    {
        core::NetConfig admin{QStringLiteral("%1:%2").arg(s.host).arg(s.port), s.user, s.password, QStringLiteral("postgres"), {}};
        QSqlError e;
        ASSERT_TRUE(core::openConnection(QStringLiteral("own-admin"), admin, folder.path(), 5, &e)) << e.text().toStdString();
        QSqlDatabase a = QSqlDatabase::database(QStringLiteral("own-admin"), false);
        ASSERT_TRUE(platform::execSql(a, QStringLiteral("CREATE DATABASE shop")));
        a = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("own-admin"));
    }
    openTill(s, QStringLiteral("shop"), folder.path());
    makeGoods(QSqlDatabase::database(kTill, false));
    auto cursor = goods();

    ASSERT_TRUE(own.restart());

    QSqlDatabase db = platform::liveConnection(kTill);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(ask(db, QStringLiteral("SELECT COUNT(*) FROM goods")).toInt(), 2);
    expectTheCursorGoesOn(*cursor, db);
}

TEST_F(Reconnect, AReadingStepWhoseSessionIsLostUnderItIsReadAgainOnce)
{
    testing_support::Database data(Engine::Postgres, QStringLiteral("reconnect"));
    makeGoods(data.db());
    openTill(data.server(), data.location(), folder.path());
    int runs = 0;
    auto step = [&](QSqlDatabase db) -> platform::Result<int> {
        // The first run loses its session after it began.
        if (++runs == 1)
            terminate(data, ask(db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM goods")) || !q.next())
            return platform::DbError::of(q);
        return q.value(0).toInt();
    };
    const platform::Result<int> counted = platform::readAgainOnLostSession<int>(kTill, step);
    ASSERT_TRUE(counted.ok()) << counted.error().text().toStdString();
    EXPECT_EQ(*counted, 2);
    EXPECT_EQ(runs, 2);

    // A step that fails for another reason is not run again.
    runs = 0;
    const platform::Result<int> refused = platform::readAgainOnLostSession<int>(kTill, [&](QSqlDatabase db) -> platform::Result<int> {
        ++runs;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT no_such_column FROM goods")))
            return platform::DbError::of(q);
        return 0;
    });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(runs, 1);
}

TEST_F(Reconnect, OnSqliteALockedFileFailsTheStepAndTheNextStepAfterItsReleaseSucceeds)
{
    testing_support::Database data(Engine::Sqlite, QStringLiteral("reconnect"));
    makeGoods(data.db());
    QSqlDatabase other = data.connect(QStringLiteral("other-program"));
    QSqlDatabase till = testing_support::openConnection(Engine::Sqlite, data.location(), kTill);
    till.close();
    till.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
    ASSERT_TRUE(till.open());
    auto cursor = goods();

    ASSERT_TRUE(platform::execSql(other, QStringLiteral("BEGIN EXCLUSIVE")));
    QSqlError busy;
    QSqlDatabase db = platform::liveConnection(kTill);
    EXPECT_FALSE(platform::execSql(db, QStringLiteral("UPDATE goods SET name = 'tea' WHERE id = 1"), {}, &busy));
    EXPECT_TRUE(platform::dialectOf(db).isBusy(busy)) << busy.text().toStdString();
    ASSERT_TRUE(platform::execSql(other, QStringLiteral("COMMIT")));

    // Nothing to reopen: the same connection goes on.
    db = platform::liveConnection(kTill);
    EXPECT_TRUE(db.isOpen());
    expectTheCursorGoesOn(*cursor, data.db());
}

} // namespace
