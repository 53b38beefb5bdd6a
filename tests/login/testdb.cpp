/*
 * Creates the schema, writes the till's name into TabSetting and offers short helpers that insert
 * operators and shifts for the tests.
 */
#include "testdb.h"

namespace login_test {

TestDb::TestDb(Engine e) : Database(e, QStringLiteral("login"))
{
    createSchema();
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('收银台', 'POS')");
}

int TestDb::addOperator(const QString &name, const QString &memo, const QString &storedPassword)
{
    exec("INSERT INTO TabUser (userName, userMemo, userPassword) VALUES (?, ?, ?)",
         {name, memo, storedPassword});
    // The highest userId is taken as the new operator's key, which holds as long as ids grow.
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
