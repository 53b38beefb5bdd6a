// Backing up to a file and restoring from one, on each driver.
#include "faults.h"
#include "tool_fixture.h"
#include "pgadmin.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>

#include <optional>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtool_test;
using platform::Answer;
using testing_support::RecordingDialogs;

namespace {

// The engine is the whole parameter and the fixture holds no state: the tests build their own
// ToolFolder from GetParam(), so no database is carried from one test to the next.
class BackupRestore : public ::testing::TestWithParam<Engine> {};

// A created database with the administrator password set and a marker row.
void prepare(ToolFolder &tool, const QString &marker = QStringLiteral("before"))
{
    {
        // This recorder lives only for the create, so the create's message boxes are collected
        // here and dropped with the block instead of ending up in the list a caller checks later.
        RecordingDialogs rec;
        Lines lines;
        tool.create(lines);
        // Entries 0 and 1 are the connection lines, so the outcome stands at index 2. value(2)
        // gives an empty string on a shorter list, which turns a missing line into a failed
        // comparison and not an index error. A failing ASSERT leaves prepare() but not the test
        // that called it.
        ASSERT_EQ(lines.lines.value(2), QStringLiteral("数据库创建成功，数据文件保存到>>")) << lines.lines.join(u'|').toStdString();
    }
    // The password and the marker are rows in the created database, so both come after the create.
    // The restores below run with this same password unless a test passes another one.
    tool.setAdminPassword(kAdminPassword);
    tool.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('MARKER', ?)"), {marker});
}

QString marker(const ToolFolder &tool)
{
    // An aggregate without GROUP BY returns exactly one row even when nothing matches, and
    // COALESCE turns its NULL into an empty string. A missing marker therefore compares as empty
    // and can't be taken for "before" or "after".
    return tool.scalar(QStringLiteral("SELECT COALESCE(MAX(SettingValue), '') FROM TabSetting WHERE SettingId = 'MARKER'")).toString();
}

QStringList backup(ToolFolder &tool, RecordingDialogs &rec, const QString &path)
{
    // Assigning replaces whatever an earlier call left queued, so the save dialog answers with
    // this path. The answers are left alone: a test that expects the replace question sets them
    // itself before calling.
    rec.files = {path};
    Lines lines;
    tool.operations(lines).backupDatabase();
    return lines.lines;
}

// A backup holding the marker "before", then the marker changed to "after" in the database.
QStringList backUpThenChangeMarker(ToolFolder &tool, RecordingDialogs &rec, const QString &path)
{
    // The update comes after the backup, so file and database differ on purpose. A restore that
    // silently did nothing would leave "after" and be noticed. The returned lines are those of the
    // backup.
    const QStringList lines = backup(tool, rec, path);
    tool.exec(QStringLiteral("UPDATE TabSetting SET SettingValue = 'after' WHERE SettingId = 'MARKER'"));
    return lines;
}

// A prepared database backed up to `name` in the start folder, then its marker changed.
QString preparedBackup(ToolFolder &tool, RecordingDialogs &rec, const QString &name)
{
    // The order matters: the marker must exist before the backup, and the backup must be finished
    // before the marker changes. The recorder still holds the backup's file request afterwards, so
    // tests that count boxes clear or read it with that in mind.
    prepare(tool);
    const QString path = tool.file(name);
    backUpThenChangeMarker(tool, rec, path);
    return path;
}

QStringList restore(ToolFolder &tool, RecordingDialogs &rec, const QString &path, const QString &password = kAdminPassword)
{
    // One file for the open dialog and one Yes for the rebuild question. When the restore stops
    // before the question, the Yes stays unused, so a test that goes on with the same recorder
    // sets its answers again.
    rec.files = {path};
    rec.answers = {Answer::Yes};
    Lines lines;
    tool.operations(lines, password).restoreDatabase();
    return lines.lines;
}

QStringList joinedFrom(const QStringList &lines, int first)
{
    // Returns the tail without joining it; the caller joins, because a long path may be spread
    // over several list lines. A start past the end gives an empty list.
    return lines.mid(first);
}

} // namespace

