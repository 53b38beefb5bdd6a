// Backup and restore of a whole shop database (the automatic backup at shut-down and
// dbkeeper's restore). SQLite always; PostgreSQL when TILL_BENCH_PG names a database
// ("host=... port=... user=... password=... dbname=...", filled with a data set unless it
// holds one of this size), beside the server's own pg_dump -Fc of the same database.
//   bench_backup [--benchmark_filter=...]   (TILL_BENCH_GOODS: goods in the set, 100000)

#include "backup.h"
#include "benchsets.h"
#include "datagen.h"
#include "schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using benchsets::goodsInSet;
using benchsets::sqliteSet;
using benchsets::workDir;

QSqlDatabase &pgSet() { return benchsets::pgDataSet(); }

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

// The server's own backup of the same database, in its compressed custom format.
void pgDump(benchmark::State &state)
{
    pgSet();
    const QString target = workDir().filePath(QStringLiteral("dump.fc"));
    QString error;
    for (auto _ : state)
        if (!benchsets::runPgTool(QStringLiteral("pg_dump"), {QStringLiteral("-Fc"), QStringLiteral("-f"), target}, &error))
            state.SkipWithError(qPrintable(error));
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
        benchmark::RegisterBenchmark("Reference/pg_dump-Fc", pgDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark("Restore/PostgreSQL", [](benchmark::State &s) { restoreBackup(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
