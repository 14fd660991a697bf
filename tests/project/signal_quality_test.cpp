/*
 * Feeds raw readings to SignalMeter, MultiMeter and ShowFmReading and compares the texts and row
 * flags they produce. A meter takes its card type and input at construction, which already settles
 * captions, labels and visible rows, and a reading then fills in the values. SignalMeter also
 * keeps state between readings: the error-rate history and the last C/N. The table tests therefore
 * build a fresh meter for each row, while the history tests call one meter several times, where
 * the order of calls matters.
 */
#include "project/signal_quality.h"

#include <gtest/gtest.h>

#include <string>

using namespace project;
using namespace project::signal;

namespace {

// The meter is new on each call, so an averaged error rate is that of this one reading. The view
// is returned by value because the meter ends with the call.
SignalView Classic(uint8_t type, int input, ClassicReading r) {
    SignalMeter meter(type, input, 1);
    meter.ShowClassic(r);
    return meter.View();
}

// Takes int so that the tables need no casts; a value above 0xFFFF would lose its upper bits. The
// level and packet-error fields are not set here, so a test that needs them assigns them
// afterwards.
ClassicReading Words(int status, int v1, int v2, int v3) {
    ClassicReading r;
    r.status = status;
    r.value1 = uint16_t(v1);
    r.value2 = uint16_t(v2);
    r.value3 = uint16_t(v3);
    return r;
}

} // namespace

TEST(SignalQuality, ExponentHasThreeDigits) {
    // The mantissa keeps one decimal, so 1.5258 becomes 1.5. The exponent is padded to three
    // digits, where printf's %E would write only two for E-05.
    EXPECT_EQ(FormatExponent(1.52587890625e-05), "1.5E-005");
    EXPECT_EQ(FormatExponent(2.5e-123), "2.5E-123");
    EXPECT_EQ(FormatExponent(3.0), "3.0E+000");
}

// Values worked out by hand from the formulas, per card family.
TEST(SignalQuality, ClassicCnAndBerTexts) {
    // v3 carries the C/N and v1 with v2 the error count. For 0x80 the count is v1 * 65536 + v2,
    // divided by 1e8, so v1 = 2 gives 1.3E-003 and v2 = 1 gives 1e-8, which already reads as "less
    // than". Rows come in pairs around a limit: on 0x68, 5632 gives 15.002 and shows "> 15 dB",
    // while 5633 gives 15.0. On 0x50 the line used at 2400 would be negative at 8000, so 5.7 dB
    // comes from another range.
    struct Case {
        uint8_t type;
        int status, v1, v2, v3;
        const char* cn;
        const char* ber;
    } cases[] = {
        {0x68, 0, 0x100, 0, 5632, "> 15 dB", "1.5E-005"}, // 256 * 2^-24
        {0x68, 0, 0, 0, 5633, "15.0 dB", "1.0E-010"},     // 25.59 - 0.00188 * 5633
        {0x68, 0, 0, 0, 8000, "11.0 dB", "1.0E-010"},
        {0x80, 0, 0x0002, 0, 240, "> 24 dB", "1.3E-003"}, // 2 * 65536 / 1e8
        {0x80, 0, 0, 0, 125, "  12.5 dB", "< 1.0E-008"},
        {0x80, 0, 0, 1, 125, "  12.5 dB", "< 1.0E-008"}, // 1e-8 itself
        {0x92, 0, 0, 0, 125, "  12.5 dB", "< 1.0E-010"},
        {0xD0, 0, 0, 0, 240, "  24.0 dB", "< 1.0E-008"}, // cap 500
        {0xD0, 0, 0, 0, 500, "> 50 dB", "< 1.0E-008"},
        {0xF2, 0, 0, 0, 9000, "3.0 dB", "< 1.0E-010"}, // DVB-S table points
        {0xF2, 0, 0, 0, 9500, "1.8 dB", "< 1.0E-010"}, // 15 + 5 * -100 / -150
        {0xF2, 0, 0, 0, 5000, "10.3 dB", "< 1.0E-010"},
        {0xF2, 0, 0, 0, 9700, "1.5 dB", "< 1.0E-010"}, // above the first point
        {0xF2, 0, 0, 0, 1952, "> 20.0 dB", "< 1.0E-010"},
        {0xF2, 0, 0x40, 0, 1952, "> 20.0 dB", "7.6E-006"}, // 64 * 2^-23
        {0x50, 0, 0, 0, 2399, "> 20.0 dB", "< 1.0E-010"},
        {0x50, 0, 0, 0, 2400, "20.0 dB", "< 1.0E-010"}, // 37.53 - 0.0073 * 2400
        {0x50, 0, 0, 0, 8000, "5.7 dB", "< 1.0E-010"},
    };
    for (const Case& c : cases) {
        const SignalView v = Classic(c.type, 0, Words(c.status, c.v1, c.v2, c.v3));
        // std::hex stays in force on a stream, so std::dec is needed before v3 to print it as it
        // stands in the table.
        EXPECT_EQ(v.values[0], c.cn) << std::hex << int(c.type) << " " << std::dec << c.v3;
        EXPECT_EQ(v.values[1], c.ber) << std::hex << int(c.type) << " " << std::dec << c.v3;
    }
}

