#pragma once
// What differs between the database engines: the Qt driver, DDL types, conversions of
// money and date-times on bind and read, the server's clock, the key of an insert, limits,
// date arithmetic, savepoints, upserts, guarded relative updates and row locks. SQL is
// otherwise written once, in the portable subset, with every outside value bound. Code
// outside asks the dialect of its connection (dialectOf) and never the driver's name.

#include "money.h"
#include "schemadef.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

enum class Engine { Sqlite, Postgres, SqlServer };

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual Engine engine() const = 0;
    virtual QString name() const = 0;   // "SQLite", "PostgreSQL", "SQL Server"
    bool is(Engine e) const { return engine() == e; }
    // The Qt driver that speaks to the engine ("QSQLITE", "QPSQL", "QODBC").
    virtual QString qtDriver() const = 0;

    // ---- Connections
    // Options to set before open (busy timeout, connect time-out of `timeoutSeconds`, TCP
    // keepalives).
    virtual void prepareConnection(QSqlDatabase &db, int timeoutSeconds = 5) const = 0;
    // Settings of an opened connection, with the session limits its connection carries
    // (session.h); false with the server's error when one failed.
    virtual bool configureConnection(QSqlDatabase &db, QSqlError *error = nullptr) const;
    // Whether the server has ended the session of an open connection (its end was
    // announced: a terminated backend, a server shut down or restarted), read without
    // waiting and without a statement. False where the engine cannot tell.
    virtual bool sessionEnded(const QSqlDatabase &db) const { Q_UNUSED(db); return false; }
    // Whether the error says another connection holds the lock the statement needed (SQLite:
    // SQLITE_BUSY or SQLITE_LOCKED after the busy time-out); such a step may be tried again.
    virtual bool isBusy(const QSqlError &error) const { Q_UNUSED(error); return false; }

    // ---- Transactions (use Transaction, which calls these and counts nesting)
    // Begins a write transaction (SQLite: BEGIN IMMEDIATE, so two writers never deadlock).
    virtual bool begin(QSqlDatabase &db, QSqlError *error) const;
    virtual bool commit(QSqlDatabase &db, QSqlError *error) const;
    virtual bool rollback(QSqlDatabase &db) const;
    virtual QString savepointSql(const QString &name) const;
    virtual QString releaseSavepointSql(const QString &name) const;   // empty: nothing to send
    virtual QString rollbackToSavepointSql(const QString &name) const;

    // ---- DDL
    virtual QString typeName(const Column &column) const = 0;
    // The whole definition of a column (name, type, nullability, default, identity).
    QString columnDefinition(const Column &column) const;
    // CREATE TABLE and CREATE INDEX statements of `table` as it stands at `version`.
    QStringList createTable(const Table &table, SchemaVersion version) const;
    // Empty for an index on expressions where the engine has none.
    QString createIndex(const Table &table, const Index &index) const;
    virtual bool indexesExpressions() const { return true; }
    QStringList createSchema(const Schema &schema, SchemaVersion version) const;
    // ALTER TABLE ... ADD of one column.
    QString addColumn(const QString &table, const Column &column) const;
    // An SQL text literal for DDL constants (N'...' on SQL Server). Never for outside values.
    virtual QString textLiteral(const QString &text) const;
    // A quoted alias (the Chinese column names of cursors).
    QString quoteAlias(const QString &alias) const;
    // The server's local time to the millisecond, for defaults and statements.
    virtual QString nowExpression() const = 0;

    // ---- Values: money
    // What to bind for an amount in a money or decimal column.
    virtual QVariant bindMoney(Money m) const;
    // An amount read from a money or decimal column (or an aggregate of one); null gives 0.
    virtual Money readMoney(const QVariant &v) const;
    // A money column in SQL as a plain number (SQLite keeps ten-thousandths).
    virtual QString moneyAsNumber(const QString &expr) const { return expr; }
    // A plain number as a money value in SQL (to store into or compare with money).
    virtual QString numberAsMoney(const QString &expr) const { return expr; }
    // money × plain number, exact to four places where the engine allows.
    virtual QString moneyTimes(const QString &money, const QString &number) const;
    // money × money (quantity × price), to four places.
    virtual QString moneyProduct(const QString &a, const QString &b) const;

    // A flag (a bit column, or a boolean a query compares with one).
    virtual QVariant bindBit(bool on) const { return on ? 1 : 0; }

    // ---- Values: date-times and dates, always bound as text in one form
    static constexpr const char *DateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";
    static constexpr const char *DateFormat = "yyyy-MM-dd";
    static QString dateTimeText(const QDateTime &dt);
    QVariant bindDateTime(const QDateTime &dt) const;   // null stays null
    QVariant bindDate(const QDate &d) const;
    QDateTime readDateTime(const QVariant &v) const;    // invalid for null
    QDate readDate(const QVariant &v) const;
    // Reads with the precision money needs (call before exec).
    static void prepareQuery(QSqlQuery &q);

    // ---- SQL fragments
    // "SELECT " + top(n) + "... FROM t ORDER BY k" + limit(n): the first n rows.
    virtual QString top(int n) const { Q_UNUSED(n); return {}; }
    virtual QString limit(int n) const;
    virtual QString addDays(const QString &dateTimeExpr, const QString &daysExpr) const = 0;
    // Whole days from the date of `from` to the date of `to`.
    virtual QString daysBetween(const QString &from, const QString &to) const = 0;
    // The date part as a comparable value.
    virtual QString datePart(const QString &dateTimeExpr) const = 0;
    // `column = ?` ignoring letter case, as SQL Server's default collation compares.
    virtual QString equalsIgnoringCase(const QString &column, const QString &placeholder = QStringLiteral("?")) const;
    // The same after trimming blanks from both sides. Where the engine indexes expressions,
    // an index on folded(column) serves it.
    virtual QString equalsTrimmedIgnoringCase(const QString &column,
                                              const QString &placeholder = QStringLiteral("?")) const;
    static QString folded(const QString &expression);   // lower(trim(expression))

    // ---- Keys of inserts
    // Runs `insertSql` (an INSERT with ? placeholders) with `values` bound and returns the
    // key the server gave this very insert (RETURNING, or SCOPE_IDENTITY() on SQL Server:
    // never the largest key, never a trigger's). nullopt with the server's error on failure.
    std::optional<qint64> insertReturningKey(QSqlDatabase &db, const QString &insertSql,
                                             const QVariantList &values, const QString &keyColumn,
                                             QSqlError *error = nullptr) const;
    // The statement that does it in one round trip; `insertSql` unchanged without a key column.
    QString insertReturningSql(const QString &insertSql, const QString &keyColumn) const;
    // After that statement ran: the key it gave (null when it yielded none).
    QVariant insertedKey(QSqlQuery &query) const;

    // ---- Writes several tills make at once (one statement each, inside a Transaction)
    enum class OnConflict {
        Keep,      // the row that is there stays as it is
        Replace,   // its values become the new ones
        Add,       // the new values are added to its own (relative quantities)
    };
    // An insert of `keyColumns` then `valueColumns` (one placeholder each, in that order)
    // that, where a row with those keys exists (a unique index over them), does what
    // `onConflict` says instead: two tills never both insert, and no addition is lost.
    virtual QString upsertSql(const QString &table, const QStringList &keyColumns,
                              const QStringList &valueColumns, OnConflict onConflict) const;
    // The next number of a counter kept as text in `valueColumn` of the row whose
    // `keyColumn` is the one placeholder: the row's leading number (0 when it has none)
    // plus one, or 1 in a new row; the statement yields the number it wrote.
    virtual QString counterSql(const QString &table, const QString &keyColumn, const QString &valueColumn) const = 0;
    // UPDATE table SET column = column + ? WHERE key = ? ... that matches no row when the
    // result would fall below zero (a stock quantity, a card balance). Placeholders: the
    // change, the keys, the change again. The guard is checked on the row as it is when
    // the update gets it, so a second till's update waits for the first and sees its result.
    // A floating column allows a rounding error below zero (the amount read back is 0).
    QString guardedAddSql(const QString &table, const Column &column, const QStringList &keyColumns) const;
    // Runs it: whether a row took the change (false: refused, or no such row); nullopt with
    // the server's error when the statement failed. `change` as bound for the column.
    std::optional<bool> guardedAdd(QSqlDatabase &db, const QString &table, const Column &column,
                                   const QStringList &keyColumns, const QVariantList &keyValues,
                                   const QVariant &change, QSqlError *error = nullptr) const;

    // ---- Row locks
    // Whether the engine locks single rows it reads for a later write. SQLite does not: a
    // write Transaction begins IMMEDIATE and holds the whole database for writing until it
    // ends, which serves as the lock of every row it reads.
    virtual bool hasRowLocks() const { return true; }
    // The clause that ends a locking SELECT (" FOR UPDATE"); empty where there is none.
    virtual QString lockingClause() const { return {}; }
    // The hint after the table name of a locking SELECT (SQL Server); empty elsewhere.
    virtual QString lockingHint() const { return {}; }
    // SELECT columns FROM table WHERE condition [ORDER BY orderBy] that locks the rows it
    // reads until the transaction ends (lock several rows in one fixed order).
    QString selectForUpdate(const QString &columns, const QString &table, const QString &condition,
                            const QString &orderBy = {}) const;

    // ---- Identity counters (after rows with explicit keys were written)
    // Statements that put the counter of `table.column` past the largest key present.
    virtual QStringList resetIdentity(const QString &table, const QString &column) const = 0;
    // Statements around inserts of explicit keys into an identity column.
    virtual QString allowExplicitIdentity(const QString &table, bool on) const { Q_UNUSED(table); Q_UNUSED(on); return {}; }

