#pragma once
// A connection that outlives its session: when the server ends it (a restart, a terminated
// backend) the next step reopens it with the settings it was opened with. Cursors and
// adapters name their connection, so they go on with the reopened one as they were.

#include "result.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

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

} // namespace platform
