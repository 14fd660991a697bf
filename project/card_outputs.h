#pragma once
// What the card families put out, as the overviews of a unit or of the whole
// head-end read it from the card records.
#include "project/card_families.h"

#include <cstdint>

namespace project {

// Cards with several FM radio programs (kFmProgramCardTypes), each with a flag
// byte (bit 7 off) and a frequency (card_field::kFmProgram) and its name
// (card_field::kServiceNames). The four-channel converter (0xA2) has four
// outputs: what lies where the others keep programs 5-8 is none of its.
inline constexpr int FmProgramCount(int type) {
    return type == 0x82 || type == 0xDC ? 2 : type == 0x83 || type == 0xA2 ? 4 : 8;
}
inline constexpr uint8_t kFmProgramOff = 0x80;

// Converter and decoder types whose channels name the program stream they put
// out (card_field::kCurrentService).
inline constexpr TypeSet kProgramStreamNameTypes{{0x68, 0x6C}, {0xD1, 0xD8}, {0xE0, 0xE7}};

// Types with an output of channel B.
inline constexpr TypeSet kChannelBOutputTypes{0x50, 0x53, {0x55, 0x58}, 0x5B, 0x5C, {0x70, 0xFF}};

// Bit 4 of a channel's flag byte (card_field::kChannelFlags) switches its RF output off.
inline constexpr uint8_t kChannelOutputOff = 0x10;

} // namespace project
