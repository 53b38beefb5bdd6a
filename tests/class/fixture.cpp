#include "fixture.h"

#include "pg_server.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace classtest {

const char *driverName(Driver d) { return d == Driver::Sqlite ? "Sqlite" : "Postgres"; }

TestDatabase::TestDatabase(Driver d)
    : driver_(d), connection_(QStringLiteral("classtest-") + QUuid::createUuid().toString(QUuid::Id128))
{
    if (d == Driver::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(dir_->filePath(QStringLiteral("t.db")));
        ok_ = db.open();
    } else {
        const auto s = testing_support::pgServer();
        if (!s) {
            ADD_FAILURE() << "the private PostgreSQL server did not start";
            return;
        }
        pgName_ = testing_support::createPgDatabase(QStringLiteral("cls"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
        db.setDatabaseName(pgName_);
        ok_ = db.open();
    }
    if (!ok_)
        ADD_FAILURE() << db().lastError().text().toStdString();
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    if (!pgName_.isEmpty())
        testing_support::dropPgDatabase(pgName_);
}

void TestDatabase::exec(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

namespace {
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()));
}
} // namespace

EnvironmentScope::EnvironmentScope()
{
    xp::FormEnvironment env;
    env.startFolder = dir_.path();
    const QString src = QStringLiteral(TILL_SOURCE_DIR_FOR_TESTS);
    copyFolder(src + QStringLiteral("/pic"), dir_.filePath(QStringLiteral("pic")));
    copyFolder(src + QStringLiteral("/images"), dir_.filePath(QStringLiteral("images")));
    xp::setEnvironment(env);
}

EnvironmentScope::~EnvironmentScope() { xp::setEnvironment({}); }

} // namespace classtest
