/*
 * Keeps the rows of named cursors as tables of one in-memory SQLite database, and steps through,
 * searches, edits and reverts them there. The engine owns the connection, finds cursors by name
 * and tells them when a server transaction commits or rolls back. Triggers on a cursor's table
 * record the values as read, and sending, commit and rollback move those records between pending,
 * sent and settled. The current row is remembered with its sort keys, so a step can start from a
 * row that was just removed. A load that has begun must be closed with endLoad, which brings back
 * the triggers and the tracking.
 */
#include "cursor.h"
#include "sqlite_util.h"

#include "money.h"
#include "schemadef.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>

namespace cursor {

// The type written into CREATE TABLE, which kindOfDeclaredType maps back to the same kind. Auto
// gives an empty text, and recreate then declares the column without a type.
QString declaredType(Kind k)
{
    switch (k) {
    case Kind::Integer: return QStringLiteral("INTEGER");
    case Kind::Real: return QStringLiteral("REAL");
    case Kind::Text: return QStringLiteral("TEXT");
    case Kind::Money: return QStringLiteral("MONEY");
    case Kind::DateTime: return QStringLiteral("DATETIME");
    case Kind::Bool: return QStringLiteral("BOOLEAN");
    case Kind::Blob: return QStringLiteral("BLOB");
    case Kind::Auto: break;
    }
    return {};
}

// Goes by parts of the name, so lengths and variants are covered: "nvarchar(20)" is Text,
// "smallmoney" Money, "timestamp" DateTime. The first match wins, and a type that matches nothing
// is Auto.
Kind kindOfDeclaredType(const QString &d)
{
    const QString t = d.toUpper();
    if (t.isEmpty())
        return Kind::Auto;
    if (t.contains(QLatin1String("MONEY")) || t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL")))
        return Kind::Money;
    // BIT is compared whole, not searched for inside the name like the others.
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT"))
        return Kind::Bool;
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return Kind::DateTime;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
        return Kind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Kind::Real;
    if (t.contains(QLatin1String("BLOB")))
        return Kind::Blob;
    return Kind::Auto;
}

// ---------------------------------------------------------------- Engine

namespace {
// Lets the triggers ask for the engine's tracking flag in their WHEN clause. It is read while the
// statement runs, so switching tracking needs no change to the triggers.
void trackingFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int(ctx, Engine::instance().tracking() ? 1 : 0);
}
} // namespace

Engine &Engine::instance()
{
    static Engine e;
    return e;
}

Engine::Engine()
    : connName_(QStringLiteral("till-cursor-engine")),
      // A named in-memory database with a shared cache: a SQLite server's connection can
      // attach it and copy rows into a cursor with one statement of its own.
      sharedName_(QStringLiteral("file:till-cursors-%1?mode=memory&cache=shared").arg(QCoreApplication::applicationPid()))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
    // Without this option SQLite would take the "file:...?mode=memory" name as the name of a file
    // on disk.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(sharedName_);
    db.open();
    db_ = *static_cast<sqlite3 *const *>(db.driver()->handle().data());
    // Has to be registered before the first cursor is used: the WHEN clause of the tracking
    // triggers calls it.
    sqlite3_create_function(db_, "cursor_tracking", 0, SQLITE_UTF8, nullptr, trackingFunction, nullptr, nullptr);
    // Memory only: no journal needed beyond the statement's own undo.
    sqlite3_exec(db_, "PRAGMA journal_mode=MEMORY; PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
    // The connection name is passed on because a cursor reacts only to the server connection it
    // belongs to.
    platform::Transaction::addFinishListener([this](const QString &conn, bool ok) {
        if (ok)
            committed(conn);
        else
            rolledBack(conn);
    });
}

QSqlDatabase Engine::database() const { return QSqlDatabase::database(connName_, false); }

// Returns the query even when preparing or running it failed; the caller finds out from
// lastError(), as exec does. Money is bound as its integer units, the form a Money column holds.
QSqlQuery Engine::query(const QString &sql, const QVariantList &params) const
{
    QSqlQuery qy(database());
    qy.setForwardOnly(true);
    if (!qy.prepare(sql))
        return qy;
    for (const QVariant &p : params)
        qy.addBindValue(p.metaType() == QMetaType::fromType<Money>() ? QVariant(qlonglong(p.value<Money>().units())) : p);
    qy.exec();
    return qy;
}

bool Engine::exec(const QString &sql, const QVariantList &params, QSqlError *error) const
{
    QSqlQuery qy = query(sql, params);
    if (qy.lastError().isValid()) {
        if (error)
            *error = qy.lastError();
        return false;
    }
    return true;
}

// Ignores case, as SQLite does for table names: "Sales" and "sales" would be the same table. Null
// when no cursor has the name.
Cursor *Engine::cursor(const QString &name) const
{
    for (Cursor *c : cursors_)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// A number that rises when rows were changed on this connection by anything but a cursor's own
// statements. With 100 changes seen and 103 counted now, the epoch goes up by one, whatever the
// number of rows. A cursor whose count carries an older epoch counts again.
quint64 Engine::epoch()
{
    const qint64 now = sqlite3_total_changes64(db_);
    if (now != seenChanges_) {
        seenChanges_ = now;
        ++epoch_;
    }
    return epoch_;
}

// Takes the changes made so far as known, without raising the epoch. The pattern is epoch(), the
// cursor's own statement, absorb(): the first call still notices what others changed before, the
// last one hides the statement and the rows its triggers wrote. Left out, each edit would make the
// other cursors count their rows again.
void Engine::absorb() { seenChanges_ = sqlite3_total_changes64(db_); }

// The number is padded to at least six digits: 7 gives "_c000007", and numbers past 999999 just
// get longer.
QString Engine::uniqueName() { return QStringLiteral("_c%1").arg(++serial_, 6, 10, QChar('0')); }

// The server has kept what was sent, so the cursors of that connection forget the values set aside
// for a rollback. Changes made after the sending stay pending.
void Engine::committed(const QString &connectionName)
{
    for (Cursor *c : cursors_)
        if (c->serverConnection == connectionName)
            c->acceptSent();
}

// The server has dropped what was sent, so it becomes pending again in the cursors of that
// connection.
void Engine::rolledBack(const QString &connectionName)
{
    for (Cursor *c : cursors_)
        if (c->serverConnection == connectionName)
            c->unsend();
}

// Auto stands for "not known": no schema set, no table name, or a table or column the schema does
// not have.
Kind Engine::serverKind(const QString &table, const QString &column) const
{
    if (!schema_ || table.isEmpty())
        return Kind::Auto;
    const platform::Table *t = schema_->table(table);
    const platform::Column *c = t ? t->column(column) : nullptr;
    if (!c)
        return Kind::Auto;
    switch (c->type) {
    case platform::ColumnType::Integer: return Kind::Integer;
    case platform::ColumnType::Text: return Kind::Text;
    case platform::ColumnType::Money: case platform::ColumnType::Decimal: return Kind::Money;
    case platform::ColumnType::Double: return Kind::Real;
    case platform::ColumnType::DateTime: case platform::ColumnType::Date: return Kind::DateTime;
    case platform::ColumnType::Bit: return Kind::Bool;
    }
    return Kind::Auto;
}

void Engine::add(Cursor *c)
{
    // A new cursor of a name in use replaces the old one's table; the old object stays
    // but is no longer found by name.
    if (Cursor *old = cursor(c->name()))
        remove(old);
    cursors_.push_back(c);
}

// Takes the cursor off the list and leaves its table alone; a cursor that is no longer listed is
// no error.
void Engine::remove(Cursor *c) { cursors_.erase(std::remove(cursors_.begin(), cursors_.end(), c), cursors_.end()); }

// ---------------------------------------------------------------- Cursor

Cursor::Cursor(const QString &name, const Schema &columns, QObject *parent)
    : QObject(parent), name_(name), cols_(columns)
{
    // Registering takes the name away from an older cursor, and recreate then drops the table that
    // one left under it.
    Engine::instance().add(this);
    recreate(columns);
}

Cursor::~Cursor()
{
    sqlite3_finalize(load_);
    load_ = nullptr;
    sqlite3_finalize(loadMany_);
    loadMany_ = nullptr;
    dropStatements();
    clearKeys();
    Engine &e = Engine::instance();
    // A cursor replaced by a newer one of the same name must not drop the tables, which now belong
    // to the newer one.
    if (e.cursor(name_) == this) {
        dropTables();
        e.remove(this);
    }
}

QString Cursor::q(const QString &ident) const { return sqlite::quote(ident); }
// Names a bookkeeping table after the cursor: for a cursor "sales", t("o") is the quoted name
// sales$o.
QString Cursor::t(const char *suffix) const { return sqlite::quote(name_ + QLatin1Char('$') + QLatin1String(suffix)); }

// Runs a statement of the cursor's own between epoch() and absorb(), so that other cursors do not
// take it for a foreign change. The error stays in err_.
bool Cursor::run(const QString &sql, const QVariantList &params) const
{
    Engine &e = Engine::instance();
    e.epoch();
    const bool ok = sqlite::exec(e.handle(), sql, params, &err_);
    e.absorb();
    return ok;
}

namespace {
// Keys of the statements a cursor keeps.
enum StatementKey : int {
    // The keys share one number space, so the ranges must not meet. Looking up column 3 without
    // regard to case is 100000 + 2 * 3 + 1 = 100007, below the steps, which begin at 200000.
    kRow = 1, kKeys, kFirst, kLast, kCount, kPrecedes, kInsert, kDelete, kHasChanges,
    kUpdate = 1000,      // + column
    kFind = 100000,      // + 2 * column + ignoring case
    kStep = 200000,      // + see stepKey
};

// Eight numbers per level leave room for the alternatives 0 to 4. Forward, level 2, alternative 3
// gives 200000 + 100000 + 16 + 3 = 300019; the same step backward is 200019.
int stepKey(bool forward, int level, int alternative) { return kStep + (forward ? 1 : 0) * 100000 + level * 8 + alternative; }

// Runs a cursor's own changing statement (kept, with its values bound) and readies it again.
bool stepOwn(sqlite3_stmt *st, QSqlError *err)
{
    // Called first, so that changes made by others are noted before absorb() below takes over the
    // counter.
    Engine &e = Engine::instance();
    e.epoch();
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && err)
        *err = sqlite::error(e.handle());
    sqlite3_reset(st);
    // The statement is kept for later calls; without this it would hold on to the last value
    // bound, which may be a large text or blob.
    sqlite3_clear_bindings(st);
    e.absorb();
    return rc == SQLITE_DONE;
}

// The terms of an ORDER BY text split at its top-level commas.
QStringList splitTerms(const QString &order)
{
    // Commas inside quotes, brackets or parentheses do not split: substr(name,1,2), "a,b" DESC
    // gives the two terms substr(name,1,2) and "a,b" DESC. A doubled quote closes and opens again
    // at once, which comes out right. The result has at least one term, and an empty text or a
    // comma at the end gives an empty one.
    QStringList out;
    int depth = 0;
    QChar quote;
    QString cur;
    for (const QChar ch : order) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'"' || ch == u'\'' || ch == u'`') {
            quote = ch;
        } else if (ch == u'[') {
            quote = u']';
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            --depth;
        } else if (ch == u',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += ch;
    }
    out << cur.trimmed();
    return out;
}
} // namespace