TEST_P(BackupRestore, ARoundTripBringsTheBackedUpRowsBack)
{
    ToolFolder tool(GetParam());
    prepare(tool);
    RecordingDialogs rec;
    const QString path = tool.file(QStringLiteral("round.dbk"));
    const QStringList b = backup(tool, rec, path);
    ASSERT_EQ(b.value(2), QStringLiteral("数据备份成功，数据保存到>>")) << b.join(u'|').toStdString();
    // The path starts at index 3, after the two connection lines and the success line. The pieces
    // are glued together without separators and compared with the path stripped of its blanks.
    EXPECT_EQ(joinedFrom(b, 3).join(QString()), QDir::toNativeSeparators(path).remove(u' '));
    // The save dialog proposed today's name.
    ASSERT_EQ(rec.fileRequests.size(), 1u);
    EXPECT_EQ(rec.fileRequests[0].fileName, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".dbk"));
    EXPECT_EQ(rec.fileRequests[0].title, QStringLiteral("文件"));
    // Taken while file and database should still agree; the statements below make them differ.
    EXPECT_EQ(ToolFolder::fileCounts(path), tool.targetCounts());

    tool.exec(QStringLiteral("UPDATE TabSetting SET SettingValue = 'after' WHERE SettingId = 'MARKER'"));
    tool.exec(QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES ('备份后')"));
    // Read after the extra row went in, so it is that row's key. Say the backed-up keys end at 5:
    // the extra row gets 6 and maxKey is 6. After the restore the next insert must again reach at
    // least 6; a counter that started over would collide with a restored key.
    const qint64 maxKey = tool.scalar(QStringLiteral("SELECT MAX(PayId) FROM TabPayMethod")).toLongLong();

    // Drops what the backup showed, so the count of one below covers the restore alone.
    rec.boxes.clear();
    const QStringList r = restore(tool, rec, path);
    // Five is the least a successful restore writes: two connection lines, the "from" line, at
    // least one line of path, and the success line. It also covers the direct indexing of r[2] and
    // the call of last().
    ASSERT_GE(r.size(), 5) << r.join(u'|').toStdString();
    EXPECT_EQ(r[2], QStringLiteral("恢复数据来自>>"));
    EXPECT_EQ(r.last(), QStringLiteral("数据恢复成功"));
    // The rebuild question of the database being replaced.
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("警告"));
    EXPECT_EQ(marker(tool), QStringLiteral("before"));
    // Must be compared before the next insert, which makes the table one row longer than the file.
    EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(path));
    // Identity counters stand past the restored keys.
    tool.exec(QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES ('恢复后')"));
    EXPECT_GE(tool.scalar(QStringLiteral("SELECT MAX(PayId) FROM TabPayMethod")).toLongLong(), maxKey - 0);
    // The row added after the backup is gone, which shows that the restore replaces the contents
    // and does not merge the file into them.
    EXPECT_EQ(tool.scalar(QStringLiteral("SELECT count(*) FROM TabPayMethod WHERE PayMethod = '备份后'")).toInt(), 0);
}

