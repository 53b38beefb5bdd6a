#pragma once
// Programs of a test's own, a till each, that say "ready" on their output and then wait for
// a line on their input, so that they all begin their work at one moment.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace testing_support {

class ReadyWorkers {
public:
    ReadyWorkers() = default;
    ReadyWorkers(const ReadyWorkers &) = delete;
    ReadyWorkers &operator=(const ReadyWorkers &) = delete;
    ~ReadyWorkers();

    // Starts `program` once for each argument list and waits, with a deadline, until each
    // said "ready"; false (the test failed) when one did not.
    bool start(const QString &program, const std::vector<QStringList> &arguments);
    // Lets them all go.
    void go();
    // Waits for each to end with exit code 0; a failure names the program's error output.
    void finish(int deadlineMs = 240000);

    QProcess &at(size_t i) { return *processes_.at(i); }
    size_t size() const { return processes_.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace testing_support
