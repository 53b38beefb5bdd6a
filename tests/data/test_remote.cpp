// The remote-data procedures of the scrambler's module: their messages, their own
// transactions on the second connection, and the local record of failed statements.
#include "adapter.h"
#include "data_fixture.h"
#include "dialog_recorder.h"
#include "scrambler.h"
#include "startup.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace data_test;

namespace {

const char *const kTail = "时出错,请检查是否有重复的记录或与管理员联系";

// Records the wait message's texts (an empty one clears it).
struct WaitLog {
    // Holds one entry per showWait call, so comparing the list with a single empty text also
    // proves that the wait message was touched exactly once.
    QStringList shown;
    WaitLog()
    {
        // The lambda keeps this object's address, so the log must stay where it was constructed
        // for as long as the hook is installed.
        core::StartupUi ui;
        ui.showWait = [this](const QString &t) { shown << t; };
        core::setStartupUi(ui);
    }
    // Puts an empty StartupUi in place before the object dies; otherwise a later wait message
    // would call into a destroyed log. A StartupUi set before the log is not brought back.
    ~WaitLog() { core::setStartupUi({}); }
};

TEST(RemoteData, ErrorMessagesNameTheTableAndClearTheWaitMessage)
{
    // Both reporters share one signature, so a single body checks them and the cases differ in the
    // head of the message alone.
    struct Case { void (*report)(const QString &); const char *head; };
    for (const Case &c : {Case{core::sqlerrorread, "在读取远程数据"}, Case{core::sqlerrorwrite, "在写入远程数据"}}) {
        SCOPED_TRACE(c.head);
        testing_support::RecordingDialogs rec;
        WaitLog wait;
        c.report(QStringLiteral("TabGoods"));
        // Stops here when no box came, because last() below needs one.
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.last().text, QString::fromUtf8(c.head) + QStringLiteral("TabGoods") + QString::fromUtf8(kTail));
        EXPECT_EQ(rec.last().title, QStringLiteral("提示"));
        EXPECT_EQ(rec.last().icon, platform::Icon::Exclamation);
        EXPECT_EQ(wait.shown, QStringList{QString()});
    }
}

TEST(RemoteData, WithoutTheSecondConnectionBothReportAndFail)
{
    StartFolder folder;
    testing_support::RecordingDialogs rec;
    // A precondition: 0 stands for no second connection. The Remote tests put the id back to 0 in
    // their guard, so this holds in whatever order the tests run.
    ASSERT_EQ(core::share_id(), 0);
    ca q;
    // A statement that needs no table, so the failure below comes from the absent connection and
    // not from the SQL.
    q.selectText = QStringLiteral("select 1");
    EXPECT_FALSE(core::getsqldata(q, QStringLiteral("shareinfo")));
    EXPECT_FALSE(core::writesqldata(QStringLiteral("delete from shareinfo"), {}, QStringLiteral("shareinfo")));
    // The texts are compared in call order, the read first and then the write. The outer
    // parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(rec.texts(), (QStringList{QStringLiteral("在读取远程数据shareinfo") + QString::fromUtf8(kTail),
                                        QStringLiteral("在写入远程数据shareinfo") + QString::fromUtf8(kTail)}));
}

class Remote : public ::testing::TestWithParam<Engine> {};

