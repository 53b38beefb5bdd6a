// The utility classes of the data library.
#include "data_fixture.h"
#include "util.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace data_test;

namespace {

TEST(UtilIni, ReadsWithDefaultsAndWritesOnlyText)
{
    StartFolder folder;
    ini f;
    EXPECT_EQ(f.file.toString(), QStringLiteral(".\\Config.ini"));
    EXPECT_EQ(f.section, QStringLiteral("Local Set"));
    EXPECT_EQ(f.read(QStringLiteral("missing")), QString());
    EXPECT_EQ(f.read(QStringLiteral("missing"), QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(f.read(QStringLiteral("missing"), 5), QString());   // a default that is no text
    EXPECT_FALSE(f.write(QStringLiteral("n"), 12));                // a number is no text
    // The refused write must not even create the file.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("Config.ini"))));
    EXPECT_TRUE(f.write(QStringLiteral("port"), QStringLiteral("COM1")));
    // The third argument is the section. The same key in two sections holds two independent
    // values, as the reads below show.
    EXPECT_TRUE(f.write(QStringLiteral("port"), QStringLiteral("COM2"), QStringLiteral("其他")));
    EXPECT_EQ(f.read(QStringLiteral("port")), QStringLiteral("COM1"));
    EXPECT_EQ(f.read(QStringLiteral("port"), {}, QStringLiteral("其他")), QStringLiteral("COM2"));
    EXPECT_TRUE(f.write(QStringLiteral("blank"), QStringLiteral("   ")));
    // A value of nothing but blanks counts as missing, so the default is returned.
    EXPECT_EQ(f.read(QStringLiteral("blank"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(f.read(7), QString());
    ini other;
    // The file name is a variant too. With a number in it, reading gives an empty text and writing
    // returns false.
    other.file = 3;
    EXPECT_EQ(other.read(QStringLiteral("port")), QString());
    EXPECT_FALSE(other.write(QStringLiteral("port"), QStringLiteral("x")));
}

TEST(UtilReg, WritesTheProgramPathAndChecksTheStyle)
{
    StartFolder folder;
    reg r;
    EXPECT_TRUE(r.opened());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("registry.ini"))));
    // The style must be a number: the text \"1\" is refused although it looks like one. The key
    // was not written by this test, so the true result below does not say that it exists.
    EXPECT_FALSE(r.readkey(QStringLiteral("k"), QStringLiteral("1")));
    EXPECT_TRUE(r.readkey(QStringLiteral("k"), 1));
}

TEST(UtilConnection, FlagsOfTheConnectTextAndTheBackupChecks)
{
    StartFolder folder;
    odbcconn local(QStringLiteral("DRIVER=SQL SERVER;SERVER=(local);DATABASE=KRNPOSCS"));
    EXPECT_TRUE(local.sqlserver);
    EXPECT_TRUE(local.sqllocal);
    // Lower case throughout: the driver is recognised whatever its case, and a server other than
    // (local) leaves sqllocal false.
    odbcconn remote(QStringLiteral("driver=sql server;server=10.0.0.9;database=KRNPOSCS"));
    EXPECT_TRUE(remote.sqlserver);
    EXPECT_FALSE(remote.sqllocal);
    // A connect text that is no text is kept as an empty one, and both flags stay unset.
    odbcconn none(42);
    EXPECT_FALSE(none.sqlserver);
    EXPECT_EQ(none.connstring.toString(), QString());
    EXPECT_EQ(none.activatehdl, 0);
    // The two codes differ: -2 for a statement without a connection, -1 for an argument that is no
    // text.
    EXPECT_EQ(none.execute(QStringLiteral("select 1")), -2);
    EXPECT_EQ(none.execute(5), -1);
    QFile existing(folder.file(QStringLiteral("old.bak")));
    existing.open(QIODevice::WriteOnly);
    existing.write("keep");
    existing.close();
    EXPECT_FALSE(none.backupdata(folder.file(QStringLiteral("old.bak"))));
    // The four bytes of \"keep\" are still there, so the failed backup has not touched the
    // existing file.
    EXPECT_EQ(existing.size(), 4);
    EXPECT_FALSE(remote.restoredata(folder.file(QStringLiteral("old.bak"))));
    sql s;
    EXPECT_EQ(s.exec(QStringLiteral("select 1")), -2);
    EXPECT_FALSE(s.updatetime());
}

TEST(UtilConnection, DatabaseOfTheConnectTextAndTheServerClock)
{
    // The keyword is matched in any case and after a blank; for an Access text DBQ takes the place
    // of DATABASE.
    EXPECT_EQ(util::databaseOfConnectText(QStringLiteral("DRIVER=x; database=KRNPOSCS;UID=sa")), QStringLiteral("KRNPOSCS"));
    EXPECT_EQ(util::databaseOfConnectText(QStringLiteral("Driver=Access;DBQ=c:/shop.mdb")), QStringLiteral("c:/shop.mdb"));
    EXPECT_FALSE(util::databaseOfConnectText(QStringLiteral("DRIVER=x;SERVER=y")));
    // China time is eight hours ahead, so 09:30:15.500 becomes 01:30:15, with the milliseconds
    // dropped.
    EXPECT_EQ(util::chinaToUtc(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 500))),
              QDateTime(QDate(2026, 3, 1), QTime(1, 30, 15), Qt::UTC));
    // Before 08:00 the UTC date is the previous day, here across the end of a month.
    EXPECT_EQ(util::chinaToUtc(QDateTime(QDate(2026, 3, 1), QTime(7, 5, 0))),
              QDateTime(QDate(2026, 2, 28), QTime(23, 5, 0), Qt::UTC));
    // A semicolon ends an entry of a connect text, so a password containing one is put in braces.
    EXPECT_EQ(util::checkConnectText(QStringLiteral("srv"), QStringLiteral("sa"), QStringLiteral("a;b"), QStringLiteral("db")),
              QStringLiteral("DRIVER=SQL SERVER;SERVER=srv;DATABASE=db;UID=sa;PWD={a;b}"));
}

} // namespace