// The tool's restore failing at every point: on PostgreSQL the Nth restored row is refused
// by a trigger, on SQLite (whose restore copies pages into the live file, triggers and
// all) the Nth write into the database file or its journal fails. Each failure says so
// and leaves every row as it was; the last try goes through.
TEST_P(BackupRestore, ARestoreFailingAtAnyPointLeavesTheDatabaseAsBefore)
{
    ToolFolder tool(GetParam());
    RecordingDialogs rec;
    const QString path = preparedBackup(tool, rec, QStringLiteral("faults.dbk"));

    const QString watcher = QStringLiteral("fault-watcher");
    {
        // Opened before the failing layer: its reads are never failed.
        QSqlDatabase db = tool.openTarget(watcher);
        // The two engines need different faults, so the loop is given four callbacks: arm chooses
        // which write fails, count tells how many writes were seen, step does one whole restore,
        // and state takes the snapshot that is compared between tries.
        testing_support::FaultRun run;
        // Just one of the two is constructed, depending on the engine. Both are declared out here
        // because the callbacks hold references to them, so they must live until the loop below
        // has returned.
        std::optional<testing_support::RefuseNthWrite> refuse;
        std::optional<testing_support::FailNthFileWrite> failing;
        // The PostgreSQL restore ends every other session: the watcher connects again.
        const auto again = [&db] {
            // The old session is dead on the server although the handle may still look open, so it
            // is closed first to make open() build a new one.
            db.close();
            EXPECT_TRUE(db.open());
        };
        if (GetParam() == Engine::Postgres) {
            refuse.emplace(db);
            // The previous try ended the watcher's session, so it connects again before the
            // trigger is armed through it.
            run.arm = [&](int n) { again(); refuse->arm(n); };
            run.count = [&] { again(); return refuse->written(); };
        } else {
            failing.emplace(tool.settings.embeddedFile());
            run.arm = [&](int n) { failing->arm(n); };
            run.count = [&] { return failing->written(); };
        }
        QStringList lines;
        run.step = [&] {
            // A recorder for each try, so the texts checked below can't come from an earlier
            // failure.
            RecordingDialogs dialogs;
            lines = restore(tool, dialogs, path);
            // On an empty list the index is -1, for which value() returns an empty string; a
            // restore that wrote nothing thus counts as failed and not as a crash of the test.
            const bool through = lines.value(lines.size() - 1) == QStringLiteral("数据恢复成功");
            if (!through) {
                EXPECT_TRUE(dialogs.texts().join(u'|').contains(QStringLiteral("恢复失败！"))) << dialogs.texts().join(u'|').toStdString();
                // The restore's own words only, none of the create's.
                EXPECT_EQ(lines.mid(2), QStringList{QStringLiteral("数据恢复没有成功！")}) << lines.join(u'|').toStdString();
            }
            return through;
        };
        // The snapshot is read through the watcher. On PostgreSQL that session did not survive the
        // restore; on SQLite the connection stays open throughout.
        run.state = [&] {
            if (GetParam() == Engine::Postgres)
                again();
            return testing_support::snapshotOf(db);
        };
        const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
        RecordProperty("failures", report.failures);
        // A point where the write failed and the restore still reported success would be a
        // swallowed error. The streamed first() is evaluated only when the expectation fails, and
        // then the list has an element.
        EXPECT_TRUE(report.tolerated.isEmpty()) << "the restore went through past the fault " << report.tolerated.first();
        // Guards against a fault layer that never strikes: with no failures at all, the other
        // checks of this test would pass without having tested anything.
        EXPECT_GT(report.failures, 2);
        // The handle is closed here and goes out of scope with the block, because removeDatabase()
        // must not run while a QSqlDatabase or query still refers to the connection.
        db.close();
    }
    QSqlDatabase::removeDatabase(watcher);
    // The last try went through, so the marker has moved from "after" back to the value in the
    // file.
    EXPECT_EQ(marker(tool), QStringLiteral("before"));
    EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(path));
}

TEST_P(BackupRestore, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    ToolFolder tool(GetParam());
    prepare(tool, QStringLiteral("first"));
    RecordingDialogs rec;
    const QString path = tool.file(QStringLiteral("same.dbk"));
    backup(tool, rec, path);
    tool.exec(QStringLiteral("UPDATE TabSetting SET SettingValue = 'second' WHERE SettingId = 'MARKER'"));

    // Reads the marker straight out of a backup file. It opens the file with the SQLite driver
    // whatever the engine under test, since a backup taken from PostgreSQL is an SQLite file too.
    auto markerIn = [&](const QString &file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'MARKER'"));
        const QString v = q.next() ? q.value(0).toString() : QString();
        // The query lets go of its statement before the connection closes, and the handle is
        // emptied before removal. Otherwise the name "peek" would still be in use when the lambda
        // is called a second time.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return v;
    };

    rec.boxes.clear();
    rec.answers = {Answer::No};
    const QStringList declined = backup(tool, rec, path);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("此备份文件已经存在,是否替换?"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Question);
    EXPECT_EQ(declined.size(), 2);   // nothing after the connection lines
    // The database already holds "second", so "first" in the file proves that the declined backup
    // wrote nothing into it.
    EXPECT_EQ(markerIn(path), QStringLiteral("first"));

    rec.boxes.clear();
    rec.answers = {Answer::Yes};
    const QStringList replaced = backup(tool, rec, path);
    EXPECT_EQ(replaced.value(2), QStringLiteral("数据备份成功，数据保存到>>"));
    EXPECT_EQ(markerIn(path), QStringLiteral("second"));
}

