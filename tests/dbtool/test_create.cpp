// Creating and rebuilding the shop database from the shipped backup, on each driver.
#include "tool_fixture.h"

#include "dialect.h"
#include "password.h"
#include "pgadmin.h"
#include "regedit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace dbtool_test;
using testing_support::RecordingDialogs;

namespace {

// Carries nothing but the engine; the tests build a new ToolFolder from it, so a create starts on
// a server or folder without the database.
class Create : public ::testing::TestWithParam<Engine> {};

// The first three list lines of a create when no database exists yet. If one exists, a line saying
// so comes in at index 2 and kCreated moves to index 3.
const QString kConnecting = QStringLiteral("正在连接后台数据库.......");
const QString kConnected = QStringLiteral("连接成功开始创建数据库.......");
const QString kCreated = QStringLiteral("数据库创建成功，数据文件保存到>>");

QByteArray fileDigest(const QString &path)
{
    // A file that can't be opened gives an empty array, which differs from the 32-byte digest of
    // an empty file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void expectCreatedLines(const QStringList &lines)
{
    // Three fixed lines and at least one line of the path after them. The ASSERT comes first
    // because the direct indexing below needs the entries to exist.
    ASSERT_GE(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], kConnecting);
    EXPECT_EQ(lines[1], kConnected);
    EXPECT_EQ(lines[2], kCreated);
    for (int i = 3; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].isEmpty());
}

} // namespace

TEST_P(Create, OnAnEmptyServerRestoresTheShippedFileAndMakesTheLogin)
{
    ToolFolder tool(GetParam());
    RecordingDialogs rec;
    Lines lines;
    tool.create(lines);

    expectCreatedLines(lines.lines);
    if (GetParam() == Engine::Sqlite) {
        // The wrapped path is the whole list after the success line.
        EXPECT_EQ(lines.lines.mid(3).join(QString()), QDir::toNativeSeparators(tool.settings.embeddedFile()));
    } else {
        // The tool tries the new login over the network and adds this warning as its result if
        // that fails, so its absence at the end means the login worked.
        EXPECT_FALSE(lines.lines.last().contains(QStringLiteral("无法通过网络登录"))) << lines.lines.last().toStdString();
    }
    EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(tool.settings.shippedBackup()));
    // No question and no password on a server without the database; a new registry store
    // does not hold LoginMode 2 yet.
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("数据库创建成功，请重启电脑！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tool.file(QStringLiteral("registry.ini"))).constData(), &st), 0);
    // The mask removes the file type bits: a regular file's 0100600 becomes 0600, readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dbtool::qmt_regedit(2, QString::fromLatin1(dbtool::kServerKey), QStringLiteral("LoginMode")).toString(),
              QStringLiteral("2"));

    if (GetParam() == Engine::Postgres) {
        // The login logs in over TCP with setup.ini's password, owns the database and its
        // tables, and has no server-wide rights; its password is stored as a verifier.
        dbtool::pg::Endpoint at{tool.pg.host, tool.pg.port, tool.settings.admLogin, kAdmPassword};
        QSqlError e;
        // Logging in with the login's own name and password is the real proof; the queries below
        // then run as that role, which is why they can compare with current_user.
        ASSERT_TRUE(dbtool::pg::open(QStringLiteral("as-adm"), at, tool.settings.dbName, 5, &e))
            << platform::errorText(e).toStdString();
        {
            QSqlDatabase adm = QSqlDatabase::database(QStringLiteral("as-adm"), false);
            QSqlQuery q(adm);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT rolsuper, rolcreatedb, rolcreaterole FROM pg_roles WHERE rolname = current_user")));
            ASSERT_TRUE(q.next());
            EXPECT_FALSE(q.value(0).toBool());
            EXPECT_FALSE(q.value(1).toBool());
            EXPECT_FALSE(q.value(2).toBool());
            // Counts the exceptions, so zero says that the login owns all the tables, including
            // those the restore filled.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> current_user")));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 0);
            // datdba holds the owner's number, which pg_get_userbyid() turns into a name to
            // compare with the current one.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_get_userbyid(datdba) = current_user, pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()")));
            ASSERT_TRUE(q.next());
            EXPECT_TRUE(q.value(0).toBool());
            EXPECT_EQ(q.value(1).toString(), QStringLiteral("UTF8"));
            // adm writes as the tills will: a new key comes after the restored ones.
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES ('新')")));
            adm.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("as-adm"));
        // The stored form begins with the method and its iteration count, so neither a plain
        // password nor an md5 one matches the pattern.
        EXPECT_TRUE(tool.scalar(QStringLiteral("SELECT rolpassword LIKE 'SCRAM-SHA-256$4096:%' FROM pg_authid WHERE rolname = ?"),
                                {tool.settings.admLogin})
                        .toBool());
    }
}

