#pragma once
// How a value of a cursor kind crosses to the server and back, as the connection's
// dialect says: money as INTEGER ten-thousandths on SQLite and exact decimal text
// elsewhere, flags as the engine takes them.

#include "cursor.h"
#include "dialect.h"

#include <QSqlDatabase>
#include <QSqlField>

namespace cursor::server {

// A cursor value (stored form) bound on the server.
QVariant bindValue(const QVariant &stored, Kind k, const platform::Dialect &d);
// A value as the server's Qt driver gave it, in the cursor's stored form.
QVariant storedValue(const QVariant &v, Kind k);
// The same from a server of that dialect: a SQLite server's money is already a whole
// number of ten-thousandths, never a whole amount.
QVariant storedValue(const QVariant &v, Kind k, const platform::Dialect &d);
// The kind a result column takes when the cursor keeps the server's types.
Kind kindOf(const QSqlField &f, const platform::Dialect &d);
// The same for a PostgreSQL type by its OID.
Kind kindOfPgType(unsigned oid);

} // namespace cursor::server