// The SQL is built only when the key is new, so the key must stand for everything in the text that
// can vary while statements are kept. What the key leaves out, such as the order, may change only
// together with dropStatements(). The map owns the statement: callers reset it and never finalize
// it. One that failed to prepare is not kept and is tried again next time.
sqlite3_stmt *Cursor::cached(int key, const std::function<QString()> &sql) const
{
    auto it = stmts_.find(key);
    if (it != stmts_.end())
        return it->second;
    sqlite3_stmt *st = prepare(sql());
    if (st)
        stmts_.emplace(key, st);
    return st;
}

// After this, pointers got from cached() are no longer valid.
void Cursor::dropStatements()
{
    for (auto &[k, st] : stmts_)
        sqlite3_finalize(st);
    stmts_.clear();
}

void Cursor::clearKeys()
{
    for (sqlite3_value *v : keys_)
        sqlite3_value_free(v);
    keys_.clear();
}

// Copies the values, since those of a column belong to the statement and are gone at its next step
// or reset. The parameter from is the column of the first key; the statements used here put one
// other column, the row id or a constant, before the keys.
void Cursor::setKeys(sqlite3_stmt *st, int from)
{
    clearKeys();
    for (size_t i = 0; i < terms_.size(); ++i)
        keys_.push_back(sqlite3_value_dup(sqlite3_column_value(st, from + int(i))));
}

// Begins with a comma so that it can follow "SELECT rowid" directly: ", price, name" for two
// terms, and nothing at all without an order.
QString Cursor::keyList() const
{
    QString r;
    for (const OrderTerm &t : terms_)
        r += QStringLiteral(", ") + t.expr;
    return r;
}

