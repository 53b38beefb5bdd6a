// The time limits of a till's session on the server, so that one till whose network fails
// cannot hold the rows every other till needs: the server ends a session left idle inside a
// transaction, and its locks go; a statement whose answer never comes loses its connection
// within the answer limit; a backup on the till's connection is not cut by them. Every
// connection finds a silent network through TCP keepalives. PostgreSQL only: SQLite has no
// session to lose.

#include "backup.h"
#include "connection.h"
#include "database.h"
#include "result.h"
#include "schema.h"
#include "session.h"
#include "silentproxy.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <future>
#include <thread>

namespace {

using platform::Engine;
using namespace std::chrono_literals;

int socketOf(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    PGconn *conn = h.isValid() ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
    return conn ? PQsocket(conn) : -1;
}

int tcpOption(int fd, int level, int option)
{
    int v = -1;
    socklen_t size = sizeof v;
    return ::getsockopt(fd, level, option, &v, &size) == 0 ? v : -1;
}

class SessionLimitsTest : public testing_support::DatabaseTest {
protected:
    Engine engine() const override { return Engine::Postgres; }
    void TearDown() override
    {
        for (const QString &n : tills_) {
            platform::clearSessionLimits(n);
            testing_support::closeConnection(n);
        }
        DatabaseTest::TearDown();
    }
    // A till's connection with `limits`, directly or through `proxyPort`.
    QSqlDatabase openTill(const QString &name, const platform::SessionLimits &limits = core::kTillSessionLimits,
                          int proxyPort = 0)
    {
        tills_ << name;
        platform::setSessionLimits(name, limits);
        if (!proxyPort)
            return testing_support::openConnection(Engine::Postgres, database().location(), name);
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(proxyPort);
        c.setUserName(database().server().user);
        c.setPassword(database().server().password);
        c.setDatabaseName(database().location());
        dialect().prepareConnection(c, 5);
        EXPECT_TRUE(c.open()) << c.lastError().text().toStdString();
        QSqlError e;
        EXPECT_TRUE(dialect().configureConnection(c, &e)) << e.text().toStdString();
        return c;
    }
    static QString setting(QSqlDatabase c, const char *name)
    {
        return testing_support::scalar(c, QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}).toString();
    }
    qint64 backend(QSqlDatabase c) { return testing_support::scalar(c, QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }
    bool sessionGone(qint64 pid)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0;
    }

    QStringList tills_;
};

TEST_F(SessionLimitsTest, TheTillsSessionCarriesItsLimitsOnEveryOpenAndEveryConnectionKeepsItsNetworkWatched)
{
    QSqlDatabase till = openTill(QStringLiteral("limited-till"));
    EXPECT_EQ(setting(till, "idle_in_transaction_session_timeout"), "5s");
    EXPECT_EQ(setting(till, "lock_timeout"), "10s");
    // A connection without them, as the database tool opens its own.
    EXPECT_EQ(setting(db, "idle_in_transaction_session_timeout"), "0");
    EXPECT_EQ(setting(db, "lock_timeout"), "0");
    auto keepsWatch = [](const QSqlDatabase &c, const char *which) {
        const int fd = socketOf(c);
        ASSERT_GE(fd, 0) << which;
        EXPECT_EQ(tcpOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1) << which;
        EXPECT_EQ(tcpOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5) << which;
        EXPECT_EQ(tcpOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2) << which;
        EXPECT_EQ(tcpOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3) << which;
        EXPECT_EQ(tcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 10000) << which;
    };
    keepsWatch(till, "till");
    keepsWatch(db, "tool");

    // The server ends the session; the reopened one has them again.
    const qint64 first = backend(till);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {first}).toBool());
    QSqlDatabase again = platform::liveConnection(QStringLiteral("limited-till"));
    ASSERT_TRUE(again.isOpen());
    EXPECT_NE(backend(again), first);
    EXPECT_EQ(setting(again, "idle_in_transaction_session_timeout"), "5s");
    EXPECT_EQ(setting(again, "lock_timeout"), "10s");
    keepsWatch(again, "reopened till");
}