TEST(CreateLogin, AnExistingLoginThatCannotLogInIsNamedInTheList)
{
    // A login left from another installation, with another password: the create uses it
    // and says that the tills will not get in with setup.ini's password.
    ToolFolder tool(Engine::Postgres);
    const QString su = pgSuperuserConnection(QStringLiteral("postgres"));
    {
        QSqlDatabase db = QSqlDatabase::database(su, false);
        // The login exists before the create and has a password other than the one in the tool's
        // settings, so the create finds the name taken and its login check fails.
        ASSERT_TRUE(dbtool::pg::createLogin(db, tool.settings.admLogin, QStringLiteral("another one")));
        db.close();
    }
    QSqlDatabase::removeDatabase(su);
    RecordingDialogs rec;
    Lines lines;
    tool.create(lines);
    // The database counts as created all the same: the login problem is added to the list after
    // the success line and does not replace it.
    expectCreatedLines(lines.lines);
    // The failure, then the host rule to check and the server's own reason (here the password).
    const QStringList all = lines.lines;
    // indexOf() compares whole entries, so this message has to stand on a line of its own. The
    // explanations around it may be wrapped over several lines, which is why they are joined
    // before searching.
    const qsizetype failed = all.indexOf(QStringLiteral("数据库登录") + tool.settings.admLogin
                                         + QStringLiteral("无法通过网络登录，请检查setup.ini中的AdmPassword！"));
    ASSERT_GE(failed, 0) << all.join(u'|').toStdString();
    const QString after = all.mid(failed + 1).join(QString());
    EXPECT_TRUE(after.contains(QStringLiteral("pg_hba.conf"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("服务器的回答：")) && after.contains(QStringLiteral("password authentication failed")))
        << after.toStdString();
    // Before it, the reminder that every till needs its own name.
    EXPECT_TRUE(all.mid(0, failed).join(QString()).contains(QStringLiteral("setup.ini的[Installation]中设置不同的TillName")))
        << all.join(u'|').toStdString();
    EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(tool.settings.shippedBackup()));

    // With the login's own password the list ends with the path.
    tool.setAdminPassword(kAdminPassword);
    Lines again;
    rec.answers = {platform::Answer::Yes};
    // The setting now matches the password the login really has. The database exists this time, so
    // the Yes answers the rebuild question and the success line is expected at index 3.
    tool.settings.admPassword = QStringLiteral("another one");
    tool.create(again, kAdminPassword);
    EXPECT_EQ(again.lines.value(3), kCreated) << again.lines.join(u'|').toStdString();
    EXPECT_FALSE(again.lines.last().contains(QStringLiteral("无法通过网络登录")));
}

TEST_P(Create, ASecondCreateWithLoginModeTwoShowsNoRestartMessage)
{
    ToolFolder tool(GetParam());
    {
        // This first create leaves LoginMode 2 in the registry store, and the second one finds it
        // there. Its own restart message goes to this recorder and is dropped with the block.
        RecordingDialogs rec;
        Lines lines;
        tool.create(lines);
    }
    tool.setAdminPassword(kAdminPassword);
    RecordingDialogs rec;
    rec.answers = {platform::Answer::Yes};
    Lines lines;
    tool.create(lines, kAdminPassword);
    // The rebuild question is the only box; a restart message would be a second one.
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("警告"));
    EXPECT_EQ(lines.lines.value(2), QStringLiteral("数据库") + tool.settings.dbName + QStringLiteral("已经存在！"));
    EXPECT_EQ(lines.lines.value(3), kCreated);
}