TEST_P(BackupRestore, CancelledDialogsClearTheList)
{
    ToolFolder tool(GetParam());
    prepare(tool);
    RecordingDialogs rec;
    // An empty file name stands for a cancelled dialog: one for the save dialog, one for the open
    // dialog.
    rec.files = {QString(), QString()};
    Lines lines;
    auto ops = tool.operations(lines, kAdminPassword);
    ops.backupDatabase();
    EXPECT_TRUE(lines.lines.isEmpty());
    // A line is planted so that the restore has something to clear; with the list still empty from
    // the backup, the check below would prove nothing.
    lines.lines << QStringLiteral("old");
    ops.restoreDatabase();
    EXPECT_TRUE(lines.lines.isEmpty());
    EXPECT_TRUE(rec.boxes.empty());
    ASSERT_EQ(rec.fileRequests.size(), 2u);
    EXPECT_EQ(rec.fileRequests[1].title, QStringLiteral("选择文件"));
    EXPECT_EQ(rec.fileRequests[1].caption, QStringLiteral("选择文件"));
    EXPECT_EQ(rec.fileRequests[1].acceptText, QStringLiteral("选择"));
    EXPECT_EQ(rec.fileRequests[0].caption, QStringLiteral("文件"));
}

TEST_P(BackupRestore, AMissingFileIsReported)
{
    ToolFolder tool(GetParam());
    prepare(tool);
    RecordingDialogs rec;
    const QStringList r = restore(tool, rec, tool.file(QStringLiteral("nothing.dbk")));
    // Not even the two connection lines are there, so the file is looked for before the tool
    // connects.
    EXPECT_TRUE(r.isEmpty());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("找不到恢复的文件!"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(marker(tool), QStringLiteral("before"));
}

TEST_P(BackupRestore, AWrongAdministratorPasswordKeepsTheDatabase)
{
    ToolFolder tool(GetParam());
    RecordingDialogs rec;
    const QString path = preparedBackup(tool, rec, QStringLiteral("pw.dbk"));
    const QStringList r = restore(tool, rec, path, QStringLiteral("not it"));
    // Two entries are the connection lines alone: a refused password adds no success or failure
    // line to the list.
    EXPECT_EQ(r.size(), 2) << r.join(u'|').toStdString();
    EXPECT_EQ(marker(tool), QStringLiteral("after"));
}

// One way to spoil a backup. make() gets the path of the intact shipped file and the path it has
// to write. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct BadFile {
    const char *name;
    std::function<void(const QString &good, const QString &bad)> make;
};
// googletest finds this overload by argument type and prints the name in place of the object's raw
// bytes.
void PrintTo(const BadFile &b, std::ostream *os) { *os << b.name; }

class BadBackup : public ::testing::TestWithParam<std::tuple<Engine, BadFile>> {};

