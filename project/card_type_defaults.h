#pragma once
// The multi-input stream cards' extended record brought to what the card type
// uses, before every parameter-stream write (to the card or into the file).
#include <cstdint>

namespace project {

// 1 for the card types whose extended record gets the defaults (0x95-0x9C,
// 0xC0, 0xC3, 0xC4, 0xF9-0xFC).
bool HasCardTypeDefaults(uint8_t cardType);

// Clears the extended-record fields the card type does not use and resets its
// fixed SI configuration and CA entries. Returns 0.
int ApplyCardTypeDefaults(int unit, int slot);

} // namespace project
