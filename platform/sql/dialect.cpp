/*
 * Turns database operations into the SQL, bind values and connection settings of three engines.
 * The Dialect base holds the common forms; one subclass per engine overrides what differs, and
 * dialectFor() and dialectOf() hand out a shared constant instance. prepareConnection() sets
 * options before a connection opens, configureConnection() finishes the session afterwards.
 * Amounts differ most: SQLite stores whole ten-thousandths, the servers real decimals, so a value
 * must be written with bindMoney() and read with readMoney() of the same dialect. Savepoint and
 * execSql() run statements and report failure through their return value.
 */
#include "dialect.h"

#include "busywait.h"
#include "session.h"

#include <QSqlDriver>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

namespace platform {

namespace {

// Doubles each quote inside the text, so O'Brien becomes 'O''Brien'. The parameter is a copy
// because replace() changes it in place.
QString quoteText(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Tries the fixed formats in turn; each must match the whole text, so a time is not silently
// dropped by the date-only format. "2024-03-05" gives midnight local time. Blank or unreadable
// text gives nullopt.
std::optional<QDateTime> parseDateTimeText(const QString &raw)
{
    const QString t = raw.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const char *const formats[] = {
        "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
        "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
    };
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // Fractions of other lengths ("...:05.1", "...:05.123456").
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    // Text that carries a zone, such as a trailing Z, is shifted to local time here; text without
    // one is local already and stays as it is.
    if (iso.isValid())
        return iso.toLocalTime();
    return std::nullopt;
}

// ---------------------------------------------------------------- SQLite

class SqliteDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString name() const override { return QStringLiteral("SQLite"); }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }

    // The option takes effect only when the connection is opened afterwards. Values under 5
    // seconds are raised: 2 gives 5000 ms, 12 gives 12000 ms. installBusyWait() later reads the
    // number back from this option text.
    void prepareConnection(QSqlDatabase &db, int timeoutSeconds) const override
    {
        // Another till or the database tool may hold the write lock for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(timeoutSeconds, 5) * 1000));
    }

    bool configureConnection(QSqlDatabase &db, QSqlError *error) const override
    {
        // A step waits one busy time-out in all, and says that it waits.
        installBusyWait(db);
        return execSql(db, QStringLiteral("PRAGMA foreign_keys = ON"), {}, error);
    }

    bool isBusy(const QSqlError &e) const override
    {
        // The primary result code: SQLITE_BUSY (5) or SQLITE_LOCKED (6), extended or not.
        bool ok = false;
        // Extended codes carry the primary code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT) &
        // 0xff is 5. An error without a numeric code leaves `ok` false and counts as not busy.
        const int code = e.nativeErrorCode().toInt(&ok);
        return ok && ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED);
    }

    bool begin(QSqlDatabase &db, QSqlError *error) const override
    {
        // IMMEDIATE takes the write lock at once: two tills never both read under a shared
        // lock and then fail to upgrade it.
        return execSql(db, QStringLiteral("BEGIN IMMEDIATE"), {}, error);
    }
    // begin() sends its own SQL instead of calling QSqlDatabase::transaction(), so the end is sent
    // as SQL too. A COMMIT refused as busy leaves the transaction open; the caller must try again
    // or roll back.
    bool commit(QSqlDatabase &db, QSqlError *error) const override
    {
        return execSql(db, QStringLiteral("COMMIT"), {}, error);
    }
    bool rollback(QSqlDatabase &db) const override
    {
        return execSql(db, QStringLiteral("ROLLBACK"));
    }

    // SQLite derives only an affinity from these names: the width of a VARCHAR is not enforced,
    // and a Decimal's own width and scale are not used. With either exact type 1.5 is stored as
    // 15000.
    QString typeName(const Column &c) const override
    {
        switch (c.type) {
        case ColumnType::Integer: return QStringLiteral("INTEGER");
        case ColumnType::Text: return QStringLiteral("VARCHAR(%1)").arg(c.width);
        case ColumnType::Money: return QStringLiteral("INTEGER");   // ten-thousandths
        case ColumnType::Decimal: return QStringLiteral("INTEGER"); // ten-thousandths
        case ColumnType::Double: return QStringLiteral("REAL");
        case ColumnType::DateTime: return QStringLiteral("TEXT");
        case ColumnType::Date: return QStringLiteral("TEXT");
        case ColumnType::Bit: return QStringLiteral("INTEGER");
        }
        return {};
    }

    // %f is the seconds with three decimals, so the text has the same shape as a bound date-time,
    // and comparing texts compares times. Without 'localtime' SQLite would give UTC.
    QString nowExpression() const override
    {
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
    }

    QVariant bindMoney(Money m) const override { return QVariant::fromValue<qlonglong>(m.units()); }

