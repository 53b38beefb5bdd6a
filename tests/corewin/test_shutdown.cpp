#include "appstate.h"
#include "backup.h"
#include "wait.h"
#include "wait_screen.h"
#include "dialog_recorder.h"
#include "process.h"
#include "schema.h"
#include "shutdown.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

void touch(const QString &path, int daysAgo)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const time_t t = time(nullptr) - daysAgo * 86400;
    utimbuf times{t, t};
    ::utime(QFile::encodeName(path).constData(), &times);
}

QStringList files(const QString &dir)
{
    QStringList l = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    l.sort();
    return l;
}

// A SQLite database with one row, opened as the till's own connection.
struct ShopDb {
    QTemporaryDir dir;
    QString name = QStringLiteral("shop-") + QUuid::createUuid().toString(QUuid::Id128);
    ShopDb()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("KRNPOSCS.db")));
        db.open();
        QSqlError e;
        EXPECT_TRUE(core::createSchema(db, &e)) << e.text().toStdString();
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('名称', '店')"));
    }
    ~ShopDb() { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase db() { return QSqlDatabase::database(name); }
};

} // namespace

TEST(Backup, AutomaticNamesAreFourteenDigits)
{
    EXPECT_TRUE(core::isAutomaticBackupName(QStringLiteral("20261221093000.dbk")));
    EXPECT_FALSE(core::isAutomaticBackupName(QStringLiteral("20261221.dbk")));
    EXPECT_FALSE(core::isAutomaticBackupName(QStringLiteral("x20261221093000.dbk")));
    EXPECT_FALSE(core::isAutomaticBackupName(QStringLiteral("20261221093000.dbk.part")));
}

TEST(Backup, PrunesOnlyOldAutomaticBackupsAfterTheNewOne)
{
    ShopDb shop;
    QTemporaryDir bak;
    touch(bak.filePath(QStringLiteral("20260101000000.dbk")), 30);
    touch(bak.filePath(QStringLiteral("20260102000000.dbk")), 29);
    touch(bak.filePath(QStringLiteral("20260103000000.dbk")), 28);
    touch(bak.filePath(QStringLiteral("20251201.dbk")), 60);     // a manual backup, older still
    touch(bak.filePath(QStringLiteral("readme.txt")), 90);
    QSqlDatabase db = shop.db();
    QString error;
    ASSERT_TRUE(core::backupAndPrune(db, bak.path(), 2, QDateTime(QDate(2026, 12, 21), QTime(9, 30, 0)), &error))
        << error.toStdString();
    EXPECT_EQ(files(bak.path()), (QStringList{QStringLiteral("20251201.dbk"), QStringLiteral("20260103000000.dbk"),
                                               QStringLiteral("20261221093000.dbk"), QStringLiteral("readme.txt")}));
    // The new file is a database holding the shop's rows.
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        copy.setDatabaseName(bak.filePath(QStringLiteral("20261221093000.dbk")));
        ASSERT_TRUE(copy.open());
        QSqlQuery q(copy);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = '名称'")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("店"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

TEST(Backup, AFailedBackupRemovesNothing)
{
    QTemporaryDir bak;
    for (int i = 0; i < 5; ++i)
        touch(bak.filePath(QStringLiteral("2026010%1000000.dbk").arg(i + 1)), 30 - i);
    const QStringList before = files(bak.path());
    QSqlDatabase none;   // no connection: the writer fails
    core::setBackupWriter([](QSqlDatabase &, const QString &file, QString *error) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("half");
        if (error)
            *error = QStringLiteral("disk full");
        return false;
    });
    EXPECT_FALSE(core::backupAndPrune(none, bak.path(), 1, QDateTime::currentDateTime()));
    core::setBackupWriter({});
    EXPECT_EQ(files(bak.path()), before);
}

