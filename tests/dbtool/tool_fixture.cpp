/*
 * Builds a temporary installation for a test: it writes setup.ini and netConfig.ini, reads the
 * tool's settings back from them and adds a copy of the shipped backup. With SQLite the database
 * is a file named by the settings; with PostgreSQL it is a database and login with random names on
 * a shared private server. The helpers that look into a database open a connection of their own,
 * do one job and remove it, so the tool's connections stay apart from the test's. On destruction
 * the folder object reports connections the tool left behind, then drops the PostgreSQL database
 * and login.
 */
#include "tool_fixture.h"

#include "backup.h"
#include "connection.h"
#include "dialect.h"
#include "jpw.h"
#include "password.h"
#include "pgadmin.h"
#include "schema.h"
#include "scrambler.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlQuery>

namespace dbtool_test {

namespace {

// 32 random bits as up to eight hex digits, used for Qt connection names and for names on the
// shared server, where tests must not collide.
QString uniqueSuffix() { return QString::number(QRandomGenerator::global()->generate(), 16); }

// Keys are lower-case so that results from both engines can be compared. A table that cannot be
// counted gets -1 instead of being left out, which sets it apart from an empty one with 0.
std::map<QString, qint64> countRows(QSqlDatabase db)
{
    std::map<QString, qint64> counts;
    for (const platform::Table *t : core::schema().tablesAt(core::schema().current)) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM ") + t->name) && q.next())
            counts[t->name.toLower()] = q.value(0).toLongLong();
        else
            counts[t->name.toLower()] = -1;
    }
    return counts;
}

} // namespace

// Returns the connection name even when opening failed, with the failure recorded. The caller must
// remove the connection. ADD_FAILURE is used because the fatal assertions cannot stand in a
// function that returns a value.
QString pgSuperuserConnection(const QString &database)
{
    const auto pg = testing_support::pgServer();
    const QString name = QStringLiteral("su-") + uniqueSuffix();
    if (!pg) {
        ADD_FAILURE() << "the private PostgreSQL server is not running";
        return name;
    }
    dbtool::pg::Endpoint at{pg->host, pg->port, pg->user, pg->password};
    QSqlError e;
    if (!dbtool::pg::open(name, at, database, 10, &e))
        ADD_FAILURE() << "superuser connection: " << platform::errorText(e).toStdString();
    return name;
}

ToolFolder::ToolFolder(Engine d, const QString &subfolder) : driver(d)
{
    QString error;
    // The module is loaded once for the process; later fixtures find it there.
    if (!jpw::isLoaded() && !jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error))
        ADD_FAILURE() << "JPW.DLL: " << error.toStdString();
    start = dir_.filePath(subfolder);
    QDir().mkpath(start);

    core::NetConfig net;
    {
        // The part of a key before the slash becomes the section, here [Installation]. The block
        // ends the QSettings object, and sync() has written the file, before the settings are read
        // below.
        QSettings setup(file(QStringLiteral("setup.ini")), QSettings::IniFormat);
        setup.setValue(QStringLiteral("Installation/AdmPassword"), Password(kAdmPassword));
        if (driver == Engine::Postgres) {
            if (auto server = testing_support::pgServer())
                pg = *server;
            else
                ADD_FAILURE() << "the private PostgreSQL server is not running";
            setup.setValue(QStringLiteral("Installation/PgAdminUser"), pg.user);
            setup.setValue(QStringLiteral("Installation/PgAdminPassword"), pg.password);
        }
        setup.sync();
    }
    if (driver == Engine::Postgres) {
        net.server = pg.host + u':' + QString::number(pg.port);
        net.uid = QStringLiteral("adm_") + uniqueSuffix();
        net.pwd = kAdmPassword;
        // Upper-case letters: the name must reach the server quoted.
        net.database = QStringLiteral("KRNPOSCS_") + uniqueSuffix();
    } else {
        net.server = QStringLiteral("(local)");
        net.database = QStringLiteral("KRNPOSCS");
    }
    if (!core::writeNetConfig(start, net, &error))
        ADD_FAILURE() << "netConfig.ini: " << error.toStdString();

    // Has to follow both files, since it reads what they hold. The fields set after it override
    // that for the test; two seconds keep a failing connection attempt short.
    settings = dbtool::readToolSettings(start);
    settings.dbName = net.database;
    settings.timeoutSeconds = 2;
    // Tests may damage this copy, as the broken-file test does, without touching the file it came
    // from.
    QFile::copy(testing_support::shippedBackup(), settings.shippedBackup());
    // Each test has a login of its own on the shared server.
    if (driver == Engine::Postgres)
        settings.admLogin = net.uid;
}

