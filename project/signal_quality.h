#pragma once
// Signal-quality measurements: the one record the parameter-stream and XML
// cards fill, and the conversion of raw readings (all three dialects) into the
// texts the measurement dialogs show. No window here, so that every formula
// is checked by a table.
#include <array>
#include <cstdint>
#include <string>

namespace project {

// The last signal-quality measurement of the card asked.
struct SignalQualityRecord {
    uint8_t first; // kept, not interpreted
    uint8_t status;
    uint8_t level;
    int16_t snr;      // 0.1 dB
    uint16_t berWord; // mantissa in tenths (high byte), exponent (low byte)
    uint16_t secondWord;
    uint32_t per;
    uint32_t perSecond;
    double ber;
    float temperature;
    char upTime[16];
    uint16_t symbolRate; // kS/s
    uint8_t tuning;
};
extern SignalQualityRecord g_signalQuality;

namespace signal {

// Status bits of every dialect.
inline constexpr int kDvbS2 = 0x01;
inline constexpr int kNoSignal = 0x02;
inline constexpr int kPilots = 0x80;

// "%.1E" with the three-digit exponent the dialogs show ("1.5E-007").
std::string FormatExponent(double value);

struct Modcod {
    const char* name;
    double esN0; // dB
};
const Modcod& ModcodEntry(int number); // number & 31
// Required C/N (dB) by the DVB-S code-rate code of status bits 2-5, and by
// the code rate in bits 8-10 of value1.
double RequiredCnByStatusCode(int code);
double RequiredCnByRateBits(int code);
// C/N of the DVB-S raw value in 0.1 dB, or -1 when the raw value lies below
// the table (more than 20 dB).
int DvbsTableCn(int raw);

// One receiver's raw words of a sub-command answer.
struct ClassicReading {
    int status = 0;
    uint16_t value1 = 0, value2 = 0, value3 = 0;
    uint16_t level = 0; // type 0x84
    uint32_t packetErrors = 0;
    uint32_t perTime = 0; // seconds
};

inline constexpr int kRows = 5; // C/N, BER, reserve, MODCOD, pilot

// What the dialog of one input shows after a reading.
struct SignalView {
    std::string caption;
    std::array<std::string, kRows> values;
    std::array<std::string, kRows> labels{"C/N:", "V-BER:", "C/N-Reserve:", "MODCOD:", "Pilot:"};
    std::array<bool, kRows> shown{true, true, true, false, false};
    bool resetPerShown = false;
};

// The measurement of one input of one card: layout, averages and texts.
class SignalMeter {
public:
    // input 0-3; inputMode 4 is an ASI input.
    SignalMeter(uint8_t cardType, int input, int inputMode);

    // Which dialect the card speaks.
    bool SpeaksTlv() const;
    bool SpeaksXml() const;
    // The classic cards: the sub-command that asks (0x46 or 0xC6), and
    // whether the second receiver's words answer for this input.
    uint8_t SubCommand() const;
    bool SecondReceiver() const;

    // Text of the input ("Tuner B", "Channel A1").
    const std::string& ChannelText() const { return channel_; }
    void SetChannelText(const std::string& text) { channel_ = text; }

    void ShowClassic(const ClassicReading& reading);
    void ShowQuality(const SignalQualityRecord& record);

    const SignalView& View() const { return view_; }
    int Samples() const { return samples_; }

private:
    void LayOut(int mode);
    void CountSample();
    double Average(std::array<double, 128>& history, int places, double sample, int limit);
    void ClearAverages();
    void NoSignal();
    void ShowDvbS2Extras(int status);
    std::string CnDirect(int raw, int cap) const;

    uint8_t type_;
    int input_;
    int mode_;
    bool asi_;
    std::string channel_;
    SignalView view_;
    int samples_ = 0;
    std::array<double, 128> history60_{}; // the first 60 places are used
    std::array<double, 128> history128_{};
};

// The terrestrial and cable measurement (0x9A-0x9C, 0xCC, 0xCD and the
// router inputs in that mode): rows level, C/N, BER, PER, symbol rate or
// transmission, modulation, guard interval.
inline constexpr int kMultiRows = 7;
struct MultiView {
    std::string caption;
    std::array<std::string, kMultiRows> values;
    std::array<std::string, kMultiRows> labels{
        "Level:", "C/N:", "BER:", "PER:", "Symbol rate:", "Modulation:", "Guard interval:"};
    std::array<bool, kMultiRows> shown{true, true, true, true, true, true, true};
};
class MultiMeter {
public:
    // modeByte: the input's whole mode byte (cable up to 15, terrestrial 16-31).
    MultiMeter(uint8_t cardType, int input, int modeByte, bool terrestrialCable);
    bool SpeaksXml() const { return type_ == 0xCC || type_ == 0xCD; }
    bool Measures() const { return flag_ || type_ == 0x9C || SpeaksXml(); }
    bool TerrestrialCable() const { return flag_; }
    const std::string& ChannelText() const { return channel_; }
    void SetChannelText(const std::string& text) { channel_ = text; }
    void Show(const SignalQualityRecord& record);
    const MultiView& View() const { return view_; }

private:
    uint8_t type_;
    int mode_;
    bool flag_;
    std::string channel_;
    MultiView view_;
};

// The FM converter: six bytes per input.
struct FmView {
    bool locked = false, rds = false, pilot = false, softMute = false;
    std::string level, snr, offset, blend, rdsErrors;
};
FmView ShowFmReading(const uint8_t* six);

} // namespace signal
} // namespace project
