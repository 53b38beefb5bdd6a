#pragma once
// What differs between the server drivers for the engine: how a value of a cursor kind
// is bound on the server and read from it, and how an insert yields its own identity.
// Money crosses here only: INTEGER ten-thousandths on SQLite, exact decimal text elsewhere.

#include "cursor.h"

#include <QSqlDatabase>
#include <QSqlField>

namespace cursor::server {

enum class Driver { Sqlite, Postgres, Odbc, Other };
Driver driverOf(const QSqlDatabase &db);

// A cursor value (stored form) bound on the server.
QVariant bindValue(const QVariant &stored, Kind k, Driver d);
// A value as the server's Qt driver gave it, in the cursor's stored form.
QVariant storedValue(const QVariant &v, Kind k);
// The kind a result column takes when the cursor keeps the server's types.
Kind kindOf(const QSqlField &f, Driver d);
// The same for a PostgreSQL type by its OID.
Kind kindOfPgType(unsigned oid);

// The insert statement that also yields the server's key of this insert: RETURNING on
// SQLite and PostgreSQL, SCOPE_IDENTITY() on SQL Server (never the largest key, never a
// trigger's identity).
QString insertReturning(const QString &insert, const QString &keyColumn, Driver d);

} // namespace cursor::server