ToolFolder::~ToolFolder()
{
    // Runs for both engines, ahead of the early return. Operations must have removed their
    // connections by the time the fixture goes.
    for (const QString &n : QSqlDatabase::connectionNames())
        if (n.startsWith(QStringLiteral("dbkeeper-")))
            ADD_FAILURE() << "connection left open: " << n.toStdString();
    if (driver != Engine::Postgres || pg.port == 0)
        return;
    // Connects to the "postgres" database, because PostgreSQL refuses to drop the one a session is
    // connected to.
    const QString name = pgSuperuserConnection(QStringLiteral("postgres"));
    {
        // The inner block destroys the handle before removeDatabase(), which otherwise warns that
        // the connection is still in use; the helpers below follow the same pattern. `false` keeps
        // Qt from trying to reopen a connection that failed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        dbtool::pg::dropDatabase(db, settings.dbName);
        // The database goes first, since a role that still owns one cannot be dropped. The login
        // is escaped as an identifier because a role name cannot be a bound value.
        platform::execSql(db, QStringLiteral("DROP ROLE IF EXISTS %1")
                                  .arg(db.driver()->escapeIdentifier(settings.admLogin, QSqlDriver::TableName)));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString ToolFolder::file(const QString &name) const { return QDir(start).filePath(name); }

// Uses the superuser on PostgreSQL, not the tool's login. The caller must close the handle, let it
// go out of scope and then remove `connectionName`.
QSqlDatabase ToolFolder::openTarget(const QString &connectionName) const
{
    if (driver == Engine::Postgres) {
        dbtool::pg::Endpoint at{pg.host, pg.port, pg.user, pg.password};
        QSqlError e;
        EXPECT_TRUE(dbtool::pg::open(connectionName, at, settings.dbName, 10, &e)) << platform::errorText(e).toStdString();
        return QSqlDatabase::database(connectionName, false);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(settings.embeddedFile());
    platform::dialectFor(platform::Engine::Sqlite).prepareConnection(db, 1);
    // Checked before open(), because SQLite creates a missing file and the check would then pass.
    EXPECT_TRUE(QFileInfo::exists(settings.embeddedFile()));
    EXPECT_TRUE(db.open());
    return db;
}

bool ToolFolder::databaseExists() const
{
    if (driver == Engine::Sqlite)
        return QFileInfo::exists(settings.embeddedFile());
    const QString name = pgSuperuserConnection(QStringLiteral("postgres"));
    bool exists = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // No answer from the server counts as "does not exist".
        exists = dbtool::pg::databaseExists(db, settings.dbName).value_or(false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return exists;
}

std::map<QString, qint64> ToolFolder::targetCounts() const
{
    const QString name = QStringLiteral("counts-") + uniqueSuffix();
    std::map<QString, qint64> counts;
    {
        QSqlDatabase db = openTarget(name);
        counts = countRows(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

// A backup file is itself an SQLite database, so its counts can be set against targetCounts().
// Read-only mode keeps counting from changing the file or creating a missing one.
std::map<QString, qint64> ToolFolder::fileCounts(const QString &backupFile)
{
    const QString name = QStringLiteral("file-") + uniqueSuffix();
    std::map<QString, qint64> counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(backupFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        counts = countRows(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

// The connection is closed after the one statement, so no lock on an embedded file is left to
// block the tool.
void ToolFolder::exec(const QString &sql, const QVariantList &values) const
{
    const QString name = QStringLiteral("exec-") + uniqueSuffix();
    {
        QSqlDatabase db = openTarget(name);
        testing_support::exec(db, sql, values);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QVariant ToolFolder::scalar(const QString &sql, const QVariantList &values) const
{
    const QString name = QStringLiteral("scalar-") + uniqueSuffix();
    QVariant v;
    {
        QSqlDatabase db = openTarget(name);
        v = testing_support::scalar(db, sql, values);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

// Deleting first makes it work whether or not the row exists. The row holds the hash, as the
// tool's check expects.
void ToolFolder::setAdminPassword(const QString &plain) const
{
    exec(QStringLiteral("DELETE FROM TabSetting WHERE SettingId = 'ADMIN'"));
    exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('ADMIN', ?)"), {password::hash(plain)});
}

// The hooks outlive this call, so the password is captured by copy, while the fixture and `lines`
// must outlive the returned object. Without a password the hook acts like a cancelled dialog and
// does not read the stored one; an unreadable stored password also counts as refusal.
dbtool::Operations ToolFolder::operations(Lines &lines, std::optional<QString> adminPassword)
{
    dbtool::OperationHooks hooks;
    hooks.openSettingsAtStart = [this]() { ++settingsOpened; };
    hooks.askAdminPassword = [adminPassword](dbtool::AdminPasswordReader reader) {
        if (!adminPassword)
            return false;
        auto stored = reader();
        return stored && password::verify(*adminPassword, *stored).ok;
    };
    return dbtool::Operations(settings, lines, hooks);
}

void ToolFolder::create(Lines &lines, std::optional<QString> adminPassword)
{
    operations(lines, adminPassword).createDatabase();
}

} // namespace dbtool_test