// The row id at the end makes the order total, so rows with equal keys have a fixed sequence and a
// step cannot skip or repeat one. For "price DESC, name" the reverse is "price ASC, name DESC,
// rowid DESC".
QString Cursor::orderBy(bool reverse) const
{
    // A text that was not understood is used as it stands and cannot be turned round, so reverse
    // has no effect here; step and toEnd go through rowIds() in that case.
    if (!plainOrder_)
        return order_ + QStringLiteral(", rowid");
    QStringList parts;
    for (const OrderTerm &t : terms_)
        parts << t.expr + ((t.desc != reverse) ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    parts << (reverse ? QStringLiteral("rowid DESC") : QStringLiteral("rowid ASC"));
    return parts.join(QStringLiteral(", "));
}

// Splits the order into expressions and directions. True with no terms means plain row id order;
// false means the text is usable in ORDER BY but not for stepping by keys.
bool Cursor::parseOrder()
{
    terms_.clear();
    plainOrder_ = true;
    if (order_.trimmed().isEmpty())
        return true;
    static const QRegularExpression dir(QStringLiteral("\\s+(ASC|DESC)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nulls(QStringLiteral("\\sNULLS\\s+(FIRST|LAST)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    for (QString term : splitTerms(order_)) {
        bool desc = false;
        // The blank before the word is required, so a column that is itself called desc stays an
        // expression. In "name DESC NULLS LAST" nothing is cut off here, and the next test then
        // refuses the term.
        if (const QRegularExpressionMatch m = dir.match(term); m.hasMatch()) {
            desc = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            term.truncate(m.capturedStart());
        }
        term = term.trimmed();
        // One such term spoils the whole order: the terms already collected are dropped, because
        // the steps need the complete list.
        if (term.isEmpty() || nulls.match(term).hasMatch()) {
            terms_.clear();
            plainOrder_ = false;
            return false;
        }
        terms_.push_back({term, desc});
    }
    return true;
}

// Adjusts a count that is still current, 10 to 9 after one removal, and leaves an outdated one to
// be read again by rowCount(). It relies on the statement having been absorbed already: otherwise
// the epoch would move here and the count would be thrown away after each edit.
void Cursor::countChanged(qint64 delta)
{
    ++ownChanges_;
    if (countEpoch_ == Engine::instance().epoch())
        count_ += delta;
}

sqlite3_stmt *Cursor::prepare(const QString &sql) const
{
    return sqlite::prepare(Engine::instance().handle(), sql, &err_);
}

int Cursor::columnIndex(const QString &name) const
{
    for (int i = 0; i < cols_.size(); ++i)
        if (cols_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Cursor::columnNames() const
{
    QStringList r;
    for (const Column &c : cols_)
        r << c.name;
    return r;
}

// The kept statements go first, since SQLite refuses to drop a table that a running statement
// still reads. Indexes and triggers disappear together with their table.
void Cursor::dropTables()
{
    dropStatements();
    QStringList drops{QStringLiteral("DROP TABLE IF EXISTS %1").arg(q(name_))};
    for (const char *s : {"o", "i", "d", "so", "si", "sd", "k"})
        drops << QStringLiteral("DROP TABLE IF EXISTS %1").arg(t(s));
    runUnjournaled(drops);
}

bool Cursor::runUnjournaled(const QStringList &statements)
{
    // The memory database keeps the pages a statement frees in its journal until it ends:
    // dropping a table of a million rows would hold its size twice. Outside a transaction
    // there is nothing to roll back to, so these go without one.
    sqlite3 *h = Engine::instance().handle();
    // SQLite does not change the journal mode inside a transaction, so in that case the statements
    // run with the journal they have. The variable off remembers whether the mode has to be set
    // back.
    const bool off = sqlite3_get_autocommit(h) && sqlite3_exec(h, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool ok = true;
    // run() stands on the left so that the remaining statements are still executed after one has
    // failed.
    for (const QString &sql : statements)
        ok = run(sql) && ok;
    if (off)
        sqlite3_exec(h, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
    return ok;
}

// Starts over with the given columns: rows, pending changes and sent changes are lost, while the
// list of wanted indexes is kept and built again.
void Cursor::recreate(const Schema &columns)
{
    cols_ = columns;
    // Done before BEGIN below, because runUnjournaled can do without the journal only outside a
    // transaction.
    dropTables();
    QStringList defs;
    for (const Column &c : cols_) {
        QString d = q(c.name);
        const QString type = declaredType(c.kind);
        if (!type.isEmpty())
            d += QLatin1Char(' ') + type;
        // The default is written in stored form, units for Money for example, so that a row made
        // by append() reads back like one that was set.
        if (c.defaultValue.isValid() && !c.defaultValue.isNull())
            d += QStringLiteral(" DEFAULT ") + sqlite::literal(toStored(c.defaultValue, c.kind));
        defs << d;
    }
    // SQLite has no tables without columns.
    if (defs.isEmpty())
        defs << q(QStringLiteral("_none"));
    // The table, its bookkeeping, triggers and indexes as one change of the schema.
    sqlite3 *h = Engine::instance().handle();
    // Joins a transaction that is already open and then leaves the COMMIT to whoever opened it.
    const bool tx = sqlite3_get_autocommit(h) && sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(q(name_), defs.join(QStringLiteral(", "))));
    createBookkeeping();
    makeIndexes();
    if (tx && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    current_ = 0;
    clearKeys();
    count_ = 0;
    // An empty table needs no counting: the zero is marked as current.
    countEpoch_ = Engine::instance().epoch();
    ++ownChanges_;
    emit reset();
}

void Cursor::createBookkeeping()
{
    // Values as read of changed rows (o) and deleted rows (d); added rows (i); and the same
    // three for changes sent inside a server transaction not yet committed (s*).
    QStringList cl;
    for (const Column &c : cols_)
        cl << q(c.name);
    const QString colList = cl.join(QStringLiteral(", "));
    QStringList oldList;
    for (const Column &c : cols_)
        oldList << QStringLiteral("OLD.") + q(c.name);
    const QString olds = oldList.join(QStringLiteral(", "));
    for (const char *s : {"o", "d", "so", "sd"})
        run(QStringLiteral("CREATE TABLE %1 (rid INTEGER PRIMARY KEY, %2)").arg(t(s), colList));
    for (const char *s : {"i", "si"})
        run(QStringLiteral("CREATE TABLE %1 (rid INTEGER PRIMARY KEY)").arg(t(s)));
    // Holds one column per row: the one whose value was drawn by the server when the row was
    // inserted.
    run(QStringLiteral("CREATE TABLE %1 (rid INTEGER PRIMARY KEY, col INTEGER)").arg(t("k")));
    const QString T = q(name_);
    // The first change of a row saves its values and later ones find the entry there: with a price
    // going from 5 to 6 to 7, the 5 stays. An added row saves nothing, as it has no values as
    // read.
    run(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN cursor_tracking() AND NOT EXISTS "
                       "(SELECT 1 FROM %3 WHERE rid = OLD.rowid) BEGIN "
                       "INSERT OR IGNORE INTO %4 VALUES (OLD.rowid, %5); END")
            .arg(q(name_ + QStringLiteral("$tu")), T, t("i"), t("o"), olds));
    createRowTriggers();
}

// A trigger runs a program of its own for every row, even when its condition is false:
// a fill, which records nothing, goes without those of inserts and deletes (without them
// the old rows also go at once, as a whole table).
void Cursor::createRowTriggers()
{
    // Runs after the insert because the new row id is not yet known before it.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN cursor_tracking() BEGIN "
                       "INSERT OR IGNORE INTO %3(rid) VALUES (NEW.rowid); END")
            .arg(q(name_ + QStringLiteral("$ti")), q(name_), t("i")));
    QStringList oldList;
    for (const Column &c : cols_)
        oldList << QStringLiteral("OLD.") + q(c.name);
    // The statements depend on their order. A changed row takes its values as read from the o
    // table: read as 5, changed to 6, then deleted, it is kept as 5. The second statement saves
    // the present values of an unchanged row; it is ignored if the first one wrote, and skips an
    // added row. Only then are the entries for changed and added removed, so a row added and
    // deleted again leaves no trace.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE DELETE ON %2 WHEN cursor_tracking() BEGIN "
                       "INSERT OR IGNORE INTO %3 SELECT * FROM %4 WHERE rid = OLD.rowid; "
                       "INSERT OR IGNORE INTO %3 SELECT OLD.rowid, %5 WHERE NOT EXISTS (SELECT 1 FROM %6 WHERE rid = OLD.rowid); "
                       "DELETE FROM %4 WHERE rid = OLD.rowid; "
                       "DELETE FROM %6 WHERE rid = OLD.rowid; END")
            .arg(q(name_ + QStringLiteral("$td")), q(name_), t("d"), t("o"), oldList.join(QStringLiteral(", ")), t("i")));
}

void Cursor::dropRowTriggers()
{
    for (const char *s : {"$ti", "$td"})
        run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(q(name_ + QLatin1String(s))));
}

// Index names are made from the position in the lists ($x1, $o1, $f1), the same numbers that
// addIndex, setOrder and find give when they append. IF NOT EXISTS lets this be called after a
// load, when most of them are already there.
void Cursor::makeIndexes()
{
    int n = 0;
    for (const IndexDef &d : indexes_)
        createLookupIndex(++n, d);
    for (int i = 0; i < orderIndexes_.size(); ++i)
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(q(name_ + QStringLiteral("$o%1").arg(i + 1)), q(name_), orderIndexes_[i]));
    for (int i = 0; i < findIndexes_.size(); ++i)
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(q(name_ + QStringLiteral("$f%1").arg(i + 1)), q(name_), q(findIndexes_[i])));
}