TEST_P(Remote, EachStatementRunsInATransactionOfItsOwnOnTheSecondConnection)
{
    StartFolder folder;
    const core::NetConfig cfg = connectRun(GetParam(), folder);
    // Opened from the same settings as the run's own connection, so both see one database. That
    // lets the test create and check the table over one connection while the procedures work over
    // the other.
    ASSERT_TRUE(core::openConnection(QStringLiteral("share"), cfg, folder.path()));
    core::share_id() = core::adoptConnection(QStringLiteral("share"));
    // Declared after the folder, so it runs before the folder is destroyed, also when an ASSERT
    // leaves the test early. The second connection is given up before the database is dropped,
    // since PostgreSQL does not drop a database that still has sessions.
    auto reset = qScopeGuard([&] {
        core::qmt_sqldelete(core::share_id());
        core::share_id() = 0;
        dropDatabase(GetParam(), cfg);
    });
    ASSERT_GT(core::share_id(), 0);
    exec(folder.state.db(), {QStringLiteral("CREATE TABLE shareinfo (id integer, note varchar(20))")});

    testing_support::RecordingDialogs rec;
    // The text contains quotes and goes in as a parameter, so it must come back character for
    // character, from the run's connection and from getsqldata alike.
    EXPECT_TRUE(core::writesqldata(QStringLiteral("INSERT INTO shareinfo (id, note) VALUES (?, ?)"),
                                   {1, QStringLiteral("x' or '1'='1")}, QStringLiteral("shareinfo")));
    // Committed: the run's own connection sees it.
    EXPECT_EQ(scalar(folder.state.db(), QStringLiteral("SELECT note FROM shareinfo WHERE id = 1")).toString(),
              QStringLiteral("x' or '1'='1"));
    ca q;
    q.selectText = QStringLiteral("select note from shareinfo where id = ?");
    q.parameters = {1};
    // Fills the cursor of the adapter passed in; the caller reads the rows from q itself.
    ASSERT_TRUE(core::getsqldata(q, QStringLiteral("shareinfo")));
    ASSERT_EQ(q.cursor()->rowCount(), 1);
    EXPECT_EQ(q.cursor()->value(q.cursor()->rowIds()[0], QStringLiteral("note")).toString(), QStringLiteral("x' or '1'='1"));
    // The boxes belong to failures: the write and the read that succeeded have shown none.
    EXPECT_TRUE(rec.boxes.empty());

    // On PostgreSQL a failed statement leaves its transaction aborted until it is rolled back, so
    // the DELETE further down could not succeed if either failure here left its transaction open.
    EXPECT_FALSE(core::writesqldata(QStringLiteral("INSERT INTO nosuchtable (id) VALUES (?)"), {2}, QStringLiteral("nosuchtable")));
    q.selectText = QStringLiteral("select * from nosuchtable");
    EXPECT_FALSE(core::getsqldata(q, QStringLiteral("nosuchtable")));
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("在写入远程数据nosuchtable")));
    EXPECT_TRUE(rec.boxes[1].text.startsWith(QStringLiteral("在读取远程数据nosuchtable")));
    // Nothing is left open on the second connection: the next statement runs.
    EXPECT_TRUE(core::writesqldata(QStringLiteral("DELETE FROM shareinfo"), {}, QStringLiteral("shareinfo")));
    // Read over the run's connection, so a count of 0 also shows that the DELETE was committed.
    EXPECT_EQ(scalar(folder.state.db(), QStringLiteral("SELECT count(*) FROM shareinfo")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, Remote, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

TEST(Incepterror, EveryFailedStatementIsKeptWithItsTimeInAnOwnerOnlyFile)
{
    QTemporaryDir tmp;
    const QByteArray before = qgetenv("TMPDIR");
    // Qt takes the temporary folder from TMPDIR on Unix, so the record lands in this test's own
    // folder.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // An empty earlier value is treated as unset. The guard is declared after tmp and so runs
    // first: the variable stops naming the folder before the folder is removed.
    auto restore = qScopeGuard([&] { before.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", before); });
    // An ASSERT, because the steps below delete and replace the file at this path; they must not
    // run on one outside the test's folder.
    ASSERT_EQ(core::incepterrorFile(), tmp.filePath(QStringLiteral("errorcmd.db")));

    ASSERT_TRUE(core::incepterror(QStringLiteral("select * from tabgoods where goodsCode = 'A'"), QStringLiteral("frmsale")));
    ASSERT_TRUE(core::incepterror(QStringLiteral("update x set y = 1")));
    // In QFile's flags 0x0070 covers the group and 0x0007 the others, so the mask leaves the
    // owner's bits out of the check.
    EXPECT_EQ(QFile::permissions(core::incepterrorFile()) & 0x0077, 0);   // nothing for group or others
    {
        // The inner block destroys the query and the handle before removeDatabase, which needs a
        // connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("errorcmd-read"));
        db.setDatabaseName(core::incepterrorFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Both rows may carry the same time, so the order of insertion is taken from rowid.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT cerrorsql, cerrorlcl, ddate FROM errorcmd ORDER BY rowid")));
        ASSERT_TRUE(q.next());   // the first one too, not only the table made
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("select * from tabgoods where goodsCode = 'A'"));
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("frmsale"));
        EXPECT_TRUE(QDateTime::fromString(q.value(2).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("update x set y = 1"));
        EXPECT_FALSE(q.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("errorcmd-read"));

    // A link planted under that name is not followed.
    ASSERT_TRUE(QFile::remove(core::incepterrorFile()));
    // The link's target does not exist, and SQLite would create it when opening through the link.
    // Its absence afterwards shows that nothing was written there.
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("elsewhere.db")), core::incepterrorFile()));
    EXPECT_FALSE(core::incepterror(QStringLiteral("select 1")));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("elsewhere.db"))));
}

} // namespace
