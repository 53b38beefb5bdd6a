#pragma once
// What differs between the database engines: DDL types, conversions of money and
// date-times on bind and read, the server's clock, the key of an insert, limits, date
// arithmetic and savepoints. SQL is otherwise written once, in the portable subset, with
// every outside value bound.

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

    // ---- Connections
    // Options to set before open (busy timeout, connect time-out of `timeoutSeconds`).
    virtual void prepareConnection(QSqlDatabase &db, int timeoutSeconds = 5) const = 0;
    // Settings of an opened connection; false with the server's error when one failed.
    virtual bool configureConnection(QSqlDatabase &db, QSqlError *error = nullptr) const;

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
    QString createIndex(const Table &table, const Index &index) const;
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

    // ---- Keys of inserts
    // Runs `insertSql` (an INSERT with ? placeholders) with `values` bound and returns the
    // key the server gave this very insert (RETURNING, or SCOPE_IDENTITY() on SQL Server:
    // never the largest key, never a trigger's). nullopt with the server's error on failure.
    std::optional<qint64> insertReturningKey(QSqlDatabase &db, const QString &insertSql,
                                             const QVariantList &values, const QString &keyColumn,
                                             QSqlError *error = nullptr) const;
    // The statement that does it in one round trip.
    virtual QString insertReturningSql(const QString &insertSql, const QString &keyColumn) const;

    // ---- Identity counters (after rows with explicit keys were written)
    // Statements that put the counter of `table.column` past the largest key present.
    virtual QStringList resetIdentity(const QString &table, const QString &column) const = 0;
    // Statements around inserts of explicit keys into an identity column.
    virtual QString allowExplicitIdentity(const QString &table, bool on) const { Q_UNUSED(table); Q_UNUSED(on); return {}; }
};

// The dialect of a connection, from its driver (QSQLITE, QPSQL, QODBC); the ODBC driver
// speaks to SQL Server. Unknown drivers get the SQLite dialect's portable SQL.
const Dialect &dialectOf(const QSqlDatabase &db);
const Dialect &dialectFor(Engine engine);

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
