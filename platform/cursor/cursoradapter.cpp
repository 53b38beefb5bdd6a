#include "cursoradapter.h"
#include "servervalues.h"
#include "sqlite_util.h"

#include "money.h"
#include "pgrows.h"
#include "schemadef.h"
#include "session.h"
#include "transaction.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace cursor {

using platform::DbError;
using platform::Result;
using platform::Status;

namespace {

QStringList splitList(const QString &s)
{
    QStringList r;
    for (const QString &p : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            r << p.trimmed();
    return r;
}

bool same(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

QSqlError engineError(const QString &text)
{
    return QSqlError(QStringLiteral("cursor"), text, QSqlError::StatementError);
}

// A text wider than its server column (in GB18030 bytes, as the schema counts) is
// refused before anything is sent; the servers would cut it, count characters or take it.
Status checkWidths(const QString &table, const QStringList &columns, const QVariantList &values)
{
    const platform::Schema *schema = Engine::instance().serverSchema();
    const platform::Table *t = schema ? schema->table(table) : nullptr;
    if (!t)
        return {};
    QVariantMap row;
    for (int i = 0; i < columns.size() && i < values.size(); ++i)
        row.insert(columns[i], values[i]);
    if (const auto e = platform::checkWidths(*t, row))
        return DbError(engineError(e->message()));
    return {};
}

PGconn *pgHandle(const QSqlDatabase &db)
{
    return platform::dialectOf(db).is(platform::Engine::Postgres) ? platform::pg::handleOf(db) : nullptr;
}

// The types the direct read of a PostgreSQL result takes as text; a result with any
// other is read through Qt.
bool readablePgType(unsigned oid)
{
    switch (oid) {
    case 16: case 20: case 21: case 23: case 26:       // bool, integers
    case 700: case 701: case 1700:                     // floats, numeric
    case 1082: case 1114:                              // date, timestamp
    case 18: case 19: case 25: case 1042: case 1043:   // texts
        return true;
    default:
        return false;
    }
}

// PostgreSQL's text of a timestamp ("2026-01-02 03:04:05.6") with three decimals of the
// second, as Qt's driver gives it, into `out` (32 bytes): its length (23), or 0 when it has an offset
// or an era.
int pgTimestamp(const char *v, int len, char *out)
{
    if (len < 19 || v[4] != '-' || v[10] != ' ' || v[13] != ':')
        return 0;
    std::memcpy(out, v, 19);
    int o = 19;
    out[o++] = '.';
    int i = 19, digits = 0;
    if (i < len && v[i] == '.') {
        for (++i; i < len && digits < 3 && v[i] >= '0' && v[i] <= '9'; ++i, ++digits)
            out[o++] = v[i];
        while (i < len && v[i] >= '0' && v[i] <= '9')
            ++i;
    }
    for (; digits < 3; ++digits)
        out[o++] = '0';
    return i == len ? o : 0;
}

QByteArray pgTimestamp(const char *v, int len)
{
    char out[32];
    const int n = pgTimestamp(v, len, out);
    return QByteArray(out, n);
}

// numeric's text ("-12.3456") as whole ten-thousandths, when it is that plain; nullopt
// for anything else (more decimals, an exponent), which Money::parse then takes.
std::optional<qint64> plainMoneyUnits(const char *v, int len)
{
    int i = 0;
    const bool negative = len > 0 && v[0] == '-';
    if (negative)
        ++i;
    qint64 whole = 0, fraction = 0;
    int digits = 0, decimals = 0;
    for (; i < len && v[i] >= '0' && v[i] <= '9'; ++i, ++digits)
        whole = whole * 10 + (v[i] - '0');
    if (i < len && v[i] == '.')
        for (++i; i < len && v[i] >= '0' && v[i] <= '9'; ++i, ++decimals)
            fraction = fraction * 10 + (v[i] - '0');
    if (i != len || digits == 0 || digits > 14 || decimals > 4)
        return std::nullopt;
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    const qint64 units = whole * Money::Scale + fraction;
    return negative ? -units : units;
}

// The value Qt's driver makes of a PostgreSQL text value (numeric exact, as text).
QVariant pgValue(unsigned oid, const char *v, int len)
{
    switch (oid) {
    case 16: return QVariant(v[0] == 't');
    case 20: case 21: case 23: case 26: return QVariant(qlonglong(std::strtoll(v, nullptr, 10)));
    case 700: case 701: return QVariant(std::strtod(v, nullptr));
    case 1082: return QVariant(QDate::fromString(QString::fromLatin1(v, len), QStringLiteral("yyyy-MM-dd")));
    case 1114: {
        const QByteArray t = pgTimestamp(v, len);
        return QVariant(QDateTime::fromString(QString::fromLatin1(t), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    case 1700: return QVariant(QString::fromLatin1(v, len));
    default: return QVariant(QString::fromUtf8(v, len));
    }
}

// Binds one PostgreSQL text value in the cursor's stored form of kind k: the common pairs
// directly, the others through the value Qt's driver would have made. The value must stay
// as it is until the row is inserted (texts are bound without a copy); `scratch` holds a
// date-time's text (32 bytes) as long.
void bindPg(sqlite3_stmt *ins, int col, unsigned oid, Kind k, const char *v, int len, char *scratch)
{
    const bool integer = oid == 20 || oid == 21 || oid == 23 || oid == 26;
    const bool floating = oid == 700 || oid == 701;
    const bool text = oid == 18 || oid == 19 || oid == 25 || oid == 1042 || oid == 1043;
    if (integer && k == Kind::Integer) {
        sqlite3_bind_int64(ins, col, std::strtoll(v, nullptr, 10));
    } else if (integer && k == Kind::Bool) {
        sqlite3_bind_int64(ins, col, std::strtoll(v, nullptr, 10) != 0 ? 1 : 0);
    } else if (integer && k == Kind::Money) {
        sqlite3_bind_int64(ins, col, Money::fromInt(std::strtoll(v, nullptr, 10)).units());
    } else if (floating && k == Kind::Real) {
        sqlite3_bind_double(ins, col, std::strtod(v, nullptr));
    } else if (text && (k == Kind::Text || k == Kind::Auto)) {
        sqlite3_bind_text(ins, col, v, len, SQLITE_STATIC);
    } else if (oid == 1700 && k == Kind::Money) {
        if (const auto units = plainMoneyUnits(v, len)) {
            sqlite3_bind_int64(ins, col, *units);
        } else {
            const auto m = Money::parse(QString::fromLatin1(v, len));
            m ? sqlite3_bind_int64(ins, col, m->units()) : sqlite3_bind_null(ins, col);
        }
    } else if (oid == 1114 && k == Kind::DateTime) {
        const int n = pgTimestamp(v, len, scratch);
        n == 0 ? sqlite3_bind_text(ins, col, v, len, SQLITE_STATIC) : sqlite3_bind_text(ins, col, scratch, n, SQLITE_STATIC);
    } else if (oid == 1082 && k == Kind::DateTime && len == 10) {
        std::memcpy(scratch, v, 10);
        std::memcpy(scratch + 10, " 00:00:00.000", 13);
        sqlite3_bind_text(ins, col, scratch, 23, SQLITE_STATIC);
    } else if (oid == 16 && (k == Kind::Bool || k == Kind::Integer || k == Kind::Auto)) {
        sqlite3_bind_int(ins, col, v[0] == 't' ? 1 : 0);
    } else {
        sqlite::bind(ins, col, server::storedValue(pgValue(oid, v, len), k));
    }
}

// Whether the server connection is inside a transaction right now.
bool serverInTransaction(const QSqlDatabase &db)
{
    if (platform::Transaction::isOpen(db))
        return true;
    if (sqlite3 *h = sqlite::handleOf(db))
        return sqlite3_get_autocommit(h) == 0;
    if (PGconn *pg = pgHandle(db)) {
        const PGTransactionStatusType s = PQtransactionStatus(pg);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }
    return false;
}

// Column names of a result made unique (a cursor table cannot hold two of one name).
QString uniqueColumn(const QString &name, const Schema &so_far)
{
    QString n = name.isEmpty() ? QStringLiteral("exp") : name;
    auto taken = [&](const QString &c) {
        for (const Column &x : so_far)
            if (x.name.compare(c, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(n))
        return n;
    for (int i = 2;; ++i)
        if (!taken(n + QStringLiteral("_%1").arg(i)))
            return n + QStringLiteral("_%1").arg(i);
}

bool sameSchema(const Schema &a, const Schema &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].kind != b[i].kind || !same(a[i].defaultValue, b[i].defaultValue))
            return false;
    return true;
}

// Rows a SQLite server connection copied into cursors: counted among its changes, though
// no table of the server changed.
QHash<sqlite3 *, qint64> &copiedRows()
{
    static QHash<sqlite3 *, qint64> rows;
    return rows;
}

// The changes a SQLite server connection made to the server's own tables (and a few more).
qint64 serverChanges(sqlite3 *h) { return sqlite3_total_changes64(h) - copiedRows().value(h); }

qint64 sqlitePragma(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        st = nullptr;
    const qint64 v = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

// Grows with every commit another connection makes to the server's database.
qint64 sqliteDataVersion(sqlite3 *h) { return sqlitePragma(h, "PRAGMA data_version"); }

// Grows with every change of a table's definition by any connection (a dropped table is
// no change of rows).
qint64 sqliteSchemaVersion(sqlite3 *h) { return sqlitePragma(h, "PRAGMA schema_version"); }

void bindSqliteValues(sqlite3_stmt *st, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        sqlite::bind(st, i + 1,
                     server::bindValue(Cursor::toStored(values[i], Kind::Auto), Kind::Auto,
                                       platform::dialectFor(platform::Engine::Sqlite)));
}

// A select list worked out by a SQLite server, as texts (null for NULL); empty when it failed.
QStringList sqliteProbe(sqlite3 *h, const QString &selectList, const QVariantList &values)
{
    sqlite3_stmt *st = sqlite::prepare(h, QStringLiteral("SELECT ") + selectList, nullptr);
    QStringList out;
    if (st) {
        bindSqliteValues(st, values);
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                out << (sqlite3_column_type(st, i) == SQLITE_NULL
                            ? QString()
                            : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
    }
    sqlite3_finalize(st);
    return out;
}

// The statement with PostgreSQL's numbered marks ($1, $2...) for its "?" marks outside
// quotes and comments; nullopt when their count is not `expected`.
std::optional<QByteArray> pgNumberedMarks(const QString &sql, qsizetype expected)
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype n = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const auto copyThrough = [&](const QString &end) {
            const qsizetype at = sql.indexOf(end, i + 1);
            const qsizetype stop = at < 0 ? sql.size() : at + end.size();
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        };
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            copyThrough(QString(c));   // a doubled quote inside is two quoted runs side by side
        else if (c == QLatin1Char('-') && QStringView(sql).mid(i, 2) == QLatin1String("--"))
            copyThrough(QStringLiteral("\n"));
        else if (c == QLatin1Char('/') && QStringView(sql).mid(i, 2) == QLatin1String("/*"))
            copyThrough(QStringLiteral("*/"));
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('$') + QString::number(++n);
        else
            out += c;
    }
    if (n != expected)
        return std::nullopt;
    return out.toUtf8();
}

// Bound values as the texts PostgreSQL takes them in (none for NULL): texts, whole numbers
// and money; nullopt for any other type, which Qt's driver binds then.
std::optional<std::vector<std::optional<QByteArray>>> pgParameterTexts(const QVariantList &values)
{
    std::vector<std::optional<QByteArray>> out;
    for (const QVariant &v : values) {
        if (v.isNull()) {
            out.emplace_back();
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString t = v.toString();
            if (t.contains(QChar(0)))
                return std::nullopt;
            out.emplace_back(t.toUtf8());
            break;
        }
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Long:
            out.emplace_back(QByteArray::number(v.toLongLong()));
            break;
        case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::ULong:
            out.emplace_back(QByteArray::number(v.toULongLong()));
            break;
        default:
            if (v.metaType() != QMetaType::fromType<Money>())
                return std::nullopt;
            out.emplace_back(v.value<Money>().toPlainString().toUtf8());
        }
    }
    return out;
}

std::vector<const char *> pgValuePointers(const std::vector<std::optional<QByteArray>> &values)
{
    std::vector<const char *> p;
    for (const auto &v : values)
        p.push_back(v ? v->constData() : nullptr);
    return p;
}

// What the rows of the tables are on a PostgreSQL server, empty when it cannot tell: per
// table the row count and a sum of hashes of each row version's place and writing
// transaction. Every insert, update and delete leaves a row version of a new transaction
// (or one less), so any committed change alters it; a rewrite of the table (VACUUM FULL)
// alters it too, which only costs a read.
// `probe` (a select list, "?" marks taking `values`) is worked out in the same statement,
// its texts in *probed.
QByteArray pgRowVersions(PGconn *pg, const QStringList &tables, const QString &probe = {}, const QVariantList &values = {},
                         QStringList *probed = nullptr)
{
    if ((tables.isEmpty() && probe.isEmpty()) || PQtransactionStatus(pg) != PQTRANS_IDLE)
        return {};
    QStringList parts;
    for (const QString &t : tables)
        parts << QStringLiteral("(SELECT count(*)::text || ':' || COALESCE(sum(hashtidextended(ctid, xmin::text::bigint)), 0)::text "
                                "FROM %1)")
                     .arg(t);
    const QString versions = tables.isEmpty() ? QStringLiteral("NULL") : parts.join(QStringLiteral(" || ',' || "));
    const QString select = QStringLiteral("SELECT ") + versions + (probe.isEmpty() ? QString() : QStringLiteral(", ") + probe);
    const auto sql = pgNumberedMarks(select, values.size());
    const auto texts = pgParameterTexts(values);
    if (!sql || !texts)
        return {};
    const std::vector<const char *> pointers = pgValuePointers(*texts);
    PGresult *r = PQexecParams(pg, sql->constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    QByteArray v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        if (!PQgetisnull(r, 0, 0))
            v = QByteArray(PQgetvalue(r, 0, 0));
        if (probed && !probe.isEmpty())
            for (int i = 1; i < PQnfields(r); ++i)
                *probed << (PQgetisnull(r, 0, i) ? QString() : QString::fromUtf8(PQgetvalue(r, 0, i)));
    }
    PQclear(r);
    return v;
}

QString identityMarker(QString cmd)
{
    cmd.replace(QLatin1String("@@IDENTITY"), QLatin1String("?"), Qt::CaseInsensitive);
    return cmd;
}

} // namespace

Adapter::Adapter() = default;
Adapter::~Adapter() = default;

QSqlDatabase Adapter::server() const { return platform::liveConnection(connectionName); }

QStringList Adapter::keys() const { return splitList(keyFieldList); }
QStringList Adapter::updatable() const { return splitList(updatableFieldList); }

QString Adapter::serverColumn(const QString &cursorColumn) const
{
    for (const QString &entry : updateNameList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.simplified().split(QLatin1Char(' '));
        if (parts.size() < 2 || parts[0].compare(cursorColumn.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        const QString target = parts.last();
        const int dot = target.lastIndexOf(QLatin1Char('.'));
        return dot >= 0 ? target.mid(dot + 1) : target;
    }
    return cursorColumn.trimmed();
}

Schema Adapter::resultSchema(const Schema &fromServer) const
{
    if (!imposeSchema || cursorSchema.isEmpty())
        return fromServer;
    // Declared columns take the result's columns by position.
    Schema s;
    for (int i = 0; i < fromServer.size(); ++i) {
        if (i < cursorSchema.size()) {
            Column c = cursorSchema[i];
            c.name = uniqueColumn(c.name, s);
            s << c;
        } else {
            s << fromServer[i];
        }
    }
    return s;
}

void Adapter::addIndex(const QString &columns, bool ignoreCase)
{
    indexes_.append({columns, ignoreCase});
    if (cursor_)
        cursor_->addIndex(columns, ignoreCase);
}

bool Adapter::fill()
{
    err_ = QSqlError();
    read_.reset();
    QSqlDatabase db = server();
    if (cursorName.trimmed().isEmpty())
        cursorName = Engine::instance().uniqueName();
    if (!cursor_ || cursor_->name().compare(cursorName, Qt::CaseInsensitive) != 0
        || Engine::instance().cursor(cursorName) != cursor_.get()) {
        cursor_.reset();
        cursor_ = std::make_unique<Cursor>(cursorName, imposeSchema ? cursorSchema : Schema{});
        for (const auto &[columns, ignoreCase] : indexes_)
            cursor_->addIndex(columns, ignoreCase);   // made now, or with the result's columns
    }
    cursor_->serverConnection = connectionName;
    if (!db.isValid() || !db.isOpen()) {
        err_ = engineError(QStringLiteral("no server connection"));
        return false;
    }
    if (sqlite3 *h = sqlite::handleOf(db)) {
        // Other connections' commits counted before the read (one during it makes the next
        // refresh read again); the connection's own changes after it (the copy is one).
        ReadStamp stamp{0, sqliteDataVersion(h), selectText, parameters, {}, {}, sqliteSchemaVersion(h)};
        if (!fillFromSqlite(h))
            return false;
        stamp.serverChanges = serverChanges(h);
        stamp.rows = cursor_->rowsStamp();
        // Rows read inside a transaction may be rolled back without a count to tell.
        if (sqlite3_get_autocommit(h))
            read_ = stamp;
        return true;
    }
    PGconn *pg = pgHandle(db);
    // Taken before the read outside a transaction: a commit during the read makes the next
    // refresh read again; rows read inside one may be rolled back.
    ReadStamp stamp{0, 0, selectText, parameters, {}, pg ? pgRowVersions(pg, sourceTables) : QByteArray()};
    bool ok = false;
    bool readByQt = true;
    if (pg && PQtransactionStatus(pg) != PQTRANS_ACTIVE) {
        // A bound select text takes the same path, its values sent beside it as text.
        const auto sql = pgNumberedMarks(selectText, parameters.size());
        const auto values = pgParameterTexts(parameters);
        if (sql && values) {
            readByQt = false;
            ok = fillFromPostgres(pg, *sql, *values, &readByQt);
        }
    }
    if (readByQt)
        ok = fillFromQt(db);
    if (ok && !stamp.versions.isEmpty()) {
        stamp.rows = cursor_->rowsStamp();
        read_ = stamp;
    }
    return ok;
}

bool Adapter::fillFromSqlite(sqlite3 *srv)
{
    // SQLite to SQLite: values go across as SQLite holds them (money is already whole
    // ten-thousandths), on the server's own connection so its open transaction is seen.
    sqlite3_stmt *sel = sqlite::prepare(srv, selectText, &err_);
    if (!sel)
        return false;
    auto bindParameters = [&](sqlite3_stmt *st) {
        for (int i = 0; i < parameters.size(); ++i)
            sqlite::bind(st, i + 1, server::bindValue(Cursor::toStored(parameters[i], Kind::Auto), Kind::Auto, platform::dialectFor(platform::Engine::Sqlite)));
    };
    bindParameters(sel);
    Schema fromServer;
    const int n = sqlite3_column_count(sel);
    for (int i = 0; i < n; ++i) {
        Column c;
        c.name = uniqueColumn(QString::fromUtf8(sqlite3_column_name(sel, i)), fromServer);
        c.kind = Engine::instance().serverKind(QString::fromUtf8(sqlite3_column_table_name(sel, i)),
                                               QString::fromUtf8(sqlite3_column_origin_name(sel, i)));
        if (c.kind == Kind::Auto)
            c.kind = kindOfDeclaredType(QString::fromUtf8(sqlite3_column_decltype(sel, i)));
        fromServer << c;
    }
    const Schema s = resultSchema(fromServer);
    if (!sameSchema(s, cursor_->columns()))
        cursor_->recreate(s);
    if (copyFromSqlite(srv, bindParameters)) {
        sqlite3_finalize(sel);
        return finishLoad(true);
    }
    if (!cursor_->beginLoad(&err_)) {
        sqlite3_finalize(sel);
        return false;
    }
    sqlite3_stmt *ins = cursor_->loadStatement();
    int rc;
    bool ok = true;
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i)
            sqlite3_bind_value(ins, i + 1, sqlite3_column_value(sel, i));
        if (sqlite3_step(ins) != SQLITE_DONE) {
            err_ = sqlite::error(Engine::instance().handle());
            ok = false;
            break;
        }
        sqlite3_reset(ins);
    }
    if (ok && rc != SQLITE_DONE) {
        err_ = sqlite::error(srv);
        ok = false;
    }
    sqlite3_finalize(sel);
    return finishLoad(ok);
}

bool Adapter::copyFromSqlite(sqlite3 *srv, const std::function<void(sqlite3_stmt *)> &bindParameters)
{
    // SQLite's own INSERT ... SELECT, the fastest copy there is. Only outside a transaction
    // of the server connection (the copy must commit at once, and ATTACH needs it); the
    // select text was prepared on the server alone, so its names are the server's tables.
    // Anything in the way (an open read of the cursor, a lock) leaves it to the row path.
    if (!sqlite3_get_autocommit(srv))
        return false;
    const QByteArray attach = QStringLiteral("ATTACH %1 AS till_cursors").arg(sqlite::literal(Engine::instance().sharedName())).toUtf8();
    if (sqlite3_exec(srv, attach.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = cursor_->beginLoad(nullptr, false);
    if (ok) {
        sqlite3_stmt *ins = sqlite::prepare(srv, QStringLiteral("INSERT INTO till_cursors.%1 %2").arg(sqlite::quote(cursor_->name()), selectText), nullptr);
        ok = ins != nullptr;
        if (ok) {
            bindParameters(ins);
            ok = sqlite3_step(ins) == SQLITE_DONE;
            copiedRows()[srv] += sqlite3_changes64(srv);
        }
        sqlite3_finalize(ins);
    }
    sqlite3_exec(srv, "DETACH till_cursors", nullptr, nullptr, nullptr);
    return ok;
}

bool Adapter::fillFromPostgres(PGconn *pg, const QByteArray &sql, const std::vector<std::optional<QByteArray>> &values,
                               bool *readByQt)
{
    // Straight from libpq's text values into the cursor (by COPY where the select text is
    // a plain SELECT without bound values): Qt's values (a QDateTime for each date-time, a
    // QVariant for each value) cost more than the rows. The statement is described first,
    // so that the kinds are known before rows arrive.
    const auto described = platform::pg::describe(pg, sql, int(values.size()), &err_);
    if (!described)
        return false;
    const int n = int(described->size());
    std::vector<unsigned> oids(static_cast<size_t>(n));
    QHash<Oid, QString> tableNames;
    for (int i = 0; i < n; ++i) {
        oids[size_t(i)] = (*described)[size_t(i)].type;
        if (!readablePgType(oids[size_t(i)])) {
            *readByQt = true;
            return false;
        }
        if (const Oid t = (*described)[size_t(i)].table; t != InvalidOid)
            tableNames.insert(t, QString());
    }
    // The server's table of each column, for the shop's description of its kind (not
    // needed when the cursor declares the kinds of all of them).
    const bool declared = imposeSchema && cursorSchema.size() >= n;
    if (!tableNames.isEmpty() && Engine::instance().serverSchema() && !declared) {
        QStringList list;
        for (auto it = tableNames.cbegin(); it != tableNames.cend(); ++it)
            list << QString::number(it.key());
        const QByteArray q = QStringLiteral("SELECT oid, relname FROM pg_class WHERE oid IN (%1)").arg(list.join(QLatin1Char(','))).toUtf8();
        PGresult *names = PQexec(pg, q.constData());
        if (PQresultStatus(names) == PGRES_TUPLES_OK)
            for (int row = 0; row < PQntuples(names); ++row)
                tableNames[Oid(std::strtoul(PQgetvalue(names, row, 0), nullptr, 10))] = QString::fromUtf8(PQgetvalue(names, row, 1));
        PQclear(names);
    }
    Schema fromServer;
    for (int i = 0; i < n; ++i) {
        Column c;
        const QString name = QString::fromUtf8((*described)[size_t(i)].name);
        c.name = uniqueColumn(name, fromServer);
        c.kind = server::kindOfPgType(oids[size_t(i)]);
        if (const Kind declared = Engine::instance().serverKind(tableNames.value((*described)[size_t(i)].table), name);
            declared == Kind::Bool || declared == Kind::Money)
            c.kind = declared;
        fromServer << c;
    }
    const Schema s = resultSchema(fromServer);
    if (!sameSchema(s, cursor_->columns()))
        cursor_->recreate(s);
    if (!cursor_->beginLoad(&err_))
        return false;
    std::vector<Kind> kinds;
    for (const Column &c : s)
        kinds.push_back(c.kind);
    // Rows go in several to a statement, as they come from the server in batches of as many.
    sqlite3 *h = Engine::instance().handle();
    const int perInsert = n > 0 ? std::clamp(sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / n, 1, 32) : 1;
    sqlite3_stmt *one = cursor_->loadStatement();
    sqlite3_stmt *many = perInsert > 1 ? cursor_->loadStatement(perInsert) : nullptr;
    std::vector<std::array<char, 32>> scratch(static_cast<size_t>(n) * static_cast<size_t>(perInsert));
    bool inserted = true;
    auto insert = [&](sqlite3_stmt *st, const platform::pg::Value *rows, int count) {
        for (int slot = 0; slot < count * n; ++slot) {
            const platform::pg::Value &v = rows[slot];
            const int i = slot % n;
            if (v.isNull())
                sqlite3_bind_null(st, slot + 1);
            else
                bindPg(st, slot + 1, oids[size_t(i)], kinds[size_t(i)], v.data, v.size, scratch[size_t(slot)].data());
        }
        inserted = sqlite3_step(st) == SQLITE_DONE;
        if (!inserted)
            err_ = sqlite::error(h);
        sqlite3_reset(st);
        return inserted;
    };
    auto take = [&](const platform::pg::Value *rows, int count) {
        int r = 0;
        if (many && count == perInsert) {
            if (!insert(many, rows, count))
                return false;
            r = count;
        }
        for (; r < count; ++r)
            if (!insert(one, rows + size_t(r) * size_t(n), 1))
                return false;
        return true;
    };
    QSqlError readError;
    const bool ok = platform::pg::readRows(pg, sql, values, n, many ? perInsert : 1, take, &readError);
    if (!ok && inserted)
        err_ = readError;
    return finishLoad(ok);
}

bool Adapter::fillFromQt(QSqlDatabase &db)
{
    const platform::Dialect &dialect = platform::dialectOf(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(selectText)) {
        err_ = q.lastError();
        return false;
    }
    for (const QVariant &p : parameters)
        q.addBindValue(p.metaType() == QMetaType::fromType<Money>() ? server::bindValue(Cursor::toStored(p, Kind::Money), Kind::Money, dialect) : p);
    if (!q.exec()) {
        err_ = q.lastError();
        return false;
    }
    const QSqlRecord rec = q.record();
    Schema fromServer;
    for (int i = 0; i < rec.count(); ++i) {
        Column c;
        c.name = uniqueColumn(rec.fieldName(i), fromServer);
        c.kind = server::kindOf(rec.field(i), dialect);
        if (const Kind described = Engine::instance().serverKind(rec.field(i).tableName(), rec.fieldName(i));
            described == Kind::Bool || described == Kind::Money)
            c.kind = described;
        fromServer << c;
    }
    const Schema s = resultSchema(fromServer);
    if (!sameSchema(s, cursor_->columns()))
        cursor_->recreate(s);
    if (!cursor_->beginLoad(&err_))
        return false;
    sqlite3_stmt *ins = cursor_->loadStatement();
    const int n = rec.count();
    QList<Kind> kinds;
    for (const Column &c : s)
        kinds << c.kind;
    bool ok = true;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            sqlite::bind(ins, i + 1, server::storedValue(q.value(i), kinds[i], dialect));
        if (sqlite3_step(ins) != SQLITE_DONE) {
            err_ = sqlite::error(Engine::instance().handle());
            ok = false;
            break;
        }
        sqlite3_reset(ins);
    }
    if (ok && q.lastError().isValid()) {
        err_ = q.lastError();
        ok = false;
    }
    return finishLoad(ok);
}

bool Adapter::finishLoad(bool ok)
{
    QSqlError endErr;
    const bool ended = cursor_->endLoad(&endErr, ok);
    if (ok && !ended)
        err_ = endErr;
    cursor_->first();
    return ok && ended;
}

bool Adapter::refresh()
{
    if (cursor_ && cursor_->hasChanges())
        return true;
    if (unchangedSinceRead()) {
        cursor_->first();
        return true;
    }
    return fill();
}

bool Adapter::unchangedSinceRead(const QString &probe, const QVariantList &probeValues, QStringList *probed)
{
    if (probed)
        probed->clear();
    const QString asked = probed ? probe : QString();
    const QSqlDatabase db = server();
    if (!db.isOpen())
        return false;
    const bool same = read_ && cursor_ && Engine::instance().cursor(cursorName) == cursor_.get() && read_->sql == selectText
                      && read_->parameters == parameters && read_->rows == cursor_->rowsStamp();
    if (PGconn *pg = pgHandle(db)) {
        const bool versioned = same && !read_->versions.isEmpty();
        const QByteArray versions = pgRowVersions(pg, versioned ? sourceTables : QStringList(), asked, probeValues, probed);
        return versioned && read_->versions == versions;
    }
    if (sqlite3 *h = sqlite::handleOf(db)) {
        const bool unchanged = same && read_->dataVersion >= 0 && read_->schemaVersion >= 0
                               && read_->serverChanges == serverChanges(h) && read_->dataVersion == sqliteDataVersion(h)
                               && read_->schemaVersion == sqliteSchemaVersion(h);
        if (!asked.isEmpty())
            *probed = sqliteProbe(h, asked, probeValues);
        return unchanged;
    }
    if (!asked.isEmpty()) {
        QSqlQuery q(db);
        if (q.prepare(QStringLiteral("SELECT ") + asked)) {
            for (const QVariant &v : probeValues)
                q.addBindValue(v);
            if (q.exec() && q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    *probed << (q.value(i).isNull() ? QString() : q.value(i).toString());
        }
    }
    return false;
}

bool Adapter::refreshRow()
{
    err_ = QSqlError();
    if (!cursor_ || cursor_->eof())
        return false;
    const qint64 rid = cursor_->current();
    for (qint64 r : cursor_->insertedRows())
        if (r == rid)
            return false;   // not on the server yet
    QSqlDatabase db = server();
    const QStringList ks = keys();
    if (ks.isEmpty() || tables.trimmed().isEmpty())
        return false;
    // The columns that have a server column: the update-name list's, else the updatable.
    QStringList cols;
    for (const QString &entry : updateNameList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!entry.simplified().isEmpty())
            cols << entry.simplified().split(QLatin1Char(' ')).first();
    if (cols.isEmpty())
        cols = updatable();
    QStringList sel;
    for (const QString &c : cols)
        sel << serverColumn(c);
    const QVariantList orig = cursor_->originalRow(rid);
    QString where;
    QVariantList params;
    QVariantList keyVals;
    for (const QString &k : ks) {
        const int ci = cursor_->columnIndex(k);
        const QVariant v = orig.isEmpty() ? cursor_->value(rid, ci) : orig.value(ci);
        keyVals << v;
    }
    if (!matchClause(keyVals, ks, &where, &params, db))
        return false;
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(sel.join(QStringLiteral(", ")), tables.trimmed(), where));
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next()) {
        err_ = q.lastError().isValid() ? q.lastError() : engineError(QStringLiteral("row not found"));
        return false;
    }
    const QVariantList current = cursor_->row(rid);
    TrackingOff off;
    for (int i = 0; i < cols.size(); ++i) {
        const int ci = cursor_->columnIndex(cols[i]);
        if (ci < 0)
            continue;
        const Kind k = cursor_->kind(ci);
        // A change still pending stays; the other columns take the server's values.
        if (!orig.isEmpty() && !same(Cursor::toStored(current[ci], k), Cursor::toStored(orig[ci], k)))
            continue;
        const QVariant v = Cursor::fromStored(server::storedValue(q.value(i), k, platform::dialectOf(db)), k);
        cursor_->setValue(rid, ci, v);
        if (!orig.isEmpty())
            cursor_->setOriginal(rid, ci, v);
    }
    return true;
}

bool Adapter::matchClause(const QVariantList &vals, const QStringList &cols, QString *where, QVariantList *params,
                          QSqlDatabase &db) const
{
    const platform::Dialect &dialect = platform::dialectOf(db);
    QStringList parts;
    for (int i = 0; i < cols.size(); ++i) {
        const int ci = cursor_->columnIndex(cols[i]);
        if (ci < 0)
            return false;
        const Kind k = cursor_->kind(ci);
        const QVariant st = Cursor::toStored(vals.value(i), k);
        const QString sc = serverColumn(cols[i]);
        if (!st.isValid() || st.isNull()) {
            parts << sc + QStringLiteral(" IS NULL");
        } else {
            parts << sc + QStringLiteral(" = ?");
            *params << server::bindValue(st, k, dialect);
        }
    }
    *where = parts.join(QStringLiteral(" AND "));
    return !parts.isEmpty();
}

Status Adapter::execMatched(QSqlDatabase &db, const QString &head, const QVariantList &headParams,
                            const QVariantList &matchVals, const QStringList &matchCols, const QString &noRow)
{
    QString where;
    QVariantList params;
    if (!matchClause(matchVals, matchCols, &where, &params, db))
        return DbError(engineError(QStringLiteral("key column missing in cursor %1").arg(cursor_->name())));
    QSqlQuery q(db);
    q.prepare(head + where);
    for (const QVariant &p : headParams + params)
        q.addBindValue(p);
    if (!q.exec())
        return DbError::of(q);
    // Another till deleted or changed the row: nothing matched, and the save must fail.
    if (q.numRowsAffected() == 0)
        return DbError(engineError(noRow));
    return {};
}

Status Adapter::writeDelete(QSqlDatabase &db, qint64 rid)
{
    const QVariantList orig = cursor_->originalRow(rid);
    const QStringList ks = keys();
    QVariantList kv;
    for (const QString &k : ks)
        kv << orig.value(cursor_->columnIndex(k));
    return execMatched(db, QStringLiteral("DELETE FROM %1 WHERE ").arg(tables.trimmed()), {}, kv, ks,
                       QStringLiteral("the row to delete from %1 is no longer on the server").arg(tables.trimmed()));
}

Status Adapter::writeUpdate(QSqlDatabase &db, qint64 rid)
{
    const platform::Dialect &dialect = platform::dialectOf(db);
    const QVariantList orig = cursor_->originalRow(rid);
    const QVariantList cur = cursor_->row(rid);
    QStringList sets;
    QVariantList setParams;
    QStringList changed;
    QVariantList changedOrig;
    for (const QString &u : updatable()) {
        const int ci = cursor_->columnIndex(u);
        if (ci < 0)
            continue;
        const Kind k = cursor_->kind(ci);
        const QVariant a = Cursor::toStored(orig.value(ci), k), b = Cursor::toStored(cur.value(ci), k);
        if (same(a, b))
            continue;
        sets << serverColumn(u) + QStringLiteral(" = ?");
        setParams << server::bindValue(b, k, dialect);
        changed << u;
        changedOrig << orig.value(ci);
    }
    if (sets.isEmpty())
        return {};
    QStringList setCols;
    for (const QString &u : changed)
        setCols << serverColumn(u);
    if (const Status fits = checkWidths(tables.trimmed(), setCols, setParams); !fits)
        return fits;
    QStringList matchCols = keys();
    QVariantList matchVals;
    for (const QString &k : matchCols)
        matchVals << orig.value(cursor_->columnIndex(k));
    if (rowMatch == RowMatch::KeyAndModified) {
        for (int i = 0; i < changed.size(); ++i)
            if (!matchCols.contains(changed[i], Qt::CaseInsensitive)) {
                matchCols << changed[i];
                matchVals << changedOrig[i];
            }
    }
    return execMatched(db, QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(tables.trimmed(), sets.join(QStringLiteral(", "))),
                       setParams, matchVals, matchCols,
                       QStringLiteral("the row of %1 was changed or deleted on the server since it was read").arg(tables.trimmed()));
}

QString Adapter::singleKey() const
{
    const QStringList ks = keys();
    return ks.size() == 1 ? serverColumn(ks[0]) : QString();
}

Result<QVariant> Adapter::sendInsert(QSqlDatabase &db, qint64 rid)
{
    const platform::Dialect &dialect = platform::dialectOf(db);
    const QVariantList cur = cursor_->row(rid);
    QStringList cols, marks;
    QVariantList params;
    for (const QString &u : updatable()) {
        const int ci = cursor_->columnIndex(u);
        if (ci < 0)
            continue;
        const Kind k = cursor_->kind(ci);
        const QVariant st = Cursor::toStored(cur.value(ci), k);
        // A blank value is left to the server: its identity numbers the key, its
        // defaults fill the rest.
        if (!st.isValid() || st.isNull())
            continue;
        cols << serverColumn(u);
        marks << QStringLiteral("?");
        params << server::bindValue(st, k, dialect);
    }
    if (const Status fits = checkWidths(tables.trimmed(), cols, params); !fits)
        return fits.error();
    const QString key = singleKey();
    const QString insert = cols.isEmpty()
                               ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tables.trimmed())
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tables.trimmed(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(dialect.insertReturningSql(insert, key)))
        return DbError::of(q);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        return DbError::of(q);
    QVariant identity;
    if (!key.isEmpty())
        identity = dialect.insertedKey(q);
    q.finish();
    // The key the server drew goes into the row (and is blank again if the insert is undone).
    const int keyCol = key.isEmpty() ? -1 : cursor_->columnIndex(keys().first());
    if (keyCol >= 0 && identity.isValid()) {
        TrackingOff off;
        if (!cur.value(keyCol).isValid() || cur.value(keyCol).isNull())
            cursor_->markDrawnKey(rid, keyCol);
        cursor_->setValue(rid, keyCol, Cursor::fromStored(server::storedValue(identity, cursor_->kind(keyCol)), cursor_->kind(keyCol)));
    }
    return identity;
}

Status Adapter::copyFromServer(QSqlDatabase &db, qint64 rid, const QString &sql, const QVariant &keyParam,
                               const QStringList &into)
{
    QSqlQuery r(db);
    r.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!r.prepare(sql))
        return DbError::of(r);
    for (int i = 0, n = int(sql.count(QLatin1Char('?'))); i < n; ++i)
        r.addBindValue(keyParam);
    if (!r.exec())
        return DbError::of(r);
    if (!r.next())
        return {};
    TrackingOff off;
    for (int i = 0; i < into.size() && i < r.record().count(); ++i) {
        const int ci = cursor_->columnIndex(into[i]);
        if (ci >= 0)
            cursor_->setValue(rid, ci, Cursor::fromStored(server::storedValue(r.value(i), cursor_->kind(ci), platform::dialectOf(db)), cursor_->kind(ci)));
    }
    return {};
}

Status Adapter::readBackInsert(QSqlDatabase &db, qint64 rid, const QVariant &identity)
{
    const QString key = singleKey();
    if (key.isEmpty())
        return {};
    const int keyCol = cursor_->columnIndex(keys().first());
    const QVariant keyParam = keyCol >= 0 ? server::bindValue(Cursor::toStored(cursor_->value(rid, keyCol), cursor_->kind(keyCol)),
                                                              cursor_->kind(keyCol), platform::dialectOf(db))
                                          : identity;
    const QStringList refreshCols = splitList(insertRefreshFieldList);
    if (!refreshCols.isEmpty()) {
        QString cmd = insertRefreshCmd.trimmed();
        if (cmd.isEmpty()) {
            QStringList sel;
            for (const QString &c : refreshCols)
                sel << serverColumn(c);
            cmd = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(sel.join(QStringLiteral(", ")), tables.trimmed(), key);
        }
        if (const Status copied = copyFromServer(db, rid, identityMarker(cmd), keyParam, refreshCols); !copied)
            return copied;
    }
    if (!refreshRowAfterInsert)
        return {};
    QStringList into, sel;
    for (const Column &c : cursor_->columns()) {
        const bool mapped = updateNameList.isEmpty() ? updatable().contains(c.name, Qt::CaseInsensitive)
                                                     : updateNameList.contains(c.name + QLatin1Char(' '), Qt::CaseInsensitive);
        if (mapped) {
            into << c.name;
            sel << serverColumn(c.name);
        }
    }
    if (sel.isEmpty())
        return {};
    return copyFromServer(db, rid, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(sel.join(QStringLiteral(", ")), tables.trimmed(), key),
                          keyParam, into);
}

Status Adapter::writeBack()
{
    const Status r = sendChanges();
    err_ = r ? QSqlError() : r.error().sqlError();
    return r;
}

Status Adapter::sendChanges()
{
    if (!cursor_)
        return {};
    QSqlDatabase db = server();
    if (!db.isValid() || !db.isOpen())
        return DbError(engineError(QStringLiteral("no server connection")), true);
    const std::vector<qint64> del = cursor_->deletedRows(), upd = cursor_->changedRows(), ins = cursor_->insertedRows();
    if (del.empty() && upd.empty() && ins.empty())
        return {};
    if (tables.trimmed().isEmpty() || keys().isEmpty())
        return DbError(engineError(QStringLiteral("cursor %1 has no table or key to write back to").arg(cursor_->name())));
    const bool inTx = serverInTransaction(db);
    auto done = [&](qint64 rid) {
        if (!inTx)
            cursor_->acceptRow(rid);
    };
    for (qint64 rid : del) {
        if (const Status sent = writeDelete(db, rid); !sent)
            return sent;
        done(rid);
    }
    for (qint64 rid : upd) {
        if (const Status sent = writeUpdate(db, rid); !sent)
            return sent;
        done(rid);
    }
    for (qint64 rid : ins) {
        const Result<QVariant> identity = sendInsert(db, rid);
        if (!identity)
            return identity.error();
        const Status readBack = readBackInsert(db, rid, *identity);
        // Outside a transaction the server keeps the row even when reading it back failed:
        // it must not be sent again.
        done(rid);
        if (!readBack)
            return readBack;
    }
    if (inTx)
        cursor_->markSent();
    return {};
}

void Adapter::revert()
{
    if (cursor_)
        cursor_->revert();
}

} // namespace cursor