// The definition is remembered, so the index comes back after recreate(). The same columns both
// with and without regard to case count as two indexes.
bool Cursor::addIndex(const QString &columns, bool ignoreCase)
{
    for (const IndexDef &d : indexes_)
        if (d.columns.compare(columns, Qt::CaseInsensitive) == 0 && d.nocase == ignoreCase)
            return true;
    indexes_.append({columns, ignoreCase});
    return createLookupIndex(int(indexes_.size()), indexes_.last());
}

// For the columns "code, name" ignoring case, both parts get COLLATE NOCASE and rows with a NULL
// code are left out. A text without any column name gives false.
bool Cursor::createLookupIndex(int n, const IndexDef &d)
{
    QStringList parts;
    for (const QString &c : d.columns.split(QLatin1Char(','), Qt::SkipEmptyParts))
        parts << q(c.trimmed()) + (d.nocase ? QStringLiteral(" COLLATE NOCASE") : QString());
    if (parts.isEmpty())
        return false;
    // Without the rows whose first column is NULL, which no lookup by value finds (SQLite
    // still takes the index for "= ?" on it): a mostly blank column costs little to index.
    return run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3) WHERE %4 IS NOT NULL")
                   .arg(q(name_ + QStringLiteral("$x%1").arg(n)), q(name_), parts.join(QStringLiteral(", ")),
                        q(d.columns.section(QLatin1Char(','), 0, 0).trimmed())));
}

// Empties the cursor for a fill. Row by row, the caller then runs the statements from
// loadStatement(); otherwise the rows are copied in by other means, and there is no way back.
// After true, endLoad must follow; after false, triggers and tracking are already back.
bool Cursor::beginLoad(QSqlError *error, bool rowByRow)
{
    sqlite3 *h = Engine::instance().handle();
    // Row by row, everything below is undone together when the load fails.
    loadTx_ = rowByRow && sqlite3_get_autocommit(h) && sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The indexes stay: kept up to date as the rows go in, they cost less than a scan of
    // the whole table for each one afterwards.
    dropStatements();
    // Runs inside the transaction, if one was opened, so a rollback brings the pending changes
    // back together with the rows.
    clearChanges();
    current_ = 0;
    clearKeys();
    dropRowTriggers();
    {
        TrackingOff off;
        const QString clear = QStringLiteral("DELETE FROM %1").arg(q(name_));
        // Row by row the old rows must come back if the read fails; a copy has no way back.
        if (!(loadTx_ ? run(clear) : runUnjournaled({clear}))) {
            if (error) *error = err_;
            if (loadTx_)
                sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            loadTx_ = false;
            // After a rollback the triggers exist again already, which their IF NOT EXISTS allows
            // for.
            createRowTriggers();
            return false;
        }
    }
    // The switch belongs to the engine, not to this cursor: until endLoad turns it on again, no
    // cursor records its changes.
    Engine::instance().setTracking(false);
    if (!rowByRow)
        return true;
    QStringList marks;
    for (int i = 0; i < cols_.size(); ++i)
        marks << QStringLiteral("?");
    sqlite3_finalize(load_);
    // One parameter per column, in the order of the columns.
    load_ = prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(q(name_), marks.join(QLatin1Char(','))));
    if (!load_) {
        if (loadTx_)
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        loadTx_ = false;
        createRowTriggers();
        Engine::instance().setTracking(true);
        if (error) *error = err_;
        return false;
    }
    return true;
}

// Gives an INSERT for that many rows at once, with the parameters running on from row to row: with
// 3 columns, the second column of the second row is parameter 5. Null for less than one row, when
// no row-by-row load is open, or when SQLite cannot prepare it, for one because of too many
// parameters.
sqlite3_stmt *Cursor::loadStatement(int rows)
{
    if (rows <= 1 || !load_)
        return rows == 1 ? load_ : nullptr;
    // Only the statement for the last size is kept, so changing sizes back and forth prepares it
    // anew each time.
    if (loadMany_ && loadManyRows_ == rows)
        return loadMany_;
    sqlite3_finalize(loadMany_);
    loadMany_ = nullptr;
    loadManyRows_ = 0;
    QStringList marks;
    for (int i = 0; i < cols_.size(); ++i)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int r = 0; r < rows; ++r)
        all << one;
    loadMany_ = prepare(QStringLiteral("INSERT INTO %1 VALUES %2").arg(q(name_), all.join(QLatin1Char(','))));
    if (loadMany_)
        loadManyRows_ = rows;
    return loadMany_;
}

