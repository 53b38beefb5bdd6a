/*
 * Drives Qt windows from a test by waiting for modal dialogs, sending key events and saving
 * pictures. whenModal() must come before the exec() that opens the dialog, because exec() blocks
 * and its event loop is what fires the timer. The key helpers use the focused widget when given
 * null.
 */
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace testing_support {

void whenModal(std::function<void(QWidget *)> driver, int timeoutMs)
{
    // A dialog already open doesn't count, so a driver can wait for one opened above its own.
    // QPointer turns null if the old one is deleted, so a new dialog at the same address isn't
    // mistaken for it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto *timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=]() {
        QWidget *m = QApplication::activeModalWidget();
        if (m && m != before && m->isVisible()) {
            // Stopped before the driver runs: a driver that spins the event loop would otherwise
            // be called again by the next tick.
            timer->stop();
            timer->deleteLater();
            driver(m);
        } else if (elapsed->elapsed() > timeoutMs) {
            // Past the deadline the driver is dropped without a test failure.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void typeText(QWidget *w, const QString &text)
{
    QWidget *target = w ? w : QApplication::focusWidget();
    for (const QChar c : text) {
        // For example, 'a' (0x61) goes out as a key click, while '中' (0x4E2D) takes the path
        // below.
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, char(c.unicode()));
            continue;
        }
        // QTest types ASCII only: other characters come as the text of a key event.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods)
{
    QWidget *target = w ? w : QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key(key), mods);
}

QString screenshot(QWidget *w, const QString &fileName)
{
    const QString dir = qEnvironmentVariable("TILL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + '/' + fileName;
    w->grab().save(path);
    return path;
}

} // namespace testing_support
