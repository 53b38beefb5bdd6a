#pragma once
// The test's own server database (tests/support/database.h) for engine tests, with a
// second connection standing for another till.

#include "database.h"

namespace cursor_test {

using platform::Engine;

class ServerDb : public testing_support::Database {
public:
    explicit ServerDb(Engine e);
    QString connection() const { return connectionName(); }
    QString other() const { return other_; }    // another till's connection
    QSqlDatabase otherDb() const { return QSqlDatabase::database(other_, false); }
    // A trigger on `table` that inserts a row into `logTable` (which has an identity key).
    void addInsertTrigger(const QString &table, const QString &logTable) const;

private:
    QString other_;
};

} // namespace cursor_test
