#include "link/card_chains_router.h"

#include "link/card_sequences.h"

namespace bus {

bool IsRouterFamily(uint8_t type) {
    return type == 0xF8 || type == 0xC1 || type == 0xC2;
}

int ReadRouterChain(int unit, int slot, SequenceProgress* progress, int limit) {
    // The two-output router has no configuration mode: the switch does nothing there.
    if (!SetCardConfigMode(unit, slot, true, false)) return 0;
    return ReadTlvCardParameters(progress, limit, unit, slot) == 0 ? 1 : 0;
}

int WriteRouterChain(int unit, int slot, SequenceProgress* progress, int limit) {
    if (!SetCardConfigMode(unit, slot, true, false)) return 0;
    return WriteTlvCardParameters(progress, limit, unit, slot, true) == 0 ? 1 : 0;
}

} // namespace bus
