#pragma once
// Positions in a unit's UnitStatusBlock (not saved). Per slot 0-7 and
// channel/module k 0-3.
#include "project/project_record.h"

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

namespace project::unit_status {

// The same places as project::status: valid marks are the low bytes of its read
// flags, the second row is its second status row. Behind the parameter-stream
// groups (to 288) and the decoder-card fields (352-547) come the slots' read
// states and the replacement marks.
inline constexpr int kStatusBytes = 128; // 4 bytes per slot
inline constexpr int kReadState = 288;   // 1 byte per slot
inline constexpr int kUnitFaults = 296;  // fault bits of the unit's status answer
inline constexpr int kReplacement = 548; // 16 bytes per slot

inline uint8_t& StatusByte(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[kStatusBytes + 4 * slot + k];
}
inline uint8_t& ValidMark(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[status::ReadFlag(slot, k)];
}
inline uint8_t& SecondRowByte(int unit, int slot, int k) {
    return g_project.unitStatus[unit].bytes[status::SecondStatusRow(slot) + k];
}
inline uint8_t& ReadState(int unit, int slot) {
    return g_project.unitStatus[unit].bytes[kReadState + slot];
}

// Spare-card switching: the slot is replaced by the card in partnerSlot of
// partnerUnit.
struct SlotReplacement {
    uint8_t replacedByPartner;
    uint8_t replacingPartner;
    uint8_t partnerUnit;
    uint8_t partnerSlot;
    uint8_t savedFlagsA;
    uint8_t savedFlagsB;
    uint8_t savedProgramFlags[8];
    uint8_t spare[2];
};
static_assert(sizeof(SlotReplacement) == 16);
static_assert(kReplacement + 16 * kSlotsPerUnit <= int(sizeof(UnitStatusBlock)));
static_assert(kReadState >= 288 && kReadState + kSlotsPerUnit <= 352); // clear of the decoder-card fields
static_assert(kReplacement >= 548);
static_assert(kUnitFaults >= kReadState + kSlotsPerUnit &&
              kUnitFaults < 352); // before the decoder-card fields
inline uint8_t& UnitFaults(int unit) {
    return g_project.unitStatus[unit].bytes[kUnitFaults];
}
inline SlotReplacement& Replacement(int unit, int slot) {
    return *reinterpret_cast<SlotReplacement*>(g_project.unitStatus[unit].bytes + kReplacement + 16 * slot);
}

// A card read from the device (or cleared): its read state and first status byte.
inline void SetSlotRead(int unit, int slot, bool read, uint8_t status) {
    ReadState(unit, slot) = read ? 1 : 0;
    StatusByte(unit, slot, 0) = status;
}

} // namespace project::unit_status
