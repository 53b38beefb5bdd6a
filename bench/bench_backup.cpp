// Backup and restore of a whole shop database (the automatic backup at shut-down and
// dbkeeper's restore). SQLite always; PostgreSQL when TILL_BENCH_PG names an empty
// database ("host=... port=... user=... password=... dbname=...").
//   bench_backup [--benchmark_filter=...]   (TILL_BENCH_GOODS: goods in the set, 100000)

#include "backup.h"
#include "datagen.h"
#include "schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

int goodsInSet()
{
    const int n = qEnvironmentVariableIntValue("TILL_BENCH_GOODS");
    return n > 0 ? n : 100000;
}

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The SQLite data set, made once per run.
QSqlDatabase &sqliteSet()
{
    static QSqlDatabase db = [] {
        const QString file = workDir().filePath(QStringLiteral("set.db"));
        QString error;
        if (!benchdata::generateSqliteFile(file, {goodsInSet()}, &error))
            qFatal("data set: %s", qPrintable(error));
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-sqlite"));
        d.setDatabaseName(file);
        platform::dialectOf(d).prepareConnection(d);
        if (!d.open())
            qFatal("open: %s", qPrintable(d.lastError().text()));
        return d;
    }();
    return db;
}

QSqlDatabase &pgSet()
{
    static QSqlDatabase db = [] {
        QString error;
        QSqlDatabase d = benchdata::openPostgres(qEnvironmentVariable("TILL_BENCH_PG"), QStringLiteral("bench-pg"), &error);
        if (!d.isOpen() || !benchdata::generate(d, {goodsInSet()}, &error))
            qFatal("PostgreSQL data set: %s", qPrintable(error));
        return d;
    }();
    return db;
}

void writeBackup(benchmark::State &state, QSqlDatabase &db)
{
    const QString target = workDir().filePath(QStringLiteral("backup.dbk"));
    QString error;
    for (auto _ : state) {
        if (!platform::writeBackup(db, core::schema(), target, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["goods"] = goodsInSet();
    state.counters["MB"] = double(QFile(target).size()) / 1e6;
}

void restoreBackup(benchmark::State &state, QSqlDatabase &db)
{
    const QString source = workDir().filePath(QStringLiteral("restore.dbk"));
    QString error;
    if (!QFile::exists(source) && !platform::writeBackup(sqliteSet(), core::schema(), source, &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state) {
        if (!platform::restoreBackup(db, core::schema(), source, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["goods"] = goodsInSet();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("Backup/SQLite", [](benchmark::State &s) { writeBackup(s, sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Restore/SQLite", [](benchmark::State &s) { restoreBackup(s, sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!qEnvironmentVariableIsEmpty("TILL_BENCH_PG")) {
        benchmark::RegisterBenchmark("Backup/PostgreSQL", [](benchmark::State &s) { writeBackup(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark("Restore/PostgreSQL", [](benchmark::State &s) { restoreBackup(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
