/*
 * Attaches one event filter object to a window and uses it to set the window's geometry to the
 * available area of its screen. Show, resize, move and state events lead through schedule to a
 * zero-length timer, whose apply compares and corrects the geometry. The flags active_ and
 * pending_ and the count corrections_ tie these steps together.
 */
#include "screencover.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

constexpr int kMaxCorrections = 5;

class ScreenCover : public QObject {
public:
    explicit ScreenCover(QWidget *window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("screenCover"));
        window->installEventFilter(this);
    }

    void start()
    {
        active_ = true;
        corrections_ = 0;
        schedule();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            if (active_)
                schedule();
            break;
        case QEvent::Hide:
            active_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void schedule()
    {
        // One queued timer serves a burst of events. pending_ is cleared before apply runs, so the
        // events setGeometry raises can queue another check.
        if (pending_)
            return;
        pending_ = true;
        // After the events already queued: the platform's late answers come first.
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            apply();
        });
    }

    void apply()
    {
        QWidget *w = window_;
        if (!active_ || !w || !w->isVisible())
            return;
        const QScreen *s = w->screen();
        if (!s)
            return;
        const QRect area = s->availableGeometry();
        if (w->geometry() == area || corrections_ >= kMaxCorrections)
            return;
        ++corrections_;
        w->setGeometry(area);
    }

    QPointer<QWidget> window_;
    bool active_ = false;
    bool pending_ = false;
    int corrections_ = 0;
};

} // namespace

void coverScreen(QWidget *window)
{
    // ScreenCover has no Q_OBJECT, so it is found by object name; the cast relies on no other
    // direct child using that name.
    auto *cover = static_cast<ScreenCover *>(
        window->findChild<QObject *>(QStringLiteral("screenCover"), Qt::FindDirectChildrenOnly));
    if (!cover)
        cover = new ScreenCover(window);
    window->showMaximized();
    cover->start();
}

} // namespace platform
