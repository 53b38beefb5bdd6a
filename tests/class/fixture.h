#pragma once
// A database of one driver for a test (a SQLite file or a PostgreSQL database of its own)
// and the form library's environment pointed at it.

#include "formenv.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace classtest {

enum class Driver { Sqlite, Postgres };
const char *driverName(Driver d);

class TestDatabase {
public:
    explicit TestDatabase(Driver d);
    ~TestDatabase();
    QSqlDatabase db() const { return QSqlDatabase::database(connection_); }
    // Runs statements, failing the test on error.
    void exec(const QString &sql);
    Driver driver() const { return driver_; }
    QString connectionName() const { return connection_; }
    bool ok() const { return ok_; }

private:
    Driver driver_;
    QString connection_;
    QString pgName_;
    std::unique_ptr<QTemporaryDir> dir_;
    bool ok_ = false;
};

// Installs an environment for the test and restores the empty one afterwards. The start
// folder is a temporary copy target with pic/ and images/ of the source tree.
class EnvironmentScope {
public:
    EnvironmentScope();
    ~EnvironmentScope();
    xp::FormEnvironment &env() { return xp::environment(); }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace classtest
