/*
 * Takes the place of the dialog service and the exit handler while an object lives, and puts the
 * previous one back in its destructor. Requests are recorded, and replies come from the front of
 * queues the test fills. Nested objects must end in reverse order, or the wrong one is restored.
 */
#include "dialog_recorder.h"

#include "process.h"

#include <stdexcept>

namespace testing_support {

RecordingDialogs::RecordingDialogs() : previous_(platform::setDialogs(this)) {}
RecordingDialogs::~RecordingDialogs() { platform::setDialogs(previous_); }

QStringList RecordingDialogs::texts() const
{
    QStringList out;
    for (const auto &b : boxes)
        out << b.text;
    return out;
}

const ShownBox &RecordingDialogs::last() const
{
    if (boxes.empty())
        throw std::logic_error("no message box was shown");
    return boxes.back();
}

platform::Answer RecordingDialogs::message(const platform::MessageBoxRequest &r)
{
    platform::Answer a = platform::defaultAnswer(r.buttons, r.defaultButton);
    if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
    }
    // The answer is already chosen here, so a callback that changes the script affects later boxes
    // only.
    boxes.push_back({r.text, r.title, r.icon, r.buttons, a});
    if (onMessage)
        onMessage(boxes.back());
    return a;
}

std::optional<QString> RecordingDialogs::input(const platform::InputRequest &r)
{
    inputRequests.push_back(r);
    if (inputs.empty())
        return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
}

QString RecordingDialogs::openFile(const platform::FileRequest &r)
{
    fileRequests.push_back(r);
    if (files.empty())
        return {};
    QString f = files.front();
    files.pop_front();
    return f;
}

// Shares the queue and the record of openFile, so a script lists its files in the order they are
// asked for.
QString RecordingDialogs::saveFile(const platform::FileRequest &r) { return openFile(r); }

ExitTrap::ExitTrap()
{
    previous_ = platform::setExitHandler([this](int code) {
        codes.push_back(code);
        // Throwing keeps control from returning to the code that asked to exit.
        throw platform::ProcessExit{code};
    });
}

ExitTrap::~ExitTrap() { platform::setExitHandler(previous_); }

std::optional<int> exitCodeOf(const std::function<void()> &step)
{
    ExitTrap trap;
    try {
        step();
    } catch (const platform::ProcessExit &e) {
        return e.code;
    }
    return std::nullopt;
}

} // namespace testing_support
