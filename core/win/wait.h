#pragma once
// The wait message: a small frameless box centred on the main window that stays until
// the next message, until it is cleared, or until the user presses a key or clicks.

#include <QString>

class QWidget;

namespace core::win {

void ShowWait(const QString &message);   // empty: clear
void ClearWait();
// Shows the text for `ms` milliseconds (the events of that time run), then clears it.
void FlashWait(const QString &message, int ms);
// The label shown now, or nullptr.
QWidget *waitWidget();

} // namespace core::win
