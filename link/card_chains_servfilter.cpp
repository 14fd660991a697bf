/*
 * Passes both directions to the shared item sequences, which choose the items by the card type in
 * the record, and maps every nonzero result, the refused network item included, to 0.
 */
#include "link/card_chains_servfilter.h"

#include "link/card_sequences.h"
#include "project/card_families.h"

namespace bus {

bool IsServFilterFamily(uint8_t type) {
    return project::kServFilterSheetTypes.Has(type);
}

int ReadServFilterChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return ReadTlvCardParameters(progress, limit, unit, slot) == 0 ? 1 : 0;
}

int WriteServFilterChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return WriteTlvCardParameters(progress, limit, unit, slot, true) == 0 ? 1 : 0;
}

} // namespace bus
