/*
 * Turns stored level bytes and numbers into the texts a user picks from, and typed texts back into
 * numbers. The list builders fill a LevelList from DecibelTexts or a plain loop and set scale or
 * offset where the stored number is not simply the row; LevelList::Index then uses both to find
 * the row. The rest formats and parses comma numbers and packs carrier frequency and level into
 * big-endian bytes. No state is kept between calls.
 */
#include "project/level_settings.h"

#include "platform/numbers.h"

#include <cctype>
#include <cmath>

namespace project::levels {
namespace {

bool In(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

} // namespace

std::optional<int> LevelList::Index(int stored) const {
    const int scaled = stored + offset;
    // A scale of zero must be ruled out before the remainder is taken. With scale 5 and offset 0,
    // stored 10 is row 2, while 7 lies between two rows and has none.
    if (scale <= 0 || scaled % scale != 0) return std::nullopt;
    const int index = scaled / scale;
    if (index < 0 || index >= int(texts.size())) return std::nullopt;
    return index;
}

// Counts down from `top`; a negative step climbs. A count of zero or less gives an empty list.
std::vector<std::string> DecibelTexts(double top, double step, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // Whole tenths, so that 0 is exactly 0 and never "-0.0".
        const long tenths = std::lround(top * 10) - std::lround(step * 10) * i;
        texts.push_back(tenths == 0 ? std::string("0.0 dB") : platform::FormatC("%+.1f dB", tenths / 10.0));
    }
    return texts;
}

bool LevelInTenths(uint8_t t) {
    return In(t, 0xC0, 0xC3) || In(t, 0xF8, 0xFC);
}

bool CalibrationType(uint8_t t) {
    return t == 0x5B || t == 0x5C || t == 0xD3 || t == 0xD8 || In(t, 0xE0, 0xE5) || t == 0xE7;
}

// The calibration types except 0xE4 and 0xE5, which start at 0.0.
double LevelStart(uint8_t t) {
    return t == 0x5B || t == 0x5C || t == 0xD3 || t == 0xD8 || In(t, 0xE0, 0xE3) || t == 0xE7 ? 5.0 : 0.0;
}

double LevelMinimum(uint8_t t) {
    if (In(t, 0xC0, 0xC3) || In(t, 0xF8, 0xFA)) return -25.0;
    if (t == 0xDA || t == 0xDB) return -30.0;
    return -15.5;
}

LevelList RfLevelList(uint8_t type, double start) {
    LevelList list;
    // Half-decibel rows with both ends counted: from 5.0 down to -15.5 is 20.5 * 2 + 1 = 42.
    const int count = int(std::lround((start - LevelMinimum(type)) * 2)) + 1;
    list.texts = DecibelTexts(start, 0.5, count);
    // Values in tenths move by 5 per row. A calibration type counts half decibels around zero:
    // with start 5.0 the offset is 10, so stored -10 is the top row.
    if (LevelInTenths(type))
        list.scale = 5;
    else if (CalibrationType(type))
        list.offset = int(std::lround(2 * start));
    return list;
}

LevelList SoundLevelList() {
    LevelList list;
    for (int v = -64; v <= 64; ++v)
        list.texts.push_back(platform::FormatC("%+.2d", v));
    return list;
}

LevelList IfLevelList() {
    LevelList list;
    list.texts = DecibelTexts(0.0, 0.5, 21);
    return list;
}

std::string FormatRfOffset(int v) {
    const std::string text = platform::FormatC("%d,%02d", v / 100, std::abs(v) % 100);
    // The division drops the sign between -99 and -1: -50 gives "0,50" and needs its minus here,
    // -150 already has it.
    return v < 0 && v > -100 ? "-" + text : text;
}

int ParseRfOffset(const std::string& text) {
    // sscanf("%d,%d"): blanks, a sign and digits; the second number only
    // right behind a comma.
    std::size_t i = 0;
    auto number = [&](bool& found) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        long v = 0;
        found = false;
        // The cap ends the number at 9999999 at most, so that the later multiplication by 100 fits
        // an int.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 1000000) {
            v = v * 10 + (text[i++] - '0');
            found = true;
        }
        return int(negative ? -v : v);
    };
    bool found = false;
    const int whole = number(found);
    int hundredths = 0;
    if (found && i < text.size() && text[i] == ',') {
        ++i;
        bool second = false;
        const int f = number(second);
        if (second) hundredths = f;
    }
    int value = whole * 100 < 0 ? whole * 100 - hundredths : whole * 100 + hundredths;
    std::size_t first = text.find_first_not_of(" \t");
    // "-0,50" reads as whole 0, which has lost its minus; the sign is taken from the text again to
    // give -50.
    if (first != std::string::npos && text[first] == '-' && whole == 0) value = -value;
    return value;
}

