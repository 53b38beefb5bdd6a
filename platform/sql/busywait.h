#pragma once
// Waiting on a SQLite database that another program has locked. A statement waits up to
// its connection's busy time-out for the lock, but once one statement of a step (what runs
// before the event loop next gets control) has waited that long, the step's further
// statements give up at once instead of waiting a time-out each. The first wait of a step
// calls the wait hook, so the user sees that the program waits.

#include <QSqlDatabase>

#include <functional>

namespace platform {

// Installs the wait on an open SQLite connection, with the time-out of its
// QSQLITE_BUSY_TIMEOUT option (or `timeoutMs` when given). Other drivers: nothing.
void installBusyWait(QSqlDatabase &db, int timeoutMs = -1);

// Called (on the main thread) when a step begins to wait for a lock.
void setBusyWaitHook(std::function<void()> hook);

// How many waits for a lock have begun in this run (a step counts once).
int busyWaitsBegun();

} // namespace platform
