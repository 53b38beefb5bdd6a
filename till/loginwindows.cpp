#include "loginwindows.h"

#include "czy.h"
#include "lock.h"
#include "sprlogin.h"
#include "sprmain.h"
#include "sprsyrb.h"
#include "windowtable.h"

#include <QApplication>

namespace till {
namespace {

QWidget *activeParent()
{
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

template <class W, class... A>
QVariant runModal(A &&...args)
{
    W w(std::forward<A>(args)..., activeParent());
    w.openModal();
    return {};
}

QVariant first(const QVariantList &args)
{
    return args.isEmpty() ? QVariant() : args.first();
}

} // namespace

void registerTillWindows()
{
    platform::registerWindow(QStringLiteral("sprlogin"), [](const QVariantList &args) {
        const QVariant a = first(args);
        return runModal<sprlogin>(a.isValid() && a.toInt() == 0 ? 0 : 1);
    });
    platform::registerWindow(QStringLiteral("perposinimoney"), [](const QVariantList &args) {
        return runModal<perposinimoney>(first(args));
    });
    platform::registerWindow(QStringLiteral("sprsyrb"), [](const QVariantList &args) {
        return runModal<sprsyrb>(first(args));
    });
    platform::registerWindow(QStringLiteral("czy"), [](const QVariantList &args) {
        return runModal<czy>(first(args));
    });
    platform::registerWindow(QStringLiteral("lock"), [](const QVariantList &) {
        return runModal<lock>();
    });
    platform::registerWindow(QStringLiteral("modifyreport"), [](const QVariantList &args) {
        modifyreport(first(args).toString(), activeParent());
        return QVariant();
    });
    // The menu lives until the program ends; it runs in the program's event loop.
    platform::registerWindow(QStringLiteral("sprmain"), [](const QVariantList &) {
        if (sprmain *m = sprmain::instance()) {
            m->raise();
            return QVariant();
        }
        auto *m = new sprmain;
        m->setAttribute(Qt::WA_DeleteOnClose);
        if (!m->openModeless())
            delete m;
        return QVariant();
    });
}

} // namespace till
