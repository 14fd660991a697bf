#pragma once
// 16- and 32-bit integers inside the byte records of the project, the card
// records and the frames built from them: little-endian at any alignment.
#include <cstdint>

namespace project {

inline uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline void SetWord(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
inline uint32_t Long(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void SetLong(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> 8 * i);
}

} // namespace project
