#pragma once
// Realistic data sets for the benchmarks: goods with Chinese names and valid EAN-13
// codes, categories, customers, stock and a sales history, written through the schema to
// a SQLite file or a PostgreSQL database. The same size and seed give the same rows.

#include <QSqlDatabase>
#include <QString>

#include <cstdint>

namespace benchdata {

struct Size {
    int goods = 10000;
    int customers() const { return std::max(100, goods / 10); }
    int sales() const { return std::max(100, goods / 10); }
};

// The EAN-13 check digit of the first 12 digits.
int ean13CheckDigit(const QString &first12);
// The i-th goods code of a data set: "69" + ten digits + the check digit.
QString goodsCode(int64_t i);

// Creates the schema on an empty database and fills it. False with the server's text.
bool generate(QSqlDatabase &db, Size size, QString *error, uint32_t seed = 20261226);

// A new SQLite file holding a data set (replaces the file). False with the reason.
bool generateSqliteFile(const QString &file, Size size, QString *error);

// A small sample shop for trying the till, added to a shop database that holds no goods yet
// (as the shipped one): goods categories, goods with EAN-13 codes and prices on all four
// levels, stock in the default warehouse, and a member with a card balance. `summary`
// says what was added. False with the reason, and nothing added.
bool addSampleShop(QSqlDatabase &db, QString *summary, QString *error);

// A connection to PostgreSQL from "host=... port=... user=... password=... dbname=..."
// (the form of the TILL_BENCH_PG variable); the connection is named `connectionName`.
QSqlDatabase openPostgres(const QString &spec, const QString &connectionName, QString *error);

} // namespace benchdata
