#pragma once
// Where the per-slot fields of a unit's status block lie: the four card
// status bytes and their read flags, the second status row, and the marks of
// spare-card switching. The block is never saved.
#include "app/project/project_record.h"

namespace project {

inline constexpr int kStatusBytesOffset = 128; // 4 per slot: status bytes 1-4
inline constexpr int kReadFlagsOffset = 160;   // 4 per slot: status byte n was read
inline constexpr int kSecondRowOffset = 192;   // 2 per slot
inline constexpr int kReplacementOffset = 400; // 16 per slot
static_assert(kReplacementOffset + 16 * kSlotsPerUnit <= int(sizeof(UnitStatusBlock)));

inline uint8_t* SlotStatus(int unit, int slot) {
    return g_project.unitStatus[unit].bytes + kStatusBytesOffset + 4 * slot;
}
inline uint8_t* SlotReadFlags(int unit, int slot) {
    return g_project.unitStatus[unit].bytes + kReadFlagsOffset + 4 * slot;
}
inline uint8_t* SlotSecondRow(int unit, int slot) {
    return g_project.unitStatus[unit].bytes + kSecondRowOffset + 2 * slot;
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
inline SlotReplacement& Replacement(int unit, int slot) {
    return *reinterpret_cast<SlotReplacement*>(g_project.unitStatus[unit].bytes + kReplacementOffset +
                                               16 * slot);
}

// A card read from the device (or cleared): its read state and first status byte.
inline void SetSlotRead(int unit, int slot, bool read, uint8_t status) {
    SlotReadFlags(unit, slot)[0] = read ? 1 : 0;
    SlotStatus(unit, slot)[0] = status;
}

} // namespace project
