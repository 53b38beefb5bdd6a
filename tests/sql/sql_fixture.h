#pragma once
// One database test, a row per driver: a fresh SQLite file or a fresh database on the
// private PostgreSQL server for every test.

#include "dialect.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const Money &m, std::ostream *os) { *os << m.toPlainString().toStdString(); }
namespace platform {
inline void PrintTo(Engine e, std::ostream *os) { *os << dialectFor(e).name().toStdString(); }
}

namespace sqltest {

class DriverTest : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The row's driver; a fixture for one engine only overrides it.
    virtual platform::Engine engine() const { return GetParam(); }
    const platform::Dialect &dialect() const { return platform::dialectFor(engine()); }
    // Another connection to the same database (a second till).
    QSqlDatabase openSecond();
    // Runs a statement and fails the test with the server's text when it fails.
    void exec(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // A fresh SQLite file path in the test's folder.
    QString path(const QString &name) const { return dir_.filePath(name); }

    QSqlDatabase db;
    QTemporaryDir dir_;
    QString pgName_;
    QStringList connections_;
};

// A new connection of `engine` to the test's database (file or PostgreSQL name).
QSqlDatabase openDatabase(platform::Engine engine, const QString &fileOrName, QStringList &names);

std::string driverName(const ::testing::TestParamInfo<platform::Engine> &info);

} // namespace sqltest

#define INSTANTIATE_FOR_DRIVERS(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite,                                                        \
                             ::testing::Values(platform::Engine::Sqlite, platform::Engine::Postgres), \
                             sqltest::driverName)
