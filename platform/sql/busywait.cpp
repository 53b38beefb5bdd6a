#include "busywait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace platform {

namespace {

std::function<void()> g_hook;
std::atomic<int> g_waitsBegun{0};   // counted on every thread

// The step on the main thread; a step ends when the event loop runs again.
struct Step {
    bool announced = false;   // the hook ran for this step
    bool gaveUp = false;      // a statement of this step waited a whole time-out
    QElapsedTimer gaveUpAt;   // a program without an event loop never ends its step
};
Step g_step;
bool g_inHook = false;

// The wait of the statement being run (one at a time per thread).
thread_local QElapsedTimer t_started;

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `f` when the event loop next gets control (posted now, so a loop run by the
// caller before that does not count).
void atNextTurn(void (*f)())
{
    QTimer::singleShot(0, QCoreApplication::instance(), f);
}

int onBusy(void *context, int count)
{
    const qint64 timeoutMs = qint64(reinterpret_cast<std::intptr_t>(context));
    const bool main = onMainThread();
    if (count == 0) {
        // A step that gave up stays given up until the event loop runs, or, in a program
        // that runs none (a worker, a tool), for one more time-out.
        if (main && g_step.gaveUp && g_step.gaveUpAt.elapsed() > timeoutMs)
            g_step.gaveUp = false;
        if (main && (g_inHook || g_step.gaveUp))
            return 0;
        t_started.start();
        ++g_waitsBegun;
        if (main && !g_step.announced) {
            g_step.announced = true;
            if (g_hook) {
                g_inHook = true;
                g_hook();
                g_inHook = false;
            }
            atNextTurn([] { g_step.announced = false; });
        }
    }
    const qint64 left = timeoutMs - t_started.elapsed();
    if (left <= 0) {
        if (main && !g_step.gaveUp) {
            g_step.gaveUp = true;
            g_step.gaveUpAt.start();
            atNextTurn([] { g_step.gaveUp = false; });
        }
        return 0;
    }
    // Short, uneven sleeps: a till is not starved by others that take the lock in turn.
    sqlite3_sleep(int(std::min<qint64>(left, 1 + QRandomGenerator::global()->bounded(10))));
    return 1;
}

} // namespace

void installBusyWait(QSqlDatabase &db, int timeoutMs)
{
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    auto *handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!handle)
        return;
    if (timeoutMs < 0) {
        static const QRegularExpression option(QStringLiteral("QSQLITE_BUSY_TIMEOUT=(\\d+)"));
        const QRegularExpressionMatch m = option.match(db.connectOptions());
        timeoutMs = m.hasMatch() ? m.captured(1).toInt() : 5000;
    }
    sqlite3_busy_handler(handle, onBusy, reinterpret_cast<void *>(std::intptr_t(timeoutMs)));
}

void setBusyWaitHook(std::function<void()> hook) { g_hook = std::move(hook); }

int busyWaitsBegun() { return g_waitsBegun; }

} // namespace platform