// Closes a load that beginLoad opened, and must be called after a failed read too, with succeeded
// false.
bool Cursor::endLoad(QSqlError *error, bool succeeded)
{
    sqlite3 *h = Engine::instance().handle();
    // The statements must be finished before the transaction ends: SQLite refuses a COMMIT while a
    // writing statement is still under way.
    sqlite3_finalize(load_);
    load_ = nullptr;
    sqlite3_finalize(loadMany_);
    loadMany_ = nullptr;
    loadManyRows_ = 0;
    bool ok = true;
    if (loadTx_ && !succeeded) {
        // A failed read leaves the rows, indexes and pending changes as they were.
        ok = sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    } else {
        // The rows loaded one by one went in inside a transaction of the engine's own.
        ok = sqlite3_get_autocommit(h) || sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    loadTx_ = false;
    // The rows are the loaded ones, or the old ones again: counted when next asked, and
    // the load's statements are this cursor's own (before any other statement runs, which
    // would count them as a change of every cursor).
    Engine::instance().absorb();
    createRowTriggers();
    Engine::instance().setTracking(true);
    if (!ok && error)
        *error = sqlite::error(h);
    makeIndexes();
    countEpoch_ = 0;
    ++ownChanges_;
    // No row is current after a load, even if the old rows came back: beginLoad cleared the place.
    emit reset();
    return ok;
}

// Counts only when others have changed something since the last count; the cursor's own edits are
// followed by countChanged().
qint64 Cursor::rowCount() const
{
    Engine &e = Engine::instance();
    if (countEpoch_ != e.epoch()) {
        sqlite3_stmt *st = cached(kCount, [&] { return QStringLiteral("SELECT count(*) FROM %1").arg(q(name_)); });
        if (!st)
            return 0;
        count_ = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        // Resetting ends the reading. A SELECT left standing on a row would keep the table in use
        // and block a later DROP TABLE.
        sqlite3_reset(st);
        countEpoch_ = e.epoch();
    }
    return count_;
}

// Reads all ids into memory in the cursor's order, so its cost grows with the table.
std::vector<qint64> Cursor::rowIds() const
{
    std::vector<qint64> ids;
    sqlite3_stmt *st = prepare(QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(q(name_), orderBy(false)));
    if (!st)
        return ids;
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
}

// The kept statements contain the old order in their text and have to go. The current row stays
// current if it still exists, with its keys read again for the new terms.
void Cursor::setOrder(const QString &orderBy)
{
    order_ = orderBy;
    dropStatements();
    if (parseOrder() && !terms_.empty()) {
        QStringList cols;
        for (const OrderTerm &t : terms_)
            cols << t.expr + (t.desc ? QStringLiteral(" DESC") : QString());
        const QString def = cols.join(QStringLiteral(", "));
        // The index has the same expressions and directions as the order, so a step can go
        // straight to its place in it instead of sorting the table.
        if (!orderIndexes_.contains(def, Qt::CaseInsensitive)) {
            orderIndexes_ << def;
            // An expression SQLite cannot index leaves the steps correct, only slower.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(q(name_ + QStringLiteral("$o%1").arg(orderIndexes_.size())), q(name_), def));
        }
    }
    clearKeys();
    if (current_ && !readKeys(current_))
        current_ = 0;
    emit reset();
}

// Lets SQLite sort just these two rows and looks which comes first, so the answer follows the same
// rules as the order itself. False for a row compared with itself and when the first row is
// missing.
bool Cursor::precedes(qint64 a, qint64 b) const
{
    sqlite3_stmt *st = cached(kPrecedes, [&] {
        // The two rows by their ids, never an index scan in the order.
        return QStringLiteral("SELECT rowid FROM %1 NOT INDEXED WHERE rowid IN (?1, ?2) ORDER BY %2 LIMIT 1").arg(q(name_), orderBy(false));
    });
    if (!st)
        return a < b;
    sqlite3_bind_int64(st, 1, a);
    sqlite3_bind_int64(st, 2, b);
    const qint64 firstOne = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return firstOne == a && a != b;
}

// Takes the row's sort keys into keys_. If the row is not there, the old keys stay untouched:
// step() relies on that after a removal, and goTo() on the false.
bool Cursor::readKeys(qint64 rowId)
{
    // The constant 1 keeps the statement valid when there are no terms, and puts the keys at
    // column 1 as setKeys is told.
    sqlite3_stmt *st = cached(kKeys, [&] { return QStringLiteral("SELECT 1%1 FROM %2 WHERE rowid = ?1").arg(keyList(), q(name_)); });
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, rowId);
    const bool there = sqlite3_step(st) == SQLITE_ROW;
    if (there)
        setKeys(st, 1);
    sqlite3_reset(st);
    return there;
}

// Makes a row current. With a statement, its keys are taken from the row it stands on; otherwise
// they are read by id.
void Cursor::land(qint64 rowId, sqlite3_stmt *st)
{
    current_ = rowId;
    if (st)
        setKeys(st, 1);
    else
        readKeys(rowId);
}

// Finds the neighbouring row by comparing keys, without counting or listing rows. With the order
// "price, name" and the current row (5, B) with id 7, going forward asks for price 5, name B and
// id above 7, then for price 5 and name after B, then for a price above 5. The first hit is the
// nearest row. It returns the id, or 0 at the end, and leaves it to the caller to set current_.
qint64 Cursor::step(bool forward)
{
    if (current_ == 0)
        return 0;
    if (!plainOrder_) {
        // An order the steps cannot follow (NULLS FIRST ...): through the list of rows.
        const std::vector<qint64> ids = rowIds();
        const auto it = std::find(ids.begin(), ids.end(), current_);
        if (it == ids.end())
            return 0;
        if (forward)
            return it + 1 == ids.end() ? 0 : *(it + 1);
        return it == ids.begin() ? 0 : *(it - 1);
    }
    // The current row's keys as they are now; a row just removed keeps those it had.
    readKeys(current_);
    const int m = int(terms_.size());
    // The row is gone and no matching keys were remembered, so there is no place to start from.
    if (int(keys_.size()) != m)
        return 0;
    const QString T = q(name_);
    for (int level = m; level >= 0; --level) {
        // Rows equal to the current one on the first `level` keys, then after it on the next.
        int alternatives[2] = {-1, -1};
        if (level == m) {
            alternatives[0] = 4;   // the row id
        } else {
            // Alternatives 0 and 1 lead to larger values, 2 and 3 to smaller ones. A comparison
            // with NULL is never true, so NULL needs its own cases: from NULL upward any value
            // follows, downward nothing does, and below the smallest value come the NULL rows.
            // Descending through 9, 3, NULL, the step from 3 finds nothing under 3 and then takes
            // the NULL row.
            const bool isNull = sqlite3_value_type(keys_[size_t(level)]) == SQLITE_NULL;
            // NULL sorts first: up is towards larger values.
            if (forward != terms_[size_t(level)].desc) {
                alternatives[0] = isNull ? 1 : 0;
            } else if (!isNull) {
                alternatives[0] = 2;
                alternatives[1] = 3;
            }
        }
        for (const int alt : alternatives) {
            if (alt < 0)
                continue;
            sqlite3_stmt *st = cached(stepKey(forward, level, alt), [&] {
                QStringList where;
                // IS instead of =, because two NULL keys must count as equal here.
                for (int j = 0; j < level; ++j)
                    where << QStringLiteral("%1 IS ?%2").arg(terms_[size_t(j)].expr).arg(j + 1);
                const QString e = level < m ? terms_[size_t(level)].expr : QString();
                switch (alt) {
                case 0: where << QStringLiteral("%1 > ?%2").arg(e).arg(level + 1); break;
                case 1: where << QStringLiteral("%1 IS NOT NULL").arg(e); break;
                case 2: where << QStringLiteral("%1 < ?%2").arg(e).arg(level + 1); break;
                case 3: where << QStringLiteral("%1 IS NULL").arg(e); break;
                // Level m has all keys equal, so the row id decides. Its parameter comes after
                // those of the keys: ?3 with two terms.
                default: where << QStringLiteral("rowid %1 ?%2").arg(forward ? QStringLiteral(">") : QStringLiteral("<")).arg(m + 1);
                }
                // Among the rows beyond the current one, the order in the direction of travel puts
                // the nearest first.
                return QStringLiteral("SELECT rowid%1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                    .arg(keyList(), T, where.join(QStringLiteral(" AND ")), orderBy(!forward));
            });
            if (!st)
                return 0;
            for (int j = 0; j < level; ++j)
                sqlite3_bind_value(st, j + 1, keys_[size_t(j)]);
            // Alternatives 1 and 3 have no value of their own in the text, so nothing is bound for
            // them.
            if (alt == 0 || alt == 2)
                sqlite3_bind_value(st, level + 1, keys_[size_t(level)]);
            if (alt == 4)
                sqlite3_bind_int64(st, m + 1, current_);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const qint64 id = sqlite3_column_int64(st, 0);
                // The place moves on to the row found. This frees the keys bound above, which is
                // possible because SQLite made its own copies when binding.
                setKeys(st, 1);
                sqlite3_reset(st);
                return id;
            }
            sqlite3_reset(st);
        }
    }
    return 0;
}

