#pragma once
// Small helpers over SQLite's own interface, used where the engine needs its speed.

#include <QSqlError>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;

namespace cursor::sqlite {

QString quote(const QString &identifier);     // "name" with inner quotes doubled
QString literal(const QVariant &stored);      // a constant for DDL defaults
QSqlError error(sqlite3 *db);
// nullptr on failure (error filled when given)
sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, QSqlError *error);
bool bind(sqlite3_stmt *st, int index, const QVariant &v);   // index from 1
bool exec(sqlite3 *db, const QString &sql, const QVariantList &params, QSqlError *error);
QVariant scalar(sqlite3 *db, const QString &sql, const QVariantList &params = {});
QVariant columnValue(sqlite3_stmt *st, int column);
// The raw handle of a Qt SQLite connection, nullptr for other drivers.
sqlite3 *handleOf(const QSqlDatabase &db);

} // namespace cursor::sqlite
