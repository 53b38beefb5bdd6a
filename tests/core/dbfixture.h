#pragma once
// The test's own database (tests/support/database.h) holding a TabSetting until the
// schema's own DDL is used.

#include "database.h"

#include <QDir>

namespace coretest {

using platform::Engine;
using testing_support::exec;
using testing_support::openSpec;

// The first value as text.
inline QString scalar(QSqlDatabase db, const QString &sql, const QVariantList &binds = {})
{
    return testing_support::scalar(db, sql, binds).toString();
}

class TestDb {
public:
    explicit TestDb(Engine e)
        : database(e, QStringLiteral("core")), db(database.db()), name(database.connectionName()), spec(database.spec())
    {
        database.exec(QStringLiteral("CREATE TABLE TabSetting (SettingId varchar(50) NOT NULL PRIMARY KEY, "
                                     "SettingValue varchar(4000))"));
    }
    QString file(const QString &fileName) const { return QDir(database.folder()).filePath(fileName); }

    testing_support::Database database;
    QSqlDatabase db;
    QString name;
    QString spec;   // how another process opens it
};

} // namespace coretest