    // Differs from the base in what an integer means: 12500 is 1.25 here, not twelve thousand five
    // hundred. NULL reads as zero, so a caller that must tell them apart has to test the value
    // first.
    Money readMoney(const QVariant &v) const override
    {
        if (v.isNull() || !v.isValid())
            return Money();
        switch (v.typeId()) {
        case QMetaType::LongLong: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::ULongLong: case QMetaType::Long:
            return Money::fromUnits(v.toLongLong());
        case QMetaType::Double: case QMetaType::Float:
            // A real comes from an expression over units. Rounding keeps a sum of 12499.9999999 at
            // 12500, where cutting the fraction would lose a unit.
            return Money::fromUnits(llround(v.toDouble()));
        default: {
            // Text holding the stored units (an integer), or a real from an expression.
            bool ok = false;
            const qlonglong units = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return Money::fromUnits(units);
            const double d = v.toString().toDouble(&ok);
            return ok ? Money::fromUnits(llround(d)) : Money();
        }
        }
    }

    QString moneyAsNumber(const QString &e) const override { return QStringLiteral("((%1) / 10000.0)").arg(e); }
    // ROUND has to come before CAST, which only cuts off the fraction. 1.25 becomes 12500.
    QString numberAsMoney(const QString &e) const override { return QStringLiteral("CAST(ROUND((%1) * 10000) AS INTEGER)").arg(e); }
    // `m` is in units and `n` a plain number, so the product is in units already and needs no
    // division: 12500 (1.25) times 3 is 37500 (3.75).
    QString moneyTimes(const QString &m, const QString &n) const override
    {
        return QStringLiteral("CAST(ROUND((%1) * (%2)) AS INTEGER)").arg(m, n);
    }
    // Both factors are in ten-thousandths, so the raw product is 10000 times too large. 1.25 * 2
    // is 12500 * 20000 = 250000000; adding 5000 and dividing by 10000 gives 25000, which is 2.5.
    QString moneyProduct(const QString &a, const QString &b) const override
    {
        // Integer arithmetic throughout; "/" truncates toward zero, so the ±5000 rounds
        // half away from zero.
        const QString p = QStringLiteral("((%1) * (%2))").arg(a, b);
        // The product stands twice in this text, so a "?" inside `a` or `b` would have to be bound
        // twice.
        return QStringLiteral("((%1 + CASE WHEN %1 >= 0 THEN 5000 ELSE -5000 END) / 10000)").arg(p);
    }

    // The day count is joined into a modifier such as '7 days' or '-3 days', so it may be a column
    // or a placeholder. The result has the stored text format and compares directly with stored
    // values.
    QString addDays(const QString &dt, const QString &days) const override
    {
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', %1, (%2) || ' days')").arg(dt, days);
    }
    // Both ends are cut to their date first, so calendar days are counted: from 23:59 to 00:01 the
    // next day is 1. The arguments swap places because the later one comes first in the
    // subtraction.
    QString daysBetween(const QString &from, const QString &to) const override
    {
        return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(from, to);
    }
    QString datePart(const QString &dt) const override { return QStringLiteral("date(%1)").arg(dt); }

    QString returning(const QString &insertSql, const QString &key) const override
    {
        // RETURNING came with SQLite 3.35; before it insertedKey() asks for the last row.
        if (sqlite3_libversion_number() >= 3035000)
            return insertSql + QStringLiteral(" RETURNING ") + key;
        return insertSql;
    }

    bool hasRowLocks() const override { return false; }

    // Creates or advances the counter in one statement, so no other program can take the same
    // number between a read and a write. The single bind value is the key, whose column must be
    // unique for ON CONFLICT. A new key returns '1', a stored ' 41 ' returns '42'.
    QString counterSql(const QString &t, const QString &k, const QString &v) const override
    {
        // SQLite's CAST takes the leading number of a text, 0 when there is none.
        return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, '1') ON CONFLICT (%2) DO UPDATE SET %3 = "
                              "CAST(CAST(trim(%1.%3) AS INTEGER) + 1 AS TEXT) RETURNING %3").arg(t, k, v);
    }

    QStringList resetIdentity(const QString &, const QString &) const override
    {
        // AUTOINCREMENT keeps its counter in sqlite_sequence, which a page copy carries and
        // which an insert of a larger explicit key raises by itself.
        return {};
    }
};

// ---------------------------------------------------------------- PostgreSQL

class PostgresDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Postgres; }
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }

    void prepareConnection(QSqlDatabase &db, int timeoutSeconds) const override
    {
        // A network gone silent is found within seconds, not after the system's two hours:
        // probes after 5 s without traffic, every 2 s, and bytes left unacknowledged for
        // 10 s end the connection. Neither cuts a transfer that is working.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                            "keepalives_count=3;tcp_user_timeout=10000")
                                 .arg(timeoutSeconds));
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);   // numeric(19,4) stays exact
    }

    // Looks only at the local socket and sends the server nothing, so it is cheap enough to ask
    // before using an idle connection. A connection that is not open, or whose handle is not
    // libpq's, gives false: there is no ended session to report.
    bool sessionEnded(const QSqlDatabase &db) const override
    {
        if (!db.isOpen() || !db.driver())
            return false;
        const QVariant h = db.driver()->handle();
        // The handle travels in a QVariant whose type name may be either spelling. The check must
        // precede the cast below, which would otherwise read some other type as a PGconn pointer.
        if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
            return false;
        PGconn *conn = *static_cast<PGconn *const *>(h.constData());
        if (!conn)
            return true;
        // An idle session receives nothing but the server's goodbye (then the end of the
        // socket) or a notice. What has arrived is read without waiting; libpq marks the
        // connection bad when it finds the end.
        for (int i = 0; i < 4; ++i) {
            if (PQstatus(conn) == CONNECTION_BAD)
                return true;
            pollfd p{PQsocket(conn), POLLIN, 0};
            // Waits at most 1 ms. Nothing to read means no goodbye has arrived, and the session
            // counts as alive. After input the loop looks again, since a notice can come ahead of
            // the end of the socket; four rounds bound the time spent here.
            if (::poll(&p, 1, 0) <= 0)
                return false;
            if (PQconsumeInput(conn) == 0)
                return true;
        }
        // Reached when there was input in all four rounds; the status after the last read decides.
        return PQstatus(conn) == CONNECTION_BAD;
    }

    bool configureConnection(QSqlDatabase &db, QSqlError *error) const override
    {
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        // The whole-table reads of the start-up cache cost enough to start the JIT
        // compiler, which takes longer than the read it speeds up. A server without
        // JIT refuses the setting: nothing to turn off then.
        execSql(db, QStringLiteral("SET jit = off"));
        // Only this call decides the result; a refused SET above is passed over. It must all run
        // outside a transaction, because PostgreSQL would abort the transaction at the refused
        // statement.
        return applySessionLimits(db, error);
    }

    // Unlike SQLite, a Decimal keeps its declared shape: width 10 and scale 3 give numeric(10,3).
    // timestamp(3) holds the milliseconds that bound date-times carry.
    QString typeName(const Column &c) const override
    {
        switch (c.type) {
        case ColumnType::Integer: return QStringLiteral("integer");
        case ColumnType::Text: return QStringLiteral("varchar(%1)").arg(c.width);
        case ColumnType::Money: return QStringLiteral("numeric(19,4)");
        case ColumnType::Decimal: return QStringLiteral("numeric(%1,%2)").arg(c.width).arg(c.scale);
        case ColumnType::Double: return QStringLiteral("double precision");
        case ColumnType::DateTime: return QStringLiteral("timestamp(3)");
        case ColumnType::Date: return QStringLiteral("date");
        case ColumnType::Bit: return QStringLiteral("smallint");
        }
        return {};
    }

    QString nowExpression() const override { return QStringLiteral("localtimestamp(3)"); }

    // As text: an untyped '1' suits a boolean and a smallint column alike.
    QVariant bindBit(bool on) const override { return on ? QStringLiteral("1") : QStringLiteral("0"); }

    // A double precision factor makes the whole product double, and PostgreSQL has no two-argument
    // ROUND for that type. The cast to numeric makes the rounding to four places possible.
    QString moneyTimes(const QString &m, const QString &n) const override
    {
        return QStringLiteral("ROUND(CAST((%1) * (%2) AS numeric), 4)").arg(m, n);
    }
    QString moneyProduct(const QString &a, const QString &b) const override
    {
        return QStringLiteral("ROUND((%1) * (%2), 4)").arg(a, b);
    }
    // Multiplying a one-day interval lets the count be a column or a placeholder, which an
    // interval literal could not hold. The casts also give untyped placeholders a type.
    QString addDays(const QString &dt, const QString &days) const override
    {
        return QStringLiteral("(CAST(%1 AS timestamp(3)) + CAST(%2 AS integer) * interval '1 day')").arg(dt, days);
    }
    // Subtracting two dates gives an integer number of days in PostgreSQL; without the casts two
    // timestamps would give an interval.
    QString daysBetween(const QString &from, const QString &to) const override
    {
        return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(from, to);
    }
    QString datePart(const QString &dt) const override { return QStringLiteral("CAST(%1 AS date)").arg(dt); }

    QString lockingClause() const override { return QStringLiteral(" FOR UPDATE"); }

    // Takes at most 17 leading digits, so neither the cast to bigint nor the added 1 can overflow.
    // '41a' returns '42'; text that does not begin with a digit counts as 0 and returns '1'. The
    // key column must be unique, and a concurrent call for the same key waits until this
    // transaction ends.
    QString counterSql(const QString &t, const QString &k, const QString &v) const override
    {
        return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, '1') ON CONFLICT (%2) DO UPDATE SET %3 = "
                              "CAST(CAST(COALESCE(substring(trim(%1.%3) from '^[0-9]{1,17}'), '0') AS bigint) + 1 AS varchar) "
                              "RETURNING %3").arg(t, k, v);
    }

    // pg_get_serial_sequence() takes the column name literally, while unquoted names are stored in
    // lower case, hence toLower(). The final false makes setval() hand out exactly the given
    // number next: a largest key of 41 gives 42, an empty table gives 1.
    QStringList resetIdentity(const QString &table, const QString &column) const override
    {
        const QString t = table.toLower(), c = column.toLower();
        return {QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)").arg(t, c)};
    }
};

// ---------------------------------------------------------------- SQL Server (ODBC)

class SqlServerDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::SqlServer; }
    QString name() const override { return QStringLiteral("SQL Server"); }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }

    void prepareConnection(QSqlDatabase &db, int timeoutSeconds) const override
    {
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeoutSeconds));
        // Decimals then arrive as text, which readMoney() parses exactly, instead of passing
        // through a double.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    }

    bool configureConnection(QSqlDatabase &db, QSqlError *error) const override
    {
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        return true;
    }

    QString savepointSql(const QString &n) const override { return QStringLiteral("SAVE TRANSACTION ") + n; }
    // SQL Server has no statement to release a savepoint; it lasts until the transaction ends. The
    // empty text tells Savepoint to send nothing.
    QString releaseSavepointSql(const QString &) const override { return {}; }
    QString rollbackToSavepointSql(const QString &n) const override { return QStringLiteral("ROLLBACK TRANSACTION ") + n; }

    QString typeName(const Column &c) const override
    {
        switch (c.type) {
        case ColumnType::Integer: return QStringLiteral("int");
        case ColumnType::Text: return QStringLiteral("varchar(%1)").arg(c.width);
        case ColumnType::Money: return QStringLiteral("money");
        case ColumnType::Decimal: return QStringLiteral("decimal(%1,%2)").arg(c.width).arg(c.scale);
        case ColumnType::Double: return QStringLiteral("float");
        // datetime2 reads "yyyy-MM-dd HH:mm:ss.zzz" alike under every language setting.
        case ColumnType::DateTime: return QStringLiteral("datetime2(3)");
        case ColumnType::Date: return QStringLiteral("date");
        case ColumnType::Bit: return QStringLiteral("bit");
        }
        return {};
    }

    // Without the N the server reads the literal in the database's code page, and characters
    // outside that page are lost.
    QString textLiteral(const QString &text) const override { return QLatin1Char('N') + quoteText(text); }
    QString nowExpression() const override { return QStringLiteral("CAST(SYSDATETIME() AS datetime2(3))"); }

    QString moneyTimes(const QString &m, const QString &n) const override
    {
        return QStringLiteral("CAST(ROUND((%1) * (%2), 4) AS money)").arg(m, n);
    }
    // Money times money is again money, cut to four places before ROUND could see the rest. The
    // decimal factors keep further places: 1.2345 * 1.2345 = 1.52399025 is rounded to 1.5240.
    QString moneyProduct(const QString &a, const QString &b) const override
    {
        return QStringLiteral("CAST(ROUND(CAST(%1 AS decimal(19,4)) * CAST(%2 AS decimal(19,4)), 4) AS money)").arg(a, b);
    }

    // The row limit stands right after SELECT here, not at the end. limit() is empty in turn, so a
    // query can be built with both and gets only one of them.
    QString top(int n) const override { return QStringLiteral("TOP (%1) ").arg(n); }
    QString limit(int) const override { return {}; }
    QString addDays(const QString &dt, const QString &days) const override
    {
        return QStringLiteral("DATEADD(day, %2, %1)").arg(dt, days);
    }
    // DATEDIFF counts the midnights between the two moments, not full 24 hours, which agrees with
    // the date subtraction of the other engines.
    QString daysBetween(const QString &from, const QString &to) const override
    {
        return QStringLiteral("DATEDIFF(day, %1, %2)").arg(from, to);
    }
    QString datePart(const QString &dt) const override { return QStringLiteral("CAST(%1 AS date)").arg(dt); }
    QString equalsIgnoringCase(const QString &column, const QString &ph) const override
    {
        return column + QStringLiteral(" = ") + ph;   // the default collation ignores case
    }
    QString equalsTrimmedIgnoringCase(const QString &column, const QString &ph) const override
    {
        // Its comparison ignores trailing blanks as well as letter case, so the plain index
        // on the column serves it (the engine indexes no expressions); a stored leading
        // blank still counts there.
        return equalsIgnoringCase(column, ph);
    }
    bool indexesExpressions() const override { return false; }

    // SET NOCOUNT ON suppresses the insert's row count, which would otherwise arrive as a result
    // ahead of the SELECT. insertedKey() can then read the key from the first result.
    QString returning(const QString &insertSql, const QString &) const override
    {
        // SCOPE_IDENTITY(): this statement's key, not a trigger's (OUTPUT would refuse a
        // table with triggers, @@IDENTITY would give the trigger's key).
        return QStringLiteral("SET NOCOUNT ON; ") + insertSql
               + QStringLiteral("; SELECT CAST(SCOPE_IDENTITY() AS bigint)");
    }

    // Takes one bind value per column, `keys` first and then `values`, the same order as the base
    // version, so callers bind alike for every engine.
    QString upsertSql(const QString &table, const QStringList &keys, const QStringList &values,
                      OnConflict onConflict) const override
    {
        // MERGE under HOLDLOCK: the range stays locked from the match to the insert, so two
        // tills cannot both find no row.
        QStringList source, on, sets, all = keys + values;
        // The placeholders become a named one-row source `s`. Each value is bound once, though the
        // match, the update and the insert all refer to it.
        for (const QString &c : all)
            source << QStringLiteral("? AS ") + c;
        for (const QString &k : keys)
            on << QStringLiteral("t.%1 = s.%1").arg(k);
        for (const QString &v : values)
            sets << (onConflict == OnConflict::Add ? QStringLiteral("%1 = t.%1 + s.%1") : QStringLiteral("%1 = s.%1")).arg(v);
        QStringList fromSource;
        for (const QString &c : all)
            fromSource << QStringLiteral("s.") + c;
        QString sql = QStringLiteral("MERGE INTO %1 WITH (HOLDLOCK) AS t USING (SELECT %2) AS s ON %3")
                          .arg(table, source.join(QStringLiteral(", ")), on.join(QStringLiteral(" AND ")));
        // With Keep, or without value columns, there is no MATCHED branch and an existing row
        // stays untouched.
        if (onConflict != OnConflict::Keep && !sets.isEmpty())
            sql += QStringLiteral(" WHEN MATCHED THEN UPDATE SET ") + sets.join(QStringLiteral(", "));
        // The closing semicolon is part of the statement: SQL Server refuses a MERGE without it.
        return sql + QStringLiteral(" WHEN NOT MATCHED THEN INSERT (%1) VALUES (%2);")
                         .arg(all.join(QStringLiteral(", ")), fromSource.join(QStringLiteral(", ")));
    }

    // UPDLOCK keeps the rows locked until the transaction ends, as FOR UPDATE does elsewhere;
    // ROWLOCK asks for locks on rows rather than pages. Being a table hint, it must follow the
    // table name, which is where selectForUpdate() puts it.
    QString lockingHint() const override { return QStringLiteral(" WITH (UPDLOCK, ROWLOCK)"); }

    // HOLDLOCK keeps two first uses of a key from both finding no row and inserting. The key is
    // bound once, through the source `s`. OUTPUT returns the value just written: '1' for a new
    // key, '42' where '41' was stored.
    QString counterSql(const QString &t, const QString &k, const QString &v) const override
    {
        return QStringLiteral("MERGE %1 WITH (HOLDLOCK) AS t USING (SELECT ? AS k) AS s ON t.%2 = s.k "
                              "WHEN MATCHED THEN UPDATE SET %3 = CAST(CAST(CASE WHEN ISNUMERIC(t.%3) = 1 "
                              "THEN t.%3 ELSE '0' END AS bigint) + 1 AS varchar(50)) "
                              "WHEN NOT MATCHED THEN INSERT (%2, %3) VALUES (s.k, '1') "
                              "OUTPUT inserted.%3;").arg(t, k, v);
    }

    QStringList resetIdentity(const QString &table, const QString &column) const override
    {
        return {QStringLiteral("DECLARE @m int = (SELECT ISNULL(MAX(%2), 0) FROM %1); "
                               "DBCC CHECKIDENT ('%1', RESEED, @m)").arg(table, column)};
    }
    // A session can have this switched on for one table at a time, so it must be switched off
    // again before the next table is filled.
    QString allowExplicitIdentity(const QString &table, bool on) const override
    {
        return QStringLiteral("SET IDENTITY_INSERT %1 %2").arg(table, on ? "ON" : "OFF");
    }
};

} // namespace