TEST(Backup, BackupTimesBelowOneKeepsTheNewBackup)
{
    ShopDb shop;
    QTemporaryDir bak;
    touch(bak.filePath(QStringLiteral("20260101000000.dbk")), 30);
    QSqlDatabase db = shop.db();
    ASSERT_TRUE(core::backupAndPrune(db, bak.path(), 0, QDateTime(QDate(2026, 12, 21), QTime(9, 30, 0))));
    EXPECT_EQ(files(bak.path()), QStringList{QStringLiteral("20261221093000.dbk")});
}

TEST(Backup, LeftoversOfABackupCutOffHalfWayAreRemovedAndNothingElse)
{
    ShopDb shop;
    QTemporaryDir bak;
    const QString host = QSysInfo::machineHostName().replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("-"));
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const QString deadTag = QStringLiteral("%1.%2").arg(host).arg(dead);
    const QString liveTag = QStringLiteral("%1.%2").arg(host).arg(::getppid());   // a till still writing
    const QStringList leftovers = {
        QStringLiteral("..20261220180000.dbk.part.Ab12Cd"),
        QStringLiteral("..20261220180000.dbk.part.Ab12Cd-journal"),
        QStringLiteral(".20261220180000.dbk.part"),
        QStringLiteral(".20261220180001.dbk.part.") + deadTag,
        QStringLiteral("..20261220180001.dbk.part.") + deadTag + QStringLiteral(".Xy34Zw"),
        QStringLiteral("..20261220180001.dbk.part.") + deadTag + QStringLiteral(".Xy34Zw-journal"),
    };
    const QStringList others = {
        QStringLiteral("..20261221093000.dbk.part.") + liveTag + QStringLiteral(".Qq11Rr"),
        QStringLiteral(".20261221093000.dbk.part.other-till.") + QString::number(dead),   // another computer's
        QStringLiteral("..notes.txt.part.Ab12Cd"),
        QStringLiteral("20261220180000.dbk.part"),
        QStringLiteral("readme.txt"),
    };
    for (const QString &f : leftovers + others)
        touch(bak.filePath(f), 1);
    QSqlDatabase db = shop.db();
    QString error;
    ASSERT_TRUE(core::backupAndPrune(db, bak.path(), 99, QDateTime(QDate(2026, 12, 21), QTime(9, 30, 0)), &error))
        << error.toStdString();
    QStringList want = others;
    want << QStringLiteral("20261221093000.dbk");
    want.sort();
    EXPECT_EQ(files(bak.path()), want);
}

