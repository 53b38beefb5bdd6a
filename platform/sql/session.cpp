#include "session.h"

#include "dialect.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

namespace platform {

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
