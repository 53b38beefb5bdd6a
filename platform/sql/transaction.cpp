/*
 * Nests transactions by counting them per connection name in a thread-local map. The first object
 * begins on the server and later ones only raise the count; an inner rollback sets a flag that the
 * outermost commit checks before it asks the server. Every active object ends through finish(),
 * which for the outermost one clears the entry, disarms the answer limit and tells the listeners.
 */
#include "transaction.h"

#include "answerwatch.h"
#include "dialect.h"

#include <QHash>

#include <vector>

namespace platform {

namespace {

struct Open {
    int depth = 0;
    bool doomed = false;   // an inner part failed: the outermost must roll back
};

// One program thread uses a connection; the key is the connection's name.
QHash<QString, Open> &openTransactions()
{
    // Being per thread the map needs no lock, but isOpen() answers only for transactions begun on
    // the calling thread.
    thread_local QHash<QString, Open> open;
    return open;
}

std::vector<Transaction::FinishListener> &listeners()
{
    static std::vector<Transaction::FinishListener> l;
    return l;
}

} // namespace

void Transaction::addFinishListener(FinishListener listener) { listeners().push_back(std::move(listener)); }

Transaction::Transaction(QSqlDatabase db) : db_(db)
{
    // The lookup creates an entry of depth 0 when there is none, which isOpen() still reports as
    // closed.
    Open &o = openTransactions()[db_.connectionName()];
    if (o.depth > 0) {
        ++o.depth;
        active_ = true;
        return;
    }
    outermost_ = true;
    // Inside a transaction an answer that never comes holds other sessions' rows.
    armAnswerLimit(db_.connectionName(), true);
    QSqlError refused;
    active_ = dialectOf(db_).begin(db_, &refused);
    if (!active_)
        error_ = DbError::of(refused, db_);
    if (active_) {
        o = Open{1, false};
    } else {
        // A refused begin leaves no entry, so the next transaction on this connection starts as
        // outermost again.
        openTransactions().remove(db_.connectionName());
        armAnswerLimit(db_.connectionName(), false);
    }
}

Transaction::~Transaction()
{
    if (active_)
        rollback();
}

bool Transaction::isOpen(const QSqlDatabase &db)
{
    const auto it = openTransactions().constFind(db.connectionName());
    return it != openTransactions().constEnd() && it->depth > 0;
}

Status Transaction::begun() const
{
    if (active_)
        return {};
    return error_.isValid() ? error_ : DbError::message(QStringLiteral("事务已结束"), QSqlError::TransactionError);
}

Status Transaction::commit()
{
    if (!active_)
        return error_.isValid() ? error_ : DbError::message(QStringLiteral("事务已结束"), QSqlError::TransactionError);
    if (!outermost_) {
        finish(true);
        return {};
    }
    Open &o = openTransactions()[db_.connectionName()];
    // Tested before the server is asked: once an inner part has failed, nothing of the whole may
    // be committed.
    if (o.doomed) {
        error_ = DbError::message(QStringLiteral("事务中的一步失败，全部已撤销"), QSqlError::TransactionError);
        rollback();
        return error_;
    }
    QSqlError refused;
    if (!dialectOf(db_).commit(db_, &refused)) {
        error_ = DbError::of(refused, db_);
        rollback();
        return error_;
    }
    finish(true);
    return {};
}

void Transaction::rollback()
{
    if (!active_)
        return;
    // An inner rollback sends nothing; the server's work is undone when the outermost one ends.
    if (outermost_)
        dialectOf(db_).rollback(db_);
    finish(false);
}

void Transaction::finish(bool committed)
{
    active_ = false;
    auto &open = openTransactions();
    const QString key = db_.connectionName();
    Open &o = open[key];
    if (outermost_) {
        // Removed before the listeners run, so a listener that calls isOpen() for this connection
        // gets false.
        open.remove(key);
        armAnswerLimit(key, false);
        for (const FinishListener &l : listeners())
            l(key, committed);
        return;
    }
    --o.depth;
    if (!committed)
        o.doomed = true;
}

} // namespace platform
