#pragma once
// Reporting failures. A failed database call is reported where it happens (DataErr, DErr)
// and the caller abandons what it was doing. Any other run-time failure reaches myErr,
// which logs, ignores or hands it to the fatal-error screen by its number:
//
//   1429  logged in Err.txt, work goes on   an outside component failed (OutsideError:
//                                            the JPW library, a device, the desktop)
//   1548, 1591, 1592  ignored                a stale request the user can repeat
//                                            (StaleRequestError: a window or row that
//                                            went away while an event was queued)
//   anything else  fatal                     every other exception escaping an event
//                                            handler (std::exception, TillError, unknown)
//
// Exceptions that escape an event handler are caught at the application's event dispatch
// (TillApplication::notify in core/win) and routed here.

#include "result.h"

#include <QSqlError>
#include <QString>

#include <functional>
#include <source_location>
#include <stdexcept>

namespace core {

// A run-time failure with the number the handler decides by.
class TillError : public std::runtime_error {
public:
    TillError(int number, const QString &message, const QString &statement = {},
              std::source_location where = std::source_location::current());
    int number() const { return number_; }
    QString message() const { return message_; }
    QString statement() const { return statement_; }
    int line() const { return line_; }
    QString function() const { return function_; }

private:
    int number_;
    QString message_;
    QString statement_;
    int line_;
    QString function_;
};

struct OutsideError : TillError {
    explicit OutsideError(const QString &message, std::source_location where = std::source_location::current())
        : TillError(1429, message, {}, where) {}
};
struct StaleRequestError : TillError {
    explicit StaleRequestError(const QString &message, std::source_location where = std::source_location::current())
        : TillError(1548, message, {}, where) {}
};

enum class ErrorKind { Logged, Ignored, Fatal };
ErrorKind errorKind(int number);

// What myErr knows of the most recent failure.
struct RuntimeError {
    int number = 0;
    QString message;
    QString statement;     // the failing statement's text (never bound values)
    int line = 712;        // source line when known
    QString callStack;     // "\outer\inner"
};
RuntimeError lastRuntimeError();
void setLastRuntimeError(const RuntimeError &e);
RuntimeError runtimeErrorFrom(const std::exception &e);

// The two boxes of a failed database call; the second carries the driver's own text.
void DataErr(const QSqlError &error);
void DataErr(const platform::DbError &error);
// The same for the error recorded last (setLastDbError), for callers that only failed.
void DataErr();
void setLastDbError(const QSqlError &error);
QSqlError lastDbError();

// "数据库发生错误!" once per window while its iserr is false (then sets it); without a
// window flag, every time.
void DErr(bool *iserr = nullptr);

// The global handler: the most recent error (or the one given) logged, ignored, or shown
// on the fatal-error screen ("frmerror" in the window table; without one the report is
// written to Err.txt and the process ends).
void myErr();
void myErr(const RuntimeError &error);

// --- pieces of the reports ---------------------------------------------------------------
// Err.txt of the start folder (the working folder).
QString errFilePath();
// Appends a logged-error line, creating the file with "错误报告" first. False on failure.
bool appendLoggedError(const RuntimeError &e);
// The fatal-error report, CR LF line ends.
QString fatalReport(const RuntimeError &e, const QString &caption, const QString &version);
// Appends the report, creating the file empty first. False on failure.
bool appendFatalReport(const QString &report);
// Removes connect-text attributes, password-like assignments and the values a server's
// error text echoes (detail lines, Key (...)=(...), failing rows, quoted values).
QString scrubSecrets(const QString &text);

// What the fatal-error screen's button discards, supplied by the cursor engine.
struct CursorHooks {
    std::function<int()> transactionDepth;          // nested local transactions open
    std::function<void()> rollbackTransactions;     // once per nesting level
    std::function<void()> revertPendingCursors;     // every cursor with buffered or sent changes
};
void setCursorHooks(CursorHooks hooks);
const CursorHooks &cursorHooks();

// The button's work: roll back, revert, remove cytemp, end without the backup.
[[noreturn]] void abandonAndExit();

} // namespace core