// One state of the registry store before the create, and what has to follow from it.
struct LoginModeCase {
    const char *name;
    const char *store;      // registry.ini before the create; nullptr: none yet
    bool restartMessage;
    const char *after;      // LoginMode as read after the create
};
void PrintTo(const LoginModeCase &c, std::ostream *os) { *os << c.name; }

class LoginMode : public ::testing::TestWithParam<LoginModeCase> {};

TEST_P(LoginMode, IsSetToTheStringTwoUnlessItAlreadyReadsTwo)
{
    const LoginModeCase c = GetParam();
    ToolFolder tool(Engine::Sqlite);
    // With nullptr no file is written, so the create meets a folder without a store. Otherwise the
    // file is closed at the end of this block, before the create reads it.
    if (c.store) {
        QFile f(tool.file(QStringLiteral("registry.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.store);
    }
    RecordingDialogs rec;
    Lines lines;
    tool.create(lines);
    expectCreatedLines(lines.lines);
    EXPECT_EQ(rec.texts().contains(QStringLiteral("数据库创建成功，请重启电脑！")), c.restartMessage) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(dbtool::qmt_regedit(2, QString::fromLatin1(dbtool::kServerKey), QStringLiteral("LoginMode")).toString(),
              QString::fromUtf8(c.after));
}

// The cases cover no file, the value as a string, the value as a number, the key without the
// value, and no such key. StringTwo alone counts as already set, so it is the one case without the
// restart message.
INSTANTIATE_TEST_SUITE_P(
    Stores, LoginMode,
    ::testing::Values(
        LoginModeCase{"NewStore", nullptr, true, "2"},
        LoginModeCase{"StringTwo", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer]\nLoginMode=sz:2\n", false, "2"},
        // Mixed mode stored as a number reads as no number: written again as a string.
        LoginModeCase{"NumberTwo", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer]\nLoginMode=dword:2\n", true, "2"},
        LoginModeCase{"Missing", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer]\n", true, "2"},
        // Without the key the write fails; the message shows all the same.
        LoginModeCase{"NoKey", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n", true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// One way through the rebuild dialogs. markerKept says that the old data survived, passwordAsked
// that the password hook was reached; after a No it must not be.
struct RebuildCase {
    const char *name;
    platform::Answer answer;
    std::optional<QString> typed;   // nullopt: no password typed / dialog cancelled
    bool markerKept;
    bool passwordAsked;
};

void PrintTo(const RebuildCase &c, std::ostream *os) { *os << c.name; }

class Rebuild : public ::testing::TestWithParam<std::tuple<Engine, RebuildCase>> {};

TEST_P(Rebuild, AsksAndChecksTheAdministratorPasswordOfTheRebuiltDatabase)
{
    const auto [driver, c] = GetParam();
    ToolFolder tool(driver);
    {
        RecordingDialogs rec;
        Lines lines;
        tool.create(lines);
    }
    tool.setAdminPassword(kAdminPassword);
    // The shipped file has no such row, so its absence later shows that the database was really
    // rebuilt.
    tool.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('MARKER', 'x')"));

    RecordingDialogs rec;
    rec.answers = {c.answer};
    Lines lines;
    bool asked = false;
    dbtool::OperationHooks hooks;
    // Stands in for the password dialog. The hook receives a reader and not the password itself,
    // so a cancelled dialog returns before anything is read. If the reader yields nothing, the
    // answer is false as well, and the rebuild does not go on.
    hooks.askAdminPassword = [&](dbtool::AdminPasswordReader reader) {
        asked = true;
        if (!c.typed)
            return false;
        auto stored = reader();
        return stored && password::verify(*c.typed, *stored).ok;
    };
    dbtool::Operations(tool.settings, lines, hooks).createDatabase();

    ASSERT_GE(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("数据库[") + tool.settings.dbName
                                     + QStringLiteral("]存在，重建会清除其中所有数据，是否重建数据库？"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Exclamation);
    EXPECT_EQ(rec.boxes[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(asked, c.passwordAsked);
    EXPECT_EQ(tool.scalar(QStringLiteral("SELECT count(*) FROM TabSetting WHERE SettingId = 'MARKER'")).toInt(),
              c.markerKept ? 1 : 0);
    // A kept marker goes with a list of three lines: connecting, connected, and the notice that
    // the database exists. This holds for a No, a wrong password and a cancelled dialog alike.
    if (c.markerKept) {
        // Nothing appended after the question.
        EXPECT_EQ(lines.lines.size(), 3) << lines.lines.join(u'|').toStdString();
    } else {
        EXPECT_EQ(lines.lines.value(3), kCreated);
        EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(tool.settings.shippedBackup()));
    }
}

// Combines the drivers with four cases. The one that rebuilds types the password with blanks
// around it, so surrounding blanks must not make the check fail.
INSTANTIATE_TEST_SUITE_P(
    Drivers, Rebuild,
    ::testing::Combine(::testing::ValuesIn(testing_support::drivers()),
                       ::testing::Values(RebuildCase{"No", platform::Answer::No, std::nullopt, true, false},
                                         RebuildCase{"YesRightPasswordWithBlanks", platform::Answer::Yes,
                                                     QStringLiteral("  ") + kAdminPassword + QStringLiteral(" "), false, true},
                                         RebuildCase{"YesWrongPassword", platform::Answer::Yes, QStringLiteral("wrong"), true, true},
                                         RebuildCase{"YesCancelled", platform::Answer::Yes, std::nullopt, true, true})),
    [](const auto &info) {
        return std::string(driverName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Create, EndsOrReportsAnotherSessionHoldingTheDatabase)
{
    ToolFolder tool(GetParam());
    {
        RecordingDialogs rec;
        Lines lines;
        tool.create(lines);
    }
    tool.setAdminPassword(kAdminPassword);
    tool.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('MARKER', 'x')"));

    // Another program in the middle of a write.
    QSqlDatabase other = tool.openTarget(QStringLiteral("other-session"));
    ASSERT_TRUE(QSqlQuery(other).exec(GetParam() == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")));
    ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("UPDATE TabSetting SET SettingValue = 'y' WHERE SettingId = 'MARKER'")));
    // The digest is taken while the other session's write is pending, so it can only differ later
    // if the create itself changed the file.
    const QByteArray before = GetParam() == Engine::Sqlite ? fileDigest(tool.settings.embeddedFile()) : QByteArray();

    RecordingDialogs rec;
    rec.answers = {platform::Answer::Yes};
    Lines lines;
    tool.create(lines, kAdminPassword);

    // PostgreSQL lets the tool end the other session, and the rebuild goes through. SQLite has no
    // server that could do so: the lock stays, and the create must give up without touching the
    // file.
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(lines.lines.value(3), kCreated) << lines.lines.join(u'|').toStdString();
        EXPECT_FALSE(QSqlQuery(other).exec(QStringLiteral("SELECT 1"))) << "the other session still answers";
        EXPECT_EQ(tool.scalar(QStringLiteral("SELECT count(*) FROM TabSetting WHERE SettingId = 'MARKER'")).toInt(), 0);
    } else {
        EXPECT_EQ(lines.lines.value(3), QStringLiteral("中断数据库进程失败！")) << lines.lines.join(u'|').toStdString();
        EXPECT_EQ(fileDigest(tool.settings.embeddedFile()), before);
        // Discards the pending 'y', so the committed 'x' is what the next query reads.
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(tool.scalar(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'MARKER'")).toString(),
                  QStringLiteral("x"));
    }
    other.close();
    // Emptying the handle releases the last reference, which removeDatabase() needs before it
    // drops the connection.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-session"));
}

TEST_P(Create, AMissingShippedFileIsReported)
{
    ToolFolder tool(GetParam());
    QFile::remove(tool.settings.shippedBackup());
    // Set before the create, because the file name in the expected message is built from dbName.
    tool.settings.dbName = GetParam() == Engine::Sqlite ? QStringLiteral("KRNPOSCS") : tool.settings.dbName;
    RecordingDialogs rec;
    Lines lines;
    tool.create(lines);
    // The message follows the two connection lines directly and appears in the list only, without
    // a box. The file is missed before a database is made, so none may be left behind.
    EXPECT_EQ(lines.lines.value(2), QStringLiteral("数据库文件") + tool.settings.dbName + QStringLiteral(".DBK不存在，数据库创建失败！"));
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_FALSE(tool.databaseExists());
}

INSTANTIATE_FOR_DRIVERS(Create);
