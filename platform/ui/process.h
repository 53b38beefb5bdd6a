#pragma once
// Ending the process, the bell, the calculator and the desktop's open action.

#include <QString>
#include <functional>

namespace platform {

// Ends the process at once with the code, like the platform call it stands for: no event
// loop runs again and no destructor of the program's objects is owed anything. A test
// installs a handler to observe it instead (which must not return: it throws).
[[noreturn]] void exitProcess(int code);

using ExitHandler = std::function<void(int code)>;
// Installs a handler and returns the previous one; an empty handler restores the real exit.
ExitHandler setExitHandler(ExitHandler handler);

// What a test's exit handler throws, so the code after the exit never runs.
struct ProcessExit {
    int code;
};

void beep(int frequencyHz = 800, int durationMs = 100);

// Starts the desktop's calculator without a shell; false when none is installed.
bool startCalculator();

// Opens a file or an address with the desktop's default handler; false when that failed.
bool openWithDesktop(const QString &fileOrUrl);

} // namespace platform
