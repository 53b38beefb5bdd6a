/*
 * Connects window names to code that opens the windows, and gives the form library callbacks into
 * the till's shared state. Each registered entry takes a list of arguments, uses at most the
 * first, and returns an empty QVariant. Most windows run modally over the active one; the main
 * menu alone is opened modeless and outlives the call.
 */
#include "loginwindows.h"

#include "czy.h"
#include "lock.h"
#include "sprlogin.h"
#include "sprmain.h"
#include "sprsyrb.h"
#include "windowtable.h"

#include "appstate.h"
#include "errors.h"
#include "formenv.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>

namespace till {
namespace {

// A modal window is preferred as parent because a new dialog has to sit above it; the result is
// null when no window of the program is active.
QWidget *activeParent()
{
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

// The parent goes last, so W's constructor must take it after the other arguments. The window
// lives on the stack and is destroyed once openModal returns.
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

void installTillFormEnvironment()
{
    // Each callback asks hasApp when it is called, not now, so the environment can be installed
    // before the shared state exists.
    xp::FormEnvironment env;
    env.operatorId = [] { return core::hasApp() ? core::app().uid : -1; };
    env.connection = [] { return core::hasApp() ? core::app().db() : QSqlDatabase(); };
    // Read from the table, so rights registered after start-up apply at once.
    env.permitFunctions = []() -> std::optional<std::vector<xp::PermitFunction>> {
        std::vector<xp::PermitFunction> out;
        if (!core::hasApp())
            return out;
        QSqlQuery q(core::app().db());
        if (!q.exec(QStringLiteral("SELECT id, ModelName FROM TabPermit ORDER BY id"))) {
            core::DataErr(q.lastError());
            // nullopt means the query failed; an empty list means there is no shared state or no
            // rows.
            return std::nullopt;
        }
        while (q.next())
            out.push_back({q.value(0).toInt(), q.value(1).toString()});
        return out;
    };
    env.refreshSettings = [] {
        if (core::hasApp() && core::app().db().isOpen())
            core::RefreshSettings(core::app(), core::app().db());
    };
    env.dataError = [](const QSqlError &e) { core::DataErr(e); };
    env.amountDecimals = []() -> std::optional<int> {
        return core::hasApp() ? std::optional<int>(core::app().AmountDec) : std::nullopt;
    };
    env.priceDecimals = []() -> std::optional<int> {
        return core::hasApp() ? std::optional<int>(core::app().PriceDec) : std::nullopt;
    };
    env.defaultWarehouse = [] { return core::hasApp() ? core::app().posmrck.trimmed() : QString(); };
    // The start folder is the working folder at start.
    env.startFolder = QDir::currentPath();
    xp::setEnvironment(std::move(env));
}

void registerTillWindows()
{
    // The program may have installed the form library's environment itself.
    if (!xp::environment().operatorId)
        installTillFormEnvironment();

    platform::registerWindow(QStringLiteral("sprlogin"), [](const QVariantList &args) {
        const QVariant a = first(args);
        // An invalid QVariant also converts to 0, so isValid separates no argument, which gives 1,
        // from an explicit 0.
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
        // A window that did not open will not be closed either, so WA_DeleteOnClose cannot free
        // it.
        if (!m->openModeless())
            delete m;
        return QVariant();
    });
}

} // namespace till
