#include "mainscreen.h"

#include "appstate.h"
#include "errors.h"
#include "frmerror.h"
#include "netconfig.h"
#include "process.h"
#include "screencover.h"
#include "shutdown.h"
#include "startup.h"
#include "wait.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>

namespace core::win {

QColor settingColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TillMainWindow::TillMainWindow(core::AppState &s) : s_(s)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(core::mainCaption(s));
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setAlignment(Qt::AlignCenter);
    setCentralWidget(notice_);
    applyLook(s);
}

void TillMainWindow::applyLook(const core::AppState &s)
{
    QString sheet = QStringLiteral("QMainWindow#mainWindow { background-color: %1;").arg(settingColor(s.BackColor).name());
    const QString pic = s.BackPicture.trimmed();
    if (!pic.isEmpty()) {
        const QString path = QDir(s.lmainpath).absoluteFilePath(pic);
        if (QFileInfo(path).isFile())
            sheet += QStringLiteral(" border-image: url(\"%1\") 0 0 0 0 stretch stretch;").arg(path);
    }
    sheet += QLatin1Char('}');
    setStyleSheet(sheet);
}

void TillMainWindow::setNotice(const QString &text) { notice_->setText(text); }
QString TillMainWindow::notice() const { return notice_->text(); }

void TillMainWindow::closeEvent(QCloseEvent *e)
{
    e->ignore();
    // Once the fatal-error screen is open the main window stays.
    if (s_.skipShutdownBackup && s_.hotKeysSuspended)
        return;
    core::mainWindowClosing(s_);
}

void installCoreWindows()
{
    core::StartupUi ui;
    ui.createMainWindow = [](core::AppState &s) -> QWidget * {
        auto *w = new TillMainWindow(s);
        s.applyMainWindowLook = [w](const core::AppState &st) { w->applyLook(st); };
        platform::coverScreen(w);
        return w;
    };
    ui.showWait = [](const QString &text) { ShowWait(text); };
    installBusyWaitMessage();
    ui.flashWait = [](const QString &text, int ms) { FlashWait(text, ms); };
    ui.placeholder = [](core::AppState &s, const QString &text) {
        if (auto *w = qobject_cast<TillMainWindow *>(s.mainWindow)) {
            const QString old = w->notice();
            w->setNotice(old.isEmpty() ? text : old + QLatin1Char('\n') + text);
        }
    };
    core::setStartupUi(std::move(ui));
    registerErrorWindow();
    registerNetconfigWindow();
}

namespace {
QString callStackOf(QObject *receiver)
{
    QStringList names;
    for (QObject *o = receiver; o; o = o->parent()) {
        const QString n = o->objectName();
        names.prepend(n.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : n);
    }
    return names.isEmpty() ? QString() : QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}
} // namespace

void routeException(QObject *receiver, std::exception_ptr e)
{
    core::RuntimeError r;
    try {
        std::rethrow_exception(e);
    } catch (const platform::ProcessExit &) {
        throw;
    } catch (const std::exception &ex) {
        r = core::runtimeErrorFrom(ex);
    } catch (...) {
        r.number = 1;
        r.message = QStringLiteral("未知错误");
    }
    if (r.callStack.isEmpty())
        r.callStack = callStackOf(receiver);
    else
        r.callStack = callStackOf(receiver) + r.callStack;
    core::myErr(r);
}

TillApplication::TillApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TillApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const platform::ProcessExit &) {
        throw;
    } catch (...) {
        routeException(receiver, std::current_exception());
        return true;
    }
}

} // namespace core::win
