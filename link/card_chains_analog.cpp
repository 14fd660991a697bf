/*
 * Runs the extra exchanges of the two-channel analog and FM cards, choosing the sub-commands by
 * type and returning 1 with nothing sent for a type in neither group.
 */
#include "link/card_chains_analog.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/sequence_progress.h"
#include "project/card_families.h"
#include "project/project_state.h"

namespace bus {

bool IsAnalogTwinFamily(uint8_t type) {
    return project::kTwinAnalogSheetTypes.Has(type);
}

bool IsFmTwinFamily(uint8_t type) {
    return project::kAdrTwinSheetTypes.Has(type);
}

int ReadAnalogChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const uint8_t t = project::Card(unit, slot).cardType;
    if (IsFmTwinFamily(t))
        return SendCardSubCommand(0xB0, unit, slot) && SendCardSubCommand(0xB1, unit, slot);
    if (!IsAnalogTwinFamily(t)) return 1;
    if (!SendCardSubCommand(0xA0, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    // The block read reports success as 0, so its result is turned round into the chain's 1.
    return ReadCardInfoBlock(unit, slot) == 0 ? 1 : 0;
}

int WriteAnalogChain(int unit, int slot, SequenceProgress* progress, int limit) {
    const uint8_t t = project::Card(unit, slot).cardType;
    if (IsFmTwinFamily(t))
        return SendCardSubCommand(0xB2, unit, slot) && SendCardSubCommand(0xB3, unit, slot);
    if (!IsAnalogTwinFamily(t)) return 1;
    // The last step sends the information block, so one that was never stored is fetched from the
    // card first; a stored one is not read again.
    if (project::Card(unit, slot).deviceParamsStored == 0 && ReadCardInfoBlock(unit, slot) != 0) return 0;
    StepProgressUpTo(progress, limit);
    if (!SendCardSubCommand(0xA1, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    return WriteCardInfoBlock(unit, slot) == 0 ? 1 : 0;
}

} // namespace bus
