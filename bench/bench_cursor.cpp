// The cursor engine's per-row operations at 10,000, 100,000 and 1,000,000 rows: each
// should cost the same at every size (or grow with the logarithm). One cursor of goods-like
// rows per size, made before its operations are measured.
//   bench_cursor [--benchmark_filter=Cursor/Next]

#include "cursor.h"
#include "cursormodel.h"
#include "datagen.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using cursor::Cursor;
using cursor::Kind;

// The cursor of the sizes' runs. It belongs to the cursor engine, so it goes before main
// ends, while the engine and its connection still exist.
std::unique_ptr<Cursor> &rowsCursor()
{
    static std::unique_ptr<Cursor> c;
    return c;
}

// The cursor of n rows: code (indexed, as the goods' codes are), name, price, sort, id.
Cursor &rows(int n)
{
    std::unique_ptr<Cursor> &c = rowsCursor();
    static int made = 0;
    if (made != n) {
        c.reset();
        c = std::make_unique<Cursor>(QStringLiteral("benchrows"),
                                     cursor::Schema{{QStringLiteral("code"), Kind::Text, {}},
                                                    {QStringLiteral("name"), Kind::Text, QStringLiteral("新商品")},
                                                    {QStringLiteral("price"), Kind::Money, 0},
                                                    {QStringLiteral("sort"), Kind::Integer, 1},
                                                    {QStringLiteral("id"), Kind::Integer, {}}});
        {
            cursor::TrackingOff off;
            cursor::Engine::instance().exec(QStringLiteral(
                "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < ?) "
                "INSERT INTO benchrows SELECT printf('69%010d', (i * 7919) % ? + 1), '商品' || i, (i * 37) % 100000, i % 50, i FROM r"),
                {n, n});
        }
        c->addIndex(QStringLiteral("code"));
        c->notifyReset();
        made = n;
    }
    c->setOrder(QString());
    return *c;
}

QString codeOf(int i, int n) { return QStringLiteral("69%1").arg((qint64(i) * 7919) % n + 1, 10, 10, QChar('0')); }

int size(const benchmark::State &st) { return int(st.range(0)); }

void first(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    for (auto _ : st)
        benchmark::DoNotOptimize(c.first());
}

void nextInScan(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    c.first();
    for (auto _ : st)
        if (!c.next())
            c.first();
}

void previousInScan(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    c.last();
    for (auto _ : st)
        if (!c.previous())
            c.last();
}

void nextAfterLocate(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    QRandomGenerator rng(5);
    for (auto _ : st) {
        c.locate(QStringLiteral("code"), codeOf(rng.bounded(1, n), n));
        benchmark::DoNotOptimize(c.next());
    }
}

void nextAfterGoTo(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    QRandomGenerator rng(6);
    for (auto _ : st) {
        c.goTo(rng.bounded(1, n));
        benchmark::DoNotOptimize(c.next());
    }
}

// In an order over an unindexed column: the order's own index makes the steps.
void nextInOrder(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    c.setOrder(QStringLiteral("price DESC"));
    QRandomGenerator rng(8);
    for (auto _ : st) {
        c.goTo(rng.bounded(1, n));
        benchmark::DoNotOptimize(c.next());
    }
}

// Appending a row and removing it again (the next row, none, becomes current).
void appendThenRemove(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    for (auto _ : st) {
        c.append();
        c.remove();
    }
    c.revert();
}

// Removing a located row: the next row becomes current. The rows come back afterwards.
void removeCurrent(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    QRandomGenerator rng(9);
    int removed = 0;
    for (auto _ : st) {
        if (!c.goTo(rng.bounded(1, n)))
            continue;
        c.remove();
        if (++removed % 1000 == 0) {
            // At most a thousand rows gone at a time, at every size.
            st.PauseTiming();
            c.revert();
            st.ResumeTiming();
        }
    }
    c.revert();
}

void rowCount(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    c.first();
    for (auto _ : st) {
        c.setValue(QStringLiteral("sort"), 3);
        benchmark::DoNotOptimize(c.rowCount());
    }
    c.revert();
}

// A lookup on a column without a declared index: the first one gives it an index.
void findUnindexed(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    c.find(QStringLiteral("name"), QString());
    QRandomGenerator rng(10);
    for (auto _ : st)
        benchmark::DoNotOptimize(c.find(QStringLiteral("name"), QStringLiteral("商品%1").arg(rng.bounded(1, n))));
}

// A grid's header click on an unindexed column: the order's index is made once, so the
// clicks after the first (ascending, descending) cost a step.
void setOrderThenFirst(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    c.setOrder(QStringLiteral("price ASC"));
    bool desc = false;
    for (auto _ : st) {
        desc = !desc;
        c.setOrder(desc ? QStringLiteral("price DESC") : QStringLiteral("price ASC"));
        benchmark::DoNotOptimize(c.first());
    }
}

// A model attached in an order: one row added and removed again, one value changed.
void modelAppendRemove(benchmark::State &st)
{
    Cursor &c = rows(size(st));
    c.setOrder(QStringLiteral("name"));
    cursor::CursorModel m(&c);
    m.rowOf(1);
    for (auto _ : st) {
        c.append();
        c.remove();
    }
    c.revert();
}

// A value changed row after row (rows far apart cost more only by the memory they touch).
void setValue(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    qint64 i = 0;
    for (auto _ : st)
        c.setValue(++i % n + 1, QStringLiteral("sort"), 5);
    c.revert();
}

void modelSetValue(benchmark::State &st)
{
    const int n = size(st);
    Cursor &c = rows(n);
    cursor::CursorModel m(&c);
    m.rowOf(1);   // the first search after a reload maps the row ids once
    qint64 i = 0;
    for (auto _ : st)
        c.setValue(++i % n + 1, QStringLiteral("sort"), 5);
    c.revert();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::pair<const char *, void (*)(benchmark::State &)> all[] = {
        {"Cursor/First", first},
        {"Cursor/NextInScan", nextInScan},
        {"Cursor/PreviousInScan", previousInScan},
        {"Cursor/NextAfterLocate", nextAfterLocate},
        {"Cursor/NextAfterGoTo", nextAfterGoTo},
        {"Cursor/NextInOrderOfUnindexedColumn", nextInOrder},
        {"Cursor/AppendThenRemove", appendThenRemove},
        {"Cursor/RemoveCurrent", removeCurrent},
        {"Cursor/RowCountAfterSetValue", rowCount},
        {"Cursor/FindUnindexed", findUnindexed},
        {"Cursor/SetOrderThenFirst", setOrderThenFirst},
        {"Model/AppendThenRemoveInOrder", modelAppendRemove},
        {"Cursor/SetValue", setValue},
        {"Model/SetValue", modelSetValue},
    };
    // Sizes outermost, so that each cursor is made once.
    for (const int n : {10000, 100000, 1000000})
        for (const auto &[name, fn] : all)
            benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rowsCursor().reset();
    return 0;
}