TEST_P(BadBackup, IsRefusedByCreateAndRestoreWithTheOldDataIntact)
{
    const auto [driver, bad] = GetParam();
    ToolFolder tool(driver);
    prepare(tool);
    const QString badFile = tool.file(QStringLiteral("bad.dbk"));
    bad.make(tool.settings.shippedBackup(), badFile);
    const auto countsBefore = tool.targetCounts();

    RecordingDialogs rec;
    // The password is the right one, so a refusal here can only come from the file.
    const QStringList r = restore(tool, rec, badFile);
    EXPECT_EQ(r.value(2), QStringLiteral("数据恢复没有成功！")) << r.join(u'|').toStdString();
    // The single box is the failure itself. The rebuild question was not asked, which means the
    // file is turned down before the user is told that data will be cleared.
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("恢复失败！"))) << rec.boxes[0].text.toStdString();
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);

    // QFile::copy() does not overwrite an existing file, so the shipped one has to go first. From
    // here on the create reads the damaged file as its source.
    QFile::remove(tool.settings.shippedBackup());
    QFile::copy(badFile, tool.settings.shippedBackup());
    rec.boxes.clear();
    rec.answers = {Answer::Yes};
    Lines lines;
    tool.create(lines, kAdminPassword);
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("数据库创建失败！"))) << rec.boxes[0].text.toStdString();
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));

    // Checked once after both attempts, so neither the restore nor the create may have touched the
    // old rows.
    EXPECT_EQ(marker(tool), QStringLiteral("before"));
    EXPECT_EQ(tool.targetCounts(), countsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, BadBackup,
    ::testing::Combine(
        ::testing::ValuesIn(testing_support::drivers()),
        ::testing::Values(
            BadFile{"Truncated",
                    [](const QString &good, const QString &bad) {
                        QFile in(good);
                        in.open(QIODevice::ReadOnly);
                        QFile out(bad);
                        out.open(QIODevice::WriteOnly);
                        // Keeps the first half, so a file of 1000 bytes becomes one of 500. Its
                        // beginning is unchanged, and a look at the first bytes alone does not
                        // show the damage. Both files are closed when the lambda returns.
                        out.write(in.readAll().left(in.size() / 2));
                    }},
            BadFile{"ForeignSqliteFile",
                    [](const QString &, const QString &bad) {
                        {
                            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                            db.setDatabaseName(bad);
                            db.open();
                            // A valid SQLite database with a table of a known name but without its
                            // columns SettingId and SettingValue, so checking that the file opens,
                            // or that the table exists, is not enough to refuse it.
                            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE TabSetting (x int)"));
                            db.close();
                        }
                        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
                    }},
            BadFile{"TextFile", [](const QString &, const QString &bad) {
                        QFile out(bad);
                        out.open(QIODevice::WriteOnly);
                        out.write("not a backup\n");
                    }})),
    [](const auto &info) { return std::string(driverName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name; });

TEST_P(BackupRestore, AnotherSessionIsEndedOrTheRestoreRefusedWithTheFileUnchanged)
{
    ToolFolder tool(GetParam());
    RecordingDialogs rec;
    const QString path = preparedBackup(tool, rec, QStringLiteral("held.dbk"));

    // A till in the middle of a write.
    QSqlDatabase other = tool.openTarget(QStringLiteral("other-session"));
    // BEGIN IMMEDIATE takes SQLite's write lock at once, while a plain BEGIN would wait for the
    // first write. On PostgreSQL the open transaction and the update below are enough to keep the
    // session busy.
    ASSERT_TRUE(QSqlQuery(other).exec(GetParam() == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")));
    ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("UPDATE TabSetting SET SettingValue = 'held' WHERE SettingId = 'MARKER'")));
    QFile db(tool.settings.embeddedFile());
    // The conditional binds weaker than &&, so the bytes are read only on SQLite and only if the
    // file opened. They are taken after the pending update, so the comparison below concerns the
    // restore alone.
    const QByteArray before = GetParam() == Engine::Sqlite && db.open(QIODevice::ReadOnly) ? db.readAll() : QByteArray();
    db.close();

    rec.boxes.clear();
    const QStringList r = restore(tool, rec, path);
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(r.last(), QStringLiteral("数据恢复成功")) << r.join(u'|').toStdString();
        // The server has cut this session, so even a trivial query fails, and its uncommitted
        // "held" is rolled back with it.
        EXPECT_FALSE(QSqlQuery(other).exec(QStringLiteral("SELECT 1"))) << "the other session still answers";
        EXPECT_EQ(marker(tool), QStringLiteral("before"));
    } else {
        EXPECT_EQ(r.value(2), QStringLiteral("数据恢复没有成功！")) << r.join(u'|').toStdString();
        EXPECT_EQ(rec.texts().last(), QStringLiteral("恢复失败！\n\n中断数据库进程失败！"));
        ASSERT_TRUE(db.open(QIODevice::ReadOnly));
        EXPECT_EQ(db.readAll(), before);
        db.close();
        // Gives up the pending "held" before the marker is read; what remains is the committed
        // "after".
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(marker(tool), QStringLiteral("after"));
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-session"));
}

TEST_P(BackupRestore, AStartFolderWithAnApostropheWorks)
{
    ToolFolder tool(GetParam(), QStringLiteral("O'Neil's shop"));
    prepare(tool);
    RecordingDialogs rec;
    // Folder and file name both contain an apostrophe. Placed unescaped in a quoted SQL literal,
    // either of them would end the literal early and break the statement.
    const QString path = tool.file(QStringLiteral("it's.dbk"));
    EXPECT_EQ(backUpThenChangeMarker(tool, rec, path).value(2), QStringLiteral("数据备份成功，数据保存到>>"));
    EXPECT_EQ(restore(tool, rec, path).last(), QStringLiteral("数据恢复成功"));
    EXPECT_EQ(marker(tool), QStringLiteral("before"));
}

namespace {

// Ends the tool's own sessions on the server's database "postgres" (and only those: the
// other tests share the server), and waits until they are gone.
void endToolServerSessions(ToolFolder &tool)
{
    QList<int> pids;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(QStringLiteral("dbkeeper-")))
            continue;
        // The false keeps Qt from opening a connection that is closed; only sessions that exist
        // already are of interest.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        // The type name is compared before the cast, because the handle is an untyped QVariant and
        // other drivers put another pointer in it. PQbackendPID() then reads the server process
        // number from the libpq handle without sending a query over the tool's connection.
        if (db.databaseName() == QStringLiteral("postgres") && qstrcmp(h.typeName(), "pg_conn*") == 0)
            pids << PQbackendPID(*static_cast<PGconn *const *>(h.constData()));
    }
    // An empty list would mean that the hook ran when the tool had no such session, and the test
    // would then not show a lost connection at all.
    ASSERT_FALSE(pids.isEmpty());
    const QString conn = pgSuperuserConnection(QStringLiteral("postgres"));
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        for (int pid : pids)
            EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        // One limit of 30 seconds for all sessions together. With a pause of 20 ms that is at most
        // about 1500 polls.
        QDeadlineTimer deadline(30000);
        for (int pid : pids) {
            for (;;) {
                // pg_terminate_backend() only sends a signal and returns before the process is
                // gone, so the loop asks until the session has left pg_stat_activity.
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) && q.next());
                if (q.value(0).toInt() == 0)
                    break;
                ASSERT_FALSE(deadline.hasExpired()) << "session " << pid << " did not end";
                QThread::msleep(20);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

} // namespace

