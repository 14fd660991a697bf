#pragma once
// The bus controller's card replacements (made in its web interface) in the
// card records: the spare card takes the failed card's parameters and the
// failed card is marked off. The list is the file replace_status.txt that the
// session fetches into BC_Import/tmp.
#include <cstdint>

namespace project {

// The replacement marks of one slot, kept in the unit's status block.
struct ReplacementMarks {
    uint8_t& replacedByPartner;
    uint8_t& replacingPartner;
    uint8_t& partnerUnit;
    uint8_t& partnerSlot;
    uint8_t& savedFlagsA;
    uint8_t& savedFlagsB;
    uint8_t* savedProgramFlags; // 8 bytes
};
ReplacementMarks Marks(int unit, int slot);

// Lines naming a bus address of no unit of the project, a slot outside 1-8
// or fields that are no numbers are skipped. A missing file changes nothing.
void ApplyReplaceStatusFile();
void RevertReplacements();

} // namespace project
