#pragma once
// Named places of a unit's UnitStatusBlock that the card reads fill: per slot
// a read state, four status bytes with a valid mark each, and a second status
// row of two bytes.
#include "app/project/project_record.h"

#include <cstdint>

namespace project::unit_status {

inline constexpr int kReadState = 0;     // 1 byte per slot
inline constexpr int kValidMarks = 32;   // 4 bytes per slot
inline constexpr int kStatusBytes = 128; // 4 bytes per slot
inline constexpr int kSecondRow = 160;   // 2 bytes per slot

inline uint8_t& StatusByte(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[kStatusBytes + 4 * slot + k];
}
inline uint8_t& ValidMark(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[kValidMarks + 4 * slot + k];
}
inline uint8_t& SecondRowByte(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[kSecondRow + 2 * slot + k];
}

} // namespace project::unit_status