// The last row is found as the first one of the reversed order. An order that cannot be reversed
// goes through the list of ids. An empty table leaves no current row and gives false.
bool Cursor::toEnd(bool lastRow)
{
    current_ = 0;
    clearKeys();
    if (lastRow && !plainOrder_) {
        const std::vector<qint64> ids = rowIds();
        if (!ids.empty())
            land(ids.back());
        return current_ != 0;
    }
    sqlite3_stmt *st = cached(lastRow ? kLast : kFirst, [&] {
        return QStringLiteral("SELECT rowid%1 FROM %2 ORDER BY %3 LIMIT 1").arg(keyList(), q(name_), orderBy(lastRow));
    });
    if (!st)
        return false;
    if (sqlite3_step(st) == SQLITE_ROW)
        land(sqlite3_column_int64(st, 0), st);
    sqlite3_reset(st);
    return current_ != 0;
}

bool Cursor::first() { return toEnd(false); }
bool Cursor::last() { return toEnd(true); }

// Moving past the end leaves no current row, and further calls of next() or previous() stay there;
// first(), last() or goTo() set a place again.
bool Cursor::next()
{
    current_ = step(true);
    if (!current_)
        clearKeys();
    return current_ != 0;
}

bool Cursor::previous()
{
    current_ = step(false);
    if (!current_)
        clearKeys();
    return current_ != 0;
}

bool Cursor::goTo(qint64 rowId)
{
    // The keys are taken only when the row is there: a failed goTo leaves the place as it was.
    if (rowId <= 0 || !readKeys(rowId))
        return false;
    current_ = rowId;
    return true;
}

// Gives the first matching row in the cursor's order, or 0. Looking for NULL finds nothing, since
// the comparison is an =. The current row does not move.
qint64 Cursor::find(const QString &column, const QVariant &value) const
{
    const int c = columnIndex(column);
    if (c < 0)
        return 0;
    bool nocase = false, indexed = false;
    for (const IndexDef &d : indexes_) {
        const QString lead = d.columns.section(QLatin1Char(','), 0, 0).trimmed();
        if (lead.compare(cols_[c].name, Qt::CaseInsensitive) != 0)
            continue;
        indexed = true;
        // Case is ignored only if an index that ignores it covers exactly this column. One on
        // "code,name" serves the lookup of code as an index, but the comparison stays exact.
        if (d.nocase && d.columns.trimmed().compare(cols_[c].name, Qt::CaseInsensitive) == 0)
            nocase = true;
    }
    if (!indexed && !findIndexes_.contains(cols_[c].name, Qt::CaseInsensitive)) {
        // A column looked up gets an index once, so that every later lookup is a step.
        findIndexes_ << cols_[c].name;
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(q(name_ + QStringLiteral("$f%1").arg(findIndexes_.size())), q(name_), q(cols_[c].name)));
    }
    // The case rule is part of the key: an index added later changes it, and the older statement
    // is then no longer used.
    sqlite3_stmt *st = cached(kFind + 2 * c + (nocase ? 1 : 0), [&] {
        return QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?1%3 ORDER BY %4 LIMIT 1")
            .arg(q(name_), q(cols_[c].name), nocase ? QStringLiteral(" COLLATE NOCASE") : QString(), orderBy(false));
    });
    if (!st)
        return 0;
    // The value has to be in stored form to match: an amount is compared as its units, a date and
    // time as text.
    sqlite::bind(st, 1, toStored(value, cols_[c].kind));
    const qint64 id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return id;
}

bool Cursor::locate(const QString &column, const QVariant &value)
{
    const qint64 id = find(column, value);
    return id != 0 && goTo(id);
}

QVariant Cursor::value(qint64 rowId, const QString &column) const
{
    const int c = columnIndex(column);
    if (c < 0)
        return {};
    return value(rowId, c);
}

// An invalid variant stands for NULL as well as for a row or column that does not exist.
QVariant Cursor::value(qint64 rowId, int column) const
{
    if (rowId <= 0 || column < 0 || column >= cols_.size())
        return {};
    // The same kept statement as in row(), which is why the whole row is selected for one column.
    sqlite3_stmt *st = cached(kRow, [&] { return QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(q(name_)); });
    if (!st)
        return {};
    sqlite3_bind_int64(st, 1, rowId);
    QVariant v;
    // The column can be read only while the statement stands on the row, so this comes before the
    // reset.
    if (sqlite3_step(st) == SQLITE_ROW)
        v = fromStored(sqlite::columnValue(st, column), cols_[column].kind);
    sqlite3_reset(st);
    return v;
}

// One value per column, or an empty list when the row does not exist.
QVariantList Cursor::row(qint64 rowId) const
{
    QVariantList r;
    sqlite3_stmt *st = cached(kRow, [&] { return QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(q(name_)); });
    if (!st)
        return r;
    sqlite3_bind_int64(st, 1, rowId);
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < cols_.size(); ++i)
            r << fromStored(sqlite::columnValue(st, i), cols_[i].kind);
    sqlite3_reset(st);
    return r;
}

