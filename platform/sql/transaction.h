#pragma once
// A scoped write transaction on one connection. Commit explicitly; a transaction that is
// left without commit (a return, an exception) rolls back. Transactions opened while one
// is open on the same connection join it: only the outermost talks to the server, and an
// inner one left without commit makes the outer commit fail and roll back, so a helper's
// failure can never be committed half.

#include <QSqlDatabase>
#include <QSqlError>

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
    QSqlError error() const { return error_; }

    // Outermost: commits on the server; false (and rolled back) when the server refused
    // or an inner transaction failed. Inner: marks its part done.
    bool commit();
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
    QSqlError error_;
};

} // namespace platform
