#pragma once
// Positions in a unit's UnitStatusBlock (not saved). Per slot 0-7 and
// channel/module k 0-3.
#include "app/project/project_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace project::status {

inline constexpr std::size_t ReadFlag(int slot, int k) { // 32 bits
    return 4 * (4 * std::size_t(slot) + std::size_t(k));
}
inline constexpr std::size_t StatusByte(int slot, int k) {
    return 128 + 4 * std::size_t(slot) + std::size_t(k);
}
inline constexpr std::size_t ModuleStatus(int slot, int k) {
    return 160 + 4 * std::size_t(slot) + std::size_t(k);
}
// The second status row of the card status read (0xE8) for card types
// with two status bytes of their own.
inline constexpr std::size_t SecondStatusRow(int slot) {
    return ModuleStatus(slot, 0);
}
// Two further groups of four status bytes of the card-status item.
inline constexpr std::size_t FurtherGroups(int slot) {
    return 192 + 8 * std::size_t(slot);
}
inline constexpr std::size_t InputErrors(int slot) { // two bytes
    return 256 + 2 * std::size_t(slot);
}
inline constexpr std::size_t ModuleErrors(int slot) { // two bytes
    return 272 + 2 * std::size_t(slot);
}
static_assert(ModuleErrors(7) + 2 <= 288);

inline uint8_t* StatusBytes(int unit) {
    return g_project.unitStatus[unit].bytes;
}
inline void SetReadFlag(int unit, int slot, int k) {
    const uint32_t one = 1;
    std::memcpy(StatusBytes(unit) + ReadFlag(slot, k), &one, 4);
}
inline bool IsRead(int unit, int slot, int k) {
    uint32_t flag;
    std::memcpy(&flag, StatusBytes(unit) + ReadFlag(slot, k), 4);
    return flag != 0;
}

} // namespace project::status
