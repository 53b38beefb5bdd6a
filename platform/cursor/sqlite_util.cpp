/*
 * Carries values between Qt's variants and SQLite's C interface and builds quoted pieces of SQL
 * text. handleOf borrows the connection behind a Qt database; exec and scalar then run one
 * statement on a connection: prepare, bind the parameters, step, finalize. No state is kept here,
 * so whoever calls prepare directly owns the statement and must finalize it.
 */
#include "sqlite_util.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

namespace cursor::sqlite {

// Inner quotes are doubled before the outer pair goes on, so a"b becomes "a""b".
QString quote(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Numbers stay bare and other types become a quoted string: O'Brien gives 'O''Brien'. Booleans go
// through 1 and 0 because toString would give the words true and false.
QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Bool:
        return v.typeId() == QMetaType::Bool ? QString::number(v.toBool() ? 1 : 0) : v.toString();
    default: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}

QSqlError error(sqlite3 *db)
{
    return QSqlError(QStringLiteral("SQLite"), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(db)));
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, QSqlError *err)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
        // The message belongs to the connection's latest call, so it is read before finalize makes
        // another one.
        if (err)
            *err = error(db);
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

bool bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, i) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
    case QMetaType::Long: case QMetaType::ULongLong:
        return sqlite3_bind_int64(st, i, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double: case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        // The bytes live in a local buffer, so SQLITE_TRANSIENT has SQLite copy them before this
        // returns.
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, i, b.constData(), b.size(), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, u.constData(), u.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

bool exec(sqlite3 *db, const QString &sql, const QVariantList &params, QSqlError *err)
{
    sqlite3_stmt *st = prepare(db, sql, err);
    if (!st)
        return false;
    // SQLite numbers parameters from 1, so params[0] goes to index 1.
    for (int i = 0; i < params.size(); ++i)
        bind(st, i + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok && err)
        *err = error(db);
    sqlite3_finalize(st);
    return ok;
}

// An invalid result can mean failed SQL, no row, or NULL in the first column; the caller cannot
// tell which.
QVariant scalar(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *st = prepare(db, sql, nullptr);
    if (!st)
        return {};
    for (int i = 0; i < params.size(); ++i)
        bind(st, i + 1, params[i]);
    QVariant v;
    // The value is copied out before finalize, which frees the column's memory.
    if (sqlite3_step(st) == SQLITE_ROW)
        v = columnValue(st, 0);
    sqlite3_finalize(st);
    return v;
}

QVariant columnValue(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return sqlite3_column_double(st, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    default: return {};
    }
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The variant's data is read as a sqlite3 pointer, so the type name has to match first. The
    // handle still belongs to Qt's connection: do not close it here or use it after that
    // connection closes.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.data());
}

} // namespace cursor::sqlite
