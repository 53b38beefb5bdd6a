// The procedure library's hot paths: pinyin initials of goods names (the goods form and
// imports), document numbers drawn from the counter (every settlement), amounts in
// capitals (every receipt). SQLite always; PostgreSQL when TILL_BENCH_PG names an empty
// database ("host=... port=... user=... password=... dbname=...").
//   bench_core [--benchmark_filter=...]   (TILL_BENCH_GOODS: names for TOPY, 100000)

#include "benchsets.h"
#include "datagen.h"
#include "dialect.h"
#include "procedures.h"
#include "schema.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using benchsets::goodsInSet;
using benchsets::sqliteSet;
using benchsets::workDir;

QSqlDatabase &pgSet()
{
    return benchsets::pgSet([](QSqlDatabase &d, QString *error) {
        QSqlQuery probe(d);
        if (probe.exec(QStringLiteral("SELECT 1 FROM TabSetting")))
            return true;
        QSqlError e;
        if (core::createSchema(d, &e))
            return true;
        *error = e.text();
        return false;
    });
}

const QStringList &goodsNames()
{
    static const QStringList names = [] {
        QStringList l;
        QSqlQuery q(sqliteSet());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT goodsName FROM TabGoods ORDER BY goodsId")))
            qFatal("names: %s", qPrintable(q.lastError().text()));
        while (q.next())
            l << q.value(0).toString();
        return l;
    }();
    return names;
}

void topy(benchmark::State &state)
{
    const QStringList &names = goodsNames();
    core::TOPY(QStringLiteral("预热"));   // the tables are built once per run
    size_t chars = 0;
    for (auto _ : state) {
        for (const QString &n : names) {
            const QString initials = core::TOPY(n);
            chars += size_t(initials.size());
            benchmark::DoNotOptimize(initials.constData());
        }
    }
    state.counters["names"] = double(names.size());
    state.counters["names/s"] = benchmark::Counter(double(names.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void codeNumbers(benchmark::State &state, QSqlDatabase &db)
{
    QDate day(2026, 1, 1);
    int drawn = 0;
    for (auto _ : state) {
        // A day holds 99,999 numbers; the next day starts again.
        if (++drawn % 90000 == 0)
            day = day.addDays(1);
        const auto n = core::GetCodeNumber(db, QStringLiteral("LS"), day);
        if (!n)
            state.SkipWithError("draw failed");
        benchmark::DoNotOptimize(n);
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void capitals(benchmark::State &state)
{
    int64_t units = 123456789;
    for (auto _ : state) {
        const QString t = core::numtomoney(Money::fromUnits(units));
        units = (units * 7 + 13) % 999999999999LL;
        benchmark::DoNotOptimize(t.constData());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("TOPY/goodsNames", topy)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("GetCodeNumber/SQLite", [](benchmark::State &s) { codeNumbers(s, sqliteSet()); })
        ->UseRealTime();
    if (!qEnvironmentVariableIsEmpty("TILL_BENCH_PG"))
        benchmark::RegisterBenchmark("GetCodeNumber/PostgreSQL", [](benchmark::State &s) { codeNumbers(s, pgSet()); })
            ->UseRealTime();
    benchmark::RegisterBenchmark("numtomoney", capitals);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
