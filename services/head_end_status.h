#pragma once
// The poll of the head-end status window: the status and the temperature of
// one base unit or SAT IF splitter, read over the bus and stored in the
// project record (status blocks, splitter module flags, unit option flags).
#include <cstdint>

namespace head_end_status {

inline constexpr int kPositions = 20;
enum View : int { kBaseUnits = 0, kSplitters = 1 };

// First byte of each splitter's last status answer; not saved.
extern uint8_t splitterStatus[kPositions];

enum class Indicator {
    Unchanged,    // nothing could be read (units with cards behind 0xA0/0xE8)
    NotAvailable, // a unit that is not present
    Ok,
    Error,
};

// False where the position is skipped: beyond the unit count (base units) or
// the splitter count (splitters).
bool PositionPolled(int view, int index);
// 1 done (see `shown`), 0 when the device gave no usable answer.
int ReadPositionStatus(int view, int index, Indicator* shown);

inline constexpr int kTemperatureSkipped = -1;
inline constexpr int kTemperatureFailed = -2;
bool TemperaturePolled(int view, int index);
// Degrees Celsius, or one of the two marks above.
int ReadPositionTemperature(int view, int index);

// The fault bits of a base unit from what the last poll stored; 0 = all fine.
uint32_t UnitErrorBits(int unit);

// The card types whose status comes as a parameter item (tag 2).
bool HasTlvStatus(uint8_t cardType);
// Cards with a channel B.
inline bool HasSecondChannel(uint8_t cardType) {
    return (cardType & 0x50) == 0x50 || cardType >= 0x70;
}

// Input n and output n (1-4) of a parameter-stream card are switched on.
bool InputActive(int unit, int slot, int n);
bool OutputActive(int unit, int slot, int n);

} // namespace head_end_status
