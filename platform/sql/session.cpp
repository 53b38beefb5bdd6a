#include "session.h"

#include "answerwatch.h"
#include "dialect.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace platform {

namespace {

// By connection name; tills of tests run in threads of their own.
QMutex limitsGuard;
QHash<QString, SessionLimits> &registeredLimits()
{
    static QHash<QString, SessionLimits> limits;
    return limits;
}

QString millis(std::chrono::milliseconds ms) { return QString::number(ms.count()); }

} // namespace

bool setSessionLimits(const QString &connectionName, const SessionLimits &limits, QSqlError *error)
{
    {
        QMutexLocker locked(&limitsGuard);
        registeredLimits().insert(connectionName, limits);
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    return !db.isOpen() || applySessionLimits(db, error);
}

void clearSessionLimits(const QString &connectionName)
{
    {
        QMutexLocker locked(&limitsGuard);
        registeredLimits().remove(connectionName);
    }
    stopWatchingAnswers(connectionName);
}

std::optional<SessionLimits> sessionLimitsOf(const QString &connectionName)
{
    QMutexLocker locked(&limitsGuard);
    const auto it = registeredLimits().constFind(connectionName);
    if (it == registeredLimits().constEnd())
        return std::nullopt;
    return *it;
}

bool applySessionLimits(QSqlDatabase &db, QSqlError *error)
{
    const std::optional<SessionLimits> limits = sessionLimitsOf(db.connectionName());
    if (!limits || !dialectOf(db).is(Engine::Postgres))
        return true;
    if (!execSql(db,
                 QStringLiteral("SELECT set_config('idle_in_transaction_session_timeout', ?, false), "
                                "set_config('lock_timeout', ?, false)"),
                 {millis(limits->idleInTransaction), millis(limits->lockWait)}, error))
        return false;
    watchAnswers(db, limits->answer);
    return true;
}

WithoutSessionLimits::WithoutSessionLimits(QSqlDatabase db) : connection_(db.connectionName())
{
    if (!sessionLimitsOf(connection_) || !dialectOf(db).is(Engine::Postgres))
        return;
    holdAnswerLimit(connection_, true);
    held_ = true;
    // Local to the transaction: they end with it, however it ends.
    execSql(db, QStringLiteral("SELECT set_config('idle_in_transaction_session_timeout', '0', true), "
                               "set_config('lock_timeout', '0', true)"));
}

WithoutSessionLimits::~WithoutSessionLimits()
{
    if (held_)
        holdAnswerLimit(connection_, false);
}

bool reconnect(const QString &connectionName, int timeoutSeconds, QSqlError *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid())
        return false;
    const Dialect &dialect = dialectOf(db);
    QDeadlineTimer deadline(std::chrono::seconds(std::max(timeoutSeconds, 1)));
    QSqlError last;
    for (;;) {
        db.close();
        dialect.prepareConnection(db, std::max(1, int(deadline.remainingTime() / 1000)));
        if (db.open()) {
            if (dialect.configureConnection(db, &last))
                return true;
            db.close();
        } else {
            last = db.lastError();
        }
        // A server that is starting refuses at once ("the database system is starting
        // up"): it is asked again shortly, until the time-out.
        if (deadline.remainingTime() < 250)
            break;
        QThread::msleep(200);
    }
    if (error)
        *error = last;
    return false;
}

QSqlDatabase liveConnection(const QString &connectionName, int timeoutSeconds)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // An embedded file has no session to lose (and reopening a file that is gone would
    // make an empty one).
    if (!db.isValid() || Transaction::isOpen(db) || dialectOf(db).is(Engine::Sqlite))
        return db;
    // The driver closes a connection whose session it found gone.
    if (db.isOpen() && !dialectOf(db).sessionEnded(db))
        return db;
    // Reopened, or the step fails with the server's reason as before and the next tries again.
    static QMutex guard;
    QMutexLocker locked(&guard);
    reconnect(connectionName, timeoutSeconds);
    return db;
}

} // namespace platform
