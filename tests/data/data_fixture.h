#pragma once
// A start folder of its own (the working folder) with the staged library loaded, the
// till's shared state installed, and a shop database on SQLite or PostgreSQL reached
// through netConfig.ini and qmt_sqlcreate like the programs reach theirs.

#include "appstate.h"
#include "connection.h"
#include "database.h"

#include <QDir>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace data_test {

using platform::Engine;
using testing_support::exec;
using testing_support::scalar;

class StartFolder {
public:
    StartFolder();
    ~StartFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    core::AppState state;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The settings of a fresh database on that server (an empty SQLite file, or a database
// of its own on the private PostgreSQL server).
core::NetConfig makeDatabase(Engine e, const StartFolder &folder);
void dropDatabase(Engine e, const core::NetConfig &cfg);
// makeDatabase, its netConfig.ini and qmt_sqlcreate: the folder's state then holds the
// run's connection (ODBCConn) as the start-up leaves it.
core::NetConfig connectRun(Engine e, StartFolder &folder);

} // namespace data_test
