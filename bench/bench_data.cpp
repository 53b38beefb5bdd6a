// The start-up cache: OpenData over a data set of TILL_BENCH_GOODS goods (100,000 unless
// set; run with 10000, 100000 and 1000000), beside the references of the same rows:
// SQLite's own copy into an in-memory database (ATTACH and INSERT ... SELECT), a bare Qt
// SQL read into memory and, from PostgreSQL, psql's \copy of the three big tables to
// nowhere. Then a lookup by goods code in the cached goods. SQLite always; PostgreSQL when
// TILL_BENCH_PG names a database (filled with a data set unless it holds one of this size).
//   TILL_BENCH_GOODS=1000000 bench_data [--benchmark_filter=...]

#include "benchsets.h"
#include "connection.h"
#include "cursor.h"
#include "datagen.h"
#include "appstate.h"
#include "schema.h"
#include "sqlite_util.h"
#include "tables.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// The big tables of the cache, with the columns the cache reads.
const char *const kTables[] = {"TabGoods", "TabCustomer", "goodsstock"};

double residentMb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double peakMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

QSqlDatabase &pgSet() { return benchsets::pgDataSet(); }

struct Run {
    core::AppState state;
    Run(QSqlDatabase &db)
    {
        core::setApp(&state);
        state.connectionName = db.connectionName();
        state.ODBCConn = core::adoptConnection(db.connectionName());
    }
    ~Run()
    {
        state.clearAdapters();
        core::setApp(nullptr);
    }
};

// The start-up of a program: the run before ends (its cursors dropped) outside the time.
void fillCache(benchmark::State &st, QSqlDatabase &db)
{
    qint64 goods = 0;
    std::unique_ptr<Run> run;
    for (auto _ : st) {
        st.PauseTiming();
        run.reset();
        st.ResumeTiming();
        run = std::make_unique<Run>(db);
        if (!OpenData())
            st.SkipWithError("OpenData failed");
        goods = run->state.adapter(QStringLiteral("TabGoods"))->cursor()->rowCount();
        st.counters["rss_MB"] = residentMb();
    }
    run.reset();
    st.counters["goods"] = double(goods);
    st.counters["peak_MB"] = peakMb();
}

// SQLite's own copy of the three big tables into a fresh in-memory database.
void sqliteCopy(benchmark::State &st)
{
    const QString file = benchsets::sqliteSet().databaseName();
    for (auto _ : st) {
        sqlite3 *mem = nullptr;
        sqlite3_open(":memory:", &mem);
        const std::string attach = "ATTACH '" + file.toStdString() + "' AS src";
        sqlite3_exec(mem, attach.c_str(), nullptr, nullptr, nullptr);
        for (const char *t : kTables) {
            const std::string sql = std::string("CREATE TABLE c_") + t + " AS SELECT * FROM src." + t;
            if (sqlite3_exec(mem, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                st.SkipWithError(sqlite3_errmsg(mem));
        }
        st.counters["rss_MB"] = residentMb();
        st.PauseTiming();
        sqlite3_close(mem);
        st.ResumeTiming();
    }
    st.counters["peak_MB"] = peakMb();
}

// A bare Qt SQL read of the same rows into memory.
void qtRead(benchmark::State &st, QSqlDatabase &db)
{
    for (auto _ : st) {
        std::vector<QVariantList> rows;
        for (const char *t : kTables) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t))))
                st.SkipWithError(qPrintable(q.lastError().text()));
            const int n = q.record().count();
            while (q.next()) {
                QVariantList r;
                r.reserve(n);
                for (int i = 0; i < n; ++i)
                    r << q.value(i);
                rows.push_back(std::move(r));
            }
        }
        benchmark::DoNotOptimize(rows.data());
        st.counters["rss_MB"] = residentMb();
    }
    st.counters["peak_MB"] = peakMb();
}

// The server's own COPY of the three big tables, as psql's \copy sends them to nowhere.
void pgCopy(benchmark::State &st)
{
    pgSet();
    QStringList args{QStringLiteral("-q"), QStringLiteral("-X")};
    for (const char *t : kTables)
        args << QStringLiteral("-c") << QStringLiteral("\\copy %1 to /dev/null").arg(QLatin1String(t));
    QString error;
    for (auto _ : st)
        if (!benchsets::runPgTool(QStringLiteral("psql"), args, &error))
            st.SkipWithError(qPrintable(error));
}

// A scanned code looked up in the cached goods (its index).
void lookupByCode(benchmark::State &st)
{
    QSqlDatabase &db = benchsets::sqliteSet();
    Run run(db);
    OpenData();
    cursor::Cursor *goods = cursor::Engine::instance().cursor(QStringLiteral("tabgoods"));
    const int n = benchsets::goodsInSet();
    QRandomGenerator rng(7);
    qint64 found = 0;
    for (auto _ : st) {
        const QString code = benchdata::goodsCode(rng.bounded(n));
        found += goods->find(QStringLiteral("条码"), code) != 0;
    }
    st.counters["found"] = double(found);
}

// A window refreshing the cached goods before it reads them, with nothing pending and
// nothing changed on the server.
void refreshGoods(benchmark::State &st)
{
    QSqlDatabase &db = benchsets::sqliteSet();
    Run run(db);
    OpenData();
    ca *goods = run.state.adapter(QStringLiteral("TabGoods"));
    for (auto _ : st)
        if (!goods->refresh())
            st.SkipWithError("refresh failed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string n = std::to_string(benchsets::goodsInSet());
    benchsets::sqliteSet();   // the data set is made before anything is measured
    benchmark::RegisterBenchmark(("Cache/OpenData/SQLite/" + n).c_str(), [](benchmark::State &s) { fillCache(s, benchsets::sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(("Reference/SqliteAttachCopy/" + n).c_str(), sqliteCopy)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(("Reference/QtRead/SQLite/" + n).c_str(), [](benchmark::State &s) { qtRead(s, benchsets::sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(("Cache/LookupByCode/" + n).c_str(), lookupByCode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Cache/RefreshGoodsNothingPending/" + n).c_str(), refreshGoods)->Unit(benchmark::kMicrosecond);
    if (!qEnvironmentVariableIsEmpty("TILL_BENCH_PG")) {
        benchmark::RegisterBenchmark(("Cache/OpenData/PostgreSQL/" + n).c_str(), [](benchmark::State &s) { fillCache(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark(("Reference/PsqlCopy/PostgreSQL/" + n).c_str(), pgCopy)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark(("Reference/QtRead/PostgreSQL/" + n).c_str(), [](benchmark::State &s) { qtRead(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
