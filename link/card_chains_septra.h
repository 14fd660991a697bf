#pragma once
// The read and write chains of the multi-output FM cards (0x80, 0x82-0x84,
// 0xDC, 0xDD): per program slot the service, RDS and option blocks, the
// output blocks of outputs 3 to 8, the card information block (RF levels)
// and the clock-time option byte. Results as in card_chains.h: 1 done, 0
// failed (reported).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsSeptraFamily(uint8_t type);
// FM outputs of the type: 2 (0x82, 0xDC), 4 (0x83) or 8.
int SeptraOutputCount(uint8_t type);

// Program slots (0x04), their RDS data (0x26), the output blocks 3-8 (0x00),
// the information block (0xA4), the slot settings (0x22) and the clock-time
// option byte (0xA2). `progress` stops at 70 after the RDS data, 75, 80 and
// `limit` after the settings.
int ReadSeptraChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The information block when it was never read, then RDS data (0x27), the
// output blocks 3-8 (0x01), the program slots (0x03), the slot settings
// (0x23), the option byte (0xA3) and the information block (0xA5).
int WriteSeptraChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