bool Cursor::setValue(qint64 rowId, const QString &column, const QVariant &v)
{
    const int c = columnIndex(column);
    if (c < 0) {
        err_ = QSqlError(QStringLiteral("no such column"), column, QSqlError::StatementError);
        return false;
    }
    return setValue(rowId, c, v);
}

// The update trigger saves the old values on the way if this is the row's first change. If the
// column belongs to the order the row may change its place; step() therefore reads the keys of the
// current row afresh.
bool Cursor::setValue(qint64 rowId, int column, const QVariant &v)
{
    if (rowId <= 0 || column < 0 || column >= cols_.size())
        return false;
    sqlite3_stmt *st = cached(kUpdate + column, [&] {
        return QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(q(name_), q(cols_[column].name));
    });
    if (!st)
        return false;
    sqlite::bind(st, 1, toStored(v, cols_[column].kind));
    sqlite3_bind_int64(st, 2, rowId);
    const bool ok = stepOwn(st, &err_);
    ++ownChanges_;
    if (ok)
        emit rowChanged(rowId, column);
    return ok;
}

// Adds a row made of the column defaults and makes it current; 0 when that failed.
qint64 Cursor::append()
{
    sqlite3_stmt *st = cached(kInsert, [&] { return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(q(name_)); });
    if (!st || !stepOwn(st, &err_))
        return 0;
    countChanged(1);
    // The insert trigger writes a row of its own, but SQLite gives back the outer statement's row
    // id once the trigger has ended, so this is the id of the new cursor row.
    land(sqlite3_last_insert_rowid(Engine::instance().handle()));
    emit rowInserted(current_);
    return current_;
}

// The order of steps counts: the keys are read while the row still exists, then it is deleted, and
// next() starts from the remembered keys. Removing the last row leaves no current row.
bool Cursor::remove(qint64 rowId)
{
    if (rowId <= 0)
        return false;
    sqlite3_stmt *st = cached(kDelete, [&] { return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(q(name_)); });
    if (!st)
        return false;
    const bool wasCurrent = current_ == rowId;
    if (wasCurrent)
        readKeys(rowId);   // its place in the order, for the step to the next row
    sqlite3_bind_int64(st, 1, rowId);
    if (!stepOwn(st, &err_))
        return false;
    // SQLite does not include rows changed by triggers in this number, so the bookkeeping does not
    // disturb the count; a row id that was not there gives 0.
    countChanged(-sqlite3_changes(Engine::instance().handle()));
    if (wasCurrent)
        next();   // like a scan: the next row becomes current
    emit rowRemoved(rowId);
    return true;
}

// Asks about pending changes only; those sent in a transaction still open are in other tables and
// do not count. EXISTS stops at the first entry.
bool Cursor::hasChanges() const
{
    sqlite3_stmt *st = cached(kHasChanges, [&] {
        return QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1) OR EXISTS (SELECT 1 FROM %2) OR EXISTS (SELECT 1 FROM %3)")
            .arg(t("o"), t("i"), t("d"));
    });
    const bool any = st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    if (st)
        sqlite3_reset(st);
    return any;
}

namespace {
std::vector<qint64> ids(sqlite3 *h, const QString &sql)
{
    std::vector<qint64> r;
    sqlite3_stmt *st = sqlite::prepare(h, sql, nullptr);
    // A statement that could not be prepared gives an empty list, and finalizing null does
    // nothing.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        r.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return r;
}
} // namespace

std::vector<qint64> Cursor::insertedRows() const { return ids(Engine::instance().handle(), QStringLiteral("SELECT rid FROM %1 ORDER BY rid").arg(t("i"))); }
std::vector<qint64> Cursor::changedRows() const { return ids(Engine::instance().handle(), QStringLiteral("SELECT rid FROM %1 ORDER BY rid").arg(t("o"))); }
std::vector<qint64> Cursor::deletedRows() const { return ids(Engine::instance().handle(), QStringLiteral("SELECT rid FROM %1 ORDER BY rid").arg(t("d"))); }

// The values as read of a changed or deleted row, looked for in that order. Empty for a row that
// is unchanged or was added.
QVariantList Cursor::originalRow(qint64 rowId) const
{
    QVariantList r;
    for (const char *s : {"o", "d"}) {
        sqlite3_stmt *st = prepare(QStringLiteral("SELECT * FROM %1 WHERE rid = ?").arg(t(s)));
        if (!st)
            continue;
        sqlite3_bind_int64(st, 1, rowId);
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < cols_.size(); ++i)
                r << fromStored(sqlite::columnValue(st, i + 1), cols_[i].kind);
        sqlite3_finalize(st);
        if (!r.isEmpty())
            break;
    }
    return r;
}

// The row as it is now counts as read: the next change saves these values as its original.
void Cursor::acceptRow(qint64 rowId)
{
    for (const char *s : {"o", "i", "d", "k"})
        run(QStringLiteral("DELETE FROM %1 WHERE rid = ?").arg(t(s)), {rowId});
}

// Corrects the saved original of a changed row; for any other row the UPDATE finds nothing to
// change.
void Cursor::setOriginal(qint64 rowId, int column, const QVariant &v)
{
    if (column < 0 || column >= cols_.size())
        return;
    run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rid = ?").arg(t("o"), q(cols_[column].name)),
        {toStored(v, cols_[column].kind), rowId});
}

