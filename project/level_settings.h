#pragma once
// Output levels, tilts, RF offsets and sound-carrier values of the cards:
// their list texts and how a list position is kept in the card record.
// Shared by the level dialogs; no window here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace project::levels {

// One list of the level dialogs: its texts and the mapping between a list
// position and the byte the record keeps.
struct LevelList {
    std::vector<std::string> texts;
    int offset = 0; // stored = index * scale - offset
    int scale = 1;

    int Stored(int index) const { return index * scale - offset; }
    // The position of a stored (signed) value, or none when the list has no
    // such entry.
    std::optional<int> Index(int stored) const;
};

// "%+.1f dB" from `top` down in `step` dB for `count` entries ("0.0 dB" for 0).
std::vector<std::string> DecibelTexts(double top, double step, int count);

// RF output levels of the adjustment dialog by card type.
double LevelStart(uint8_t type);   // dB
double LevelMinimum(uint8_t type); // dB
bool LevelInTenths(uint8_t type);  // stored as attenuation in 0.1 dB
bool CalibrationType(uint8_t type);
LevelList RfLevelList(uint8_t type, double start);
LevelList SoundLevelList(); // T1/T2: -64 ... +64
LevelList IfLevelList();    // 0.0 ... -10.0 dB

// RF offsets in 10 Hz: "%d,%02d" kHz.
std::string FormatRfOffset(int value);
// "%d,%d" as the dialog reads it: whole kHz and the digits after the comma
// as hundredths ("1,5" is 1.05 kHz).
int ParseRfOffset(const std::string& text);
inline constexpr int kRfOffsetLimit = 12000;

// Program levels of the multi-program FM cards: +4.5 ... -30.0 dB.
LevelList ProgramLevelList();
int ProgramCount(uint8_t type);

// Level and tilt of the QAM/COFDM outputs in 0.1 dB.
LevelList TenthLevelList(); // 0.0 ... -15.5 dB
LevelList TiltList();       // -2.0 ... +2.0 dB
int TiltOutputs(uint8_t type);

// Sound carriers: 24-bit big-endian in 0.5 Hz units, levels signed 16-bit
// big-endian in 0.1 dB.
double CarrierMhz(const uint8_t* three);
// False for a frequency that the three bytes cannot hold (0 or below, or
// 8.388608 MHz and above).
bool StoreCarrier(double mhz, uint8_t* three);
inline constexpr double kCarrierLimitMhz = 8.388608;
int16_t CarrierLevel(const uint8_t* two);
void StoreCarrierLevel(double db, uint8_t* two);
// "%.7f" / "%.1f" with a decimal comma.
std::string CommaText(const char* format, double value);
// A decimal number with comma or point; text that is no number reads as 0.
double ReadCommaNumber(const std::string& text);

struct LevelRange {
    double lowest, highest;
};
// carrier 1 or 2; standard 0 A2, 1 NICAM, 2 NICAM I.
LevelRange CarrierLevelRange(bool decoderCard, int carrier, int standard);

} // namespace project::levels
