#pragma once
// The schema upgrade: brings a database of an older version up to the current one, step
// by step, in one transaction, recording each version reached in "updatever".

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace core {

struct UpgradeResult {
    bool ok = false;
    QString from;            // "updatever" as read
    QString reached;         // the version committed ("updatever" after the run)
    QStringList applied;     // versions of the steps that ran, in order
    QStringList errors;      // the server's texts of the statements that failed
};

// Runs every step above the stored version. The version write of each step is checked and
// commits with it, so no step is ever applied twice. A failing step (a statement of 2.23
// and later, or any version write) fails the whole upgrade: the remaining statements still
// run (each under a savepoint), then everything this run did is rolled back. Steps 2.1 and
// 2.11 tolerate statements the server rejects. `verType` is the edition type (2 here),
// which gates step 2.23. Shows nothing.
UpgradeResult upgradeSchema(QSqlDatabase db, int verType = 2);

// upgradeSchema; on failure shows "数据升级发生错误！" and ends the process (no shut-down
// backup runs). Returns true otherwise.
bool DataModify(QSqlDatabase db, int verType = 2);

} // namespace core