// ---------------------------------------------------------------- shared

bool Dialect::configureConnection(QSqlDatabase &, QSqlError *) const { return true; }

// The default uses the Qt driver's transaction. ODBC does this by switching autocommit off, and
// the driver's own commit or rollback restores it, so begin(), commit() and rollback() of one
// dialect belong together.
bool Dialect::begin(QSqlDatabase &db, QSqlError *error) const
{
    if (db.transaction())
        return true;
    if (error)
        *error = db.lastError();
    return false;
}

bool Dialect::commit(QSqlDatabase &db, QSqlError *error) const
{
    if (db.commit())
        return true;
    if (error)
        *error = db.lastError();
    return false;
}

bool Dialect::rollback(QSqlDatabase &db) const { return db.rollback(); }

QString Dialect::savepointSql(const QString &n) const { return QStringLiteral("SAVEPOINT ") + n; }
QString Dialect::releaseSavepointSql(const QString &n) const { return QStringLiteral("RELEASE SAVEPOINT ") + n; }
QString Dialect::rollbackToSavepointSql(const QString &n) const { return QStringLiteral("ROLLBACK TO SAVEPOINT ") + n; }

QString Dialect::textLiteral(const QString &text) const { return quoteText(text); }

// Doubles embedded double quotes, so an alias may hold blanks and any letters: a "b" becomes "a
// ""b""".
QString Dialect::quoteAlias(const QString &alias) const
{
    QString a = alias;
    return QLatin1Char('"') + a.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// An identity column returns early with its key clause included and ignores the nullable and
// default settings. Its table must therefore leave primaryKey empty, or createTable() would write
// a second PRIMARY KEY, which the engines refuse.
QString Dialect::columnDefinition(const Column &c) const
{
    if (c.identity) {
        switch (engine()) {
        case Engine::Sqlite: return c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        case Engine::Postgres: return c.name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case Engine::SqlServer: return c.name + QStringLiteral(" int IDENTITY(1,1) PRIMARY KEY");
        }
    }
    QString def = c.name + QLatin1Char(' ') + typeName(c);
    if (!c.nullable)
        def += QStringLiteral(" NOT NULL");
    // The constraint name belongs directly before DEFAULT. Only SQL Server keeps a default as a
    // constraint of its own, which must be named to be dropped later.
    if (c.defaultValue.kind != DefaultValue::None && !c.defaultName.isEmpty() && engine() == Engine::SqlServer)
        def += QStringLiteral(" CONSTRAINT ") + c.defaultName;
    switch (c.defaultValue.kind) {
    case DefaultValue::None:
        break;
    case DefaultValue::Now:
        // SQLite accepts an expression as a default only in parentheses; the other engines allow
        // them.
        def += QStringLiteral(" DEFAULT (") + nowExpression() + QLatin1Char(')');
        break;
    case DefaultValue::Text:
        def += QStringLiteral(" DEFAULT ") + textLiteral(c.defaultValue.value);
        break;
    case DefaultValue::Number:
        // The default must be in the column's stored form, so it goes through bindMoney(): "1.5"
        // becomes 15000 on SQLite and 1.5000 on the servers. Text that cannot be parsed becomes
        // zero.
        if (c.isExact()) {
            const Money m = Money::parse(c.defaultValue.value).value_or(Money());
            const QVariant v = bindMoney(m);
            def += QStringLiteral(" DEFAULT ") + (v.typeId() == QMetaType::QString ? v.toString() : QString::number(v.toLongLong()));
        } else {
            def += QStringLiteral(" DEFAULT ") + c.defaultValue.value;
        }
        break;
    }
    return def;
}

// Gives an empty text for an index on expressions where the engine has none; createTable() leaves
// such an entry out, and other callers must expect it too.
QString Dialect::createIndex(const Table &table, const Index &index) const
{
    if (index.onExpressions() && !indexesExpressions())
        return {};
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), index.name, table.name,
                           index.columns.join(QStringLiteral(", ")));
    // Limits the index to rows with this text. A unique index then forbids duplicates among those
    // rows only.
    if (!index.whereColumn.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.whereColumn + QStringLiteral(" = ") + textLiteral(index.whereText);
    return sql;
}

