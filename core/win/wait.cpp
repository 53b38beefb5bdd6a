#include "wait.h"

#include "appstate.h"
#include "busywait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace core::win {

namespace {

// Clears the message on the user's next key or click.
class Dismisser : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            ClearWait();
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }
};

QPointer<QLabel> g_label;
QPointer<Dismisser> g_dismisser;

// The caller blocks the one thread next, so nothing is drawn until it ends: the message
// is drawn now. A new window can be drawn only once the display has mapped it, which
// takes a few events (at most a second, should the display never say so).
void paintNow(QWidget *widget)
{
    QPointer<QWidget> w = widget;
    QPointer<QWindow> window = w->windowHandle();
    QElapsedTimer t;
    t.start();
    while (w && window && !window->isExposed() && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (!w || !w->isVisible())
        return;   // cleared meanwhile
    w->repaint();
    // Sends the drawing to the display before the caller blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QWidget *waitWidget() { return g_label; }

QString waitText() { return g_label && g_label->isVisible() ? g_label->text() : QString(); }

void ClearWait()
{
    if (g_dismisser) {
        qApp->removeEventFilter(g_dismisser);
        g_dismisser->deleteLater();
    }
    if (g_label) {
        g_label->hide();
        g_label->deleteLater();
        g_label = nullptr;
    }
}

void ShowWait(const QString &message)
{
    ClearWait();
    if (message.isEmpty())
        return;
    QWidget *main = core::hasApp() ? core::app().mainWindow : nullptr;
    auto *l = new QLabel(message, main, Qt::ToolTip | Qt::FramelessWindowHint);
    l->setObjectName(QStringLiteral("waitMessage"));
    l->setAttribute(Qt::WA_ShowWithoutActivating);
    l->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid gray; padding: 6px; }"));
    l->adjustSize();
    // Top at half the window's height, left at half its width less half the text.
    if (main) {
        const QPoint origin = main->mapToGlobal(QPoint(0, 0));
        l->move(origin.x() + main->width() / 2 - l->width() / 2, origin.y() + main->height() / 2);
    }
    l->show();
    g_label = l;
    paintNow(l);
    g_dismisser = new Dismisser;
    qApp->installEventFilter(g_dismisser);
}

void installBusyWaitMessage()
{
    platform::setBusyWaitHook([] {
        if (g_label)
            return;   // the step already says what it does
        ShowWait(QStringLiteral("正在汇总数据，请稍候..."));
        // Gone when the step ends and the event loop runs again.
        QPointer<QLabel> shown = g_label;
        QTimer::singleShot(0, qApp, [shown] {
            if (shown && g_label == shown)
                ClearWait();
        });
    });
}

void FlashWait(const QString &message, int ms)
{
    ShowWait(message);
    QElapsedTimer t;
    t.start();
    // At least once, so a till slowed down by its machine still paints the flash.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (t.elapsed() < ms && g_label);
    ClearWait();
}

} // namespace core::win
