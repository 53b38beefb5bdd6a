// Scan to line: item entry over the cached goods of a data set of TILL_BENCH_GOODS goods
// (100,000 unless set; run with 10000, 100000 and 1000000) with 1,000 promotion lines
// running at the till's warehouse. Each scan is timed alone: the median and the worst of
// the whole entry (lookup, the server asked whether the promotion list could have changed,
// price, line), of a scan after another connection changed a promotion line (the list is
// read again), of the lookup alone, of the list's read alone, and of the bare bound query
// of the same promotions. The first scan of a till (its list read for the first time, the
// server's caches of the tables cold) is shown as first_us. SQLite always; PostgreSQL when
// TILL_BENCH_PG names a database (filled with a data set when empty).
//   TILL_BENCH_GOODS=1000000 bench_sale [--benchmark_filter=...]

#include "benchsets.h"
#include "benchtill.h"

#include "appstate.h"
#include "bill.h"
#include "connection.h"
#include "cursor.h"
#include "datagen.h"
#include "dialect.h"
#include "entry.h"
#include "promotion.h"
#include "tables.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kPromotionLines = 1000;

// 1,000 promotion lines over 100 running promotions of the warehouse "01", once per set.
bool addPromotions(QSqlDatabase &db, QString *error)
{
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM TabSalePromoList")) && probe.next()
        && probe.value(0).toInt() >= kPromotionLines)
        return true;
    const platform::Dialect &d = platform::dialectOf(db);
    const QString begin = platform::Dialect::dateTimeText(QDateTime::currentDateTime().addYears(-1));
    const QString end = platform::Dialect::dateTimeText(QDateTime::currentDateTime().addYears(1));
    const int goods = benchsets::goodsInSet();
    db.transaction();
    for (int p = 0; p < 100; ++p) {
        const QString number = QStringLiteral("CX%1").arg(p, 5, 10, QLatin1Char('0'));
        QSqlQuery h(db);
        h.prepare(QStringLiteral("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, PromoBeginDate, PromoEndDate, "
                                 "isActive, cwhcode) VALUES (?, ?, ?, ?, 1, '01')"));
        h.addBindValue(number);
        h.addBindValue(p % 3 + 1);
        h.addBindValue(begin);
        h.addBindValue(end);
        if (!h.exec()) {
            *error = h.lastError().text();
            db.rollback();
            return false;
        }
        for (int i = 0; i < kPromotionLines / 100; ++i) {
            QSqlQuery l(db);
            l.prepare(QStringLiteral("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1, "
                                     "ListPromoPrice2, ListPromoPrice3, ListPromoPrice4, ListPromoCount) "
                                     "VALUES (?, ?, '个', ?, ?, ?, ?, ?)"));
            l.addBindValue(number);
            l.addBindValue(1 + (p * 97 + i * 1009) % goods);
            for (int k = 0; k < 4; ++k)
                l.addBindValue(d.bindMoney(Money::fromInt(1)));
            l.addBindValue(d.bindMoney(Money::fromInt(1000000)));
            if (!l.exec()) {
                *error = l.lastError().text();
                db.rollback();
                return false;
            }
        }
    }
    return db.commit();
}

QSqlDatabase &sqliteSet()
{
    static QSqlDatabase &db = [] () -> QSqlDatabase & {
        QSqlDatabase &d = benchsets::sqliteSet();
        QString error;
        if (!addPromotions(d, &error))
            qFatal("promotions: %s", qPrintable(error));
        return d;
    }();
    return db;
}

QSqlDatabase &pgSet()
{
    return benchsets::pgSet([](QSqlDatabase &d, QString *error) {
        QSqlQuery probe(d);
        const bool filled = probe.exec(QStringLiteral("SELECT count(*) FROM TabGoods")) && probe.next()
                            && probe.value(0).toInt() == benchsets::goodsInSet();
        probe.finish();
        if (!filled && !benchdata::generate(d, {benchsets::goodsInSet()}, error))
            return false;
        return addPromotions(d, error);
    });
}

// The till of the sale benchmarks: the warehouse "01", negative stock allowed, three
// quantity decimals.
void saleTill(core::AppState &s)
{
    s.posmrck = QStringLiteral("01");
    s.fkcxs = QStringLiteral("是");
    s.AmountDec = 3;
}

// Per-scan times, reported as the median and the worst in microseconds.
struct Samples {
    std::vector<double> us;
    template <class F>
    void time(F &&f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    void report(benchmark::State &st)
    {
        if (us.empty())
            return;
        std::sort(us.begin(), us.end());
        st.counters["median_us"] = us[us.size() / 2];
        st.counters["worst_us"] = us.back();
    }
};

// Another till's connection to the same database, which changes promotion lines.
QSqlDatabase otherTill(QSqlDatabase &db)
{
    const QString name = db.connectionName() + QStringLiteral("-other");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    if (platform::dialectOf(db).is(platform::Engine::Sqlite)) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(db.databaseName());
        platform::dialectOf(d).prepareConnection(d);
        if (!d.open())
            qFatal("open: %s", qPrintable(d.lastError().text()));
        return d;
    }
    QString error;
    QSqlDatabase d = benchdata::openPostgres(qEnvironmentVariable("TILL_BENCH_PG"), name, &error);
    if (!d.isOpen())
        qFatal("PostgreSQL: %s", qPrintable(error));
    return d;
}