// The server ends the tool's connection while the rebuild question is open: the restore
// fails at its first step with its own messages, not with the create's.
TEST(RestoreOnPostgres, ALostServerConnectionShowsTheRestoresMessages)
{
    ToolFolder tool(Engine::Postgres);
    RecordingDialogs rec;
    const QString path = preparedBackup(tool, rec, QStringLiteral("lost.dbk"));
    rec.boxes.clear();
    rec.onMessage = [&](const testing_support::ShownBox &b) {
        // Acts on the rebuild question only. The failure box that follows has another title, so it
        // does not start a second round of ending sessions.
        if (b.title == QStringLiteral("警告"))
            endToolServerSessions(tool);
    };
    const QStringList r = restore(tool, rec, path);
    rec.onMessage = nullptr;
    EXPECT_EQ(r.mid(2), QStringList{QStringLiteral("数据恢复没有成功！")}) << r.join(u'|').toStdString();
    // The question first, then the restore's failure; a box from the create would make it three.
    ASSERT_EQ(rec.boxes.size(), 2u) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.boxes[1].text.startsWith(QStringLiteral("恢复失败！\n\n"))) << rec.boxes[1].text.toStdString();
    EXPECT_EQ(rec.boxes[1].title, QStringLiteral("提示"));
    EXPECT_EQ(marker(tool), QStringLiteral("after"));
}

// A restore onto a server without the database, as a role that may not create one: the
// restore says it failed, with the server's reason, and reads no data path on the way.
TEST(RestoreOnPostgres, ADatabaseTheRestoreCannotMakeShowsTheRestoresMessages)
{
    ToolFolder tool(Engine::Postgres);
    RecordingDialogs rec;
    const QString path = preparedBackup(tool, rec, QStringLiteral("nodb.dbk"));
    // The name goes into CREATE ROLE and DROP ROLE without quotes, so it must be a plain
    // lower-case identifier: PostgreSQL folds unquoted names to lower case, but not the user name
    // given at login.
    const QString weak = tool.settings.admLogin + QStringLiteral("_nocreate");
    const QString conn = pgSuperuserConnection(QStringLiteral("postgres"));
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        ASSERT_TRUE(dbtool::pg::dropDatabase(db, tool.settings.dbName));
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE ROLE %1 LOGIN NOCREATEDB PASSWORD 'weak pw'").arg(weak)));
    }
    // Switched only after the drop. From here on the tool connects as the weak role, while the
    // superuser connection stays open for the clean-up below.
    tool.settings.pgAdminUser = weak;
    tool.settings.pgAdminPassword = QStringLiteral("weak pw");
    rec.boxes.clear();
    const QStringList r = restore(tool, rec, path);
    EXPECT_EQ(r.mid(2), QStringList{QStringLiteral("数据恢复没有成功！")}) << r.join(u'|').toStdString();
    // With the database gone there is nothing to rebuild, so no question comes before the failure.
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("恢复失败！\n\n"))) << rec.boxes[0].text.toStdString();
    EXPECT_TRUE(rec.boxes[0].text.contains(QStringLiteral("create database"), Qt::CaseInsensitive)) << rec.boxes[0].text.toStdString();
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_FALSE(tool.databaseExists());
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        // Roles belong to the whole server and are not removed with a database, so this one has to
        // be dropped explicitly.
        EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("DROP ROLE %1").arg(weak)));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

