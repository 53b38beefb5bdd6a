#pragma once
// A scoped write transaction on one connection. Commit explicitly; a transaction that is
// left without commit (a return, an exception) rolls back. Transactions opened while one
// is open on the same connection join it: only the outermost talks to the server, and an
// inner one left without commit makes the outer commit fail and roll back, so a helper's
// failure can never be committed half.

#include "result.h"

#include <QSqlDatabase>

#include <functional>

namespace platform {

class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // False when the server refused to begin (error() says why); commit() then fails.
    bool isActive() const { return active_; }
    bool isOutermost() const { return outermost_; }
    // Why the begin or the commit failed.
    const DbError &error() const { return error_; }
    // The begin as a step: fails with the server's refusal.
    Status begun() const;

    // Outermost: commits on the server; fails (and rolls back) when the server refused
    // or an inner transaction failed. Inner: marks its part done.
    Status commit();
    // Rolls back now (inner: dooms the outer transaction).
    void rollback();

    // Whether a transaction of this class is open on the connection.
    static bool isOpen(const QSqlDatabase &db);
    // Called when an outermost transaction ends, with the connection's name and whether it
    // committed (the cursor engine forgets what it kept for a revert after a rollback).
    using FinishListener = std::function<void(const QString &connectionName, bool committed)>;
    static void addFinishListener(FinishListener listener);

private:
    void finish(bool committed);

    QSqlDatabase db_;
    bool active_ = false;
    bool outermost_ = false;
    DbError error_;
};

// Runs `step` (a function returning a Result) in a transaction of its own: its result once
// committed; its error, or the begin's or the commit's, with everything rolled back.
template <class Step>
auto inTransaction(const QSqlDatabase &db, Step step) -> decltype(step())
{
    Transaction t(db);
    if (const Status begun = t.begun(); !begun)
        return begun.error();
    auto r = step();
    if (!r)
        return r;
    if (const Status committed = t.commit(); !committed)
        return committed.error();
    return r;
}

} // namespace platform
