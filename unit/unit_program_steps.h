#pragma once
// The steps of programming one card in Program unit and in Program System's
// programming pass: one list of rows, each naming the card types and the
// runs it belongs to, built from the card step routines of link/. The card
// dialogs' chains are not used here: where a run differs from a dialog, or
// the two runs from each other, that is a row of this list.
#include <cstdint>
#include <functional>

namespace bus {
class SequenceProgress;
}

namespace unit_program {

enum Run : uint8_t {
    kProgramUnit = 1,   // "&Program" of the unit overview
    kProgramSystem = 2, // the programming pass of "Program &System"
};

// One card of one run, and the run's progress bar.
struct SlotRun {
    Run run;
    int unit;
    int slot;
    bus::SequenceProgress* bar; // stepped by the long transfers up to `position`
    std::function<void()> step; // one step of the bar within the slot
    std::function<void(int)> setPosition;
    int position; // the bar's position once the slot is done
};

// Runs the rows of the card's type, the whole record (0x03) included:
// 1 programmed, 0 a step failed (the transfer or check has told the user).
int ProgramCard(const SlotRun& run);

} // namespace unit_program
