#pragma once
// Stands in for the message-box and dialog service: keeps every box shown and answers
// from a script (the box's default answer once the script is used up).

#include "dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

struct ShownBox {
    QString text;
    QString title;
    platform::Icon icon;
    platform::Buttons buttons;
    platform::Answer answer;
};

class RecordingDialogs final : public platform::DialogService {
public:
    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs &) = delete;
    RecordingDialogs &operator=(const RecordingDialogs &) = delete;

    std::vector<ShownBox> boxes;
    std::deque<platform::Answer> answers;
    std::deque<std::optional<QString>> inputs;   // nullopt: cancelled
    std::deque<QString> files;                   // empty: cancelled
    std::vector<platform::InputRequest> inputRequests;
    std::vector<platform::FileRequest> fileRequests;
    // Called for each box before it is answered (a test may drive other windows here).
    std::function<void(const ShownBox &)> onMessage;

    QStringList texts() const;
    const ShownBox &last() const;

    platform::Answer message(const platform::MessageBoxRequest &r) override;
    std::optional<QString> input(const platform::InputRequest &r) override;
    QString openFile(const platform::FileRequest &r) override;
    QString saveFile(const platform::FileRequest &r) override;

private:
    platform::DialogService *previous_;
};

// While it lives, exitProcess records the code and throws platform::ProcessExit.
class ExitTrap {
public:
    ExitTrap();
    ~ExitTrap();
    std::vector<int> codes;

private:
    std::function<void(int)> previous_;
};

// Runs `step` under an ExitTrap: the code it ended the program with, or nothing when it
// returned.
std::optional<int> exitCodeOf(const std::function<void()> &step);

} // namespace testing_support
