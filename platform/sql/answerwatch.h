#pragma once
// The client's limit on the wait for the server's answer inside a transaction. The driver
// waits for an answer without a time-out, and a network that goes silent (a pulled cable, a
// switch that drops everything) leaves it waiting for good, its transaction holding rows
// other sessions need; TCP keepalives find a peer that is gone, but not one whose side still
// acknowledges. Inside a transaction the program never rests (the server ends a session idle
// there), so a watched connection that has received nothing for longer than the limit while
// a transaction is open has lost its connection: a thread of its own shuts the socket down,
// and the waiting step fails as a lost connection.

#include <QSqlDatabase>
#include <QString>

#include <chrono>

namespace platform {

// Watches the socket of `db`'s open session (PostgreSQL over TCP; nothing otherwise),
// replacing what was watched for the connection before.
void watchAnswers(const QSqlDatabase &db, std::chrono::milliseconds limit);
void stopWatchingAnswers(const QString &connectionName);
// A transaction begins (true) or ends (false) on the connection: the limit counts from then.
void armAnswerLimit(const QString &connectionName, bool inTransaction);
// While held (counted), the connection waits for answers without a limit.
void holdAnswerLimit(const QString &connectionName, bool held);

} // namespace platform
