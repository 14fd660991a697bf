#pragma once
// The spare-card switch's own steps: what the failed card is asked after its
// whole record (command 0x00), and what the spare card is sent before its
// whole record (0x03). Each list is a row per step and the card types that
// take it, naming the card step routines of link/; the card dialogs' chains
// are not used, and neither are the unit runs' lists.
#include <functional>

namespace spare_card {

// One card of the switch and the dialog's progress bar.
struct SpareSlot {
    int unit;
    int slot;
    std::function<void(int)> progress; // sets the bar (0-100)
};

// 1 done, 0 a step failed (the transfer has told the user). The card type
// tested is that of the card's record.
int ReadFailedCard(const SpareSlot& failed);
// The record is the failed card's, taken over: for FM program cards the
// programs first, then the spare's own steps.
int ProgramSpareCard(const SpareSlot& spare);

} // namespace spare_card
