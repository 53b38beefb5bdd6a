/*
 * Turns failures into message boxes, entries in Err.txt or the end of the process. DataErr and
 * DErr tell the user and return to the caller. An exception is first made into a RuntimeError, and
 * myErr then logs it, ignores it or treats it as fatal, depending on its number. The fatal path
 * opens the error window or writes a report and ends in abandonAndExit, which undoes open work
 * before leaving. The last errors and the cursor hooks live in globals here, so the overloads
 * without an argument work on what was recorded before.
 */
#include "errors.h"

#include "appstate.h"
#include "cursor.h"
#include "dialect.h"
#include "transaction.h"
#include "dialogs.h"
#include "process.h"
#include "windowtable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>

namespace core {

namespace {
RuntimeError g_lastRuntime;
QSqlError g_lastDb;
CursorHooks g_hooks;

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

bool appendBytes(const QByteArray &bytes, const QByteArray &header)
{
    QFile f(errFilePath());
    // Must be asked before open(), which creates the file. The header is therefore written only by
    // the call that creates it, and a short write counts as failure.
    const bool existed = f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!existed && !header.isEmpty() && f.write(header) != header.size())
        return false;
    return f.write(bytes) == bytes.size() && f.flush();
}
} // namespace

// what() carries the message as UTF-8, while message() keeps the QString. where defaults to the
// place that constructs the exception, and the derived types pass theirs on, so line() names the
// throwing code.
TillError::TillError(int number, const QString &message, const QString &statement, std::source_location where)
    : std::runtime_error(message.toStdString()), number_(number), message_(message), statement_(statement),
      line_(int(where.line())), function_(QString::fromUtf8(where.function_name()))
{
}

ErrorKind errorKind(int number)
{
    switch (number) {
    case 1429:
        return ErrorKind::Logged;
    case 1548:
    case 1591:
    case 1592:
        return ErrorKind::Ignored;
    // Also taken by 1, which runtimeErrorFrom gives to foreign exceptions, and by 0, the number of
    // a RuntimeError that was not filled in.
    default:
        return ErrorKind::Fatal;
    }
}

RuntimeError lastRuntimeError() { return g_lastRuntime; }
void setLastRuntimeError(const RuntimeError &e) { g_lastRuntime = e; }

RuntimeError runtimeErrorFrom(const std::exception &e)
{
    RuntimeError r;
    if (auto *t = dynamic_cast<const TillError *>(&e)) {
        r.number = t->number();
        r.message = t->message();
        r.statement = t->statement();
        r.line = t->line();
        r.callStack = QLatin1Char('\\') + t->function();
    } else {
        r.number = 1;   // an exception of the language or a library
        r.message = QString::fromLocal8Bit(e.what());
    }
    return r;
}

void setLastDbError(const QSqlError &error) { g_lastDb = error; }
QSqlError lastDbError() { return g_lastDb; }

void DataErr(const QSqlError &error)
{
    g_lastDb = error;
    platform::messageBox(QStringLiteral("连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！"),
                         QStringLiteral("Hoskwa软件"), platform::Icon::Stop);
    // The message, then the server's or driver's own text.
    const QString message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString detail = error.driverText();
    platform::messageBox(QStringLiteral("读取数据发生错误！错误信息为：\n") + message + QStringLiteral("\n\n") + detail,
                         QStringLiteral("发生错误"), platform::Icon::Stop);
}

void DataErr(const platform::DbError &error) { DataErr(error.sqlError()); }

void DataErr() { DataErr(g_lastDb); }

void DErr(bool *iserr)
{
    if (iserr && *iserr)
        return;
    platform::messageBox(QStringLiteral("数据库发生错误!"), QStringLiteral("错误"), platform::Icon::Stop);
    if (iserr)
        *iserr = true;
}

void myErr() { myErr(g_lastRuntime); }

void myErr(const RuntimeError &error)
{
    // Recorded before the number is looked at, so lastRuntimeError() knows of ignored errors too.
    g_lastRuntime = error;
    switch (errorKind(error.number)) {
    case ErrorKind::Logged:
        appendLoggedError(error);
        return;
    case ErrorKind::Ignored:
        return;
    case ErrorKind::Fatal:
        break;
    }
    const QVariantList args{error.line, error.message, error.statement};
    if (platform::hasWindow(QStringLiteral("frmerror"))) {
        // Takes its arguments by position: line, message, statement. The process is ended below as
        // soon as this call returns.
        platform::openWindow(QStringLiteral("frmerror"), args);
    } else {
        // An error can strike before the application object exists; the report then goes out with
        // an empty caption and version.
        const QString caption = hasApp() ? mainCaption(app()) : QString();
        const QString version = hasApp() ? app().Version : QString();
        appendFatalReport(fatalReport(error, caption, version));
    }
    abandonAndExit();
}

QString errFilePath() { return QDir::current().absoluteFilePath(QStringLiteral("Err.txt")); }

bool appendLoggedError(const RuntimeError &e)
{
    // The line break comes first instead of last, because the file's header does not end with one.
    const QString line = QStringLiteral("\r\n") + now() + QStringLiteral("  错误代码：") + QString::number(e.number)
                         + QStringLiteral("  错误信息：") + scrubSecrets(e.message);
    return appendBytes(line.toUtf8(), QStringLiteral("错误报告").toUtf8());
}

