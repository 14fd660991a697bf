#pragma once
// Read unit's own steps for one card, after the card's whole record (command
// 0x00) has come in: a list of rows, each a step and the card types that take
// it, in the order the unit read takes them. The rows name the same step
// routines as the card dialogs' chains, but not the chains: where the unit
// read and a card dialog differ, the difference is a row here.
#include <cstdint>

namespace bus {
class SequenceProgress;
}

// 1 done, 0 a step failed (the slot keeps what was read so far). The card
// type tested is the one just read. `progress` is stepped between the steps
// up to `limit`; the parameter-stream and XML reads get it as well.
int ReadUnitCardSteps(int unit, int slot, bus::SequenceProgress* progress, int limit);