TEST(Backup, ANameTakenInTheSameSecondGivesTheNextFreeSecond)
{
    ShopDb shop;
    QTemporaryDir bak;
    touch(bak.filePath(QStringLiteral("20261221093000.dbk")), 0);   // another till's, this second
    QSqlDatabase db = shop.db();
    const QDateTime when(QDate(2026, 12, 21), QTime(9, 30, 0));
    ASSERT_TRUE(core::backupAndPrune(db, bak.path(), 99, when));
    ASSERT_TRUE(core::backupAndPrune(db, bak.path(), 99, when));
    EXPECT_EQ(files(bak.path()), (QStringList{QStringLiteral("20261221093000.dbk"), QStringLiteral("20261221093001.dbk"),
                                               QStringLiteral("20261221093002.dbk")}));
    // The other till's file is as it left it.
    QFile first(bak.filePath(QStringLiteral("20261221093000.dbk")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("x"));
}

class ShutDown : public ::testing::Test {
protected:
    ShopDb shop;
    QTemporaryDir bak;
    core::AppState s;
    testing_support::RecordingDialogs rec;
    testing_support::ExitTrap trap;
    QStringList waits;
    void SetUp() override
    {
        core::StartupUi ui;
        ui.showWait = [this](const QString &t) { waits << t; };
        core::setStartupUi(ui);
        s.connectionName = shop.name;
        s.ODBCConn = 1;
        s.BackupDir = bak.path() + QLatin1Char('/');
        s.BackupTimes = 99;
    }
    void TearDown() override { core::setStartupUi({}); }
    int shutDown()
    {
        return testing_support::exitCodeOf([this] { core::MyShutDown(s); }).value_or(-1);
    }
};

TEST_F(ShutDown, WithoutAutomaticBackupEndsAtOnce)
{
    s.AutoBackup = false;
    EXPECT_EQ(shutDown(), 0);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_TRUE(files(bak.path()).isEmpty());
    EXPECT_FALSE(QSqlDatabase::contains(shop.name));
}

TEST_F(ShutDown, BacksUpAndSaysSo)
{
    s.AutoBackup = true;
    EXPECT_EQ(shutDown(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("备份成功！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Information);
    EXPECT_EQ(waits.value(0), QStringLiteral("正在备份数据……"));
    const QStringList f = files(bak.path());
    ASSERT_EQ(f.size(), 1);
    EXPECT_TRUE(core::isAutomaticBackupName(f[0]));
}

TEST_F(ShutDown, AFailedBackupSaysSoAndRemovesNothing)
{
    s.AutoBackup = true;
    s.BackupTimes = 1;
    touch(bak.filePath(QStringLiteral("20260101000000.dbk")), 3);
    core::setBackupWriter([](QSqlDatabase &, const QString &, QString *) { return false; });
    EXPECT_EQ(shutDown(), 0);
    core::setBackupWriter({});
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("备份没有成功！"));
    EXPECT_EQ(files(bak.path()), QStringList{QStringLiteral("20260101000000.dbk")});
}

TEST_F(ShutDown, AMissingFolderIsReported)
{
    s.AutoBackup = true;
    s.BackupDir = bak.filePath(QStringLiteral("gone/"));
    EXPECT_EQ(shutDown(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("默认备份路径不存在"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
}

TEST_F(ShutDown, TheFatalErrorScreenSkipsTheBackup)
{
    s.AutoBackup = true;
    s.skipShutdownBackup = true;
    EXPECT_EQ(shutDown(), 0);
    EXPECT_TRUE(files(bak.path()).isEmpty());
}

TEST_F(ShutDown, SigtermRunsTheHandler)
{
    s.AutoBackup = true;
    core::installShutdownHandler(s);
    ::raise(SIGTERM);
    int code = -1;
    try {
        for (int i = 0; i < 200 && code < 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } catch (const platform::ProcessExit &e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("备份成功！"));
    EXPECT_EQ(files(bak.path()).size(), 1);
    EXPECT_FALSE(core::shutdownHandlerInstalled());
}

// The closing backup blocks the thread: its wait message is on screen before it starts.
TEST(ClosingBackup, TheWaitMessageIsPaintedBeforeTheBackupRuns)
{
    ShopDb shop;
    QTemporaryDir bak;
    WaitScreen screen;
    ASSERT_TRUE(screen.exposed);
    core::AppState &s = screen.s;
    s.connectionName = shop.name;
    s.ODBCConn = 1;
    s.BackupDir = bak.path() + QLatin1Char('/');
    s.BackupTimes = 99;
    s.AutoBackup = true;
    QString text;
    bool exposed = false;
    int paintedBefore = -1;
    core::setBackupWriter([&](QSqlDatabase &db, const QString &file, QString *error) {
        auto *w = qobject_cast<QLabel *>(core::win::waitWidget());
        text = w && w->isVisible() ? w->text() : QString();
        exposed = w && w->windowHandle() && w->windowHandle()->isExposed();
        paintedBefore = screen.paints;
        return platform::writeBackup(db, core::schema(), file, error);
    });
    testing_support::RecordingDialogs rec;
    EXPECT_EQ(testing_support::exitCodeOf([&] { core::MyShutDown(s); }), 0);
    core::setBackupWriter({});
    EXPECT_EQ(text, QStringLiteral("正在备份数据……"));
    EXPECT_TRUE(exposed);
    EXPECT_GT(paintedBefore, 0);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("备份成功！")});
}
