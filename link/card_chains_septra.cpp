/*
 * Moves the settings of these FM cards block by block and stops at the first block that fails.
 * Both chains take the type from the card record and report done without a transfer when it lies
 * outside the family. Writing ends with the information block, which it may have had to read
 * first.
 */
#include "link/card_chains_septra.h"

#include "link/classic_card_steps.h"
#include "link/sequence_progress.h"
#include "project/card_families.h"
#include "project/project_state.h"

#include <algorithm>

namespace bus {

bool IsSeptraFamily(uint8_t type) {
    return project::kSeptraSheetTypes.Has(type);
}

int SeptraOutputCount(uint8_t type) {
    if (type == 0x82 || type == 0xDC) return 2;
    // Any type not named here gives 8, even one outside the family.
    return type == 0x83 ? 4 : 8;
}

int ReadSeptraChain(int unit, int slot, SequenceProgress* progress, int limit) {
    if (!IsSeptraFamily(project::Card(unit, slot).cardType)) return 1;
    // With a limit of 65 the slots run to 60 and everything after them to 65.
    const auto upTo = [&](int position) { return std::min(position, limit); };
    if (ReadProgramSlots(unit, slot, progress, upTo(60)) != 0) return 0;
    if (ReadProgramSlotExtras(unit, slot, progress, upTo(70)) != 0) return 0;
    StepProgressUpTo(progress, upTo(70));
    if (ReadAuxBlock(unit, slot) != 0) return 0;
    StepProgressUpTo(progress, upTo(75));
    if (ReadCardInfoBlock(unit, slot) != 0) return 0;
    StepProgressUpTo(progress, upTo(80));
    if (ReadProgramSlotSettings(unit, slot, progress, limit) != 0) return 0;
    // The clock-time configuration comes back as well, so that the next
    // Program card sends the card its own.
    return ReadOptionByte(unit, slot) == 0 ? 1 : 0;
}

int WriteSeptraChain(int unit, int slot, SequenceProgress* progress, int limit) {
    if (!IsSeptraFamily(project::Card(unit, slot).cardType)) return 1;
    // These values go back to the card in the last step, so they must be in the record before the
    // first write.
    if (project::Card(unit, slot).deviceParamsStored == 0 && ReadCardInfoBlock(unit, slot) != 0) return 0;
    if (WriteProgramSlotExtras(unit, slot, progress, limit) != 0) return 0;
    StepProgressUpTo(progress, limit);
    return WriteAuxBlock(unit, slot) == 0 && WriteProgramSlots(unit, slot, progress, limit) == 0 &&
                   WriteProgramSlotSettings(unit, slot, progress, limit) == 0 &&
                   WriteOptionByte(unit, slot) == 0 && WriteCardInfoBlock(unit, slot) == 0
               ? 1
               : 0;
}

} // namespace bus
