#pragma once
// Checks, before a card is read or programmed, that the installed card's
// hardware can do what the project asks of it. The decoder cards' check asks
// the card itself and so lives in link/decoder_hardware_check.h.

namespace project {

// Byte of the extended header that holds the hardware options of the
// filter and decoder cards (bit 7 CI interface, bit 5 AC-3 decoding).
inline constexpr int kHardwareOptionsByte = 74;

// Filter cards 0xFA and 0xFC: a CI interface asked of firmware older than
// 40.00 is refused with a message. 0 = fine, 2 = refused.
int CheckFilterCardHardware(int unit, int slot);

} // namespace project
