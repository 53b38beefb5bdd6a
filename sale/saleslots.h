#pragma once
// The slot table of the open sale windows (openarr, OpenCount, OpenRound of the shared
// state): which slot a new window takes, which window "p" shows next, which one closing
// shows. Plain walks over the numbers, so they are tested without windows.

#include <QtGlobal>

#include <array>

namespace sale {

using Slots = std::array<qintptr, 20>;

// The first free slot (holding 0), -1 when all 20 are taken.
int firstFreeSlot(const Slots &slots);

// Puts the handle into the first free slot, then OpenRound = 1 and OpenCount + 1. False,
// nothing changed, when every slot is taken.
bool takeSlot(Slots &slots, qintptr handle, int &openCount, int &openRound);

// The switch of `self`: slots 1 to 20 in order, counting the occupied ones; at the one
// whose count is OpenRound, OpenRound goes up and the walk goes on when it is self's own
// slot, else that handle is the target. OpenRound past OpenCount becomes 1. The target
// handle, 0 when none.
qintptr nextWindow(const Slots &slots, qintptr self, int openCount, int &openRound);

// Closing `self`: its slot freed, OpenCount - 1 (OpenRound unchanged). The handle of the
// first other occupied slot, to be shown; 0 when none is left.
qintptr releaseSlot(Slots &slots, qintptr self, int &openCount);

} // namespace sale
