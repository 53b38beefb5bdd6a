/*
 * Keeps the open windows in a caller-owned array where 0 marks a free slot. A closed window leaves
 * a gap that the next opened one fills, so the walks skip zeros.
 */
#include "saleslots.h"

namespace sale {

int firstFreeSlot(const Slots &slots)
{
    for (int i = 0; i < int(slots.size()); ++i)
        if (slots[size_t(i)] == 0)
            return i;
    return -1;
}

bool takeSlot(Slots &slots, qintptr handle, int &openCount, int &openRound)
{
    const int free = firstFreeSlot(slots);
    if (free < 0)
        return false;
    slots[size_t(free)] = handle;
    openRound = 1;
    ++openCount;
    return true;
}

qintptr nextWindow(const Slots &slots, qintptr self, int openCount, int &openRound)
{
    qintptr target = 0;
    int counted = 0;
    for (qintptr h : slots) {
        if (h == 0)
            continue;
        ++counted;
        if (counted != openRound)
            continue;
        // With A and B open, self A and openRound 1, A raises it to 2 and is passed over, B raises
        // it to 3 and becomes the target, then 3 exceeds openCount 2 and wraps to 1.
        ++openRound;
        if (h != self) {
            target = h;
            break;
        }
    }
    if (openRound > openCount)
        openRound = 1;
    return target;
}

qintptr releaseSlot(Slots &slots, qintptr self, int &openCount)
{
    qintptr other = 0;
    for (qintptr &h : slots) {
        if (h == self)
            h = 0;
        else if (h != 0 && other == 0)
            other = h;
    }
    --openCount;
    return other;
}

} // namespace sale
