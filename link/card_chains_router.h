#pragma once
// The read and write chain of the router card (0xF8) and the two-output
// router (0xC1, 0xC2): the configuration mode (the router only) and the
// parameter items, read each on its own and written as one message. Results
// as in card_chains.h: 1 done, 0 failed (the transfer has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsRouterFamily(uint8_t type);
// Configuration mode on, then every parameter item and the card status.
int ReadRouterChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// Configuration mode on, the output information when the card never gave it,
// then the one parameter message with the collected service filters.
int WriteRouterChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
