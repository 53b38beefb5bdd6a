#include "testdb.h"

#include "dialect.h"
#include "schema.h"
#include "pg_server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace login_test {

TestDb::TestDb(Driver d) : driver_(d)
{
    name_ = "logintest-" + QUuid::createUuid().toString(QUuid::Id128);
    if (d == Driver::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(dir_->filePath("KRNPOSCS.db"));
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
    } else {
        const auto s = testing_support::pgServer();
        if (!s) {
            ADD_FAILURE() << "the private PostgreSQL server is not running";
            return;
        }
        pgDatabase_ = testing_support::createPgDatabase("login");
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name_);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
        db.setDatabaseName(pgDatabase_);
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
    }
    QSqlDatabase conn = db();
    QSqlError error;
    if (!core::createSchema(conn, &error))
        ADD_FAILURE() << error.text().toStdString();
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('收银台', 'POS')");
}

TestDb::~TestDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    if (!pgDatabase_.isEmpty())
        testing_support::dropPgDatabase(pgDatabase_);
}

void TestDb::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    if (values.isEmpty()) {
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    for (const auto &v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
}

QVariant TestDb::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(sql);
    for (const auto &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return {};
    }
    return q.value(0);
}

QVariant TestDb::money(Money m) const
{
    return platform::dialectOf(db()).bindMoney(m);
}

Money TestDb::readMoney(const QVariant &v) const
{
    return platform::dialectOf(db()).readMoney(v);
}

int TestDb::addOperator(const QString &name, const QString &memo, const QString &storedPassword)
{
    exec("INSERT INTO TabUser (userName, userMemo, userPassword) VALUES (?, ?, ?)",
         {name, memo, storedPassword});
    return scalar("SELECT MAX(userId) FROM TabUser").toInt();
}

void TestDb::addShift(int userid, const QString &mid, const QString &status, const QString &start,
                      Money ini, const QString &modified)
{
    exec("INSERT INTO TabShift (userid, mid, startdate, inimoney, status, modifydate) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         {userid, mid, start, money(ini), status, modified});
}

} // namespace login_test
