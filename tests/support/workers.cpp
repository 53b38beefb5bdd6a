/*
 * Starts several processes and releases them together once each has printed `ready`. start(), go()
 * and finish() are meant to be called in that order on the same set of processes.
 */
#include "workers.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace testing_support {

ReadyWorkers::~ReadyWorkers()
{
    for (auto &p : processes_)
        if (p->state() != QProcess::NotRunning) {
            // After a failed start() the other workers still wait for their line, so they are
            // killed rather than left to finish.
            p->kill();
            p->waitForFinished(10000);
        }
}

bool ReadyWorkers::start(const QString &program, const std::vector<QStringList> &arguments)
{
    // All are started before the first is waited for, so their start-up times overlap instead of
    // adding up.
    for (const QStringList &args : arguments) {
        auto p = std::make_unique<QProcess>();
        p->start(program, args);
        processes_.push_back(std::move(p));
    }
    bool ready = true;
    for (auto &p : processes_) {
        QDeadlineTimer deadline(60000);
        // A process that ends without a full line stops the wait early; `said` is then empty and
        // the comparison fails with its error output.
        while (!p->canReadLine() && !deadline.hasExpired() && p->state() != QProcess::NotRunning)
            p->waitForReadyRead(1000);
        const QByteArray said = p->canReadLine() ? p->readLine().trimmed() : QByteArray();
        EXPECT_EQ(said.toStdString(), "ready") << p->readAllStandardError().toStdString();
        ready = ready && said == "ready";
    }
    return ready;
}

void ReadyWorkers::go()
{
    // Written at once: a process's input is otherwise only sent while the event loop runs.
    for (auto &p : processes_) {
        p->write("go\n");
        EXPECT_TRUE(p->waitForBytesWritten(10000));
    }
}

void ReadyWorkers::finish(int deadlineMs)
{
    for (auto &p : processes_) {
        // The deadline applies to each process in turn, so the whole wait can be longer than
        // deadlineMs.
        EXPECT_TRUE(p->waitForFinished(deadlineMs));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
}

} // namespace testing_support
