#pragma once
// A database of its own for one test, on SQLite (a real file) or the private PostgreSQL,
// holding the tables the login, shifts and shift report use.

#include "money.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace login_test {

enum class Driver { Sqlite, Postgres };
inline const char *driverName(Driver d) { return d == Driver::Sqlite ? "SQLite" : "PostgreSQL"; }

class TestDb {
public:
    explicit TestDb(Driver d);
    ~TestDb();
    QSqlDatabase db() const { return QSqlDatabase::database(name_); }
    Driver driver() const { return driver_; }
    QString name() const { return name_; }

    // Runs a statement with values bound in order; fails the test on an error.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    QVariant money(Money m) const;
    Money readMoney(const QVariant &v) const;

    int addOperator(const QString &name, const QString &memo, const QString &storedPassword);
    // Shifts and sales stamped with a time of the caller's ("yyyy-MM-dd HH:mm:ss.zzz").
    void addShift(int userid, const QString &mid, const QString &status, const QString &start,
                  Money ini, const QString &modified);

private:
    Driver driver_;
    QString name_;
    QString pgDatabase_;
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace login_test