// Sets the pending changes aside and starts recording anew. Price 5 changed to 6 and sent keeps 5
// in the so table; a later change to 7 saves 6 as pending. After a commit the 6 is right, because
// the server has it; after a rollback unsend() puts the 5 back. An added row, once sent, is
// recorded as changed when edited again.
void Cursor::markSent()
{
    // The earliest values as read win: a row sent twice in one transaction keeps its first.
    run(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT * FROM %2").arg(t("so"), t("o")));
    run(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT * FROM %2").arg(t("sd"), t("d")));
    run(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT * FROM %2").arg(t("si"), t("i")));
    for (const char *s : {"o", "i", "d"})
        run(QStringLiteral("DELETE FROM %1").arg(t(s)));
}

void Cursor::acceptSent()
{
    for (const char *s : {"so", "si", "sd", "k"})
        run(QStringLiteral("DELETE FROM %1").arg(t(s)));
}

void Cursor::unsend()
{
    if (sqlite::scalar(Engine::instance().handle(),
                       QStringLiteral("SELECT (SELECT count(*) FROM %1) + (SELECT count(*) FROM %2) + (SELECT count(*) FROM %3)")
                           .arg(t("so"), t("si"), t("sd")))
            .toLongLong() == 0)
        return;
    const QString o = t("o"), i = t("i"), d = t("d"), so = t("so"), si = t("si"), sd = t("sd");
    // The order matters. Rows added and removed again are recognized by their deletion entries, so
    // they leave the i table before those entries are cleared; otherwise they would be inserted
    // without being in the cursor. Deletions are settled before changes. A row read as 5, sent as
    // 6 and then deleted is in d with 6, gets the 5 from so, and is no longer taken up as changed.
    const QString sql[] = {
        // Added in the transaction: the rows go in again, as they are now.
        QStringLiteral("INSERT OR IGNORE INTO %1 SELECT rid FROM %2").arg(i, si),
        QStringLiteral("DELETE FROM %1 WHERE rid IN (SELECT rid FROM %2)").arg(o, i),
        // Added, then removed again: nothing of it reached the server.
        QStringLiteral("DELETE FROM %1 WHERE rid IN (SELECT rid FROM %2) AND rid IN (SELECT rid FROM %3 UNION SELECT rid FROM %4)")
            .arg(i, si, sd, d),
        QStringLiteral("DELETE FROM %1 WHERE rid IN (SELECT rid FROM %2)").arg(sd, si),
        QStringLiteral("DELETE FROM %1 WHERE rid IN (SELECT rid FROM %2)").arg(d, si),
        // Removed in the transaction, or after it: the values as first read.
        QStringLiteral("INSERT OR REPLACE INTO %1 SELECT * FROM %2").arg(d, sd),
        QStringLiteral("INSERT OR REPLACE INTO %1 SELECT * FROM %2 WHERE rid IN (SELECT rid FROM %1)").arg(d, so),
        QStringLiteral("DELETE FROM %1 WHERE rid IN (SELECT rid FROM %2)").arg(o, d),
        // Changed: the values as first read win over those of a later change.
        QStringLiteral("INSERT OR REPLACE INTO %1 SELECT * FROM %2 WHERE rid NOT IN (SELECT rid FROM %3) "
                       "AND rid NOT IN (SELECT rid FROM %4)").arg(o, so, i, d),
    };
    for (const QString &q : sql)
        run(q);
    // Keys the server drew for inserts it no longer holds are blank again.
    {
        TrackingOff off;
        std::vector<std::pair<qint64, int>> drawn;
        sqlite3_stmt *st = prepare(QStringLiteral("SELECT rid, col FROM %1 WHERE rid IN (SELECT rid FROM %2)").arg(t("k"), i));
        while (st && sqlite3_step(st) == SQLITE_ROW)
            drawn.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1));
        sqlite3_finalize(st);
        for (const auto &[rid, col] : drawn)
            if (col >= 0 && col < cols_.size())
                run(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE rowid = ?").arg(q(name_), q(cols_[col].name)), {rid});
    }
    ++ownChanges_;
    // Everything set aside is pending again by now, so the second set is emptied.
    acceptSent();
}

// Remembers that the server chose this value, so that unsend() can blank it again. A second call
// for the same row replaces the column.
void Cursor::markDrawnKey(qint64 rowId, int column)
{
    run(QStringLiteral("INSERT OR REPLACE INTO %1 (rid, col) VALUES (?, ?)").arg(t("k")), {rowId, column});
}

void Cursor::clearChanges()
{
    for (const char *s : {"o", "i", "d", "so", "si", "sd", "k"})
        run(QStringLiteral("DELETE FROM %1").arg(t(s)));
}

// Brings back the rows as read, with their old row ids.
void Cursor::revert()
{
    TrackingOff off;
    QStringList cl;
    for (const Column &c : cols_)
        cl << q(c.name);
    const QString colList = cl.join(QStringLiteral(", "));
    const QString T = q(name_);
    // Pending changes first, then those sent in a transaction that did not commit.
    for (const auto &[o, i, d] : {std::tuple{"o", "i", "d"}, std::tuple{"so", "si", "sd"}}) {
        run(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rid FROM %2)").arg(T, t(i)));
        if (!cols_.isEmpty())
            run(QStringLiteral("UPDATE %1 SET (%2) = (SELECT %2 FROM %3 WHERE rid = %1.rowid) "
                               "WHERE rowid IN (SELECT rid FROM %3)").arg(T, colList, t(o)));
        run(QStringLiteral("INSERT OR IGNORE INTO %1 (rowid, %2) SELECT rid, %2 FROM %3").arg(T, colList, t(d)));
    }
    clearChanges();
    countEpoch_ = 0;
    ++ownChanges_;
    // Stays on the current row if it is still there, with its keys read again; a row that had been
    // added is gone.
    if (current_ && !goTo(current_)) {
        current_ = 0;
        clearKeys();
    }
    emit reset();
}

// Turns a value into what the column holds, with the kind deciding and not the type of the value.
// Missing and null values become NULL for every kind.
QVariant Cursor::toStored(const QVariant &v, Kind k)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Money>()) {
        const Money m = v.value<Money>();
        switch (k) {
        case Kind::Real: return m.toDouble();
        // Rounded to a whole amount first, so the division has no remainder to cut off.
        case Kind::Integer: return qlonglong(m.rounded(0).units() / Money::Scale);
        case Kind::Text: return m.toPlainString();
        // Units also go into an Auto column, where fromStored does not know them as money and
        // gives back the plain number.
        default: return qlonglong(m.units());
        }
    }
    switch (k) {
    case Kind::Money: {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::Long:
            return qlonglong(Money::fromInt(v.toLongLong()).units());
        case QMetaType::Bool:
            return qlonglong(v.toBool() ? Money::Scale : 0);
        case QMetaType::Double: case QMetaType::Float:
            return qlonglong(Money::fromDouble(v.toDouble()).units());
        default: {
            // Text that is not an amount becomes NULL, not zero.
            const auto m = Money::parse(v.toString());
            return m ? QVariant(qlonglong(m->units())) : QVariant();
        }
        }
    }
    case Kind::Bool:
        if (v.typeId() == QMetaType::QString) {
            // Blanks around the text and case do not matter. " T ", ".t." and "-1" are true; "yes"
            // and "0" are false.
            const QString s = v.toString().trimmed().toLower();
            return (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String(".t.") ||
                    (s.toLongLong() != 0)) ? 1 : 0;
        }
        return v.toBool() ? 1 : 0;
    case Kind::Integer:
        return v.typeId() == QMetaType::Bool ? QVariant(v.toBool() ? 1 : 0) : QVariant(v.toLongLong());
    case Kind::Real:
        return v.toDouble();
    case Kind::DateTime:
        // Fixed width from year to millisecond, so that comparing and sorting as text follow time;
        // a plain date counts as midnight. Any other value is stored as its own text, unchecked.
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
        return v.toString();
    case Kind::Text:
        return v.toString();
    case Kind::Blob:
        return v.toByteArray();
    case Kind::Auto:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        return v;
    }
    return v;
}

// The way back from toStored. Dates and times stay text, and Auto and Blob values are handed on as
// stored, so a truth value put into an Auto column returns as 1 or 0.
QVariant Cursor::fromStored(const QVariant &v, Kind k)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (k) {
    case Kind::Money:
        return QVariant::fromValue(Money::fromUnits(v.toLongLong()));
    case Kind::Bool:
        return v.toLongLong() != 0;
    case Kind::Integer:
        return v.toLongLong();
    case Kind::Real:
        return v.toDouble();
    case Kind::DateTime:
    case Kind::Text:
        return v.toString();
    default:
        return v;
    }
}

} // namespace cursor
