/*
 * Maps lower-cased window names to openers in one table for the process; registering a name again,
 * in whatever case, replaces its opener.
 */
#include "windowtable.h"

#include <QHash>

namespace platform {
namespace {
QHash<QString, WindowOpener> &table()
{
    static QHash<QString, WindowOpener> t;
    return t;
}
} // namespace

void registerWindow(const QString &name, WindowOpener opener) { table().insert(name.toLower(), std::move(opener)); }

bool hasWindow(const QString &name) { return table().contains(name.toLower()); }

std::optional<QVariant> openWindow(const QString &name, const QVariantList &args)
{
    const auto it = table().constFind(name.toLower());
    if (it == table().constEnd())
        return std::nullopt;
    // A null QVariant from the opener still means the window was found.
    return (*it)(args);
}

} // namespace platform
