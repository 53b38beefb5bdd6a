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
// While a step waits for a database another program has locked, the wait message (the
// default text) shows, unless the step shows one of its own; it goes when the step ends.
void installBusyWaitMessage();
// The text shown now; empty when no message shows.
QString waitText();
// The label shown now, or nullptr.
QWidget *waitWidget();

} // namespace core::win
