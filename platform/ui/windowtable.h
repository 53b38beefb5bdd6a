#pragma once
// Windows of later folders are opened by name (start-up opens the login and the main menu,
// the main menu opens the sale screen); each program's main() fills the table.

#include <QString>
#include <QVariant>
#include <functional>

namespace platform {

// Opens the window with the arguments; what it returns is the window's result (a modal
// window's value, or nothing for a modeless one).
using WindowOpener = std::function<QVariant(const QVariantList &args)>;

void registerWindow(const QString &name, WindowOpener opener);
bool hasWindow(const QString &name);
// Opens the named window; std::nullopt when no window of that name is installed.
std::optional<QVariant> openWindow(const QString &name, const QVariantList &args = {});

} // namespace platform
