#pragma once
// The read and write chain of the four-channel FM converter (0xA2): the
// programme slots with their names, the RDS data, the output blocks of
// outputs 3 and 4, the clock-time option byte, the level block and the
// per-output options. Results as in card_chains.h: 1 done, 0 failed (the
// transaction has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsFmqFamily(uint8_t type);

// 0x04, 0x26, 0x00, 0xA2, 0xA4, 0x22; the bar steps once per telegram
// towards 70 (slots), 75, 80 and `limit` (settings).
int ReadFmqChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The level block when it was never read, then 0x27 (bar towards 55), 0x01,
// 0x03 with the names, 0x23, 0xA3, 0xA5.
int WriteFmqChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
