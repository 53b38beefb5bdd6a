#pragma once
// A database of the test's own on each driver: a SQLite file, or a database on the
// private PostgreSQL server. Holds a TabSetting until the schema's own DDL is used.

#include "pg_server.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace coretest {

enum class Driver { Sqlite, Postgres };

inline std::string driverName(const ::testing::TestParamInfo<Driver> &i)
{
    return i.param == Driver::Sqlite ? "SQLite" : "PostgreSQL";
}

// How to open the same database again (another connection, another process).
struct DbSpec {
    Driver driver;
    QString sqliteFile;
    QString pgDatabase;
    QString encode() const
    {
        return driver == Driver::Sqlite ? QStringLiteral("sqlite:") + sqliteFile : QStringLiteral("pg:") + pgDatabase;
    }
    static DbSpec decode(const QString &s)
    {
        DbSpec d;
        if (s.startsWith(QStringLiteral("sqlite:"))) {
            d.driver = Driver::Sqlite;
            d.sqliteFile = s.mid(7);
        } else {
            d.driver = Driver::Postgres;
            d.pgDatabase = s.mid(3);
        }
        return d;
    }
};

// Opens a connection of that name; the caller removes it.
inline QSqlDatabase openDb(const DbSpec &spec, const QString &name)
{
    QSqlDatabase db;
    if (spec.driver == Driver::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(spec.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        const auto s = testing_support::pgServer();
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (s) {
            db.setHostName(s->host);
            db.setPort(s->port);
            db.setUserName(s->user);
            db.setPassword(s->password);
        }
        db.setDatabaseName(spec.pgDatabase);
    }
    db.open();
    return db;
}

inline bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

inline QString scalar(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const auto &b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

class TestDb {
public:
    explicit TestDb(Driver d)
    {
        spec.driver = d;
        if (d == Driver::Sqlite) {
            spec.sqliteFile = dir.filePath(QStringLiteral("till.db"));
        } else {
            spec.pgDatabase = testing_support::createPgDatabase(QStringLiteral("core"));
        }
        name = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
        db = openDb(spec, name);
        if (!db.isOpen())
            ADD_FAILURE() << "cannot open the test database: " << db.lastError().text().toStdString();
        exec(db, QStringLiteral("CREATE TABLE TabSetting (SettingId varchar(50) NOT NULL PRIMARY KEY, "
                                "SettingValue varchar(4000))"));
    }
    ~TestDb()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (spec.driver == Driver::Postgres)
            testing_support::dropPgDatabase(spec.pgDatabase);
    }
    QTemporaryDir dir;
    DbSpec spec;
    QString name;
    QSqlDatabase db;
};

} // namespace coretest
