// netConfig.ini, the connect text and qmt_sqlcreate.
#include "connection.h"
#include "data_fixture.h"
#include "jpw.h"
#include "scrambler.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace data_test;

namespace {

// Braces go around a value that holds a semicolon or a brace, or that begins or ends with a blank;
// inner blanks and backslashes need none. Inside the braces only the closing brace is doubled: a}b
// becomes {a}}b}, and {x} becomes {{x}}}.
TEST(ConnectText, ValuesWithSpecialCharactersGoInBraces)
{
    struct Case { const char *value; const char *written; };
    const Case cases[] = {
        {"plain", "plain"},
        {"(local)\\SQLEXPRESS", "(local)\\SQLEXPRESS"},
        {"with blank inside", "with blank inside"},
        {"", ""},
        {"a;b", "{a;b}"},
        {"a}b", "{a}}b}"},
        {"{x}", "{{x}}}"},
        {" lead", "{ lead}"},
        {"trail ", "{trail }"},
        {"密码;}", "{密码;}}}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::connectValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.written)) << c.value;
    EXPECT_EQ(core::connectText(QStringLiteral("srv"), QStringLiteral("sa"), QStringLiteral("p;w"), QStringLiteral("KRNPOSCS")),
              QStringLiteral("DRIVER=SQL SERVER;SERVER=srv;UID=sa;PWD={p;w};DATABASE=KRNPOSCS"));
}

// A filled driver key wins over the server name and ignores case. Without it, an empty server or
// (local), trimmed and in either case, means SQLite, and another name means PostgreSQL.
TEST(ConnectionDriver, ChosenByServerAndTheDriverKey)
{
    struct Case { const char *server; const char *driver; platform::Engine kind; };
    const Case cases[] = {
        {"", "", platform::Engine::Sqlite},
        {"(local)", "", platform::Engine::Sqlite},
        {" (LOCAL) ", "", platform::Engine::Sqlite},
        {"shop-server", "", platform::Engine::Postgres},
        {"10.0.0.5:5433", "", platform::Engine::Postgres},
        {"(local)", "psql", platform::Engine::Postgres},
        {"shop-server", "SQLITE", platform::Engine::Sqlite},
        {"shop-server\\SQLEXPRESS", "ODBC", platform::Engine::SqlServer},
    };
    for (const Case &c : cases) {
        core::NetConfig cfg;
        cfg.server = QString::fromUtf8(c.server);
        cfg.driver = QString::fromUtf8(c.driver);
        EXPECT_EQ(core::engineFor(cfg), c.kind) << c.server << " " << c.driver;
    }
}

// Starts from an older file with looser permissions and an extra Driver key, so the rewrite has to
// tighten the mode, replace the server and keep what it was not given.
TEST(NetConfigFile, WrittenWholeOwnerOnlyAndReadBack)
{
    StartFolder folder;
    {
        QFile f(folder.file(QStringLiteral("netConfig.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\r\nServer=old\r\nDriver=PSQL\r\n");
    }
    ::chmod(QFile::encodeName(folder.file(QStringLiteral("netConfig.ini"))).constData(), 0644);
    // The driver is left empty here; the PSQL read back at the end shows that an empty one does
    // not erase the stored key.
    core::NetConfig cfg{QStringLiteral("(local)"), QStringLiteral("sa"), QStringLiteral("p;}w 密"), QStringLiteral("KRNPOSCS"), {}};
    QString error;
    ASSERT_TRUE(core::writeNetConfig(folder.path(), cfg, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file(QStringLiteral("netConfig.ini"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a temporary file left behind by the write would fail this
    // check.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("netConfig.ini")});

    jpw::iniSet(QStringLiteral("Settings"), folder.file(QStringLiteral("netConfig.ini")));
    EXPECT_EQ(jpw::iniRead(QStringLiteral("Server")), QStringLiteral("(local)"));
    const QString scrambled = jpw::iniRead(QStringLiteral("Database"));
    // Each of the 8 characters of KRNPOSCS takes 15 in the scrambled text, 120 together.
    EXPECT_EQ(scrambled.size(), 8 * 15);
    EXPECT_EQ(unPassword(scrambled), QStringLiteral("KRNPOSCS"));
    const auto back = core::readNetConfig(folder.path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid, QStringLiteral("sa"));
    EXPECT_EQ(back->pwd, QStringLiteral("p;}w 密"));
    EXPECT_EQ(back->database, QStringLiteral("KRNPOSCS"));
    EXPECT_EQ(back->driver, QStringLiteral("PSQL"));   // other keys are kept

    // A folder that cannot take the file: nothing written, and the caller is told.
    EXPECT_FALSE(core::writeNetConfig(folder.file(QStringLiteral("no/such/folder")), cfg, &error));
    // Too long to be stored. The refusal must come before the file is touched, so the earlier
    // password is still there afterwards.
    cfg.pwd = QString(745, QLatin1Char('x'));
    EXPECT_FALSE(core::writeNetConfig(folder.path(), cfg, &error));
    EXPECT_EQ(core::readNetConfig(folder.path())->pwd, QStringLiteral("p;}w 密"));
}

// Separates the two failures: -1 means there is nothing to connect with (no file, or a blank
// database name), 0 means the settings were read but the connection failed.
TEST(QmtSqlcreate, WithoutSettingsOrDatabaseGivesMinusOne)
{
    StartFolder folder;
    EXPECT_EQ(core::qmt_sqlcreate(folder.path()), -1);
    EXPECT_EQ(core::sql_id(), -1);
    ASSERT_TRUE(core::writeNetConfig(folder.path(), {QStringLiteral("(local)"), {}, {}, QStringLiteral("  "), {}}));
    EXPECT_EQ(core::qmt_sqlcreate(folder.path()), -1);
    // A database file that is not there is no connection (no empty database is made).
    ASSERT_TRUE(core::writeNetConfig(folder.path(), {QStringLiteral("(local)"), {}, {}, QStringLiteral("KRNPOSCS"), {}}));
    EXPECT_EQ(core::qmt_sqlcreate(folder.path()), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("data/KRNPOSCS.db"))));
    // Nor is a database name that would be a path.
    EXPECT_TRUE(core::embeddedDatabaseFile(folder.path(), QStringLiteral("../KRNPOSCS")).isEmpty());
}

class Connect : public ::testing::TestWithParam<Engine> {};

// Follows one connection number from opening to closing. qmt_sqlcreate gets no folder here and
// still finds the settings StartFolder's folder holds.
TEST_P(Connect, OpensKeepsAndClosesTheConnection)
{
    StartFolder folder;
    const core::NetConfig cfg = makeDatabase(GetParam(), folder);
    ASSERT_TRUE(core::writeNetConfig(folder.path(), cfg));
    const int h = core::qmt_sqlcreate();
    ASSERT_GT(h, 0) << core::lastConnectError().text().toStdString();
    EXPECT_EQ(core::sql_id(), h);
    EXPECT_EQ(folder.state.sql_id, h);
    EXPECT_EQ(core::qmt_sqlcreate(), h);   // still answers: the same one
    QSqlQuery q(core::connectionOf(h));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(core::testConnection(cfg, folder.path()));
    core::NetConfig wrong = cfg;
    // On SQLite this names a file that does not exist, on PostgreSQL a database that does not.
    wrong.database += QStringLiteral("_missing");
    EXPECT_FALSE(core::testConnection(wrong, folder.path()));
    EXPECT_EQ(core::qmt_sqlcreate(), h);   // a test leaves the connection alone
    core::qmt_sqldelete(h);
    // Closing resets the shared number to 0, and the old number then leads to an invalid
    // connection, not to a stale one.
    EXPECT_EQ(core::sql_id(), 0);
    EXPECT_FALSE(core::connectionOf(h).isValid());
    core::qmt_sqldelete(-1);   // nothing
    dropDatabase(GetParam(), cfg);
}

INSTANTIATE_TEST_SUITE_P(Servers, Connect, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

// The till's connection to a server carries the till's session limits (the database tool's
// connections do not); they go with it.
TEST(QmtSqlcreate, TheTillsConnectionToAServerCarriesTheTillsSessionLimits)
{
    // Runs on PostgreSQL only, without the engine parameter, because the limits are settings of a
    // server session.
    StartFolder folder;
    const core::NetConfig cfg = makeDatabase(Engine::Postgres, folder);
    ASSERT_TRUE(core::writeNetConfig(folder.path(), cfg));
    const int h = core::qmt_sqlcreate();
    ASSERT_GT(h, 0) << core::lastConnectError().text().toStdString();
    // Fetched while the number is still valid; the last check needs the name after the connection
    // is gone.
    const QString name = core::connectionNameOf(h);
    // Asks the session itself, so the result is what the server applied. PostgreSQL answers with a
    // unit, as in 5s.
    const auto setting = [&](const char *key) {
        return scalar(core::connectionOf(h), QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(key)}).toString();
    };
    EXPECT_EQ(setting("idle_in_transaction_session_timeout"), "5s");
    EXPECT_EQ(setting("lock_timeout"), "10s");
    ASSERT_TRUE(platform::sessionLimitsOf(name));
    // The answer limit is kept on the till's side and is longer than the server's 10 s lock limit,
    // so a lock wait is ended by the server first.
    EXPECT_EQ(platform::sessionLimitsOf(name)->answer, std::chrono::seconds(15));
    core::qmt_sqldelete(h);
    EXPECT_FALSE(platform::sessionLimitsOf(name));
    dropDatabase(Engine::Postgres, cfg);
}

} // namespace
