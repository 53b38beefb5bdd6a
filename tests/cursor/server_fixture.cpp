/*
 * Gives engine tests a second connection to their database and a trigger that logs inserts,
 * written in each engine's own dialect.
 */
#include "server_fixture.h"

namespace cursor_test {

ServerDb::ServerDb(Engine e) : Database(e, QStringLiteral("cur"))
{
    other_ = connect().connectionName();
}

void ServerDb::addInsertTrigger(const QString &table, const QString &logTable) const
{
    if (!isPostgres()) {
        exec(QStringLiteral("CREATE TRIGGER %1_log AFTER INSERT ON %1 BEGIN INSERT INTO %2 (note) VALUES ('added'); END")
                 .arg(table, logTable));
    } else {
        // A PostgreSQL trigger can only call a function, so the function must be created first;
        // SQLite takes the body inline.
        exec(QStringList{QStringLiteral("CREATE FUNCTION %1_log() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "INSERT INTO %2 (note) VALUES ('added'); RETURN NEW; END $$").arg(table, logTable),
                         QStringLiteral("CREATE TRIGGER %1_log AFTER INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %1_log()").arg(table)});
    }
}

} // namespace cursor_test
