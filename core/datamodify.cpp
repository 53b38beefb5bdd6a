/*
 * Brings a database up to the newest version by walking an ordered list of numbered steps inside
 * one transaction. The version is read once before the transaction and again after its row has
 * been locked, and the second reading decides which steps run. A step hands its statements to an
 * Upgrade object, which executes them, gathers errors in the shared UpgradeResult and writes the
 * step's version. A failure does not stop the walk: it sets a flag, and that flag rolls the whole
 * run back at the end. DataModify adds a message box and the end of the process on failure.
 */
#include "datamodify.h"

#include "dialect.h"
#include "dialogs.h"
#include "process.h"
#include "schema.h"
#include "transaction.h"

#include <QSqlQuery>

#include <functional>

namespace core {

namespace {

using platform::Dialect;
using platform::Engine;

// The settings rows this upgrade reads and writes, with the store's semantics: a missing
// key is inserted with its default. Bound values only.
std::optional<QString> settingValue(QSqlDatabase &db, const QString &key, const QString &def, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        *error = q.lastError();
        return std::nullopt;
    }
    if (q.next())
        return q.value(0).toString();
    // Releases the SELECT first, so that no cursor or lock of it stands in the way of the insert
    // on the same connection.
    q.finish();
    // Another till may insert the same key at the same moment: that is no failure.
    const bool sqlServer = platform::dialectOf(db).is(Engine::SqlServer);
    // SQL Server has no ON CONFLICT clause. There the lock hints hold the key's range from the NOT
    // EXISTS check through the insert, so two sessions cannot both find it missing. That text has
    // three placeholders, which is why the key is bound twice.
    const QString insert = sqlServer ? QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) SELECT ?, ? WHERE NOT EXISTS "
                                                      "(SELECT 1 FROM TabSetting WITH (UPDLOCK, HOLDLOCK) WHERE SettingId = ?)")
                                     : QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?) "
                                                      "ON CONFLICT (SettingId) DO NOTHING");
    if (!platform::execSql(db, insert, sqlServer ? QVariantList{key, def, key} : QVariantList{key, def}, error))
        return std::nullopt;
    return def;
}

