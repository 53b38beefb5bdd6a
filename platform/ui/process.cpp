#include "process.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {
ExitHandler &handler()
{
    static ExitHandler h;
    return h;
}
} // namespace

void exitProcess(int code)
{
    if (auto &h = handler()) {
        h(code);
        // A handler that returned has not ended anything; the caller relies on not coming back.
        throw ProcessExit{code};
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

ExitHandler setExitHandler(ExitHandler h)
{
    ExitHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

void beep(int, int)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

bool startCalculator()
{
    // A fixed list of desktop calculators, found on PATH and started without a shell.
    static const char *const programs[] = {"gnome-calculator", "kcalc", "galculator",
                                           "mate-calc", "qalculate-gtk", "xcalc"};
    for (const char *p : programs) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(p));
        if (!path.isEmpty())
            return QProcess::startDetached(path, {});
    }
    return false;
}

bool openWithDesktop(const QString &fileOrUrl)
{
    const QUrl url = QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath())
                                                   : QUrl::fromUserInput(fileOrUrl);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace platform
