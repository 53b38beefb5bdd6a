#pragma once
// Rows of a PostgreSQL statement straight from libpq, each value in the server's own text
// form, without a Qt value in between: the start-up cache and the backup read their big
// tables this way, and so may any read of many rows. A statement without parameters that
// is a plain SELECT arrives by the COPY protocol, one buffer per row (as the server's
// psql \copy reads it); one with bound parameters row by row (single-row mode). Both
// give the texts PQgetvalue would: a numeric's digits, a timestamp as
// "2026-01-02 03:04:05.6" (ISO, as Qt's driver sets DateStyle), texts in UTF-8.
//
//     const auto columns = platform::pg::describe(pg, sql, 1, &error);
//     platform::pg::readRows(pg, sql, {platform::pg::parameter(goodsId)}, int(columns->size()),
//                            [&](const platform::pg::Value *row) { ...; return true; }, &error);

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pg_conn;

namespace platform::pg {

// The libpq connection under a Qt PostgreSQL connection; null for another driver.
pg_conn *handleOf(const QSqlDatabase &db);

// One value of a row, NUL-terminated; data is null for SQL NULL.
struct Value {
    const char *data = nullptr;
    int size = 0;
    bool isNull() const { return data == nullptr; }
};

// A result column: its name, type and table (OIDs; table 0 for a computed column).
struct Column {
    QByteArray name;
    unsigned type = 0;
    unsigned table = 0;
};

// The columns `sql` yields, from the server's description; it takes the place of the
// connection's unnamed statement. nullopt with the server's error.
std::optional<std::vector<Column>> describe(pg_conn *pg, const QByteArray &sql, int parameters, QSqlError *error);

// A bound value as the server reads its text; nullopt for NULL.
using Parameter = std::optional<QByteArray>;
// A Qt value as such a text: numbers, texts and the dialect's bound forms of money,
// dates and flags (all texts); a bool as 1 or 0; a null text as NULL, as Qt binds it.
Parameter parameter(const QVariant &v);

// Runs `sql` with `parameters` ("$1", "$2"...) and hands each row of `columns` values to
// `row` as it arrives; the values last until `row` returns. False with the server's error
// when the statement fails (rows may have come before), or when `row` returns false (it
// says why; the rest of the result is read and dropped). The connection is idle after.
bool readRows(pg_conn *pg, const QByteArray &sql, const std::vector<Parameter> &parameters, int columns,
              const std::function<bool(const Value *row)> &row, QSqlError *error);
// The same, `batch` rows at a time (the last batch may hold fewer): `take` gets `count`
// rows of `columns` values each, one row after the other, lasting until it returns.
bool readRows(pg_conn *pg, const QByteArray &sql, const std::vector<Parameter> &parameters, int columns, int batch,
              const std::function<bool(const Value *rows, int count)> &take, QSqlError *error);

// ---- The server's texts of the schema's types, read exactly

// A whole number ("-12"); nullopt for anything else.
std::optional<int64_t> integerValue(const Value &v);
// numeric's text ("-12.3400") as whole ten-thousandths: nullopt when it has a nonzero
// fifth decimal, an exponent, NaN, or does not fit.
std::optional<int64_t> moneyUnits(const Value &v);
// A timestamp's text ("2026-01-02 03:04:05.6") as "yyyy-MM-dd HH:mm:ss.zzz", or a date's
// ("2026-01-02") at midnight; empty for an offset, an era, infinity, a year past 9999, or a
// nonzero digit past the millisecond.
QByteArray dateTimeText(const Value &v);

} // namespace platform::pg
