/*
 * Runs the converter's exchange as a fixed series of block transfers, each sent only when the one
 * before it succeeded. Both chains turn the block results, where 0 is success, into 1 for done and
 * 0 for failed, and do not undo blocks already transferred. Progress marks are capped by the
 * caller's limit, so a chain can fill just part of a longer bar.
 */
#include "link/card_chains_fmq.h"

#include "link/classic_card_steps.h"
#include "link/sequence_progress.h"
#include "project/card_families.h"
#include "project/project_state.h"

#include <algorithm>

namespace bus {

namespace {

constexpr int kBlockOk = 0;

} // namespace

bool IsFmqFamily(uint8_t type) {
    return project::kQuadFmqSheetTypes.Has(type);
}

int ReadFmqChain(int unit, int slot, SequenceProgress* progress, int limit) {
    // The bar moves once per telegram towards the mark of its group.
    const auto mark = [limit](int position) { return std::min(position, limit); };
    if (ReadProgramSlots(unit, slot, progress, mark(70)) != kBlockOk ||
        ReadProgramSlotExtras(unit, slot, progress, mark(70)) != kBlockOk)
        return 0;
    if (ReadAuxBlock(unit, slot) != kBlockOk || ReadOptionByte(unit, slot) != kBlockOk) return 0;
    StepProgressUpTo(progress, mark(75));
    if (ReadCardInfoBlock(unit, slot) != kBlockOk) return 0;
    StepProgressUpTo(progress, mark(80));
    return ReadProgramSlotSettings(unit, slot, progress, limit) == kBlockOk ? 1 : 0;
}

int WriteFmqChain(int unit, int slot, SequenceProgress* progress, int limit) {
    // The last step sends the information block, so a record that never received one is filled
    // from the card before anything is written.
    if (project::Card(unit, slot).deviceParamsStored == 0 && ReadCardInfoBlock(unit, slot) != kBlockOk)
        return 0;
    const int mark = std::min(55, limit);
    if (WriteProgramSlotExtras(unit, slot, progress, mark) != kBlockOk) return 0;
    return WriteAuxBlock(unit, slot) == kBlockOk &&
                   WriteProgramSlots(unit, slot, progress, limit) == kBlockOk &&
                   WriteProgramSlotSettings(unit, slot, progress, limit) == kBlockOk &&
                   WriteOptionByte(unit, slot) == kBlockOk && WriteCardInfoBlock(unit, slot) == kBlockOk
               ? 1
               : 0;
}

} // namespace bus
