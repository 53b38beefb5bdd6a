#include "loginnotice.h"

#include "formenv.h"
#include "gb18030.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace till {
namespace {

class Notice : public QLabel {
public:
    Notice(const QString &text, QWidget *parent)
        : QLabel(text, parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("notice"));
        setAlignment(Qt::AlignCenter);
        setMargin(24);
        setStyleSheet(QStringLiteral(
            "QLabel { background: #fffbe6; border: 2px solid #3a6ea5; font-size: 16pt; }"));
        setFocusPolicy(Qt::StrongFocus);
        adjustSize();
        const QScreen *s = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        if (s)
            move(s->availableGeometry().center() - rect().center());
    }
    QEventLoop loop;

protected:
    void keyPressEvent(QKeyEvent *) override { loop.quit(); }
    void mousePressEvent(QMouseEvent *) override { loop.quit(); }
};

} // namespace

void showNotice(const QString &text, int ms, QWidget *parent)
{
    Notice n(text, parent);
    n.show();
    n.raise();
    n.setFocus();
    QTimer::singleShot(ms, &n.loop, &QEventLoop::quit);
    n.loop.exec();
}

QValidator::State GbWidthValidator::validate(QString &input, int &) const
{
    return platform::gbWidth(input) <= max_ ? Acceptable : Invalid;
}

void coverScreen(QWidget *w)
{
    w->showMaximized();
    if (const QScreen *s = w->screen())
        w->setGeometry(s->availableGeometry());
}

QString displayNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString picturePath(const QString &file)
{
    const QString p = xp::startPath(QStringLiteral("pic/") + file);
    return QFile::exists(p) ? p : QString();
}

} // namespace till
