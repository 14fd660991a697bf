/*
 * Converts raw receiver words into the texts and row visibility of a measurement view, with the
 * card type deciding which formula, cap and layout apply. A SignalMeter fixes its channel name
 * when constructed; each reading then counts a sample, lays out the rows for DVB-S or DVB-S2,
 * writes the values and finally lets a no-signal status overwrite them. The classic path averages
 * BER over history held in the meter, so one meter must stay with one input. MultiMeter and
 * ShowFmReading keep no history: their texts come from the latest reading alone.
 */
#include "project/signal_quality.h"

#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace project {

SignalQualityRecord g_signalQuality{};

namespace signal {
namespace {

using platform::FormatC;

bool In(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}
bool OneOf(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// C/N = a - b * raw on consecutive ranges: {upper bound (exclusive), a, b}.
struct Segment {
    int below;
    double a, b;
};
// Segments must stand in ascending order of their bound, because the first bound above raw wins.
// The last one is used without a comparison, so its bound of 0 has no effect. With kType68 and raw
// 6000 the first row applies: 25.59 - 0.00188 * 6000 = 14.31 dB.
double Piecewise(const Segment* segments, int count, int raw) {
    for (int i = 0; i < count - 1; ++i)
        if (raw < segments[i].below) return segments[i].a - segments[i].b * raw;
    return segments[count - 1].a - segments[count - 1].b * raw;
}

constexpr Segment kType68[] = {{6005, 25.59, 0.00188},
                               {6585, 24.69, 0.00173},
                               {7140, 25.22, 0.00181},
                               {7820, 22.79, 0.00147},
                               {0, 23.5, 0.00156}};
constexpr Segment kOtherTypes[] = {{2550, 37.53, 0.0073},  {2730, 33.25, 0.00562}, {2925, 31.93, 0.00514},
                                   {3160, 29.27, 0.00423}, {3420, 28.23, 0.0039},  {3750, 25.22, 0.00302},
                                   {4090, 24.96, 0.00295}, {4485, 23.16, 0.00251}, {4865, 23.65, 0.00262},
                                   {5475, 19.03, 0.00165}, {6005, 20.29, 0.00188}, {6585, 19.39, 0.00173},
                                   {7140, 19.92, 0.00181}, {7820, 17.49, 0.00147}, {0, 18.2, 0.00156}};
constexpr Segment kDvbS2Low[] = {{23, 26.66667, 0.33333}, {30, 24.5, 0.25},        {34, 20.85714, 0.14287},
                                 {41, 19.55556, 0.11111}, {50, 19.0, 0.1},         {60, 18.0, 0.08333},
                                 {72, 16.8, 0.06667},     {87, 15.14268, 0.04762}, {0, 14.5, 0.04167}};

// From the second row on, raw values fall while the C/N in 0.1 dB rises; DvbsTableCn depends on
// that order.
constexpr int kDvbsTable[21][2] = {
    {25, 0},     {9600, 15},  {9450, 20},  {9000, 30},  {8600, 40},  {8195, 50},  {7632, 60},
    {6992, 70},  {6352, 80},  {5728, 90},  {5184, 100}, {4656, 110}, {4224, 120}, {3780, 130},
    {3424, 140}, {3104, 150}, {2816, 160}, {2544, 170}, {2336, 180}, {2128, 190}, {1952, 200}};

// Indexed by the five-bit MODCOD number, so it needs 32 entries, unused ones included. The figure
// beside a name is subtracted from the C/N to get the reserve.
constexpr Modcod kModcods[32] = {
    {"Unused", 0},          {"QPSK 1/4", -2.35},   {"QPSK 1/3", -1.24},   {"QPSK 2/5", -0.30},
    {"QPSK 1/2", 1.00},     {"QPSK 3/5", 2.23},    {"QPSK 2/3", 3.10},    {"QPSK 3/4", 4.03},
    {"QPSK 4/5", 4.68},     {"QPSK 5/6", 5.18},    {"QPSK 8/9", 6.20},    {"QPSK 9/10", 6.42},
    {"8PSK 3/5", 5.50},     {"8PSK 2/3", 6.62},    {"8PSK 3/4", 7.91},    {"8PSK 5/6", 9.35},
    {"8PSK 8/9", 10.69},    {"8PSK 9/10", 10.98},  {"16APSK 2/3", 8.97},  {"16APSK 3/4", 10.21},
    {"16APSK 4/5", 11.03},  {"16APSK 5/6", 11.61}, {"16APSK 8/9", 12.89}, {"16APSK 9/10", 13.13},
    {"32APSK 3/4", 12.73},  {"32APSK 4/5", 13.64}, {"32APSK 5/6", 14.28}, {"32APSK 8/9", 15.69},
    {"32APSK 9/10", 16.05}, {"Unused", 0},         {"BPSK 1/3", 0},       {"BPSK 1/4", 0}};

// Types whose second input is the second receiver of sub-command 0xC6.
bool HasSecondReceiver(int t) {
    return In(t, 0x80, 0x84) || In(t, 0x90, 0x94) || In(t, 0xD0, 0xD3) || t == 0xD5 || In(t, 0xD7, 0xDE) ||
           OneOf(t, {0xE1, 0xE2, 0xE4, 0xE6, 0xE7});
}
// For these types value3 already is the C/N in 0.1 dB and needs no curve.
bool DirectType(int t, bool second) {
    if (!second && OneOf(t, {0x69, 0x6B, 0x6C})) return true;
    return t == 0x80 || In(t, 0x82, 0x84) || In(t, 0x90, 0x94) || In(t, 0xD0, 0xD3) || t == 0xD5 ||
           In(t, 0xD7, 0xD9) || In(t, 0xDB, 0xDE) || OneOf(t, {0xE1, 0xE2, 0xE4, 0xE6, 0xE7});
}
bool DvbsType(int t, bool second) {
    return t == 0x81 || t == 0xF2 || In(t, 0xF4, 0xF7) || (t == 0x62 && !second);
}
bool TlvType(int t) {
    return In(t, 0x95, 0x9C) || In(t, 0xC0, 0xC4) || In(t, 0xF8, 0xFC);
}
bool XmlType(int t) {
    return In(t, 0xC6, 0xCE);
}
// Inputs 3 and 4 of these types are satellite tuners too.
bool FourTuners(int t) {
    return In(t, 0x95, 0x99) || In(t, 0xC0, 0xC3) || t == 0xC8 || t == 0xC9;
}

// The sign is written apart from the digits because integer division loses it for small values: -5
// / 10 is 0, yet the text must read "-0.5".
std::string Tenths(int v, const char* unit) {
    const int magnitude = std::abs(v);
    return FormatC("%s%d.%d%s", v < 0 ? "-" : "", magnitude / 10, magnitude % 10, unit);
}

// The reserve of a DVB-S reading by the required C/N (both in 0.1 dB).
std::string ReserveByCode(int cn, int required, int capped, const char* pad) {
    // A C/N at or below the requirement reads 0.0 instead of a negative reserve. Above 200 the
    // text becomes a lower bound built from `capped`: 200 against a requirement of 56 gives ">
    // 14.4 dB". In between, 120 against 69 gives 5.1 dB.
    if (cn <= required) return FormatC("%s0.0 dB", pad);
    if (cn > 200) return FormatC("> %.1f dB", (capped - required) / 10.0);
    return FormatC("%s%.1f dB", pad, (cn - required) / 10.0);
}

std::string ReserveByEsN0(double cn, double esN0, const char* pad) {
    // Both arguments are in dB here, not tenths. With 8PSK 3/4 (7.91) a C/N of 12.0 leaves 4.1 dB,
    // and one above 20 shows "> 12.1 dB".
    if (cn > 20.0) return FormatC("> %.1f dB", 20.0 - esN0);
    if (cn <= esN0) return FormatC("%s0.0 dB", pad);
    return FormatC("%s%.1f dB", pad, cn - esN0);
}

} // namespace

std::string FormatExponent(double value) {
    std::string text = FormatC("%.1E", value);
    // The C library writes at least two exponent digits; the display has three.
    const std::size_t e = text.find('E');
    // Infinity and NaN print without an 'E' and are returned as they are.
    if (e == std::string::npos || e + 2 >= text.size()) return text;
    // The 'E' and the sign stay in front: "1.5E-07" splits into "1.5E-" and "07", which is padded
    // to "007".
    std::string digits = text.substr(e + 2);
    while (digits.size() < 3)
        digits.insert(0, 1, '0');
    return text.substr(0, e + 2) + digits;
}

const Modcod& ModcodEntry(int number) {
    // The mask keeps the index inside the table for any int, so callers may pass a number without
    // a range check.
    return kModcods[number & 31];
}

// A code without a case gives 0, which makes ReserveByCode report the whole C/N as reserve.
double RequiredCnByStatusCode(int code) {
    switch (code) {
    case 1:
        return 3.8;
    case 2:
        return 5.6;
    case 3:
        return 6.9;
    case 5:
        return 7.5;
    case 6:
        return 8.0;
    case 7:
        return 8.4;
    default:
        return 0;
    }
}

// The numbering differs from RequiredCnByStatusCode: 3.8 dB is code 4 here and code 1 there, so
// the two must not be swapped.
double RequiredCnByRateBits(int code) {
    static constexpr double kRequired[] = {5.6, 6.9, 7.5, 8.4, 3.8};
    return In(code, 0, 4) ? kRequired[code] : 0;
}

int DvbsTableCn(int raw) {
    for (int i = 0; i < 20; ++i) {
        const int r0 = kDvbsTable[i][0], c0 = kDvbsTable[i][1];
        const int r1 = kDvbsTable[i + 1][0], c1 = kDvbsTable[i + 1][1];
        // The first row below the reading closes the interval, and the C/N is interpolated in
        // integers. Raw 5000 lies between 5184 (100) and 4656 (110): 100 + 10 * -184 / -528 = 103,
        // or 10.3 dB. Multiplying before dividing matters, since -184 / -528 alone would be cut to
        // 0.
        if (r1 < raw) return c0 + (c1 - c0) * (raw - r0) / (r1 - r0);
    }
    return -1;
}

SignalMeter::SignalMeter(uint8_t cardType, int input, int inputMode)
    : type_(cardType), input_(std::clamp(input, 0, 3)), mode_(inputMode) {
    // Must be set before LayOut runs at the end of the constructor, because LayOut reads it.
    asi_ = OneOf(type_, {0xC4, 0xF8, 0xFA, 0xFC}) && mode_ == 4;
    if (In(type_, 0x95, 0x97) || In(type_, 0xC0, 0xC3)) {
        // Inputs 2 and 3 become the B pair except on 0x97, which counts on: input 2 is "B1" on
        // 0x95 but "A3" on 0x97.
        const std::string channel =
            input_ <= 1 || type_ == 0x97 ? FormatC("A%d", input_ + 1) : FormatC("B%d", input_ - 1);
        channel_ = "Channel " + channel;
    } else if (type_ == 0xA2) {
        channel_ = FormatC("Input %X", input_ + 10);
    } else {
        // Adding 10 makes %X print a letter: input 1 becomes 11, shown as "B".
        channel_ = FormatC("Tuner %X", input_ + 10);
    }
    view_.caption = "Signal quality (" + channel_ + ")";
    LayOut(0);
}

bool SignalMeter::SpeaksTlv() const {
    return TlvType(type_);
}
bool SignalMeter::SpeaksXml() const {
    return In(type_, 0xC6, 0xCB) || type_ == 0xCE;
}
bool SignalMeter::SecondReceiver() const {
    return input_ == 1 && HasSecondReceiver(type_);
}
uint8_t SignalMeter::SubCommand() const {
    return SecondReceiver() ? 0xC6 : 0x46;
}

// Mode 0 is the DVB-S layout; mode 1 is the DVB-S2 one, which trades the BER row for MODCOD and
// pilot. It runs again for each reading, because NoSignal and a change of standard alter the row
// flags.
void SignalMeter::LayOut(int mode) {
    const bool noCn = OneOf(type_, {0x7A, 0x80, 0xD8, 0xDC}) || asi_;
    view_.shown[0] = !noCn;
    view_.shown[1] = mode == 0;
    if (noCn)
        view_.labels[1] = "Packet error (TEI):";
    else if (In(type_, 0x90, 0x94) || OneOf(type_, {0xD0, 0xD5, 0xD7, 0xDE, 0xE1, 0xE7}))
        view_.labels[1] = "BER:";
    else
        view_.labels[1] = "V-BER:";
    const bool reserveAlways = In(type_, 0x81, 0x83) || In(type_, 0x95, 0x99) || In(type_, 0xC0, 0xC4) ||
                               type_ == 0xDB || type_ == 0xDD || In(type_, 0xF9, 0xFC) ||
                               (type_ == 0xF8 && !asi_);
    // On an ASI input the reserve row stays hidden in both modes, except on 0xF8, where mode 1
    // still shows it.
    view_.shown[2] = (reserveAlways || mode == 1) && !(asi_ && type_ != 0xF8);
    view_.shown[3] = view_.shown[4] = mode == 1;
}

void SignalMeter::CountSample() {
    // The count stops at the window it feeds. At 20, type 0x69 averages over 20 samples although
    // its history has 60 places.
    const int limit = type_ == 0x69 ? 20 : 128;
    if (samples_ < limit) ++samples_;
}

void SignalMeter::ClearAverages() {
    // With the count back at 0, the next reading is averaged over itself alone, so values from
    // before a signal loss do not affect it.
    samples_ = 0;
    history60_.fill(0);
    history128_.fill(0);
}

// Puts the sample in front of the history and averages the newest
// min(samples, limit) of its `places`.
double SignalMeter::Average(std::array<double, 128>& h, int places, double sample, int limit) {
    // The move runs from the back because source and target overlap; the oldest of the `places`
    // drops out.
    std::move_backward(h.begin(), h.begin() + places - 1, h.begin() + places);
    h[0] = sample;
    // CountSample must already have counted this sample: on the third reading n is 3. The lower
    // bound of 1 keeps the division defined when nothing was counted.
    const int n = std::max(1, std::min(samples_, limit));
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += h[std::size_t(i)];
    return sum / n;
}

std::string SignalMeter::CnDirect(int raw, int cap) const {
    // Both numbers are in 0.1 dB: 137 reads "13.7 dB", and a cap of 240 reads "> 24 dB".
    if (raw >= cap) return FormatC("> %d dB", cap / 10);
    return FormatC("  %2d.%d dB", raw / 10, raw % 10);
}

void SignalMeter::ShowDvbS2Extras(int status) {
    // Bits 2 to 6 carry the MODCOD number: status 0x35 gives 13, "8PSK 2/3", without pilots since
    // bit 7 is clear.
    const Modcod& m = ModcodEntry((status >> 2) & 31);
    view_.values[3] = m.name;
    view_.values[4] = status & kPilots ? "Present" : "Not present";
}

void SignalMeter::NoSignal() {
    view_.values.fill("No Signal!");
    ClearAverages();
    view_.caption = channel_;
    view_.resetPerShown = false;
    view_.shown[2] = view_.shown[3] = view_.shown[4] = false;
    // Some of these types have no C/N row, so the BER row must stay visible for the message to be
    // seen at all.
    view_.shown[1] = OneOf(type_, {0x7A, 0x80, 0xD8, 0xDC}) || In(type_, 0x95, 0x9C) ||
                     In(type_, 0xC0, 0xC4) || In(type_, 0xF8, 0xFC);
}

void SignalMeter::ShowClassic(const ClassicReading& r) {
    // Counting comes first because Average divides by the count.
    CountSample();
    const bool second = SecondReceiver();
    const int v1 = r.value1, v2 = r.value2, v3 = r.value3;
    auto& v = view_.values;
    // The DvbsType cards choose caption and layout further down, once the status bit has told
    // which standard is received.
    if (!DvbsType(type_, second)) {
        // A signal that returns brings back what the no-signal display hid.
        view_.caption = "Signal quality (" + channel_ + ")";
        LayOut(0);
    }
    if (type_ == 0x68) {
        // The curve reaches 15 dB at this bound: 25.59 - 0.00188 * 5632 = 15.00.
        v[0] = v3 <= 5632 ? std::string("> 15 dB") : FormatC("%.1f dB", Piecewise(kType68, 5, v3));
        const double ber = Average(history128_, 128, v1 * std::pow(2.0, -24), 128);
        // A single error count of 1 in a full window still averages about 4.7E-010, so this bound
        // is met just when the whole window is zero.
        v[1] = ber <= 1e-18 ? "1.0E-010" : FormatExponent(ber);
    } else if (DirectType(type_, second)) {
        const bool cap500 =
            type_ == 0x84 || In(type_, 0x90, 0x94) || OneOf(type_, {0xD0, 0xD5, 0xD7, 0xDE, 0xE1, 0xE7});
        v[0] = CnDirect(v3, cap500 ? 500 : 240);
        if (OneOf(type_, {0x82, 0x83, 0xDB, 0xDD})) {
            // value1 carries the code rate in bits 8 to 10 and error bits in its low byte. 0x0200
            // gives code 2, 7.5 dB or 75 in tenths; a value3 of 120 then leaves 4.5 dB. Rounding
            // guards against a product that lands just below the whole number.
            const int required = int(std::lround(RequiredCnByRateBits((v1 >> 8) & 7) * 10));
            v[2] = ReserveByCode(v3, required, 200, "  ");
        }
        // The low byte of value1 and value2 form a 24-bit count in units of 1e-8: 0 and 150 give
        // 1.5E-006.
        const double ber = Average(history60_, 60, ((v1 & 0xFF) * 65536.0 + v2) / 1e8, 60);
        if (ber == 0)
            v[1] = In(type_, 0x92, 0x94) ? "< 1.0E-010" : "< 1.0E-008";
        else if (ber <= 1e-8)
            v[1] = "< 1.0E-008";
        else
            v[1] = FormatExponent(ber);
        if (type_ == 0x84) {
            view_.labels[2] = "Level:";
            view_.labels[3] = "PER:";
            view_.labels[4] = "PER (time):";
            // LayOut(0) has just hidden these rows, so they are switched on again at each reading.
            view_.shown[2] = view_.shown[3] = view_.shown[4] = true;
            v[2] = FormatC("%2d.%d dB\xC2\xB5V", r.level / 10, r.level % 10);
            v[3] = FormatC("%u", r.packetErrors);
            const uint32_t t = r.perTime;
            // From one day on the seconds are dropped: 3661 reads "01h-01m-01s", 90061 reads
            // "1d-01h-01m".
            v[4] = t < 86400 ? FormatC("%02uh-%02um-%02us", t / 3600, t / 60 % 60, t % 60)
                             : FormatC("%ud-%02uh-%02um", t / 86400, t / 3600 % 24, t / 60 % 60);
            view_.resetPerShown = true;
        }
    } else if (DvbsType(type_, second)) {
        if (!(r.status & kDvbS2)) {
            view_.caption = "Signal quality (DVB-S)";
            LayOut(0);
            if (type_ == 0x81) {
                v[0] = CnDirect(v3, 240);
                const int required = int(std::lround(RequiredCnByStatusCode((r.status >> 2) & 15) * 10));
                // Passing value3 as its own cap keeps the real difference above 20 dB: 210 against
                // 56 shows "> 15.4 dB".
                v[2] = ReserveByCode(v3, required, v3, "  ");
                const double ber = Average(history60_, 60, ((v1 & 0xFF) * 65536.0 + v2) / 1e8, 30);
                v[1] = ber == 0 ? "< 1.0E-008" : FormatExponent(ber);
            } else {
                const int cn = DvbsTableCn(v3);
                v[0] = cn < 0 ? std::string("> 20.0 dB") : FormatC("%.1f dB", cn / 10.0);
                const double ber = Average(history128_, 128, v1 * std::pow(2.0, -23), 128);
                v[1] = ber <= 1e-18 ? "< 1.0E-010" : FormatExponent(ber);
            }
        } else {
            view_.caption = "Signal quality (DVB-S2)";
            LayOut(1);
            double cn = 0;
            bool known = true;
            if (type_ == 0x81) {
                cn = v3 / 10.0;
                v[0] = CnDirect(v3, 240);
            } else if (v3 < 20) {
                // Any value above 20 would do; it makes ReserveByEsN0 print a lower bound.
                cn = 20.1;
                v[0] = "> 20.0 dB";
            } else {
                if (v3 <= 108) {
                    // A raw value of 45 falls in the row bounded by 50: 19.0 - 0.1 * 45 = 14.5 dB.
                    cn = Piecewise(kDvbS2Low, 9, v3);
                } else {
                    // x is 19 bits wide, three bits of value2 above value3, and y is the high byte
                    // of value2. With x 500 and y 100 the ratio is 0.05, which gives 13.0 dB. As
                    // value3 exceeds 108 here, the logarithm never sees 0.
                    const int x = (v2 & 7) * 65536 + v3;
                    const int y = (v2 >> 8) & 0xFF;
                    if (x == 1)
                        cn = 30.1;
                    else if (x == 2)
                        cn = 27.0;
                    else if (y == 0)
                        known = false; // no noise figure to divide by: the last value stays
                    else
                        cn = -10 * std::log10(double(x) / (double(y) * y));
                }
                if (known) v[0] = FormatC("%.1f dB", cn);
            }
            ShowDvbS2Extras(r.status);
            if (known) v[2] = ReserveByEsN0(cn, ModcodEntry((r.status >> 2) & 31).esN0, "  ");
        }
    } else {
        // The curve meets the limit at this bound: 37.53 - 0.0073 * 2400 = 20.01.
        v[0] = v3 < 2400 ? std::string("> 20.0 dB") : FormatC("%.1f dB", Piecewise(kOtherTypes, 15, v3));
        const double ber = Average(history128_, 128, v1 * std::pow(2.0, -23), 128);
        v[1] = ber <= 1e-18 ? "< 1.0E-010" : FormatExponent(ber);
    }
    // Tested last, so that the message replaces the texts just written and the sample just
    // averaged is discarded.
    if (r.status & kNoSignal) NoSignal();
}

void SignalMeter::ShowQuality(const SignalQualityRecord& q) {
    CountSample();
    auto& v = view_.values;
    // Inputs 2 and 3 of a card without four tuners are treated like ASI: the DVB-S2 bit is ignored
    // for them.
    const bool otherInput = input_ >= 2 && !FourTuners(type_);
    const int cn = q.snr;
    const std::string cnText = cn < 0 ? Tenths(cn, " dB") : cn > 200 ? "> 20.0 dB" : Tenths(cn, " dB");
    if ((q.status & kDvbS2) && !otherInput) {
        if (!(q.status & kNoSignal)) view_.caption = channel_ + " (DVB-S2)";
        LayOut(1);
        v[0] = cnText;
        ShowDvbS2Extras(q.status);
        v[2] = ReserveByEsN0(cn / 10.0, ModcodEntry((q.status >> 2) & 31).esN0, "");
    } else {
        const bool asiLike = mode_ == 4 || otherInput;
        view_.caption = channel_ + (asiLike ? " (ASI)" : " (DVB-S)");
        LayOut(0);
        v[0] = cnText;
        const int required = int(std::lround(RequiredCnByStatusCode((q.status >> 2) & 15) * 10));
        v[2] = ReserveByCode(cn, required, 200, "");
        if (XmlType(type_)) {
            v[1] = q.ber >= 1e-10 ? FormatExponent(q.ber) : "< 1.0E-010";
        } else if (asiLike) {
            v[1] = "< 1.0E-006";
        } else {
            // A berWord of 0x0F07 holds mantissa 15 and exponent 7 and reads "1.5E-007".
            const int mantissa = q.berWord >> 8, exponent = q.berWord & 0xFF;
            v[1] =
                exponent < 10 ? FormatC("%d.%dE-%03d", mantissa / 10, mantissa % 10, exponent) : "< 1.0E-010";
        }
    }
    if (q.status & kNoSignal) NoSignal();
}

MultiMeter::MultiMeter(uint8_t cardType, int input, int modeByte, bool terrestrialCable)
    : type_(cardType), mode_(modeByte), flag_(terrestrialCable) {
    channel_ = FormatC(type_ == 0x9C ? "Input %X" : "Tuner %X", std::clamp(input, 0, 3) + 10);
    auto& shown = view_.shown;
    if (type_ == 0x9C) {
        shown.fill(false);
        shown[2] = true;
        view_.labels[2] = "Packet error (TEI):";
    }
    if (flag_) {
        // Cable has no guard interval row, terrestrial uses row 4 for the transmission mode, and a
        // mode above 31 hides the three tuning rows.
        if (mode_ <= 15) {
            view_.labels[4] = "Symbol rate:";
            shown[6] = false;
        } else if (mode_ <= 31) {
            view_.labels[4] = "Transmission:";
            shown[6] = true;
        } else {
            shown[4] = shown[5] = shown[6] = false;
        }
    }
    view_.caption = "Signal quality (" + channel_ + ")";
}

void MultiMeter::Show(const SignalQualityRecord& q) {
    auto& v = view_.values;
    // Emptied first, so that rows this mode does not fill keep nothing from the previous reading.
    v.fill(std::string());
    view_.caption = "Signal quality (" + channel_ + ")";
    if (q.status & kNoSignal) {
        view_.caption = channel_;
        // On 0x9C the constructor hides row 0, so the message goes to row 2.
        v[type_ == 0x9C ? 2 : 0] = "No Signal!";
        return;
    }
    if (flag_) {
        const bool terrestrial = mode_ >= 16 && mode_ <= 31;
        const int limit = terrestrial ? 350 : 500;
        v[0] = FormatC("%d dB\xC2\xB5V", q.level);
        v[1] = q.snr > limit ? FormatC("> %d.0 dB", limit / 10) : Tenths(q.snr, " dB");
        v[3] = FormatC("%u", q.per);
        // The terrestrial layout packs three fields: 0xD4 has transmission 1 ("8k") in bits 4-5,
        // modulation 3 ("64 QAM") in bits 6-7 and guard 4 ("1/4") in bits 0-2. The masks match the
        // table sizes, so no value can index past the end.
        const int t = q.tuning;
        if (terrestrial) {
            static const char* const kTransmission[] = {"2k", "8k", "?", "?"};
            static const char* const kModulation[] = {"?", "QPSK", "16 QAM", "64 QAM"};
            static const char* const kGuard[] = {"?", "1/32", "1/16", "1/8", "1/4", "?", "?", "?"};
            v[4] = kTransmission[(t >> 4) & 3];
            v[5] = kModulation[(t >> 6) & 3];
            v[6] = kGuard[t & 7];
        } else if (mode_ <= 15) {
            static const char* const kQam[] = {"QPSK",    "16 QAM",  "32 QAM", "64 QAM",
                                               "128 QAM", "256 QAM", "?",      "?"};
            v[4] = FormatC("%d,%03d MS/s", q.symbolRate / 1000, q.symbolRate % 1000);
            v[5] = kQam[(t >> 4) & 7];
        }
    }
    if (SpeaksXml()) {
        v[2] = q.ber < 1e-10 ? "< 1.0E-010" : FormatExponent(q.ber);
    } else {
        const int mantissa = q.berWord >> 8, exponent = q.berWord & 0xFF;
        v[2] = exponent < 8 ? FormatC("%d.%dE-%03d", mantissa / 10, mantissa % 10, exponent) : "< 1.0E-008";
    }
}

FmView ShowFmReading(const uint8_t* six) {
    FmView view;
    const int flags = six[0];
    // Without lock the other five bytes are not read and their texts stay empty.
    if (!(flags & 1)) {
        view.level = "No Signal!   ";
        return view;
    }
    view.locked = true;
    view.rds = flags & 8;
    view.pilot = flags & 2;
    view.softMute = flags & 4;
    view.level = FormatC("%i dB\xC2\xB5V", six[1]);
    view.snr = FormatC("%i dB", six[2]);
    // The offset byte is signed: 0xFB must read -5 kHz, not 251.
    view.offset = FormatC("%i kHz", int(int8_t(six[3])));
    view.blend = FormatC("%i %%", six[4]);
    view.rdsErrors = FormatC("%i %%", six[5]);
    return view;
}

} // namespace signal
} // namespace project
