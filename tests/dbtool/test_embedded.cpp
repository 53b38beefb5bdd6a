// The program's mode that ./run uses for a new installation's embedded database.
#include "tool_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

using namespace dbtool_test;

namespace {

// Gives back the tool's own exit code. Results below zero come from here: -1 when it has not ended
// within 60 seconds or could not be started, -2 when it crashed.
int runCreateEmbedded(const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(qEnvironmentVariable("TILL_STAGE_DIR") + QStringLiteral("/dbkeeper"), {QStringLiteral("--create-embedded")});
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(CreateEmbedded, MakesTheDatabaseOnceFromTheShippedFile)
{
    ToolFolder tool(Engine::Sqlite);
    ASSERT_EQ(runCreateEmbedded(tool.start), 0);
    ASSERT_TRUE(tool.databaseExists());
    EXPECT_EQ(tool.targetCounts(), ToolFolder::fileCounts(tool.settings.shippedBackup()));

    // An existing database is left alone.
    tool.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('MARKER', 'x')"));
    // Taken after the marker row went in, so a second run that rebuilt the database would lose the
    // row and change the digest. Equal digests mean the same bytes, not just the same rows.
    const QByteArray before = digest(tool.settings.embeddedFile());
    EXPECT_EQ(runCreateEmbedded(tool.start), 0);
    EXPECT_EQ(digest(tool.settings.embeddedFile()), before);
}

TEST(CreateEmbedded, ABrokenShippedFileLeavesNoDatabase)
{
    ToolFolder tool(Engine::Sqlite);
    QFile f(tool.settings.shippedBackup());
    // The fixture put a copy of the shipped file at this path; truncating it leaves six bytes that
    // SQLite cannot read as a database.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("broken");
    f.close();
    EXPECT_NE(runCreateEmbedded(tool.start), 0);
    EXPECT_FALSE(tool.databaseExists());
}
