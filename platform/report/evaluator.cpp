#include "evaluator.h"

#include "money.h"
#include "recordsource.h"

#include <QDateTime>
#include <QHash>
#include <QJSEngine>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace report {

namespace {

using Clock = std::chrono::steady_clock;

// Interrupts the engine when an armed evaluation has used its time. QJSEngine runs in the
// caller's thread and blocks it, so only another thread can stop a loop. The time counted is
// the processor time of the evaluating thread, not the clock on the wall: on a busy machine
// a plain field waits for the processor longer than the limit, and cutting it off there
// printed the receipt without that field.
class Watchdog {
public:
    explicit Watchdog(QJSEngine *engine) : engine_(engine), thread_([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

    // Called by the evaluating thread.
    void arm(std::chrono::milliseconds limit)
    {
        clockid_t cpu {};
        const bool own = ::pthread_getcpuclockid(::pthread_self(), &cpu) == 0;
        {
            std::lock_guard lock(m_);
            limit_ = limit;
            cpuClock_ = own ? std::optional<clockid_t>(cpu) : std::nullopt;
            cpuStart_ = cpuTime();
            deadline_ = Clock::now() + limit;
            fired_ = false;
        }
        cv_.notify_one();
    }

    // True when the evaluation was interrupted. Clears the interruption under the lock, so
    // a watchdog that fires late cannot leave the next evaluation interrupted.
    bool disarm()
    {
        std::lock_guard lock(m_);
        deadline_.reset();
        engine_->setInterrupted(false);
        return fired_;
    }

private:
    // The evaluating thread's processor time; without such a clock, the wall clock's.
    std::chrono::nanoseconds cpuTime() const
    {
        timespec t {};
        if (!cpuClock_ || ::clock_gettime(*cpuClock_, &t) != 0)
            return Clock::now().time_since_epoch();
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    void run()
    {
        std::unique_lock lock(m_);
        while (!stop_) {
            if (!deadline_) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_until(lock, *deadline_) != std::cv_status::timeout || !deadline_
                || Clock::now() < *deadline_)
                continue;
            const auto used = cpuTime() - cpuStart_;
            if (used < limit_) {
                // It waited for the processor: the rest of its time from now.
                deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit_ - used);
                continue;
            }
            engine_->setInterrupted(true);
            fired_ = true;
            deadline_.reset();
        }
    }

    QJSEngine *engine_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Clock::time_point> deadline_;
    std::chrono::nanoseconds limit_ {};
    std::optional<clockid_t> cpuClock_;
    std::chrono::nanoseconds cpuStart_ {};
    bool fired_ = false;
    bool stop_ = false;
    std::thread thread_;   // last: starts after the members it uses
};

// Helpers every expression may call. Defined read-only, so one expression cannot break
// them for the next.
const char *const Helpers = R"JS(
(function (g) {
    function pad(n) { return (n < 10 ? "0" : "") + n; }
    function dtoc(d) {
        d = d instanceof Date ? d : new Date();
        return d.getFullYear() + "/" + pad(d.getMonth() + 1) + "/" + pad(d.getDate());
    }
    function time(d) {
        d = d instanceof Date ? d : new Date();
        return pad(d.getHours()) + ":" + pad(d.getMinutes()) + ":" + pad(d.getSeconds());
    }
    function text(s) { return s === null || s === undefined ? "" : String(s); }
    var helpers = {
        ALLTRIM: function (s) { return text(s).trim(); },
        LTRIM: function (s) { return text(s).replace(/^\s+/, ""); },
        RTRIM: function (s) { return text(s).replace(/\s+$/, ""); },
        TRIM: function (s) { return text(s).replace(/\s+$/, ""); },
        IIF: function (c, a, b) { return c ? a : b; },
        STR: function (n, len, dec) {
            len = len === undefined ? 10 : len;
            var s = Number(n).toFixed(dec === undefined ? 0 : dec);
            if (s.length > len) return new Array(len + 1).join("*");
            while (s.length < len) s = " " + s;
            return s;
        },
        DATE: function () { return dtoc(new Date()); },
        TIME: function () { return time(new Date()); },
        DATETIME: function () { var d = new Date(); return dtoc(d) + " " + time(d); },
        // Line n (from 1) of the text broken at its line ends and, within each, before
        // `width` bytes of the Chinese code page (two for every character beyond ASCII);
        // "" past the last line.
        MLINE: function (s, n, width) {
            var lines = [];
            text(s).split(/\r\n|\r|\n/).forEach(function (p) {
                var line = "", used = 0;
                for (var i = 0; i < p.length; ++i) {
                    var c = p.charAt(i), w = p.charCodeAt(i) < 128 ? 1 : 2;
                    if (used + w > width && line !== "") {
                        lines.push(line);
                        line = "";
                        used = 0;
                    }
                    line += c;
                    used += w;
                }
                lines.push(line);
            });
            return n >= 1 && n <= lines.length ? lines[n - 1] : "";
        },
        DTOC: dtoc,
        TTOC: function (d) { d = d instanceof Date ? d : new Date(); return dtoc(d) + " " + time(d); }
    };
    for (var k in helpers)
        Object.defineProperty(g, k, { value: helpers[k], writable: false, configurable: false });
    return function () { return Object.create(null); };
})(this)
)JS";

const QRegularExpression &plainName()
{
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_$][\\p{L}\\p{N}_$]*$"));
    return re;
}

} // namespace

struct Evaluator::Private {
    int limitMs;
    QJSEngine engine;
    Watchdog watchdog{&engine};
    QJSValue newScope;            // makes an object without prototype
    QJSValue variables;           // scope object of the variables
    QJSValue record;              // scope object of the current record
    QVariantMap variableValues;
    QHash<QString, QString> variableNames;   // lower case -> as given
    QStringList fieldNames;
    QVariantList fieldValues;
    QHash<QString, int> fieldIndex;          // lower case -> index
    QHash<QString, QJSValue> compiled;