protected:
    // `insertSql` made to yield the key of `keyColumn` (not empty).
    virtual QString returning(const QString &insertSql, const QString &keyColumn) const;
};

// The dialect of a connection, from its driver (QSQLITE, QPSQL, QODBC); the ODBC driver
// speaks to SQL Server. Unknown drivers get the SQLite dialect's portable SQL.
const Dialect &dialectOf(const QSqlDatabase &db);
const Dialect &dialectFor(Engine engine);
// The engine of a driver name as netConfig.ini's Driver gives it ("SQLITE", "PSQL",
// "ODBC", any case); nullopt for another name.
std::optional<Engine> engineNamed(const QString &driver);

// Runs one statement with bound values; false with the server's error.
bool execSql(QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
             QSqlError *error = nullptr);

// A savepoint inside an open transaction: a statement that may fail without failing the
// transaction (PostgreSQL aborts the whole transaction otherwise). Rolled back to on
// destruction unless released.
class Savepoint {
public:
    Savepoint(QSqlDatabase db, const QString &name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    bool isActive() const { return active_; }
    QSqlError error() const { return error_; }
    bool release();
    bool rollback();

private:
    QSqlDatabase db_;
    QString name_;
    bool active_ = false;
    QSqlError error_;
};

// Runs a statement under a savepoint: on failure the transaction is as before it and
// goes on; false with the server's error.
bool execTolerated(QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
                   QSqlError *error = nullptr);

// The error's full text for a message or a log: the server's own words first.
QString errorText(const QSqlError &e);

} // namespace platform
