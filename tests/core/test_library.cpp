// The small procedures of the library.
#include "connection.h"
#include "dbfixture.h"
#include "dialog_recorder.h"
#include "jpw.h"
#include "procedures.h"
#include "process.h"

#include <QFile>

using namespace coretest;

// GoogleTest builds a new fixture for each test and driver, so each starts with its own TestDb and
// creates the tables it needs.
class Library : public ::testing::TestWithParam<Engine> {
protected:
    TestDb t{GetParam()};
};

INSTANTIATE_FOR_DRIVERS(Library);

TEST_P(Library, RunModelRunsOnlyTheProgramsOwnCommands)
{
    exec(t.db, QStringLiteral("CREATE TABLE TabPermit (ModelName varchar(50), ModelType varchar(2), ModelCmd varchar(200))"));
    exec(t.db, QStringLiteral("INSERT INTO TabPermit VALUES ('前台收银', 'C', ' Perpos2 '), "
                              "('删库', 'C', 'rm -rf / ; drop table TabGoods'), ('报表', 'F', 'perpos2')"));
    int runs = 0;
    // The command is registered as perpos2 while the row holds ' Perpos2 ', so the lookup has to
    // trim the text and ignore case.
    core::registerModelCommand(QStringLiteral("perpos2"), [&] { ++runs; });
    testing_support::RecordingDialogs rec;
    EXPECT_TRUE(core::RunModel(t.db, QStringLiteral("前台收银")));
    EXPECT_EQ(runs, 1);
    // A command text the program does not know is only a key that matches nothing.
    EXPECT_FALSE(core::RunModel(t.db, QStringLiteral("删库")));
    EXPECT_EQ(rec.last().text, QStringLiteral("此功能在本系统中不可用！"));
    // Only rows of type C are commands.
    EXPECT_FALSE(core::RunModel(t.db, QStringLiteral("报表")));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scalar(t.db, QStringLiteral("SELECT COUNT(*) FROM TabPermit")), QStringLiteral("3"));

    // 退出软件 has no row in TabPermit and still ends the program, with code 0. The trap turns the
    // exit into a thrown ProcessExit, so the test process lives on.
    testing_support::ExitTrap trap;
    EXPECT_THROW(core::RunModel(t.db, QStringLiteral("退出软件")), platform::ProcessExit);
    EXPECT_EQ(trap.codes, std::vector<int>{0});
}

TEST_P(Library, RunModelReportsAFailedQuery)
{
    testing_support::RecordingDialogs rec;
    // TabPermit was not created here, so the query itself fails; the second of the two boxes
    // carries the error title.
    EXPECT_FALSE(core::RunModel(t.db, QStringLiteral("前台收银")));
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[1].title, QStringLiteral("发生错误"));
}

TEST_P(Library, PProjectcodeMatchesTrimmedNames)
{
    exec(t.db, QStringLiteral("CREATE TABLE tabproject (projectcode varchar(20), projectname varchar(50))"));
    exec(t.db, QStringLiteral("INSERT INTO tabproject VALUES ('P01', ' 门店 '), ('P02', '总部')"));
    // The stored name has blanks on both sides and the argument has them at its end; both are
    // trimmed before they are compared.
    EXPECT_EQ(core::PProjectcode(t.db, QStringLiteral("门店  ")), QStringLiteral("P01"));
    // The quotes are taken as part of the name. An empty string means that no project matched,
    // whereas nullopt below means that the query failed.
    EXPECT_EQ(core::PProjectcode(t.db, QStringLiteral("总部' OR '1'='1")), QString());
    exec(t.db, QStringLiteral("DROP TABLE tabproject"));
    testing_support::RecordingDialogs rec;
    EXPECT_EQ(core::PProjectcode(t.db, QStringLiteral("门店")), std::nullopt);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
}

TEST(LibraryFiles, SaveServerConfigNeverWritesThePasswordInTheClear)
{
    QTemporaryDir dir;
    ASSERT_TRUE(jpw::load(qEnvironmentVariable("TILL_STAGE_DIR")));
    const QString old = QDir::currentPath();
    // SaveServerConfig is given no folder and writes netConfig.ini into the current one, so the
    // test moves to a temporary folder for the call.
    QDir::setCurrent(dir.path());
    ASSERT_TRUE(core::SaveServerConfig(QStringLiteral("db1:5432"), QStringLiteral("adm"), QStringLiteral("s3cr;et"),
                                       QStringLiteral("KRNPOSCS")));
    QDir::setCurrent(old);
    QFile f(dir.filePath(QStringLiteral("netConfig.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cr"));
    EXPECT_TRUE(text.contains("db1:5432"));
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const auto cfg = core::readNetConfig(dir.path());
    ASSERT_TRUE(cfg.has_value());
    // The password holds a semicolon, which must not cut it short when the file is read back.
    EXPECT_EQ(cfg->pwd, QStringLiteral("s3cr;et"));
    EXPECT_EQ(cfg->database, QStringLiteral("KRNPOSCS"));
}

TEST(LibraryFiles, WebAndHelpNeedTheirFiles)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_FALSE(core::OpenHelp());
    QFile ini(dir.filePath(QStringLiteral("setup.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The two entries are refused for different reasons: WebSite has a scheme that is not opened,
    // Forum is empty.
    ini.write("[Installation]\nWebSite=file:///etc/passwd\nForum=\n");
    // Closing writes the buffered text to disk before GoWeb and GoForum read the file.
    ini.close();
    // Only http and https addresses are opened.
    EXPECT_FALSE(core::GoWeb());
    EXPECT_FALSE(core::GoForum());
    QDir::setCurrent(old);
}