// Updates first and inserts when no changed row is reported. During an upgrade the row is already
// there, because upgradeSchema reads it through settingValue, which creates it.
bool writeSetting(QSqlDatabase &db, const QString &key, const QString &value, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE TabSetting SET SettingValue = ? WHERE SettingId = ?"));
    q.addBindValue(value);
    q.addBindValue(key);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    if (q.numRowsAffected() > 0)
        return true;
    return platform::execSql(db, QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"), {key, value}, error);
}

// The version as the stored text reads as a number ("2.3" is 2.30); no number reads as 0.
platform::SchemaVersion storedVersion(const QString &text)
{
    // Takes the leading run of digits with at most one dot: " 2.53b" is trimmed and cut to "2.53",
    // and "2.5.6" to "2.5". Text that starts with a letter leaves an empty string. The fallback 0
    // lies below the first step, so such a database counts as older than the whole list.
    QString t = text.trimmed();
    qsizetype end = 0;
    bool dot = false;
    while (end < t.size() && (t[end].isDigit() || (!dot && t[end] == QLatin1Char('.')))) {
        dot = dot || t[end] == QLatin1Char('.');
        ++end;
    }
    return platform::parseSchemaVersion(t.left(end)).value_or(0);
}

struct Stmt {
    QString sql;
    QVariantList values;
};

// The state shared by the steps of one run. The QSqlDatabase copy is a handle to the same
// connection, so statements run inside the caller's transaction. The result is held by reference
// and must outlive this object. failed_ is set but not reset, so one failure decides the outcome
// whatever succeeds later.
class Upgrade {
public:
    Upgrade(QSqlDatabase db, UpgradeResult &r) : db_(db), d_(platform::dialectOf(db)), r_(r) {}

    const Dialect &dialect() const { return d_; }

    // Runs the statements under savepoints; a failure is recorded and, unless tolerated,
    // fails the step. An empty statement is one this engine does not need.
    void run(const std::vector<Stmt> &stmts, bool tolerated)
    {
        for (const Stmt &s : stmts) {
            if (s.sql.isEmpty())
                continue;
            QSqlError e;
            if (platform::execTolerated(db_, s.sql, s.values, &e))
                continue;
            // A savepoint the server refused means the transaction itself is broken: that
            // is a run-time error even for a tolerant step.
            const bool broken = e.type() == QSqlError::ConnectionError || !db_.isOpen();
            // An error is passed over only when the step is tolerant, the connection still works
            // and the server rejected the statement. On PostgreSQL, dropping an index that is not
            // there gives 42704 and is ignored in step 2.1; a unique violation, 23505, would be
            // recorded.
            if (!tolerated || broken || !rejected(e)) {
                failed_ = true;
                r_.errors << s.sql.section(QLatin1Char(' '), 0, 3) + QStringLiteral(": ") + platform::errorText(e);
            }
        }
    }

    // Whether the server rejected the statement itself (an object missing or already
    // there), which a tolerant step ignores, rather than failing while it ran (a
    // trigger, a constraint, a full disk), which always counts. SQLite reports the second
    // kind as a connection error.
    bool rejected(const QSqlError &e) const
    {
        // Only PostgreSQL is split by error code. For the other engines the answer is true, and
        // run() goes by the error type and the state of the connection.
        if (!d_.is(Engine::Postgres))
            return true;
        const QString state = e.nativeErrorCode();
        return state.startsWith(QLatin1String("42")) || state.startsWith(QLatin1String("0A"));
    }

    // Called after the step's statements even when some failed, because the rollback then takes
    // the version with it. A failed version write counts in a tolerant step too, since the step
    // would otherwise run again next time.
    void finishStep(platform::SchemaVersion v)
    {
        QSqlError e;
        const QString text = platform::schemaVersionText(v);
        if (!writeSetting(db_, QStringLiteral("updatever"), text, &e)) {
            failed_ = true;
            r_.errors << QStringLiteral("updatever: ") + platform::errorText(e);
        }
        r_.applied << text;
    }

    bool failed() const { return failed_; }
    void fail(const QString &why) { failed_ = true; r_.errors << why; }
    QSqlDatabase &db() { return db_; }

private:
    QSqlDatabase db_;
    const Dialect &d_;
    UpgradeResult &r_;
    bool failed_ = false;
};

// Splits what the dialect returns for a table: the first entry is the CREATE TABLE, the others go
// to *indexes. The table must be in the schema, as the lookup is dereferenced directly.
QString createTableSql(const Dialect &d, const QString &name, platform::SchemaVersion v, QStringList *indexes)
{
    const platform::Table *t = schemaTable(name);
    QStringList all = d.createTable(*t, v);
    const QString create = all.takeFirst();
    *indexes = all;
    return create;
}

std::vector<Stmt> statementsOf(const QString &first, const QStringList &more)
{
    std::vector<Stmt> out{{first, {}}};
    for (const QString &s : more)
        out.push_back({s, {}});
    return out;
}

// The column change of step 2.23 on one table: the numeric kind becomes its text.
std::vector<Stmt> kindAsText(const Dialect &d, const QString &table, const QString &defaultName,
                             const QString &zero, const QString &one)
{
    // Works through a spare column because the values change along with the type: add tmp,
    // translate into it, drop changeMethod, rename tmp. The old column must still be there for the
    // UPDATE and be gone before the rename.
    platform::Column tmp;
    tmp.name = QStringLiteral("tmp");
    tmp.type = platform::ColumnType::Text;
    tmp.width = 4;
    std::vector<Stmt> s;
    s.push_back({d.addColumn(table, tmp), {}});
    // For TabSortStorageChange a 0 becomes 出库 and a 1 becomes 入库; another number or NULL becomes
    // NULL. The texts are bound in the order of the WHEN branches.
    s.push_back({QStringLiteral("UPDATE %1 SET tmp = CASE changeMethod WHEN 0 THEN ? WHEN 1 THEN ? ELSE NULL END").arg(table),
                 {zero, one}});
    switch (d.engine()) {
    case Engine::SqlServer:
        // SQL Server refuses to drop a column while a default constraint depends on it, so the
        // constraint goes first, by name.
        s.push_back({QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, defaultName), {}});
        break;
    case Engine::Postgres:
        s.push_back({QStringLiteral("ALTER TABLE %1 ALTER COLUMN changeMethod DROP DEFAULT").arg(table), {}});
        break;
    case Engine::Sqlite:
        break;   // a default is part of the column there and goes with it
    }
    s.push_back({QStringLiteral("ALTER TABLE %1 DROP COLUMN changeMethod").arg(table), {}});
    if (d.is(Engine::SqlServer))
        s.push_back({QStringLiteral("EXEC sp_rename '%1.tmp', 'changeMethod', 'COLUMN'").arg(table), {}});
    else
        s.push_back({QStringLiteral("ALTER TABLE %1 RENAME COLUMN tmp TO changeMethod").arg(table), {}});
    return s;
}

struct Step {
    platform::SchemaVersion version;
    bool tolerated;
    std::function<bool(int verType)> applies;
    std::function<void(Upgrade &)> run;
};

// Takes the definition from the schema, so a step does not repeat it. Both names must exist there,
// since the lookups are dereferenced directly.
const platform::Column &schemaColumn(const char *table, const char *column)
{
    return *schemaTable(QString::fromUtf8(table))->column(QString::fromUtf8(column));
}

