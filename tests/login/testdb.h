#pragma once
// The test's own database (tests/support/database.h) holding the tables the login, shifts
// and shift report use, with the till's name set.

#include "database.h"
#include "money.h"

namespace login_test {

using platform::Engine;

class TestDb : public testing_support::Database {
public:
    explicit TestDb(Engine e);
    QString name() const { return connectionName(); }

    QVariant money(Money m) const { return dialect().bindMoney(m); }
    Money readMoney(const QVariant &v) const { return dialect().readMoney(v); }

    int addOperator(const QString &name, const QString &memo, const QString &storedPassword);
    // Shifts and sales stamped with a time of the caller's ("yyyy-MM-dd HH:mm:ss.zzz").
    void addShift(int userid, const QString &mid, const QString &status, const QString &start,
                  Money ini, const QString &modified);
};

} // namespace login_test
