#include "busywait.h"
#include "dialect.h"
#include "wait_screen.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {


// The till's connection (a short busy time-out) and another program's, on one file.
struct LockedShop {
    QTemporaryDir dir;
    QSqlDatabase till, other;
    LockedShop()
    {
        const QString file = dir.filePath(QStringLiteral("shop.db"));
        till = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy-till"));
        till.setDatabaseName(file);
        till.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
        EXPECT_TRUE(till.open());
        EXPECT_TRUE(platform::dialectOf(till).configureConnection(till));
        EXPECT_TRUE(QSqlQuery(till).exec(QStringLiteral("CREATE TABLE TabUser (userId INTEGER PRIMARY KEY, userPassword TEXT)")));
        EXPECT_TRUE(QSqlQuery(till).exec(QStringLiteral("INSERT INTO TabUser (userPassword) VALUES ('a')")));
        other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy-other"));
        other.setDatabaseName(file);
        EXPECT_TRUE(other.open());
    }
    ~LockedShop()
    {
        till.close();
        other.close();
        till = other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("busy-till"));
        QSqlDatabase::removeDatabase(QStringLiteral("busy-other"));
    }
    void lock() { EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE"))); }
    void unlock() { EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("COMMIT"))); }
    // One step of the till: a read, an update and an insert; how many came back busy.
    int stepFailingBusy()
    {
        int busy = 0;
        for (const char *sql : {"SELECT COUNT(*) FROM TabUser", "UPDATE TabUser SET userPassword = 'b'",
                                "INSERT INTO TabUser (userPassword) VALUES ('c')"}) {
            QSqlQuery q(till);
            if (!q.exec(QString::fromLatin1(sql)) && platform::dialectOf(till).isBusy(q.lastError()))
                ++busy;
        }
        return busy;
    }
};

} // namespace

TEST(BusyDatabase, AStepWaitsOneTimeOutShowingTheWaitMessageThenGivesUp)
{
    WaitScreen screen;
    ASSERT_TRUE(screen.exposed);
    LockedShop shop;
    shop.lock();

    const int before = platform::busyWaitsBegun();
    EXPECT_EQ(shop.stepFailingBusy(), 3);
    // One wait for the whole step, not one per statement; the message was drawn meanwhile.
    EXPECT_EQ(platform::busyWaitsBegun() - before, 1);
    EXPECT_EQ(core::win::waitText(), QStringLiteral("正在汇总数据，请稍候..."));
    EXPECT_GT(screen.paints, 0);

    // The step is over when the event loop runs: the message goes.
    EXPECT_TRUE(QTest::qWaitFor([] { return core::win::waitText().isEmpty(); }, 5000));

    // The next step waits again; a step that shows its own message keeps it.
    core::ShowWait(QStringLiteral("正在备份数据……"));
    EXPECT_EQ(shop.stepFailingBusy(), 3);
    EXPECT_EQ(platform::busyWaitsBegun() - before, 2);
    EXPECT_EQ(core::win::waitText(), QStringLiteral("正在备份数据……"));
    core::ClearWait();
    EXPECT_TRUE(QTest::qWaitFor([] { return core::win::waitText().isEmpty(); }, 5000));

    // Once the other program lets go, the statements run.
    shop.unlock();
    EXPECT_EQ(shop.stepFailingBusy(), 0);
    EXPECT_EQ(QSqlQuery(shop.till).exec(QStringLiteral("SELECT 1")), true);
}

TEST(BusyDatabase, WithoutAnEventLoopAStepThatGaveUpWaitsAgainAfterOneTimeOut)
{
    // A worker or a tool runs no event loop, so its step never ends by the loop; it must
    // not stay given up (every later statement refused at once) for the rest of its run.
    LockedShop shop;
    shop.lock();
    const int before = platform::busyWaitsBegun();
    EXPECT_EQ(shop.stepFailingBusy(), 3);
    EXPECT_EQ(platform::busyWaitsBegun() - before, 1);
    const QDeadlineTimer deadline(10000);
    while (platform::busyWaitsBegun() - before < 2 && !deadline.hasExpired())
        shop.stepFailingBusy();
    EXPECT_EQ(platform::busyWaitsBegun() - before, 2);
    shop.unlock();
    EXPECT_EQ(shop.stepFailingBusy(), 0);
}