// The indexes a version adds to a table (none where the engine cannot make one).
void createIndexesOf(Upgrade &u, const QString &table, platform::SchemaVersion version, bool tolerated)
{
    const platform::Table &t = *schemaTable(table);
    for (const platform::Index &ix : t.indexes)
        if (ix.since == version)
            u.run({{u.dialect().createIndex(t, ix), {}}}, tolerated);
}

// The list must stay in ascending order: it runs from front to back, and the last version written
// is the one the database keeps. A new step needs a number above the existing ones, or databases
// already past it would skip it.
std::vector<Step> steps()
{
    auto always = [](int) { return true; };
    return {
        {210, true, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             std::vector<Stmt> s;
             switch (d.engine()) {
             case Engine::SqlServer:
                 // The name is dropped both as a constraint and as an index; the form that does
                 // not exist is rejected, which this tolerant step ignores.
                 s.push_back({QStringLiteral("ALTER TABLE dbo.TabGoods DROP CONSTRAINT IX_TabGoods_CheckGoodsCode"), {}});
                 s.push_back({QStringLiteral("DROP INDEX IX_TabGoods_CheckGoodsCode ON dbo.TabGoods"), {}});
                 s.push_back({QStringLiteral("ALTER TABLE TabCustomer ALTER COLUMN CustomerGrade int NULL"), {}});
                 break;
             case Engine::Postgres:
                 s.push_back({QStringLiteral("DROP INDEX IX_TabGoods_CheckGoodsCode"), {}});
                 s.push_back({QStringLiteral("ALTER TABLE TabCustomer ALTER COLUMN CustomerGrade TYPE integer"), {}});
                 s.push_back({QStringLiteral("ALTER TABLE TabCustomer ALTER COLUMN CustomerGrade DROP NOT NULL"), {}});
                 break;
             case Engine::Sqlite:
                 // SQLite cannot change a column; the schema declares it nullable from the start.
                 s.push_back({QStringLiteral("DROP INDEX IX_TabGoods_CheckGoodsCode"), {}});
                 break;
             }
             u.run(s, true);
         }},
        {211, true, always, [](Upgrade &u) {
             // Flips a sign, so it must take effect only once: 5 becomes -5, and a second run
             // would restore 5.
             u.run({{QStringLiteral("UPDATE TabSell SET sellMoneyShort = -sellMoneyShort"), {}}}, true);
         }},
        {223, false, [](int verType) { return verType == 2; }, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             // The constraint must be given by its name in the database, which here does not
             // follow the table's name.
             u.run(kindAsText(d, QStringLiteral("TabSortStorageChange"), QStringLiteral("DF_TabChange_changeMethod"),
                              QStringLiteral("出库"), QStringLiteral("入库")), false);
             u.run(kindAsText(d, QStringLiteral("TabSortMoneyChange"), QStringLiteral("DF_TabSortMoneyChange_changeMethod"),
                              QStringLiteral("支出"), QStringLiteral("收入")), false);
         }},
        {226, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             const QString product = d.moneyProduct(QStringLiteral("listUnitPrice"), QStringLiteral("listCount"));
             // Adds to the stored profit and would add again if repeated, so it has to commit
             // together with its version.
             u.run({{QStringLiteral("UPDATE TabList SET ListProfit = ListProfit + %1 + listMoney "
                                    "WHERE ListRebate < 1 AND EXISTS (SELECT 1 FROM TabSell "
                                    "WHERE TabSell.sellCodeNumber = TabList.listCodeNumber AND TabSell.sellCustomer > 0)")
                         .arg(product), {}}}, false);
         }},
        {230, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             QStringList indexes;
             const QString create = createTableSql(d, QStringLiteral("TabEmployee"), 230, &indexes);
             std::vector<Stmt> s = statementsOf(create, indexes);
             s.push_back({d.addColumn(QStringLiteral("TabSell"), schemaColumn("TabSell", "SellEmployeeKey")), {}});
             u.run(s, false);
         }},
        {231, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             QStringList indexes;
             // ListId may be empty: the saves leave it out.
             const QString create = createTableSql(d, QStringLiteral("TabMarks"), 231, &indexes);
             std::vector<Stmt> s = statementsOf(create, indexes);
             // Gives each customer whose customerMarks is not 0 one row with ListId -1 and UserId
             // 0. NULL gets none, because NULL <> 0 is not true in SQL. %1 and %2 are SQL
             // expressions from the dialect; only the memo is bound.
             s.push_back({QStringLiteral("INSERT INTO TabMarks (ListId, CustomerId, MarksCount, MarksDate, MarksMemo, UserId) "
                                         "SELECT -1, customerId, %1, %2, ?, 0 FROM TabCustomer WHERE customerMarks <> 0")
                              .arg(d.numberAsMoney(QStringLiteral("customerMarks")), d.nowExpression()),
                          {QStringLiteral("系统升级")}});
             u.run(s, false);
         }},
        {232, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             u.run({{d.addColumn(QStringLiteral("TabStorageChange"), schemaColumn("TabStorageChange", "changeUser")), {}},
                    {QStringLiteral("UPDATE TabStorageChange SET changeUser = 0"), {}}}, false);
         }},
        {252, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             QSqlError e;
             const auto price = settingValue(u.db(), QStringLiteral("会员默认售价"), QStringLiteral("售价1"), &e);
             if (!price)
                 u.fail(QStringLiteral("会员默认售价: ") + platform::errorText(e));
             // These run even after a failed read, with the default standing in for the setting,
             // so that further errors are gathered. The rollback then discards what they wrote.
             u.run({{d.addColumn(QStringLiteral("TabCustomer"), schemaColumn("TabCustomer", "CustomerPrice")), {}},
                    {QStringLiteral("UPDATE TabCustomer SET CustomerPrice = ?"), {price.value_or(QStringLiteral("售价1")).trimmed()}}},
                   false);
         }},
        {253, false, always, [](Upgrade &u) {
             QStringList indexes;
             const QString create = createTableSql(u.dialect(), QStringLiteral("TabLog"), 253, &indexes);
             u.run(statementsOf(create, indexes), false);
         }},
        {254, false, always, [](Upgrade &u) {
             const Dialect &d = u.dialect();
             std::vector<Stmt> s;
             for (const char *c : {"Hairmoney", "hairpoint", "hairbirthpoint", "hairHolpoint"})
                 s.push_back({d.addColumn(QStringLiteral("integral"), schemaColumn("integral", c)), {}});
             u.run(s, false);
         }},
        {255, false, always, [](Upgrade &u) { createIndexesOf(u, QStringLiteral("TabList"), 255, false); }},
        // Tolerant: the indexes are already there where a backup of 2.55 was restored over a
        // newer database.
        {256, true, always, [](Upgrade &u) { createIndexesOf(u, QStringLiteral("TabGoods"), 256, true); }},
    };
}

} // namespace