// The till's transaction stops in the middle (its network failed, its program hangs): the
// server ends the session after the idle limit, the row it changed is free for another
// till, and the till's next statement fails as a lost connection.
TEST_F(SessionLimitsTest, ASessionLeftIdleInsideATransactionIsEndedAndItsLocksGo)
{
    exec(QStringLiteral("CREATE TABLE stock (id integer PRIMARY KEY, qty integer)"));
    exec(QStringLiteral("INSERT INTO stock VALUES (1, 10)"));
    QSqlDatabase till = openTill(QStringLiteral("idle-till"));
    const qint64 pid = backend(till);
    platform::Transaction tx(till);
    ASSERT_TRUE(tx.isActive());
    ASSERT_TRUE(testing_support::exec(till, QStringLiteral("UPDATE stock SET qty = qty - 1 WHERE id = 1")));

    // Another till: without the limit it would wait for good (here: for half a minute).
    exec(QStringLiteral("SET lock_timeout = '30s'"));
    QElapsedTimer waited;
    waited.start();
    exec(QStringLiteral("UPDATE stock SET qty = qty - 2 WHERE id = 1"));
    EXPECT_GE(waited.elapsed(), 4500);
    EXPECT_LT(waited.elapsed(), 10000);
    // Its locks go as it ends; its entry in the activity view a moment later.
    QDeadlineTimer ending(10000);
    while (!sessionGone(pid) && !ending.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(sessionGone(pid));
    EXPECT_EQ(scalar(QStringLiteral("SELECT qty FROM stock")).toInt(), 8);

    QSqlQuery q(till);
    ASSERT_FALSE(q.exec(QStringLiteral("UPDATE stock SET qty = qty - 1 WHERE id = 1")));
    EXPECT_TRUE(platform::DbError::of(q).isConnectionLost()) << q.lastError().text().toStdString();
    EXPECT_FALSE(tx.commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT qty FROM stock")).toInt(), 8);
}

// The network goes silent while a statement of a transaction waits for its answer: nothing
// closes, nothing resets, and the till's kernel still has its bytes acknowledged. The
// statement fails as a lost connection once the answer limit has passed, and once the cable
// is back the next step has a new session. A statement that answers within the limit is not
// cut, nor is a connection that rests outside a transaction for longer.
TEST_F(SessionLimitsTest, AStatementWhoseAnswerNeverComesLosesItsConnectionAfterTheAnswerLimit)
{
    testing_support::SilentProxy proxy(database().server().port);
    ASSERT_TRUE(proxy.listening());
    const platform::SessionLimits limits{5s, 10s, 3s};
    QSqlDatabase till = openTill(QStringLiteral("silent-till"), limits, proxy.port());
    ASSERT_TRUE(till.isOpen());
    const qint64 pid = backend(till);
    platform::Transaction tx(till);
    ASSERT_TRUE(tx.isActive());
    EXPECT_EQ(testing_support::scalar(till, QStringLiteral("SELECT 7 FROM pg_sleep(2)")).toInt(), 7);

    // Should the limit not hold, the test ends the wait itself.
    std::promise<void> done;
    std::thread rescue([&, finished = done.get_future()] {
        if (finished.wait_for(30s) == std::future_status::timeout)
            proxy.closeAll();
    });
    proxy.goSilentAt("SELECT 8");
    QElapsedTimer waited;
    waited.start();
    QSqlQuery q(till);
    EXPECT_FALSE(q.exec(QStringLiteral("SELECT 8")));
    const qint64 ms = waited.elapsed();
    done.set_value();
    rescue.join();
    EXPECT_TRUE(proxy.isSilent());
    // The limit counts from the last answer, a moment before the statement was sent.
    EXPECT_GE(ms, 2900);
    EXPECT_LT(ms, 8000);
    EXPECT_TRUE(platform::DbError::of(q).isConnectionLost()) << q.lastError().text().toStdString();
    EXPECT_FALSE(tx.commit());

    proxy.resume();
    QSqlDatabase again = platform::liveConnection(QStringLiteral("silent-till"));
    ASSERT_TRUE(again.isOpen());
    const qint64 second = backend(again);
    EXPECT_NE(second, pid);
    QThread::msleep(4000);   // at rest, longer than the limit
    EXPECT_EQ(testing_support::scalar(again, QStringLiteral("SELECT 9")).toInt(), 9);
    EXPECT_EQ(backend(again), second);
}

// The till's own backup (at shut-down) goes at its own pace: a table another session holds
// for longer than every limit of the till's session only makes it wait, and the limits are
// there again after it.
TEST_F(SessionLimitsTest, ABackupOnTheTillsConnectionIsNotCutByItsLimits)
{
    database().createSchema();
    exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName) VALUES ('A', '商品')"));
    const platform::SessionLimits limits{1s, 1s, 2s};
    QSqlDatabase till = openTill(QStringLiteral("backup-till"), limits);
    std::promise<void> locked;
    std::thread holder([&] {
        const QString name = QStringLiteral("backup-holder");
        {
            QSqlDatabase h = testing_support::openConnection(Engine::Postgres, database().location(), name);
            platform::Transaction t(h);
            EXPECT_TRUE(testing_support::exec(h, QStringLiteral("LOCK TABLE TabGoods IN ACCESS EXCLUSIVE MODE")));
            locked.set_value();
            QThread::msleep(4000);
            EXPECT_TRUE(t.commit());
        }
        testing_support::closeConnection(name);
    });
    locked.get_future().wait();
    QElapsedTimer took;
    took.start();
    QString e;
    const bool written = platform::writeBackup(till, core::schema(), path(QStringLiteral("till.dbk")), &e);
    const qint64 ms = took.elapsed();
    holder.join();
    ASSERT_TRUE(written) << e.toStdString();
    EXPECT_GE(ms, 3000);
    EXPECT_EQ(setting(till, "idle_in_transaction_session_timeout"), "1s");
    EXPECT_EQ(setting(till, "lock_timeout"), "1s");
}

} // namespace