// The CREATE TABLE comes first and its indexes follow, so the statements must be run in the order
// returned.
QStringList Dialect::createTable(const Table &table, SchemaVersion version) const
{
    QStringList defs;
    for (const Column *c : table.columnsAt(version))
        defs << columnDefinition(*c);
    if (!table.primaryKey.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (") + table.primaryKey.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList out;
    out << QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (\n  ")
               + defs.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
    for (const Index &ix : table.indexes)
        if (ix.existsAt(version))
            if (const QString sql = createIndex(table, ix); !sql.isEmpty())
                out << sql;
    return out;
}

QStringList Dialect::createSchema(const Schema &schema, SchemaVersion version) const
{
    QStringList out;
    for (const Table *t : schema.tablesAt(version))
        out << createTable(*t, version);
    return out;
}

// Plain ADD is the form all three engines take; SQL Server refuses ADD COLUMN. For a table that
// already has rows, a NOT NULL column needs a default value.
QString Dialect::addColumn(const QString &table, const Column &column) const
{
    return QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, columnDefinition(column));
}

// Sends the amount as decimal text with four places, such as "1.5000", so no binary fraction comes
// between the program and the server.
QVariant Dialect::bindMoney(Money m) const { return m.toString(4); }

// An integer is a whole amount here: 12 reads as 12.0000. Decimals delivered as text take the
// default branch and stay exact. NULL and unreadable text both give zero.
Money Dialect::readMoney(const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return Money();
    switch (v.typeId()) {
    case QMetaType::LongLong: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::Long:
        return Money::fromInt(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return Money::fromDouble(v.toDouble());
    default:
        return Money::parse(v.toString()).value_or(Money());
    }
}

QString Dialect::moneyTimes(const QString &m, const QString &n) const { return QStringLiteral("((%1) * (%2))").arg(m, n); }
QString Dialect::moneyProduct(const QString &a, const QString &b) const { return QStringLiteral("((%1) * (%2))").arg(a, b); }

// The date-time columns carry no zone, so what is stored is local time, matching what
// nowExpression() yields on each engine.
QString Dialect::dateTimeText(const QDateTime &dt)
{
    return dt.toLocalTime().toString(QLatin1String(DateTimeFormat));
}

// An invalid date-time is bound as a NULL of text type, not as empty text, which the servers would
// not accept as a date.
QVariant Dialect::bindDateTime(const QDateTime &dt) const
{
    if (!dt.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return dateTimeText(dt);
}

QVariant Dialect::bindDate(const QDate &d) const
{
    if (!d.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return d.toString(QLatin1String(DateFormat));
}

// Takes whatever the driver delivers: a date-time as it is, a date as the start of its day, and
// text, as from SQLite, through parseDateTimeText(). NULL or unreadable text gives an invalid
// QDateTime.
QDateTime Dialect::readDateTime(const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return parseDateTimeText(v.toString()).value_or(QDateTime());
}

QDate Dialect::readDate(const QVariant &v) const
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return readDateTime(v).date();
}

// Must be called before the query runs, since the policy governs how results are fetched. SQLite
// is left out because its amounts are integers and lose nothing.
void Dialect::prepareQuery(QSqlQuery &q)
{
    if (q.driver() && q.driver()->dbmsType() != QSqlDriver::SQLite)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

// The leading blank lets the text be appended straight to a finished query, after any ORDER BY.
QString Dialect::limit(int n) const { return QStringLiteral(" LIMIT %1").arg(n); }

// An ordinary index on the column does not serve this comparison, only one on lower(column).
// SQLite's built-in lower() folds ASCII letters alone, so other letters must match in case.
QString Dialect::equalsIgnoringCase(const QString &column, const QString &ph) const
{
    return QStringLiteral("lower(%1) = lower(%2)").arg(column, ph);
}

// An index on an expression is used only when the query repeats the same expression. Changing this
// text would leave indexes built with the earlier form unused.
QString Dialect::folded(const QString &expression) { return QStringLiteral("lower(trim(%1))").arg(expression); }

QString Dialect::equalsTrimmedIgnoringCase(const QString &column, const QString &ph) const
{
    return folded(column) + QStringLiteral(" = ") + folded(ph);
}

QString Dialect::insertReturningSql(const QString &insertSql, const QString &key) const
{
    return key.isEmpty() ? insertSql : returning(insertSql, key);
}

QString Dialect::returning(const QString &insertSql, const QString &key) const
{
    return insertSql + QStringLiteral(" RETURNING ") + key;
}

// Call it once, right after the insert has run, because next() moves the query on. isSelect() is
// true when the insert itself returned the key, by RETURNING or by SQL Server's added SELECT.
QVariant Dialect::insertedKey(QSqlQuery &q) const
{
    if (q.isSelect())
        return q.next() ? q.value(0) : QVariant();
    // An old SQLite without RETURNING: the connection's own last row, which a trigger's
    // inserts do not change once the trigger has ended.
    if (engine() == Engine::Sqlite)
        return q.lastInsertId();
    return {};
}

// The `keys` columns must have a unique index or primary key, or ON CONFLICT is refused. Bind the
// values of `keys` first, then those of `values`.
QString Dialect::upsertSql(const QString &table, const QStringList &keys, const QStringList &values,
                           OnConflict onConflict) const
{
    const QStringList all = keys + values;
    QStringList marks, sets;
    for (qsizetype i = 0; i < all.size(); ++i)
        marks << QStringLiteral("?");
    // `excluded` is the row that could not be inserted. With Add, a stored 5 and a bound 3 give 8.
    // The table name before the column is needed because PostgreSQL calls the bare name ambiguous.
    for (const QString &v : values)
        sets << (onConflict == OnConflict::Add ? QStringLiteral("%1 = %2.%1 + excluded.%1").arg(v, table)
                                               : QStringLiteral("%1 = excluded.%1").arg(v));
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(table, all.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")));
    // Without value columns the SET list would be empty and the statement invalid, so this case
    // also does nothing on a conflict.
    if (onConflict == OnConflict::Keep || sets.isEmpty())
        return sql + QStringLiteral("DO NOTHING");
    return sql + QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", "));
}

// Tests and changes in one statement, so no other program can alter the quantity between the check
// and the update. With 5 stored, a change of -3 leaves 2 and succeeds; -6 would give -1, so the
// WHERE matches no row.
QString Dialect::guardedAddSql(const QString &table, const Column &column, const QStringList &keys) const
{
    QStringList where;
    for (const QString &k : keys)
        where << k + QStringLiteral(" = ?");
    // Quantities keep at most four decimals: a floating sum a millionth below zero is zero.
    const QString floor = column.type == ColumnType::Double ? QStringLiteral("-0.000001") : QStringLiteral("0");
    return QStringLiteral("UPDATE %1 SET %2 = %2 + ? WHERE %3 AND %2 + ? >= %4")
        .arg(table, column.name, where.join(QStringLiteral(" AND ")), floor);
}

// True means the row was changed. False means no row was: either the key does not exist or the
// result would fall below the floor, and the two are not told apart. nullopt means the statement
// itself failed.
std::optional<bool> Dialect::guardedAdd(QSqlDatabase &db, const QString &table, const Column &column,
                                        const QStringList &keys, const QVariantList &keyValues,
                                        const QVariant &change, QSqlError *error) const
{
    QSqlQuery q(db);
    if (!q.prepare(guardedAddSql(table, column, keys))) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    // The order follows the placeholders: change, keys, change again. `change` must be in the
    // column's stored form, so an amount has to come from bindMoney().
    q.addBindValue(change);
    for (const QVariant &v : keyValues)
        q.addBindValue(v);
    q.addBindValue(change);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    return q.numRowsAffected() > 0;
}

// Has to run inside a transaction, since the row locks end with it. SQL Server locks by the hint
// after the table name, PostgreSQL by the clause at the very end. SQLite has no row locks; there
// the write lock taken by begin() protects the rows.
QString Dialect::selectForUpdate(const QString &columns, const QString &table, const QString &condition,
                                 const QString &orderBy) const
{
    QString sql = QStringLiteral("SELECT %1 FROM %2%3 WHERE %4").arg(columns, table, lockingHint(), condition);
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql + lockingClause();
}

std::optional<qint64> Dialect::insertReturningKey(QSqlDatabase &db, const QString &insertSql,
                                                   const QVariantList &values, const QString &keyColumn,
                                                   QSqlError *error) const
{
    QSqlQuery q(db);
    const QString sql = insertReturningSql(insertSql, keyColumn);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    // A missing key is reported as a failure although the insert itself has run, so the caller
    // must roll back to be rid of a row that may have been written.
    if (const QVariant key = insertedKey(q); key.isValid() && !key.isNull())
        return key.toLongLong();
    if (error)
        *error = QSqlError(QStringLiteral("插入后没有得到新记录的编号"), QString(), QSqlError::StatementError);
    return std::nullopt;
}

// The instances are built on first use, which C++ guarantees to be thread-safe, and last until the
// program ends, so callers may keep the reference.
const Dialect &dialectFor(Engine engine)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    static const SqlServerDialect sqlServer;
    switch (engine) {
    case Engine::Postgres: return postgres;
    case Engine::SqlServer: return sqlServer;
    case Engine::Sqlite: break;
    }
    return sqlite;
}

// Compares only the start of the driver name, so "QODBC3" finds SQL Server as "QODBC" does. A name
// that matches neither server, even an empty one, falls back to SQLite.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    const QString d = db.driverName();
    for (Engine e : {Engine::Postgres, Engine::SqlServer})
        if (d.startsWith(dialectFor(e).qtDriver()))
            return dialectFor(e);
    return dialectFor(Engine::Sqlite);
}

// Expects the names without Qt's leading Q and ignores case and outer blanks: " psql " gives
// PostgreSQL, while "QPSQL" gives nullopt.
std::optional<Engine> engineNamed(const QString &driver)
{
    const QString d = driver.trimmed().toUpper();
    if (d == QLatin1String("SQLITE"))
        return Engine::Sqlite;
    if (d == QLatin1String("PSQL"))
        return Engine::Postgres;
    if (d == QLatin1String("ODBC"))
        return Engine::SqlServer;
    return std::nullopt;
}

// Without values the text is sent directly, not prepared, because PostgreSQL cannot prepare
// statements such as SET or SAVEPOINT. `error` is written only on failure, so a success leaves an
// earlier error in it.
bool execSql(QSqlDatabase &db, const QString &sql, const QVariantList &values, QSqlError *error)
{
    QSqlQuery q(db);
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
    }
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

// Meant for use inside an open transaction; PostgreSQL refuses a savepoint outside one. A failure
// leaves the object inactive with error_ set, so callers check isActive() before relying on it.
Savepoint::Savepoint(QSqlDatabase db, const QString &name) : db_(db), name_(name)
{
    active_ = execSql(db_, dialectOf(db_).savepointSql(name_), {}, &error_);
}

// Leaving the scope without release() undoes the work since the savepoint, so an early return
// needs no cleanup of its own. A failure here cannot be reported.
Savepoint::~Savepoint()
{
    if (active_)
        rollback();
}

// Keeps the work as part of the surrounding transaction, which still has to commit it. active_ is
// cleared first, so the destructor does not roll back afterwards. A second call returns false.
bool Savepoint::release()
{
    if (!active_)
        return false;
    active_ = false;
    const QString sql = dialectOf(db_).releaseSavepointSql(name_);
    return sql.isEmpty() || execSql(db_, sql, {}, &error_);
}

bool Savepoint::rollback()
{
    if (!active_)
        return false;
    active_ = false;
    const Dialect &d = dialectOf(db_);
    bool ok = execSql(db_, d.rollbackToSavepointSql(name_), {}, &error_);
    // Rolling back to a savepoint undoes the work but leaves the savepoint itself in place. It is
    // released as well, so repeated use does not pile up savepoints until the transaction ends.
    const QString rel = d.releaseSavepointSql(name_);
    if (ok && !rel.isEmpty())
        ok = execSql(db_, rel, {}, &error_);
    return ok;
}

// For a statement that may fail without spoiling the rest. PostgreSQL aborts the whole transaction
// at an error; the savepoint confines it, so the caller's earlier work survives and the
// transaction can go on.
bool execTolerated(QSqlDatabase &db, const QString &sql, const QVariantList &values, QSqlError *error)
{
    Savepoint sp(db, QStringLiteral("tolerated"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    if (!execSql(db, sql, values, error))
        return false;   // the savepoint rolls back on leaving
    return sp.release();
}

// Joins both texts as "database (driver)" but leaves out a driver text that is empty or already
// contained in the other, so nothing is shown twice.
QString errorText(const QSqlError &e)
{
    QString db = e.databaseText().trimmed();
    const QString drv = e.driverText().trimmed();
    if (db.isEmpty())
        return drv;
    if (drv.isEmpty() || db.contains(drv))
        return db;
    return db + QStringLiteral(" (") + drv + QLatin1Char(')');
}

} // namespace platform
