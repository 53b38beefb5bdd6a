#pragma once
// Taking one waiting keystroke out of the keyboard buffer when a window closes.

namespace xp {

// Discards the first key press that was already waiting when this is called (and its
// release). A key that arrives after the events queued now have been delivered (the first
// key of the next scan) is never touched.
void discardPendingKeystroke();

} // namespace xp
