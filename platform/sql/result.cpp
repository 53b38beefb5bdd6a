#include "result.h"

#include "dialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace platform {

DbError::DbError(const QSqlError &error, bool connectionLost, std::source_location where)
    : error_(error), lost_(connectionLost || isConnectionLoss(error)), where_(where)
{
}

DbError DbError::of(const QSqlError &error, const QSqlDatabase &db, std::source_location where)
{
    return DbError(error, isConnectionBroken(db.driver()), where);
}

DbError DbError::of(const QSqlQuery &query, std::source_location where)
{
    return DbError(query.lastError(), isConnectionBroken(query.driver()), where);
}

DbError DbError::message(const QString &text, QSqlError::ErrorType type, std::source_location where)
{
    return DbError(QSqlError(text, QString(), type), false, where);
}

QString DbError::where() const
{
    if (!where_.file_name() || !*where_.file_name())
        return {};
    return QString::fromUtf8(where_.file_name()) + u':' + QString::number(where_.line());
}

QString DbError::text() const
{
    return errorText(error_);
}

bool isConnectionLoss(const QSqlError &error)
{
    // SQLSTATE class 08 (connection exception), the server's shut-down codes and the end of
    // a session left idle inside a transaction. The error type says nothing here: Qt's
    // SQLite driver gives ConnectionError to any failed step.
    const QString code = error.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01")
        || code == QLatin1String("57P02") || code == QLatin1String("57P03") || code == QLatin1String("25P03");
}

bool isConnectionBroken(const QSqlDriver *driver)
{
    if (!driver)
        return false;
    const QVariant h = driver->handle();
    // Qt names the handle's type after libpq's struct.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return false;
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

Status run(QSqlQuery &q, const QString &sql, const QVariantList &values, std::source_location where)
{
    if (!q.prepare(sql))
        return DbError::of(q, where);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return DbError::of(q, where);
    return {};
}

} // namespace platform
