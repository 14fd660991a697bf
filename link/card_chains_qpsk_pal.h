#pragma once
// The read and write chain of the satellite-to-PAL and -FM cards (0x66,
// 0x68). Their record travels whole; from firmware 0x12 on the card also keeps
// the TV norm, which the record holds at +43. Results as in card_chains.h: 1
// done, 0 failed (the transaction has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsQpskPalFamily(uint8_t type);

inline constexpr int kQpskPalTvNorm = 43;
inline constexpr int kQpskPalProgram = 852; // the program on air, char[21]

// The TV norm (0x20 / 0x21) of a card from firmware 0x12 on; nothing for an
// older one.
int ReadQpskPalTvNorm(int unit, int slot);
int WriteQpskPalTvNorm(int unit, int slot);

// The TV norm, then the name of the program on air (0x05).
int ReadQpskPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The TV norm.
int WriteQpskPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
