#pragma once
// The shared right-click edit menu of the edit controls (EdtShort). Each bar acts on the
// control that has the focus in the active window, which need not be the one clicked.

#include <QMenu>

namespace xp {

enum class PasswordRule { Apply, Ignore };

// The menu with its bars enabled by the focused control's state; bars are named "undo",
// "redo", "cut", "copy", "paste", "clear" and "selectAll".
QMenu *buildEditMenu(PasswordRule rule, QWidget *parent = nullptr);
// Builds the menu and runs it at the position (global coordinates).
void showEditMenu(PasswordRule rule, const QPoint &globalPos, QWidget *parent = nullptr);

// Converts a caption's "\<X" access-key marker to Qt's "&X" ("&" itself is doubled).
QString accessText(const QString &caption);

} // namespace xp
