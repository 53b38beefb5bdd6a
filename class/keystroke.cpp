/*
 * Swallows one key press and its release through an application-wide event filter that lives until
 * a marker event, queued at its creation, comes round.
 */
#include "keystroke.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace xp {

namespace {

// A registered type cannot collide with the event types of Qt or of other code that registers its
// own.
const auto kDone = QEvent::Type(QEvent::registerEventType());

class KeystrokeDiscard final : public QObject {
public:
    KeystrokeDiscard()
    {
        // The filter goes in before the marker is posted. Posted events of equal priority arrive
        // in order, so those already queued pass the filter first.
        qApp->installEventFilter(this);
        // Everything queued before this marker is "waiting"; the marker ends the discard.
        QCoreApplication::postEvent(this, new QEvent(kDone));
    }

    bool event(QEvent *e) override
    {
        if (e->type() == kDone) {
            finish();
            return true;
        }
        return QObject::event(e);
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && !eaten_) {
            auto *k = static_cast<QKeyEvent *>(e);
            // A repeat comes from a key held down, not from a new stroke, so it passes through and
            // does not use up the one discard.
            if (k->isAutoRepeat())
                return false;
            eaten_ = true;
            key_ = k->key();
            return true;
        }
        // Only the release of the swallowed key is taken, and once; releases of other keys must
        // reach their windows.
        if (e->type() == QEvent::KeyRelease && eaten_ && !released_
            && static_cast<QKeyEvent *>(e)->key() == key_) {
            released_ = true;
            return true;
        }
        return false;
    }

private:
    void finish()
    {
        qApp->removeEventFilter(this);
        // The object is still inside its own event() here, so it may not be deleted directly.
        // Nobody else owns it.
        deleteLater();
    }

    bool eaten_ = false;
    bool released_ = false;
    int key_ = 0;
};

} // namespace

void discardPendingKeystroke()
{
    if (!qApp)
        return;
    new KeystrokeDiscard;
}

} // namespace xp
