#pragma once
// A connection that outlives its session: when the server ends it (a restart, a terminated
// backend) the next step reopens it with the settings it was opened with. Cursors and
// adapters name their connection, so they go on with the reopened one as they were.

#include "result.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

// Opens the connection `connectionName` again with its own settings, trying until
// `timeoutSeconds` have passed; false with the last reason.
bool reconnect(const QString &connectionName, int timeoutSeconds, QSqlError *error = nullptr);
// The connection `connectionName` for the next data step: when its session has ended it
// is reopened first (within `timeoutSeconds`), so a step never begins on a dead one.
// Inside a transaction it is left alone: a transaction that lost its session has failed,
// and its step says so (a new session must not commit half of it). When reopening fails
// the step fails with the server's reason, and the next one tries again. An embedded SQLite
// file has no session: its connection is never reopened.
QSqlDatabase liveConnection(const QString &connectionName, int timeoutSeconds = 5);

// Runs a step that only reads on the connection; when it failed because its session was
// lost under it (outside a transaction), the connection is reopened and the step run once
// more. Never for a step that writes: whether its write arrived is not known.
template <class T>
Result<T> readAgainOnLostSession(const QString &connectionName, const std::function<Result<T>(QSqlDatabase)> &step,
                                 int timeoutSeconds = 5)
{
    Result<T> r = step(liveConnection(connectionName, timeoutSeconds));
    if (r || !r.error().isConnectionLost() || Transaction::isOpen(QSqlDatabase::database(connectionName, false)))
        return r;
    return step(liveConnection(connectionName, timeoutSeconds));
}

// ---- Time limits of a session on a server (PostgreSQL; other engines have none)
//
// A session whose transactions never wait for a person (a till's) may be given limits, so
// that a fault on one session cannot hold the rows every other session needs.
struct SessionLimits {
    // The server ends a session that sits this long idle inside a transaction, and its
    // locks go with it.
    std::chrono::milliseconds idleInTransaction;
    // A statement gives up a lock wait after this long (an ordinary failure).
    std::chrono::milliseconds lockWait;
    // Inside a transaction, a statement that has received nothing back for this long has
    // lost its connection (answerwatch.h); the client cuts it.
    std::chrono::milliseconds answer;
};

// The connection `connectionName` carries `limits` from now on: at once when it is open, and
// again on every open and reopen. False with the server's error when they could not be set.
bool setSessionLimits(const QString &connectionName, const SessionLimits &limits, QSqlError *error = nullptr);
void clearSessionLimits(const QString &connectionName);
std::optional<SessionLimits> sessionLimitsOf(const QString &connectionName);
// Gives the newly opened session of `db` the limits its connection carries (the dialect's
// configureConnection calls it); true when it carries none.
bool applySessionLimits(QSqlDatabase &db, QSqlError *error = nullptr);

// Work at its own pace on a connection that may carry limits (a backup, a restore): made
// first thing inside its transaction, it lifts the server's limits until that transaction
// ends and the client's limit on the answer while it lives. Nothing where there are none.
class WithoutSessionLimits {
public:
    explicit WithoutSessionLimits(QSqlDatabase db);
    ~WithoutSessionLimits();
    WithoutSessionLimits(const WithoutSessionLimits &) = delete;
    WithoutSessionLimits &operator=(const WithoutSessionLimits &) = delete;

private:
    QString connection_;
    bool held_ = false;
};

} // namespace platform
