#pragma once
// The read and write chain of the service-filter cards (0xC4, 0xF9-0xFC):
// the parameter items, read each on its own and written as one message.
// Results as in card_chains.h: 1 done, 0 failed (the transfer has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsServFilterFamily(uint8_t type);
// Every parameter item (the CAM items with the CI option), then the card status.
int ReadServFilterChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The output information when the card never gave it, then the one parameter
// message with the collected service filters.
int WriteServFilterChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
