/*
 * Gives each database test a connection of its own and cleans up after it. One function registers
 * a uniquely named Qt connection, adds the name to the caller's list and lets the engine's dialect
 * act before and after the open. SetUp keeps the first connection in db, openSecond opens more to
 * the same database, and TearDown unregisters the recorded names before it drops the PostgreSQL
 * database. Failures while opening or querying are reported to the test without an exception.
 */
#include "sql_fixture.h"

#include "pg_server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace sqltest {

// With no PostgreSQL server the result is an invalid handle; after a failed open it is a closed
// one. SetUp therefore checks isOpen itself.
QSqlDatabase openDatabase(platform::Engine engine, const QString &fileOrName, QStringList &names)
{
    // Qt's list of connections is shared by the whole process, and adding a name twice replaces
    // the earlier connection.
    const QString conn = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
    // Recorded before the open, so that TearDown also unregisters a connection that failed to
    // open.
    names << conn;
    QSqlDatabase db;
    if (engine == platform::Engine::Postgres) {
        const auto s = testing_support::pgServer();
        if (!s) {
            ADD_FAILURE() << "the private PostgreSQL server is not running";
            return db;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
    }
    db.setDatabaseName(fileOrName);
    const platform::Dialect &d = platform::dialectFor(engine);
    // Must come before open(), which is when Qt reads the connection options.
    d.prepareConnection(db);
    if (!db.open())
        ADD_FAILURE() << "cannot open: " << db.lastError().text().toStdString();
    QSqlError e;
    if (!d.configureConnection(db, &e))
        ADD_FAILURE() << e.text().toStdString();
    return db;
}

void DriverTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    QString target = dir_.filePath(QStringLiteral("test.db"));
    if (engine() == platform::Engine::Postgres) {
        pgName_ = testing_support::createPgDatabase(QStringLiteral("sql"));
        target = pgName_;
    }
    db = openDatabase(engine(), target, connections_);
    ASSERT_TRUE(db.isOpen());
}

QSqlDatabase DriverTest::openSecond()
{
    return openDatabase(engine(), engine() == platform::Engine::Postgres ? pgName_ : dir_.filePath(QStringLiteral("test.db")),
                        connections_);
}

void DriverTest::TearDown()
{
    // removeDatabase wants no handle left in use, so the fixture's own copy goes first.
    db = QSqlDatabase();
    for (const QString &c : connections_) {
        // With false, a closed connection is not opened just to be closed. The temporary handle
        // ends with this statement, before the removal.
        QSqlDatabase::database(c, false).close();
        QSqlDatabase::removeDatabase(c);
    }
    // Last, because PostgreSQL refuses to drop a database that still has sessions. The name is
    // empty on SQLite.
    if (!pgName_.isEmpty())
        testing_support::dropPgDatabase(pgName_);
}

void DriverTest::exec(const QString &sql, const QVariantList &values)
{
    QSqlError e;
    EXPECT_TRUE(platform::execSql(db, sql, values, &e)) << sql.toStdString() << ": " << e.text().toStdString();
}

// Gives the first column of the first row. An SQL NULL comes back as a null value without a
// failure; an error or an empty result fails the test.
QVariant DriverTest::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    if (!q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": no row";
        return {};
    }
    return q.value(0);
}

std::string driverName(const ::testing::TestParamInfo<platform::Engine> &info)
{
    return info.param == platform::Engine::Postgres ? "PostgreSQL" : "SQLite";
}

} // namespace sqltest