QString fatalReport(const RuntimeError &e, const QString &caption, const QString &version)
{
    const QString crlf = QStringLiteral("\r\n");
    // The hook gives the nesting level; without it the report can only tell 0 from 1.
    int depth = 0;
    if (g_hooks.transactionDepth)
        depth = g_hooks.transactionDepth();
    else if (hasApp() && platform::Transaction::isOpen(app().db()))
        depth = 1;
    const QStorageInfo disk(QDir::currentPath());
    // The volume's total size, rounded to the nearest unit of 1,024,000 bytes: 2,560,000 plus
    // 512,000 makes 3,072,000, which divides to 3.
    const qint64 units = (disk.bytesTotal() + 512000) / 1024000;
    QStringList lines{
        QString(50, QLatin1Char('-')),
        QStringLiteral(" 错误版本: ") + caption + QLatin1Char(' ') + version,
        QStringLiteral(" 出错时间: ") + now(),
        QStringLiteral(" 错误号  : ") + QString::number(e.number),
        QStringLiteral(" 错误信息: ") + scrubSecrets(e.message),
        QStringLiteral(" 执行文件: ") + QCoreApplication::applicationFilePath(),
        QStringLiteral(" 调用堆栈: ") + e.callStack,
        QStringLiteral(" 程序行号: ") + QString::number(e.line),
        QStringLiteral(" 相关代码: ") + scrubSecrets(e.statement),
        QStringLiteral(" 事务嵌套: ") + QString::number(depth),
        QString(10, QLatin1Char('-')),
        QStringLiteral(" 操作系统: ") + QSysInfo::prettyProductName() + QStringLiteral("  ") + QSysInfo::kernelVersion(),
        QStringLiteral(" 当前目录: ") + QDir::currentPath(),
        QStringLiteral(" 磁盘空间: ") + QString::number(units).rightJustified(10, QLatin1Char(' ')),
    };
    return lines.join(crlf) + crlf;
}

bool appendFatalReport(const QString &report) { return appendBytes(report.toUtf8(), {}); }

QString scrubSecrets(const QString &text)
{
    // Attributes of a connect text and assignments that name a secret keep their name only.
    static const QRegularExpression re(
        QStringLiteral(R"((\b(?:pwd|password|passwd|uid|user|server|database|dsn|driver)\s*=\s*)(\{(?:[^}]|\}\})*\}|[^;\s]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // A server's error text echoes bound values: in its detail line (any language), as
    // Key (col)=(value) and Failing row contains (...), and quoted after a colon.
    static const QRegularExpression detail(QStringLiteral(R"(((?:^|\n)\s*(?:DETAIL|详细信息)\s*[:：]).*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The closing parenthesis counts only before a space, one of the listed marks or the end. "Key
    // (code)=(A(1)x) exists" becomes "Key (code)=(***) exists", although the value has parentheses
    // of its own.
    static const QRegularExpression key(QStringLiteral(R"((\)\s*=\s*\()[^\n]*?(\)(?=[\s.,;]|$)))"));
    // Greedy, so the match runs to the last parenthesis on the line and a value that contains one
    // does not end it early.
    static const QRegularExpression failingRow(QStringLiteral(R"((Failing row contains \().*(\)))"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted(QStringLiteral(R"(([:：]\s*")[^"\n]*("))"));
    QString out = text;
    // "server=s1;pwd={a;b}" becomes "server=***;pwd=***": a value in braces is taken whole, so the
    // semicolon inside does not cut it short.
    out.replace(re, QStringLiteral("\\1***"));
    out.replace(detail, QStringLiteral("\\1 ***"));
    out.replace(key, QStringLiteral("\\1***\\2"));
    out.replace(failingRow, QStringLiteral("\\1***\\2"));
    out.replace(quoted, QStringLiteral("\\1***\\2"));
    return out;
}

void setCursorHooks(CursorHooks hooks) { g_hooks = std::move(hooks); }
const CursorHooks &cursorHooks() { return g_hooks; }

namespace {
// Every cursor of the engine that holds changes not written back.
void revertAllCursors()
{
    // Every cursor: a change already sent in the transaction just rolled back counts as
    // pending too, and reverting a cursor without changes does nothing.
    cursor::Engine &engine = cursor::Engine::instance();
    QSqlQuery q = engine.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    // The names are gathered first, so that no cursor is reverted while the query is still being
    // read.
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    for (const QString &n : names)
        if (cursor::Cursor *c = engine.cursor(n))
            c->revert();
}
} // namespace

void abandonAndExit()
{
    if (hasApp())
        app().skipShutdownBackup = true;
    // The hook deals with the transactions it counts; the rollback on the connection below runs
    // with or without it.
    if (g_hooks.rollbackTransactions)
        g_hooks.rollbackTransactions();
    // A transaction left open on the connection is rolled back, never committed.
    if (hasApp()) {
        QSqlDatabase db = app().db();
        if (db.isOpen())
            platform::dialectOf(db).rollback(db);
    }
    // The hook replaces the general revert and does not add to it.
    if (g_hooks.revertPendingCursors)
        g_hooks.revertPendingCursors();
    else
        revertAllCursors();
    // Looked for in the working folder, like Err.txt. A removal that fails does not hold up the
    // exit.
    QDir cytemp(QDir::current().absoluteFilePath(QStringLiteral("cytemp")));
    if (cytemp.exists())
        cytemp.removeRecursively();
    platform::exitProcess(1);
}

} // namespace core
