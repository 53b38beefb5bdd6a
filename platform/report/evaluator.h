#pragma once
// Evaluates the expressions and print conditions of report items: ECMAScript over the
// current record's fields and the report variables, nothing else. Fields shadow variables
// of the same name; Chinese names are plain identifiers ("金额 * 数量").
//
// Reachable from an expression: the language's own objects (Math, String, Date...), the
// fields, the variables, and a few helpers: ALLTRIM LTRIM RTRIM TRIM IIF STR DATE TIME
// DATETIME DTOC TTOC MLINE (a text's nth line at a width in bytes, so a box prints a long
// text on several lines), and the variables _PAGENO and _PAGETOTAL while a report renders.
// No Qt object, no console, no file or module access.
//
// Every evaluation runs under a time limit of processor time: a watchdog thread interrupts
// the engine when an evaluation has computed too long (time spent waiting for a busy
// machine's processor does not count), and the expression gives an error (printed as
// nothing).
//
// One Evaluator serves one report run; it is not shared between threads.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace report {

class RecordSource;

class Evaluator {
public:
    static constexpr int DefaultTimeLimitMs = 250;

    explicit Evaluator(int timeLimitMs = DefaultTimeLimitMs);
    ~Evaluator();
    Evaluator(const Evaluator &) = delete;
    Evaluator &operator=(const Evaluator &) = delete;

    void setVariables(const QVariantMap &variables);            // replaces all of them
    void setVariable(const QString &name, const QVariant &value);
    // Takes the source's current record as the fields (call again after each move); the
    // source is not kept.
    void setRecord(const RecordSource &source);
    void clearRecord();

    struct Result {
        QVariant value;      // invalid for undefined, null or on failure
        QString error;       // empty on success
        bool timedOut = false;
        bool ok() const { return error.isEmpty(); }
    };
    // An expression that is a plain field or variable name (letter case ignored) gives its
    // exact value (Money stays Money); anything else runs in the script engine.
    Result evaluate(const QString &expression);
    // Print condition: blank is true; false, an error or a time-out is false.
    bool condition(const QString &expression);

    int timeLimitMs() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace report
