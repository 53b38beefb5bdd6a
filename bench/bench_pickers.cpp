// The goods picker over the data set of TILL_BENCH_GOODS goods (100,000 unless set), on
// the offscreen platform: opening it until its list has first painted (the cached goods
// and stock read again, the list built, the window shown and laid out, the list painted),
// and one keystroke of the quick search until the list has painted again (filter_ms: the
// part until the list is filtered). The cache is filled once, as at start-up; between two
// openings the picker does what follows its first paint.
// PostgreSQL too when TILL_BENCH_PG names an empty database.
//   TILL_BENCH_GOODS=100000 bench_pickers [--benchmark_filter=...]

#include "appstate.h"
#include "benchsets.h"
#include "benchtill.h"
#include "connection.h"
#include "datagen.h"
#include "formenv.h"
#include "loginwindows.h"
#include "tables.h"
#include "xpgrid.h"
#include "xzsp11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QSqlDatabase &pgSet() { return benchsets::pgDataSet(); }

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The events the window has queued (layout, show), then the list painted at once: the
// offscreen platform delivers a widget's update request late (with the next timer), which
// a screen would not, so the paint is forced instead of waited for.
bool paintNow(QWidget &window, const PaintCounter &c, int before)
{
    QCoreApplication::processEvents();
    if (c.paints <= before)
        static_cast<sale::xzsp11 &>(window).grid()->viewport()->repaint();
    return c.paints > before;
}

// The picker's till: the administrator, with the till's forms.
void pickerTill(core::AppState &s)
{
    s.uid = 0;
    till::installTillFormEnvironment();
}

void openPicker(benchmark::State &st, QSqlDatabase &db)
{
    benchsets::Till till(db, pickerTill);
    qint64 rows = 0;
    for (auto _ : st) {
        sale::xzsp11 w(QStringLiteral("01"));
        PaintCounter painted(w.grid()->viewport());
        if (!w.start())
            st.SkipWithError("the picker refused to open");
        w.show();
        if (!paintNow(w, painted, 0))
            st.SkipWithError("no paint");
        rows = w.grid()->model()->rowCount();
        st.PauseTiming();
        // What follows the first paint in use (the search column built), outside the
        // measure, so that what it leaves for the next opening is measured there.
        QCoreApplication::processEvents();
        w.hide();
        st.ResumeTiming();
    }
    st.counters["rows"] = double(rows);
}

void searchKeystroke(benchmark::State &st, QSqlDatabase &db)
{
    benchsets::Till till(db, pickerTill);
    sale::xzsp11 w(QStringLiteral("01"));
    w.start();
    w.show();
    PaintCounter painted(w.grid()->viewport());
    paintNow(w, painted, 0);
    // Letters that narrow the list step by step, then widen it again.
    const char keys[] = {'6', '9', '0', '1', '2'};
    size_t i = 0;
    qint64 shown = 0;
    qint64 filterNs = 0;
    for (auto _ : st) {
        const int before = painted.paints;
        const bool typing = i < sizeof keys;
        QKeyEvent press(QEvent::KeyPress, typing ? Qt::Key(keys[i]) : Qt::Key_Backspace, Qt::NoModifier,
                        typing ? QString(QChar(keys[i])) : QString());
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(w.searchBox(), &press);
        filterNs += t.nsecsElapsed();
        i = (i + 1) % (2 * sizeof keys);
        paintNow(w, painted, before);
        shown = w.grid()->model()->rowCount();
    }
    st.counters["rows_shown_last"] = double(shown);
    // The part of a keystroke until the list is filtered, before it paints.
    st.counters["filter_ms"] = benchmark::Counter(double(filterNs) / 1e6, benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string n = std::to_string(benchsets::goodsInSet());
    benchsets::sqliteSet();   // the data set is made before anything is measured
    benchmark::RegisterBenchmark(("Picker/OpenToFirstPaint/SQLite/" + n).c_str(),
                                 [](benchmark::State &s) { openPicker(s, benchsets::sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark(("Picker/SearchKeystroke/SQLite/" + n).c_str(),
                                 [](benchmark::State &s) { searchKeystroke(s, benchsets::sqliteSet()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
    if (!qEnvironmentVariableIsEmpty("TILL_BENCH_PG")) {
        benchmark::RegisterBenchmark(("Picker/OpenToFirstPaint/PostgreSQL/" + n).c_str(),
                                     [](benchmark::State &s) { openPicker(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
        benchmark::RegisterBenchmark(("Picker/SearchKeystroke/PostgreSQL/" + n).c_str(),
                                     [](benchmark::State &s) { searchKeystroke(s, pgSet()); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
