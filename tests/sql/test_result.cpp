/*
 * Checks the result type that database code returns in place of throwing, first on its own and
 * then with errors from real drivers. An error is built from a failed query or a plain message,
 * travels up through Result or Status, and keeps the server's code, texts and place of origin. The
 * native code decides whether the connection counts as lost. The last test passes such results
 * through inTransaction(), where an error undoes the whole step.
 */
#include "result.h"
#include "database.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

namespace {

using platform::DbError;
using platform::Result;
using platform::Status;

// Both returns convert implicitly to Result. The error is created in here, so this function is the
// place it reports.
Result<int> half(int n)
{
    if (n % 2)
        return DbError::message(QStringLiteral("奇数"));
    return n / 2;
}

TEST(ResultTest, AValueOrAnErrorWithWhereItHappened)
{
    const Result<int> good = half(4);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 2);
    EXPECT_FALSE(good.error().isValid());

    const Result<int> bad = half(3);
    ASSERT_FALSE(bad);
    // The fallback is returned only because there is no value.
    EXPECT_EQ(bad.valueOr(-1), -1);
    EXPECT_EQ(bad.error().text(), QStringLiteral("奇数"));
    EXPECT_FALSE(bad.error().isConnectionLost());
    // The step that made the error, not the caller that looks at it.
    EXPECT_NE(std::string(bad.error().location().function_name()).find("half"), std::string::npos);
    EXPECT_TRUE(bad.error().where().contains(QStringLiteral("test_result.cpp:"))) << bad.error().where().toStdString();

    // A Status built without an error means success.
    const Status done;
    EXPECT_TRUE(done.ok());
    const Status failed = DbError(QSqlError(QStringLiteral("驱动"), QStringLiteral("服务器"), QSqlError::StatementError,
                                            QStringLiteral("42P01")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().driverText(), QStringLiteral("驱动"));
    EXPECT_EQ(failed.error().databaseText(), QStringLiteral("服务器"));
    EXPECT_EQ(failed.error().nativeErrorCode(), QStringLiteral("42P01"));
    EXPECT_EQ(failed.error().type(), QSqlError::StatementError);
    EXPECT_EQ(failed.error().text(), QStringLiteral("服务器 (驱动)"));
}

TEST(ResultTest, ConnectionCodesCountAsALostConnection)
{
    struct Case {
        QSqlError::ErrorType type;
        const char *code;
        bool lost;
    };
    // The native code decides, not Qt's error type: a ConnectionError with code 19 is no loss,
    // while a StatementError with 08006 is one.
    const Case cases[] = {
        {QSqlError::StatementError, "42P01", false}, {QSqlError::StatementError, "23505", false},
        {QSqlError::StatementError, "1", false},     {QSqlError::StatementError, "08006", true},
        {QSqlError::StatementError, "08003", true},  {QSqlError::StatementError, "57P01", true},
        {QSqlError::StatementError, "57P03", true},  {QSqlError::ConnectionError, "19", false},
        // The server ended a session left idle inside a transaction; a lock wait given up is not.
        {QSqlError::StatementError, "25P03", true},  {QSqlError::StatementError, "55P03", false},
    };
    for (const Case &c : cases) {
        const DbError e(QSqlError(QStringLiteral("d"), QStringLiteral("s"), c.type, QString::fromLatin1(c.code)));
        EXPECT_EQ(e.isConnectionLost(), c.lost) << c.code;
    }
}

class ResultDriverTest : public testing_support::DatabaseTest {};

TEST_P(ResultDriverTest, ARefusedStatementKeepsTheServersReportAndTheConnection)
{
    QSqlQuery q(db);
    ASSERT_FALSE(q.exec(QStringLiteral("SELECT * FROM NoSuchTable")));
    const DbError e = DbError::of(q);
    EXPECT_TRUE(e.isValid());
    EXPECT_FALSE(e.isConnectionLost());
    EXPECT_FALSE(e.databaseText().isEmpty());
    // PostgreSQL folds unquoted names to lower case and SQLite reports them as written, so the
    // comparison ignores case.
    EXPECT_TRUE(e.text().contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive)) << e.text().toStdString();
    EXPECT_EQ(e.nativeErrorCode(), engine() == platform::Engine::Postgres ? QStringLiteral("42P01") : QStringLiteral("1"));
}