// A fresh bill every 50 scans, outside the time, so a bill never grows past a real one.
// `changeFirst`: before each scan, outside the time, another till raises the limit of one
// promotion's lines, so that every scan reads the list again.
void scans(benchmark::State &st, QSqlDatabase &db, bool changeFirst)
{
    benchsets::Till till(db, saleTill);
    QSqlDatabase other = otherTill(db);
    sale::Bill bill(1, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    entry.warehouse = QStringLiteral("01");
    entry.hooks.flash = [] {};
    QRandomGenerator rng(11);
    const int n = benchsets::goodsInSet();
    Samples first, samples;
    first.time([&] { entry.addgoods(benchdata::goodsCode(rng.bounded(n))); });
    int scans = 0;
    qint64 added = 0;
    for (auto _ : st) {
        if (++scans % 50 == 0 || changeFirst) {
            st.PauseTiming();
            if (scans % 50 == 0)
                bill.createtable(0);
            QSqlQuery change(other);
            if (changeFirst
                && !change.exec(QStringLiteral("UPDATE TabSalePromoList SET ListPromoCount = ListPromoCount + 1 "
                                               "WHERE listCodeNumber = 'CX00000'")))
                st.SkipWithError(qPrintable(change.lastError().text()));
            st.ResumeTiming();
        }
        const QString code = benchdata::goodsCode(rng.bounded(n));
        samples.time([&] { added += entry.addgoods(code) == sale::EntryOutcome::Added; });
    }
    samples.report(st);
    st.counters["first_us"] = first.us.front();
    st.counters["added"] = double(added);
}

void lookup(benchmark::State &st, QSqlDatabase &db)
{
    benchsets::Till till(db, saleTill);
    sale::Bill bill(2, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    QRandomGenerator rng(13);
    const int n = benchsets::goodsInSet();
    Samples samples;
    qint64 found = 0;
    for (auto _ : st) {
        const QString code = benchdata::goodsCode(rng.bounded(n));
        samples.time([&] { found += entry.goodsRowForCode(code) != 0; });
    }
    samples.report(st);
    st.counters["found"] = double(found);
}

// The promotion list read from the server (what a scan adds when the list could have
// changed), beside a bare bound query of the same rows read into nothing.
void promoRebuild(benchmark::State &st, QSqlDatabase &db)
{
    benchsets::Till till(db, saleTill);
    Samples samples;
    for (auto _ : st)
        samples.time([&] {
            if (!sale::rebuildPromoList(db, QStringLiteral("01")))
                st.SkipWithError("rebuild failed");
        });
    samples.report(st);
}

void promoBareQuery(benchmark::State &st, QSqlDatabase &db)
{
    const QString now = platform::dialectOf(db).nowExpression();
    const QString sql = QStringLiteral(
                            "SELECT h.PromoModel, l.ListGoodsId, l.ListUnits, l.ListPromoPrice1, l.ListPromoPrice2, "
                            "l.ListPromoPrice3, l.ListPromoPrice4, l.ListPromoCount, h.PromoCodeNumber "
                            "FROM TabSalePromoList l JOIN TabSalePromotion h ON h.PromoCodeNumber = l.listCodeNumber "
                            "WHERE h.isActive = 1 AND h.cwhcode = ? "
                            "AND ((h.PromoBeginDate <= %1 AND h.PromoEndDate >= %1) OR h.PromoModel = 3)")
                            .arg(now);
    Samples samples;
    qint64 rows = 0;
    for (auto _ : st)
        samples.time([&] {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(sql);
            q.addBindValue(QStringLiteral("01"));
            if (!q.exec())
                st.SkipWithError(qPrintable(q.lastError().text()));
            while (q.next())
                ++rows;
        });
    samples.report(st);
    st.counters["rows"] = double(rows) / double(std::max<size_t>(1, samples.us.size()));
}

void registerFor(const std::string &driver, QSqlDatabase &(*set)())
{
    const std::string n = std::to_string(benchsets::goodsInSet());
    benchmark::RegisterBenchmark(("Sale/ScanToLine/" + driver + "/" + n).c_str(),
                                 [set](benchmark::State &s) { scans(s, set(), false); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
    benchmark::RegisterBenchmark(("Sale/ScanAfterAPromotionChanged/" + driver + "/" + n).c_str(),
                                 [set](benchmark::State &s) { scans(s, set(), true); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);
    benchmark::RegisterBenchmark(("Sale/Lookup/" + driver + "/" + n).c_str(), [set](benchmark::State &s) { lookup(s, set()); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
    benchmark::RegisterBenchmark(("Sale/PromoListRead/" + driver + "/" + n).c_str(),
                                 [set](benchmark::State &s) { promoRebuild(s, set()); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);
    benchmark::RegisterBenchmark(("Reference/PromoBareQuery/" + driver + "/" + n).c_str(),
                                 [set](benchmark::State &s) { promoBareQuery(s, set()); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sqliteSet();   // the data set is made before anything is measured
    registerFor("SQLite", &sqliteSet);
    if (!qEnvironmentVariableIsEmpty("TILL_BENCH_PG"))
        registerFor("PostgreSQL", &pgSet);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