TEST(SignalQuality, ReserveByCodeRate) {
    // The reserve is the C/N less what the code rate requires, and never goes below zero: v3 = 100
    // is 10.0 dB, less 6.9 leaves 3.1. Type 0x82 takes the rate from v1 and limits the C/N to 20.0
    // dB first, so 250 gives 13.1. Type 0x81 takes the rate from the status and has no such limit
    // here: 25.0 - 6.9 = 18.1.
    struct Case {
        uint8_t type;
        int status, v1, v3;
        const char* reserve;
    } cases[] = {
        {0x82, 0, 1 << 8, 100, "  3.1 dB"},  // rate bits 1: 6.9 dB
        {0x82, 0, 1 << 8, 69, "  0.0 dB"},   // not above the required value
        {0x82, 0, 1 << 8, 250, "> 13.1 dB"}, // (200 - 69) / 10
        {0x81, 3 << 2, 0, 125, "  5.6 dB"},  // code 3: 6.9 dB
        {0x81, 3 << 2, 0, 250, "> 18.1 dB"}, // this type measures from the value itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(Classic(c.type, 0, Words(c.status, c.v1, 0, c.v3)).values[2], c.reserve) << c.v3;
}

TEST(SignalQuality, DvbS2Readings) {
    const int status = kDvbS2 | 9 << 2 | kPilots; // QPSK 5/6, Es/N0 5.18 dB
    // The reserve is worked out before rounding: v3 = 50 gives 13.83 dB, less 5.18 is 8.65, shown
    // as 8.7, whereas the displayed 13.8 would lead to 8.6. Above the display limit it is measured
    // from 20.0, hence 14.8. In the third row the high byte of v2, 10, is the noise figure that
    // gets squared.
    struct Case {
        uint8_t type;
        int v2, v3;
        const char *cn, *reserve;
    } cases[] = {
        {0xF2, 0, 10, "> 20.0 dB", "> 14.8 dB"},    // taken as 20.1 dB
        {0xF2, 0, 50, "13.8 dB", "  8.7 dB"},       // 18.0 - 0.08333 * 50
        {0xF2, 0x0A00, 200, "-3.0 dB", "  0.0 dB"}, // -10 log10(200 / 10^2)
        {0x81, 0, 125, "  12.5 dB", "  7.3 dB"},
    };
    for (const Case& c : cases) {
        SignalMeter meter(c.type, 0, 1);
        meter.ShowClassic(Words(status, 0, c.v2, c.v3));
        const SignalView& v = meter.View();
        EXPECT_EQ(v.values[0], c.cn) << c.v3;
        EXPECT_EQ(v.values[2], c.reserve) << c.v3;
        EXPECT_EQ(v.values[3], "QPSK 5/6");
        EXPECT_EQ(v.values[4], "Present");
        EXPECT_EQ(v.caption, "Signal quality (DVB-S2)");
        // In DVB-S2 mode the error-rate row is hidden, and rows 3 and 4 carry modulation with code
        // rate and the pilots.
        EXPECT_FALSE(v.shown[1]);
        EXPECT_TRUE(v.shown[3] && v.shown[4]);
    }
}

TEST(SignalQuality, DvbS2WithoutNoiseFigureKeepsThePreviousCn) {
    const int status = kDvbS2 | 9 << 2 | kPilots;
    // One meter serves all three readings because the kept C/N lives in it. A zero high byte in v2
    // would mean dividing by zero, so such a reading must leave the C/N alone.
    SignalMeter meter(0xF2, 0, 1);
    meter.ShowClassic(Words(status, 0, 0x0000, 200)); // no earlier value: nothing to show, no crash
    EXPECT_EQ(meter.View().values[0], "");
    meter.ShowClassic(Words(status, 0, 0x0A00, 200));
    meter.ShowClassic(Words(status, 0, 0x0000, 200));
    EXPECT_EQ(meter.View().values[0], "-3.0 dB");
    EXPECT_EQ(meter.View().values[2], "  0.0 dB");
}

TEST(SignalQuality, BerAveragesOverItsHistory) {
    SignalMeter meter(0x80, 0, 1);
    meter.ShowClassic(Words(0, 0, 200, 100)); // 2e-6
    EXPECT_EQ(meter.View().values[1], "2.0E-006") << "one sample is the sample itself";
    meter.ShowClassic(Words(0, 0, 400, 100)); // 4e-6
    EXPECT_EQ(meter.View().values[1], "3.0E-006");

    // The history holds 60 samples. The first is sixty times the others, so its presence shows in
    // the average: 119e-6 / 60 rounds to 2.0E-006.
    SignalMeter sixty(0x80, 0, 1);
    sixty.ShowClassic(Words(0, 0, 6000, 100)); // 6e-5, then 1e-6 from the second on
    for (int i = 0; i < 59; ++i)
        sixty.ShowClassic(Words(0, 0, 100, 100));
    EXPECT_EQ(sixty.View().values[1], "2.0E-006"); // (60 + 59) / 60 e-6
    // Had the history grown to 61 samples, the average would be 120e-6 / 61 and still read
    // 2.0E-006; 1.0E-006 appears only once the first sample is gone.
    sixty.ShowClassic(Words(0, 0, 100, 100));
    EXPECT_EQ(sixty.View().values[1], "1.0E-006") << "the 61st sample drops the oldest";
}

TEST(SignalQuality, NoSignalClearsEverythingAndRestartsTheAverages) {
    SignalMeter meter(0x80, 0, 1);
    meter.ShowClassic(Words(0, 0, 6000, 100));
    // The error count is still filled in, so this also checks that the no-signal flag wins over
    // the other words.
    meter.ShowClassic(Words(kNoSignal, 0, 6000, 100));
    for (const std::string& value : meter.View().values)
        EXPECT_EQ(value, "No Signal!");
    EXPECT_EQ(meter.Samples(), 0);
    EXPECT_EQ(meter.View().caption, "Tuner A");
    EXPECT_TRUE(meter.View().shown[1]); // 0x80 keeps its packet-error row
    EXPECT_FALSE(meter.View().shown[2]);
    // A leftover sample of 6e-5 would lift this average to 30.5e-6.
    meter.ShowClassic(Words(0, 0, 100, 100));
    EXPECT_EQ(meter.View().values[1], "1.0E-006") << "the old samples are gone";
}

TEST(SignalQuality, TransportStreamCardCountsAndTime) {
    ClassicReading r = Words(0, 0, 0, 125);
    // The level is in tenths, and 3725 seconds are 1 h, 2 min and 5 s. From one day on the text
    // changes its units: 90061 seconds are 1 d, 1 h, 1 min and 1 s, and the last second is
    // dropped.
    r.level = 645;
    r.packetErrors = 17;
    r.perTime = 3725;
    SignalView v = Classic(0x84, 0, r);
    EXPECT_EQ(v.values[2], "64.5 dB\u00b5V");
    EXPECT_EQ(v.values[3], "17");
    EXPECT_EQ(v.values[4], "01h-02m-05s");
    EXPECT_EQ(v.labels[4], "PER (time):");
    EXPECT_TRUE(v.resetPerShown);
    r.perTime = 90061;
    EXPECT_EQ(Classic(0x84, 0, r).values[4], "1d-01h-01m");
}

TEST(SignalQuality, ClassicReceiverAndChannelTexts) {
    // The second input of 0x81 is told apart by bit 0x80 of the sub-command; 0x68 sends the same
    // one for its input 1 as 0x81 does for input 0.
    EXPECT_EQ(SignalMeter(0x81, 1, 1).SubCommand(), 0xC6);
    EXPECT_EQ(SignalMeter(0x81, 0, 1).SubCommand(), 0x46);
    EXPECT_EQ(SignalMeter(0x68, 1, 1).SubCommand(), 0x46);
    EXPECT_EQ(SignalMeter(0x95, 2, 1).ChannelText(), "Channel B1");
    EXPECT_EQ(SignalMeter(0x97, 3, 1).ChannelText(), "Channel A4");
    EXPECT_EQ(SignalMeter(0xA2, 2, 1).ChannelText(), "Input C");
    EXPECT_EQ(SignalMeter(0x81, 1, 1).View().caption, "Signal quality (Tuner B)");
    // An ASI input of a router card has no C/N and counts packet errors.
    const SignalView asi = SignalMeter(0xF8, 2, 4).View();
    EXPECT_FALSE(asi.shown[0]);
    EXPECT_EQ(asi.labels[1], "Packet error (TEI):");
    EXPECT_TRUE(SignalMeter(0xF9, 0, 1).View().shown[2]);
    EXPECT_FALSE(SignalMeter(0xFA, 0, 4).View().shown[2]);
}

TEST(SignalQuality, ParameterStreamAndXmlReadings) {
    // snr is signed and in tenths of a dB. berWord holds the mantissa in tenths in its high byte
    // and the negative exponent in its low byte: 0x1505 is 21 and 5, so 2.1E-005. Type 0xC6 takes
    // the rate from the floating-point ber instead. With code 3 the reserve is 12.3 - 6.9 = 5.4.
    struct Case {
        uint8_t type;
        int input, mode, status, snr, berWord;
        double ber;
        const char *caption, *cn, *berText, *reserve;
    } cases[] = {
        {0x98, 0, 1, kDvbS2 | 9 << 2, -10, 0, 0, "Tuner A (DVB-S2)", "-1.0 dB", "", "0.0 dB"},
        {0x98, 0, 1, kDvbS2 | 9 << 2, 250, 0, 0, "Tuner A (DVB-S2)", "> 20.0 dB", "", "> 14.8 dB"},
        {0x98, 0, 1, 3 << 2, 123, 0x1505, 0, "Tuner A (DVB-S)", "12.3 dB", "2.1E-005", "5.4 dB"},
        {0x98, 0, 1, 3 << 2, 123, 0x150A, 0, "Tuner A (DVB-S)", "12.3 dB", "< 1.0E-010", "5.4 dB"},
        {0x98, 0, 1, 3 << 2, 250, 0x1505, 0, "Tuner A (DVB-S)", "> 20.0 dB", "2.1E-005", "> 13.1 dB"},
        {0x9A, 2, 1, kDvbS2, 123, 0x1505, 0, "Tuner C (ASI)", "12.3 dB", "< 1.0E-006", "12.3 dB"},
        {0xC6, 0, 1, 0, 80, 0, 1.5e-5, "Tuner A (DVB-S)", "8.0 dB", "1.5E-005", "8.0 dB"},
        {0xC6, 0, 1, 0, 80, 0, 5e-11, "Tuner A (DVB-S)", "8.0 dB", "< 1.0E-010", "8.0 dB"},
    };
    for (const Case& c : cases) {
        SignalMeter meter(c.type, c.input, c.mode);
        SignalQualityRecord q{};
        q.status = uint8_t(c.status);
        q.snr = int16_t(c.snr);
        q.berWord = uint16_t(c.berWord);
        q.ber = c.ber;
        meter.ShowQuality(q);
        const SignalView& v = meter.View();
        EXPECT_EQ(v.caption, c.caption) << c.snr;
        EXPECT_EQ(v.values[0], c.cn) << c.snr;
        // An empty text means that the row makes no statement about the error rate, not that the
        // value has to be empty.
        if (*c.berText) {
            EXPECT_EQ(v.values[1], c.berText) << c.snr;
        }
        EXPECT_EQ(v.values[2], c.reserve) << c.snr;
    }
}

TEST(SignalQuality, TerrestrialAndCableTexts) {
    SignalQualityRecord q{};
    q.level = 55;
    q.snr = 351;
    q.tuning = 0x5B;
    q.per = 7;
    q.berWord = 0x1505;
    // The third argument selects the kind of reception on the same card type: 0x15 gives the
    // terrestrial rows, 0x05 below the cable rows.
    MultiMeter terrestrial(0x9A, 0, 0x15, true);
    terrestrial.Show(q);
    const MultiView& t = terrestrial.View();
    EXPECT_EQ(t.values[0], "55 dB\u00b5V");
    EXPECT_EQ(t.values[1], "> 35.0 dB");
    EXPECT_EQ(t.values[2], "2.1E-005");
    EXPECT_EQ(t.values[3], "7");
    EXPECT_EQ(t.values[4], "8k");
    EXPECT_EQ(t.values[5], "QPSK");
    EXPECT_EQ(t.values[6], "1/8");
    EXPECT_EQ(t.labels[4], "Transmission:");
    EXPECT_TRUE(t.shown[6]);

    // The record is reused, so level, snr and per stay as they were. The same snr of 351 was
    // limited to "> 35.0 dB" above but shows as 35.1 dB for cable.
    q.symbolRate = 6900;
    q.tuning = 3 << 4;
    q.berWord = 0x1508;
    MultiMeter cable(0x9A, 0, 0x05, true);
    cable.Show(q);
    const MultiView& c = cable.View();
    EXPECT_EQ(c.values[1], "35.1 dB");
    EXPECT_EQ(c.values[2], "< 1.0E-008");
    EXPECT_EQ(c.values[4], "6,900 MS/s");
    EXPECT_EQ(c.values[5], "64 QAM");
    EXPECT_FALSE(c.shown[6]);

    q.status = kNoSignal;
    MultiMeter packets(0x9C, 1, 0, false);
    packets.Show(q);
    EXPECT_EQ(packets.View().values[2], "No Signal!");
    EXPECT_EQ(packets.View().labels[2], "Packet error (TEI):");
    EXPECT_EQ(packets.View().caption, "Input B");
}

TEST(SignalQuality, FmTunerValues) {
    // The fourth byte is a signed offset: 0xFE is 254 - 256 = -2 kHz.
    const uint8_t locked[6] = {0x0B, 60, 42, 0xFE, 80, 3};
    const FmView v = ShowFmReading(locked);
    EXPECT_TRUE(v.locked && v.rds && v.pilot);
    EXPECT_FALSE(v.softMute);
    EXPECT_EQ(v.level, "60 dB\u00b5V");
    EXPECT_EQ(v.snr, "42 dB");
    EXPECT_EQ(v.offset, "-2 kHz");
    EXPECT_EQ(v.blend, "80 %");
    EXPECT_EQ(v.rdsErrors, "3 %");
    // 0x0E lacks only bit 0 of the flags set in 0x0B. Bits 1 and 3 are still there, yet RDS and
    // pilot must read false, since they count only while the tuner is locked.
    const uint8_t lost[6] = {0x0E, 60, 42, 1, 80, 3};
    const FmView none = ShowFmReading(lost);
    EXPECT_FALSE(none.locked || none.rds || none.pilot);
    EXPECT_EQ(none.level, "No Signal!   ");
    EXPECT_EQ(none.snr, "");
}