// The server ends the session (a restore elsewhere, a restart): the next statement's
// error says the connection is gone.
class ResultPostgresTest : public testing_support::DatabaseTest {
protected:
    // Ending a session from another one needs a server, so this fixture is tied to PostgreSQL.
    platform::Engine engine() const override { return platform::Engine::Postgres; }
};

TEST_F(ResultPostgresTest, ASessionTheServerEndedIsALostConnection)
{
    // The id must be asked for on db itself, since this is the session to be ended.
    const qint64 pid = scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QSqlDatabase other = openSecond();
    QSqlQuery kill(other);
    ASSERT_TRUE(kill.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    // pg_terminate_backend() only sends a signal and may return before the session is gone. The
    // loop asks every 20 ms from the surviving connection and gives up after 30 seconds.
    QDeadlineTimer deadline(30000);
    for (;;) {
        QSqlQuery gone(other);
        ASSERT_TRUE(gone.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) && gone.next());
        if (gone.value(0).toInt() == 0)
            break;
        ASSERT_FALSE(deadline.hasExpired()) << "the session did not end";
        QThread::msleep(20);
    }
    QSqlQuery q(db);
    ASSERT_FALSE(q.exec(QStringLiteral("SELECT 1")));
    const DbError e = DbError::of(q);
    EXPECT_TRUE(e.isConnectionLost()) << e.text().toStdString() << " code " << e.nativeErrorCode().toStdString();
    // Only the driver whose session ended counts as broken; the one that ended it stays usable.
    EXPECT_TRUE(platform::isConnectionBroken(db.driver()));
    EXPECT_FALSE(platform::isConnectionBroken(other.driver()));
}

// A step in a transaction of its own: its value once committed, else nothing of it stays.
TEST_P(ResultDriverTest, AStepInATransactionCommitsWholeOrLeavesNothing)
{
    exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    // Runs on db and so inside whatever transaction is open there. A refused insert is returned as
    // a Status, which the step has to pass on for its work to be undone.
    auto insert = [&](int id) -> Status {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO t (id) VALUES (?)"));
        q.addBindValue(id);
        if (!q.exec())
            return DbError::of(q);
        return {};
    };
    const Result<int> done = platform::inTransaction(db, [&]() -> Result<int> {
        if (const Status s = insert(1); !s)
            return s.error();
        return 1;
    });
    ASSERT_TRUE(done) << done.error().text().toStdString();
    EXPECT_EQ(*done, 1);

    // The second insert breaks the key: the first of the step goes with it.
    const Status failed = platform::inTransaction(db, [&]() -> Status {
        if (const Status s = insert(2); !s)
            return s;
        return insert(1);
    });
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().databaseText().isEmpty());
    // Qt's SQLite driver types a refused step as a connection error: it is no loss.
    EXPECT_FALSE(failed.error().isConnectionLost());
    // Only id 1 is left: id 2 went in without trouble but was rolled back with the refused
    // duplicate.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);

    // A helper's transaction left without commit dooms the step's commit.
    const Status doomed = platform::inTransaction(db, [&]() -> Status {
        if (const Status s = insert(3); !s)
            return s;
        // insert(4) runs before helper is destroyed, so the step itself returns success. The
        // uncommitted helper then makes the outer commit fail, which is why the error is a
        // TransactionError and ids 3 and 4 are both gone.
        platform::Transaction helper(db);
        return insert(4);
    });
    ASSERT_FALSE(doomed);
    EXPECT_EQ(doomed.error().type(), QSqlError::TransactionError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    EXPECT_FALSE(platform::Transaction::isOpen(db));
}

INSTANTIATE_FOR_DRIVERS(ResultDriverTest);

} // namespace