    explicit Private(int ms) : limitMs(ms)
    {
        newScope = engine.evaluate(QString::fromUtf8(Helpers));
        variables = newScope.call();
        record = newScope.call();
    }

    QJSValue toJs(const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return QJSValue(QJSValue::NullValue);
        if (v.metaType() == QMetaType::fromType<Money>())
            return QJSValue(v.value<Money>().toDouble());
        switch (v.metaType().id()) {
        case QMetaType::QString:
            return QJSValue(v.toString());
        case QMetaType::Bool:
            return QJSValue(v.toBool());
        case QMetaType::QDate:
            return engine.toScriptValue(v.toDate().startOfDay());
        case QMetaType::QDateTime:
            return engine.toScriptValue(v.toDateTime());
        default:
            if (v.canConvert<double>() && v.metaType().id() != QMetaType::QByteArray)
                return QJSValue(v.toDouble());
            return QJSValue(v.toString());
        }
    }

    // Runs a compiled expression under the watchdog.
    Result run(const QString &expression)
    {
        Result res;
        auto it = compiled.find(expression);
        if (it == compiled.end()) {
            // The expression is the layout's own text; the scopes come first in the lookup
            // and are objects without prototype, so a name means a field, a variable or a
            // global of the language.
            const QString src = QStringLiteral("(function (__v, __r) { with (__v) with (__r) { return (%1\n); } })")
                                    .arg(expression);
            watchdog.arm(std::chrono::milliseconds(limitMs));
            QJSValue fn = engine.evaluate(src);
            if (watchdog.disarm()) {   // cut off: not kept, the next call compiles again
                res.timedOut = true;
                res.error = QStringLiteral("表达式计算超时：%1").arg(expression);
                return res;
            }
            it = compiled.insert(expression, fn);
        }
        const QJSValue &fn = *it;
        if (fn.isError() || !fn.isCallable()) {
            res.error = fn.toString();
            return res;
        }
        watchdog.arm(std::chrono::milliseconds(limitMs));
        const QJSValue r = fn.call({variables, record});
        res.timedOut = watchdog.disarm();
        if (res.timedOut) {
            res.error = QStringLiteral("表达式计算超时：%1").arg(expression);
            return res;
        }
        if (r.isError()) {
            res.error = r.toString();
            return res;
        }
        if (r.isUndefined() || r.isNull())
            return res;
        if (r.isDate())
            res.value = r.toDateTime();
        else if (r.isNumber())
            res.value = r.toNumber();
        else if (r.isBool())
            res.value = r.toBool();
        else
            res.value = r.toString();
        return res;
    }
};

Evaluator::Evaluator(int timeLimitMs) : d(std::make_unique<Private>(timeLimitMs)) {}

Evaluator::~Evaluator() = default;

int Evaluator::timeLimitMs() const { return d->limitMs; }

void Evaluator::setVariables(const QVariantMap &variables)
{
    d->variables = d->newScope.call();
    d->variableValues.clear();
    d->variableNames.clear();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        setVariable(it.key(), it.value());
}

void Evaluator::setVariable(const QString &name, const QVariant &value)
{
    d->variableValues.insert(name, value);
    d->variableNames.insert(name.toLower(), name);
    d->variables.setProperty(name, d->toJs(value));
}

void Evaluator::setRecord(const RecordSource &source)
{
    const QStringList names = source.fieldNames();
    if (names != d->fieldNames) {
        d->fieldNames = names;
        d->fieldIndex.clear();
        for (int i = 0; i < names.size(); ++i)
            d->fieldIndex.insert(names[i].toLower(), i);
    }
    d->fieldValues.clear();
    d->record = d->newScope.call();
    for (int i = 0; i < names.size(); ++i) {
        const QVariant v = source.value(i);
        d->fieldValues.append(v);
        const QJSValue js = d->toJs(v);
        d->record.setProperty(names[i], js);
        // Field names are matched without regard to letter case elsewhere; the lower-case
        // spelling works in expressions too.
        const QString lower = names[i].toLower();
        if (lower != names[i] && !d->record.hasOwnProperty(lower))
            d->record.setProperty(lower, js);
    }
}

void Evaluator::clearRecord()
{
    d->fieldNames.clear();
    d->fieldIndex.clear();
    d->fieldValues.clear();
    d->record = d->newScope.call();
}

Evaluator::Result Evaluator::evaluate(const QString &expression)
{
    const QString expr = expression.trimmed();
    Result res;
    if (expr.isEmpty())
        return res;
    if (plainName().match(expr).hasMatch()) {
        const QString lower = expr.toLower();
        if (auto it = d->fieldIndex.find(lower); it != d->fieldIndex.end()) {
            res.value = d->fieldValues.value(*it);
            return res;
        }
        if (auto it = d->variableNames.find(lower); it != d->variableNames.end()) {
            res.value = d->variableValues.value(*it);
            return res;
        }
    }
    return d->run(expr);
}

bool Evaluator::condition(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return true;
    const Result r = evaluate(expression);
    if (!r.ok() || !r.value.isValid())
        return false;
    if (r.value.metaType().id() == QMetaType::QString)
        return !r.value.toString().isEmpty();
    if (r.value.metaType().id() == QMetaType::Bool)
        return r.value.toBool();
    if (r.value.metaType() == QMetaType::fromType<Money>())
        return !r.value.value<Money>().isZero();
    return r.value.toDouble() != 0;
}

} // namespace report
