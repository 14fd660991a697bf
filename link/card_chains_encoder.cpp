#include "link/card_chains_encoder.h"

#include "link/card_sequences.h"

namespace bus {

bool IsEncoderFamily(uint8_t type) {
    return type == 0x6E || type == 0x6F;
}

int ReadEncoderChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return ReadTlvCardParameters(progress, limit, unit, slot) == 0 ? 1 : 0;
}

int WriteEncoderChain(int unit, int slot, SequenceProgress* progress, int limit) {
    // A failed network item (result 1) stops the card's programming too.
    return WriteTlvCardParameters(progress, limit, unit, slot, true) == 0 ? 1 : 0;
}

} // namespace bus
