#pragma once
// Faults a test makes the database raise part-way through a step, to prove the step is
// all or nothing: compare the database's snapshot before with the one after each failure,
// for N = 1, 2, ... until the step gets through.

#include "database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace testing_support {

// The text every injected fault carries.
inline const QString kInjectedFault = QStringLiteral("injected fault");

// A trigger on every table that refuses the Nth row written (inserted, updated or deleted)
// after arm(). The count is outside any transaction, so a refused write that a step rolls
// back still counts: on PostgreSQL a plpgsql function raising an exception and a
// sequence; on SQLite RAISE(ABORT) and a function of the test's process, which each
// connection that writes needs (attach(); the fixture's own has it). Tables created later,
// or replaced whole as SQLite's restore replaces its file, carry no trigger.
class RefuseNthWrite {
public:
    // Installs it through `db`, which must stay open while it is used.
    explicit RefuseNthWrite(QSqlDatabase db);
    void attach(QSqlDatabase db) const;
    // Counts from now; the Nth row written is refused (0: none is).
    void arm(int n) const;
    // The rows written (or refused) since arm().
    int written() const;

private:
    QString connection_;
    bool postgres_;
};

// SQLite below the SQL: a layer over the default file system that fails the Nth write
// ("database or disk is full") into the database file or its journal. Files opened
// while it is installed go through it; the others are not counted.
class FailNthFileWrite {
public:
    explicit FailNthFileWrite(const QString &databaseFile);
    ~FailNthFileWrite();
    FailNthFileWrite(const FailNthFileWrite &) = delete;
    FailNthFileWrite &operator=(const FailNthFileWrite &) = delete;
    void arm(int n);
    int written() const;
};

// Runs a step with the Nth fault armed, for N = 1, 2, ... until the step goes through
// without meeting it; after each failure the database must be as it was before the step
// (the test fails with the diff otherwise).
struct FaultRun {
    std::function<void(int)> arm;        // arms the Nth fault
    std::function<int()> count;          // the faultable operations since arm()
    std::function<bool()> step;          // the step; true when it went through
    std::function<Snapshot()> state;     // the snapshot to compare
    int limit = 5000;
};
struct FaultReport {
    int failures = 0;           // tries that failed and left the database as it was
    int operations = 0;         // what the step did when it went through
    QList<int> tolerated;       // faults the step met and still went through
};
FaultReport failEachPointUntilThrough(const FaultRun &run);

// Another connection's read transaction on a SQLite file, as a till reading a list or a
// backup reading holds one: while it stands, no writer can commit. Held from construction
// until release() (or destruction).
class SqliteReadHold {
public:
    explicit SqliteReadHold(const QString &databaseFile);
    ~SqliteReadHold();
    SqliteReadHold(const SqliteReadHold &) = delete;
    SqliteReadHold &operator=(const SqliteReadHold &) = delete;
    bool holding() const;
    void release();
    // Lets go from a thread of its own as soon as `when` is true (asked every few
    // milliseconds) or release() is called, whichever comes first.
    void releaseWhen(std::function<bool()> when);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace testing_support