UpgradeResult upgradeSchema(QSqlDatabase db, int verType)
{
    UpgradeResult r;
    QSqlError e;
    const auto versionFailed = [&r, &e] {
        r.errors << QStringLiteral("updatever: ") + platform::errorText(e);
        return r;
    };
    // A missing version is inserted outside the transaction, as the store does.
    const auto stored = settingValue(db, QStringLiteral("updatever"), QStringLiteral("2.0"), &e);
    if (!stored)
        return versionFailed();
    r.from = *stored;
    r.reached = *stored;

    platform::Transaction tx(db);
    if (!tx.isActive()) {
        r.errors << tx.error().text();
        return r;
    }
    // Another till may be upgrading right now: writing the version row waits for its
    // transaction, and the version is read again here, so no step runs twice.
    if (!platform::execSql(db, QStringLiteral("UPDATE TabSetting SET SettingValue = SettingValue WHERE SettingId = ?"),
                           {QStringLiteral("updatever")}, &e)) {
        return versionFailed();
    }
    // This reading counts. If the first one gave 2.0 and another till has since committed 2.56,
    // this one gives 2.56 and the loop below finds nothing to do.
    const auto current = settingValue(db, QStringLiteral("updatever"), QStringLiteral("2.0"), &e);
    if (!current)
        return versionFailed();
    r.from = *current;
    r.reached = *current;
    const platform::SchemaVersion from = storedVersion(*current);
    Upgrade u(db, r);
    for (const Step &s : steps()) {
        // Compares with the version at the start of the run. A stored "2.31" gives 231, so 2.32 is
        // the first step to run and 2.52 to 2.56 follow. A step that does not apply writes no
        // version; the next one that runs moves the database past its number.
        if (s.version <= from || !s.applies(verType))
            continue;
        s.run(u);
        u.finishStep(s.version);
    }
    if (u.failed()) {
        // Nothing of this run remains, so applied is emptied, while reached keeps the version read
        // under the lock. The errors stay for the caller.
        tx.rollback();
        r.applied.clear();
        return r;
    }
    if (!tx.commit()) {
        r.errors << tx.error().text();
        r.applied.clear();
        return r;
    }
    if (!r.applied.isEmpty())
        r.reached = r.applied.last();
    r.ok = true;
    return r;
}

bool DataModify(QSqlDatabase db, int verType)
{
    const UpgradeResult r = upgradeSchema(db, verType);
    if (r.ok)
        return true;
    platform::messageBox(QStringLiteral("数据升级发生错误！"), QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok);
    // No return follows, so exitProcess must not come back.
    platform::exitProcess(1);
}

} // namespace core
