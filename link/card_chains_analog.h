#pragma once
// The read and write chains of the two-channel analog modulator cards (0x50,
// 0x53, 0x55-0x58) and of the two-channel FM radio cards (0x51, 0x52, 0x54).
// The single-channel analog cards have no chain: their record is all they
// exchange. Results as in card_chains.h: 1 done, 0 failed (reported).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsAnalogTwinFamily(uint8_t type);
bool IsFmTwinFamily(uint8_t type);

// Analog twins: the timed input switching (0xA0; 0x50, 0x55, 0x57), then the
// card information block (0x57, 0x58). FM twins: the RDS data of both
// channels (0xB0, 0xB1; 0x51 from firmware 0x40).
int ReadAnalogChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// Analog twins: the information block when it was never read, the timed
// switching (0xA1), the information block (0xA5). FM twins: the RDS data of
// both channels (0xB2, 0xB3).
int WriteAnalogChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
