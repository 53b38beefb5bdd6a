#pragma once
// A database of one test's own, on each driver the tests run over: a SQLite file in a
// temporary folder, or a database on the private PostgreSQL server (the CTest fixture
// "pg"). Statements that fail fail the test with the server's text. A snapshot holds
// every table's rows in key order, to prove a failed step changed nothing.

#include "dialect.h"
#include "pg_server.h"

#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const Money &m, std::ostream *os) { *os << m.toPlainString().toStdString(); }
namespace platform {
inline void PrintTo(Engine e, std::ostream *os) { *os << dialectFor(e).name().toStdString(); }
}

namespace testing_support {

using platform::Engine;

// The drivers a database test runs on.
inline const std::vector<Engine> &drivers()
{
    static const std::vector<Engine> list{Engine::Sqlite, Engine::Postgres};
    return list;
}
// "SQLite", "PostgreSQL": the name of a parameterised test's row.
const char *driverName(Engine e);
std::string driverRow(const ::testing::TestParamInfo<Engine> &info);

// A statement on any connection, values bound in order; false after failing the test with
// the server's text.
bool exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {});
// The first value of the first row; null after failing the test when there is none.
QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values = {});
bool exec(QSqlDatabase db, const QStringList &sql);

// Column types per engine for a test's own tables.
QString identityType(Engine e);   // an identity primary key
QString moneyType(Engine e);
QString dateTimeType(Engine e);

// The shipped database KRNPOSCS.DBK of the stage folder.
QString shippedBackup();

// Every table's rows, in key order (the primary key, else every column), as text.
struct Snapshot {
    struct Row {
        QString key;          // the key's values, as the diff names the row
        QStringList values;   // one per column
    };
    struct Table {
        QStringList columns;
        std::vector<Row> rows;
    };
    std::map<QString, Table> tables;   // by lower-case name
};

// The rows of `tables` (every table of the database when empty).
Snapshot snapshotOf(QSqlDatabase db, const QStringList &tables = {});
// Success when both hold the same rows; otherwise the tables and rows that differ.
::testing::AssertionResult sameContents(const Snapshot &expected, const Snapshot &actual);

class Database {
public:
    // A fresh, empty database; `prefix` begins the PostgreSQL database's name.
    explicit Database(Engine engine, const QString &prefix = QStringLiteral("t"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Engine engine() const { return engine_; }
    const platform::Dialect &dialect() const { return platform::dialectFor(engine_); }
    bool isPostgres() const { return engine_ == Engine::Postgres; }
    bool isOpen() const;
    // The test's own connection, and its name.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    QString connectionName() const { return name_; }
    // Another connection to the same database (another till); removed with the fixture.
    QSqlDatabase connect(const QString &name = {});
    // Closes and removes a connection made by connect() before the end.
    void disconnect(const QString &name);

    // The SQLite file, or the PostgreSQL database's name.
    QString location() const { return location_; }
    // The folder of the SQLite file (a temporary one on PostgreSQL too).
    QString folder() const { return dir_.path(); }
    // The private server (PostgreSQL only; empty on SQLite).
    const PgServer &server() const { return server_; }
    // "sqlite:<file>" or "pg:<database>": how another process opens it (openSpec).
    QString spec() const;

    // Runs statements with values bound in order; false after failing the test.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    bool exec(const QStringList &sql) const;
    // The first value of the first row; null after failing the test when there is none.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

    // The schema's tables at the current version (and its version row).
    void createSchema() const;
    // The schema and every row of the shipped database.
    void loadShipped() const;
    Snapshot snapshot(const QStringList &tables = {}) const { return snapshotOf(db(), tables); }

    // Column types per engine for a test's own tables.
    QString identityType() const { return testing_support::identityType(engine_); }
    QString moneyType() const { return testing_support::moneyType(engine_); }
    QString dateTimeType() const { return testing_support::dateTimeType(engine_); }

private:
    Engine engine_;
    QString name_;
    QString location_;
    PgServer server_;
    QTemporaryDir dir_;
    QStringList others_;
};

// Opens a connection `name` to a SQLite file or a PostgreSQL database of the private
// server, set up as the programs set theirs up; fails the test when it does not open.
// The caller ends it with closeConnection().
QSqlDatabase openConnection(Engine engine, const QString &location, const QString &name);
// The same from a spec() (another process).
QSqlDatabase openSpec(const QString &spec, const QString &name);
void closeConnection(const QString &name);

// A parameterised test over drivers() with a fresh database per test.
class DatabaseTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The row's driver; a suite for one engine only overrides it.
    virtual Engine engine() const { return GetParam(); }
    const platform::Dialect &dialect() const { return platform::dialectFor(engine()); }
    Database &database() { return *database_; }
    bool exec(const QString &sql, const QVariantList &values = {}) const { return database_->exec(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const { return database_->scalar(sql, values); }
    // Another connection to the test's database (a second till).
    QSqlDatabase openSecond() { return database_->connect(); }
    // A file in the test's temporary folder.
    QString path(const QString &name) const { return QDir(database_->folder()).filePath(name); }
    // Waits, with a deadline, until another connection of the test's database waits for a
    // lock: on PostgreSQL as the server's activity view shows it; on SQLite until a busy
    // wait has begun since `busyWaitsBefore` (platform::busyWaitsBegun()), or at once when
    // none is given.
    void waitUntilAnotherWaitsForALock(std::optional<int> busyWaitsBefore = std::nullopt);

    QSqlDatabase db;   // the test's connection

private:
    std::unique_ptr<Database> database_;
    QSqlDatabase watcher_;   // asks the activity view; inside a transaction it would stay as first read
};

} // namespace testing_support

#define INSTANTIATE_FOR_DRIVERS(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::ValuesIn(::testing_support::drivers()), \
                             ::testing_support::driverRow)