LevelList ProgramLevelList() {
    LevelList list;
    list.texts = DecibelTexts(4.5, 0.5, 70);
    // Stored -9 is the top row, +4.5 dB; the 70 rows end at -30.0 dB.
    list.offset = 9;
    return list;
}

int ProgramCount(uint8_t t) {
    if (t == 0x82 || t == 0xDC) return 2;
    if (t == 0x80 || t == 0x84 || t == 0xDD) return 8;
    return 4;
}

LevelList TenthLevelList() {
    LevelList list;
    list.texts = DecibelTexts(0.0, 0.1, 156);
    return list;
}

LevelList TiltList() {
    LevelList list;
    // The negative step makes the list rise from -2.0 to +2.0 dB; stored -20 is its first row.
    list.texts = DecibelTexts(-2.0, -0.1, 41);
    list.offset = 20;
    return list;
}

int TiltOutputs(uint8_t t) {
    if (t == 0x6E || t == 0x6F) return 1;
    if (In(t, 0x95, 0x97)) return 4;
    return 2;
}

double CarrierMhz(const uint8_t* b) {
    // 24 bits, high byte first, in units of half a hertz: A7 D8 C0 is 11000000, or 5.5 MHz.
    const uint32_t units = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    return units * 0.5 / 1000000.0;
}

bool StoreCarrier(double mhz, uint8_t* b) {
    // Written this way round, the test turns away NaN too. On false the bytes stay untouched.
    if (!(mhz > 0) || mhz >= kCarrierLimitMhz) return false;
    const uint32_t units = uint32_t(std::trunc(mhz * 2000000.0));
    b[0] = uint8_t(units >> 16);
    b[1] = uint8_t(units >> 8);
    b[2] = uint8_t(units);
    return true;
}

int16_t CarrierLevel(const uint8_t* b) {
    return int16_t(uint16_t(b[0] << 8 | b[1]));
}

void StoreCarrierLevel(double db, uint8_t* b) {
    // Tenths of a decibel, cut toward zero: -16.87 is stored as -168. CarrierLevel reads the two
    // bytes back as a signed number.
    const int v = int(std::trunc(db * 10));
    b[0] = uint8_t(uint16_t(v) >> 8);
    b[1] = uint8_t(v);
}

std::string CommaText(const char* format, double value) {
    std::string text = platform::FormatC(format, value);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

double ReadCommaNumber(const std::string& text) {
    std::string point = text;
    for (char& c : point)
        if (c == ',') c = '.';
    return platform::AtofC(point);
}

LevelRange CarrierLevelRange(bool decoderCard, int carrier, int standard) {
    if (carrier == 1) return decoderCard ? LevelRange{-17.0, -11.0} : LevelRange{-16.8, -10.4};
    if (standard == 0) return decoderCard ? LevelRange{-21.5, -16.5} : LevelRange{-21.0, -15.5};
    return decoderCard ? LevelRange{-30.0, -14.0} : LevelRange{-26.0, -14.0};
}

} // namespace project::levels