INSTANTIATE_FOR_DRIVERS(BackupRestore);

// The checks of a backup into a folder the tool may not write. Run by a user that file
// permissions bind (as root the test runs it in a child process as "nobody").
namespace {

// Reports through its return value and not through test macros, because it may run in a forked
// child whose recorded failures the parent never sees. 0 means both checks held, 10 that replacing
// went wrong, 11 that the new file did.
int backupIntoReadOnlyFolder(ToolFolder &tool, const QString &folder)
{
    RecordingDialogs rec;
    // An existing file there: replacing it is refused up front.
    rec.answers = {Answer::Yes};
    const QStringList replace = backup(tool, rec, folder + QStringLiteral("/old.dbk"));
    // Two boxes: the replace question, answered Yes, then the refusal. The list stops at the two
    // connection lines, so no backup was started.
    if (rec.boxes.size() != 2 || rec.boxes[1].text != QStringLiteral("此文件无法覆盖,请换用其他文件!") || replace.size() != 2)
        return 10;
    // A new file there: the backup fails with the two lines.
    rec.boxes.clear();
    const QStringList fresh = backup(tool, rec, folder + QStringLiteral("/new.dbk"));
    if (fresh.value(2) != QStringLiteral("备份文件字符串太长，数据备份没有成功！") || fresh.value(3) != QStringLiteral("数据备份没有成功！"))
        return 11;
    return 0;
}

} // namespace

TEST(BackupFolder, AReadOnlyFolderKeepsTheOldFile)
{
    ToolFolder tool(Engine::Sqlite);
    prepare(tool);
    const QString folder = tool.file(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    QFile old(folder + QStringLiteral("/old.dbk"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old backup");
    old.close();
    // Read and enter for everyone, write for nobody. Without write permission on the folder, no
    // entry in it can be created, renamed or removed; the permissions of old.dbk itself stay as
    // they were.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Root is not held back by permission bits, so run as root the checks would find a writable
    // folder.
    if (::geteuid() != 0) {
        EXPECT_EQ(backupIntoReadOnlyFolder(tool, folder), 0);
    } else {
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // The child reads the database and the start folder as "nobody".
        for (QString p = tool.start; p != QStringLiteral("/"); p = QFileInfo(p).path())
            ::chmod(QFile::encodeName(p).constData(), 0755);
        // Opening the files is not enough: SQLite may also create a journal beside the database,
        // so the data folder itself is made writable as well.
        for (const QString &f : QDir(tool.file(QStringLiteral("data"))).entryList(QDir::Files))
            ::chmod(QFile::encodeName(tool.file(QStringLiteral("data/") + f)).constData(), 0666);
        ::chmod(QFile::encodeName(tool.file(QStringLiteral("data"))).constData(), 0777);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first, because after setuid() the process no longer has the
            // right to do it. Leaving through _exit() skips destructors and exit handlers, so the
            // child does not clean up things that belong to the parent.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(20);
            ::_exit(backupIntoReadOnlyFolder(tool, folder));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Tells a normal exit from death by a signal; only then is the exit status meaningful.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    QFile check(folder + QStringLiteral("/old.dbk"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("the old backup"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/new.dbk")));
    // Gives the write permission back, without which the files in the folder could not be deleted
    // afterwards.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
