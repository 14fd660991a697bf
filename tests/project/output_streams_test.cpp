/*
 * Checks what is derived from the card records for the outputs: channel labels, the grid index,
 * the list of transport streams, program names and display texts. Each test writes raw record
 * bytes, calls one of the project functions and reads the result back from the record, the project
 * or the returned text. Records, channel table and current position are globals, so the fixture
 * resets them before each test. Within a test the same card is often used again, and old labels or
 * names have to be overwritten or cleared before the next call.
 */
#include "project/output_streams.h"

#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

// Gives each test an empty project with the built-in channel table, and helpers that write
// frequencies and program lines at their byte offsets.
class OutputStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProject();
        channelTable = BuiltInChannelTable();
        channelRowCount = kBuiltInChannelRows;
        currentUnit = 0;
        currentSlot = 0;
        cardSetupOptions = 0;
    }
    void TearDown() override {
        // The entries made by AddProgram are allocated with new and hang on the unit lists, so
        // they are released here before the project is reset.
        FreeUnitProgramLists();
        ResetProject();
    }
    // Stores four decimal digits as packed BCD in the two bytes from the given offset. The unit
    // depends on the field: 4712 is 471.2 MHz for a TV output, 8750 is 87.50 MHz for FM and 7020
    // is a sound carrier in kHz.
    static void SetFrequency(CardRecord& card, std::size_t low, int tenths) {
        IntToBcdBytes(tenths, &card.bytes()[low + 1], &card.bytes()[low]);
    }
    static void AddProgram(int unit, int input, int kind, const char* name, const char* frequency,
                           const char* tsid = "", const char* onid = "") {
        // The braces zero the entry, so text fields not filled here read as empty. The copies are
        // unchecked: the offsets leave 21 characters for the name and 5 for the first of the two
        // ids, each with its terminating zero.
        auto* e = new UnitProgramEntry{};
        e->bytes[0] = uint8_t(input);
        e->bytes[1] = uint8_t(kind);
        std::strcpy(reinterpret_cast<char*>(e->bytes + 2), name);
        std::strcpy(reinterpret_cast<char*>(e->bytes + 24), frequency);
        std::strcpy(reinterpret_cast<char*>(e->bytes + 244), tsid);
        std::strcpy(reinterpret_cast<char*>(e->bytes + 250), onid);
        UnitProgramList& list = unitProgramLists[unit];
        list.entries[list.count++] = e;
    }
};

TEST_F(OutputStreamsTest, ChannelNameFromFrequency) {
    struct Case {
        uint8_t type;
        int frequency;
        int centre;
        const char* label;
    } cases[] = {
        {0x70, 4712, 0, "K 21"},                          // vision carrier of K 21
        {0x70, 4740, 1, "K 21"},                          // its centre frequency
        {0x70, 4740, 0, "free"},                          // no vision carrier there
        {0x70, 1234, 1, "free"}, {0x72, 4712, 0, "free"}, // this type keeps no channel A label
    };
    for (const auto& c : cases) {
        CardRecord& card = Card(1, 2);
        card.cardType = c.type;
        SetFrequency(card, 36, c.frequency);
        // A label that no channel has, so an untouched field cannot pass for a result.
        std::strcpy(card.outputChannel, "x");
        GetChannelName(1, 2, 0, c.centre);
        EXPECT_STREQ(card.outputChannel, c.label) << c.frequency;
    }
    CardRecord& card = Card(1, 2);
    card.cardType = 0x70;
    // Channel B has its frequency at offset 848, and the third argument of the call selects it:
    // 479.2 MHz is the vision carrier of K 22.
    SetFrequency(card, 848, 4792);
    GetChannelName(1, 2, 1, 0);
    EXPECT_STREQ(card.outputChannelB, "K 22");
}

// Outputs 3 and 4 of the decoder cards: the frequency of the card's own
// fields first, then that of the output's modulator block.
TEST_F(OutputStreamsTest, DecoderOutputsFallBackToTheModulatorBlock) {
    struct Case {
        uint8_t type;
        int recordFrequency;
        uint16_t modulatorWord; // packed BCD, 0.1 MHz
        const char* name;       // the 21-character name of output 3
        const char* label;      // the output table's label of output 3
    } cases[] = {
        {0xC6, 4712, 0x4792, "K 21", "x"},    // found in the card's fields: the table keeps its label
        {0xC6, 1234, 0x4792, "free", "K 22"}, // the modulator block's frequency
        {0xCE, 1234, 0x1234, "free", "free"},
        {0xCA, 1234, 0x4792, "free", "x"}, // not a type with that block
    };
    for (const auto& c : cases) {
        CardRecord& card = Card(1, 2);
        card.cardType = c.type;
        SetFrequency(card, 32, c.recordFrequency);
        // Outputs count from 0 here, so 2 is output 3. The word is given as BCD directly: 0x4792
        // is 479.2 MHz, the vision carrier of K 22.
        Modulator(Extended(1, 2), 2).outFrequency = c.modulatorWord;
        char* label = reinterpret_cast<char*>(Extended(1, 2).bytes() + ExtOutputLabelOffset(2));
        std::strcpy(label, "x");
        GetChannelName(1, 2, 2, 0);
        // The name follows the card's own field alone. In the second row it stays "free" for 123.4
        // MHz although the modulator block yields K 22 for the table's label.
        EXPECT_STREQ(reinterpret_cast<char*>(card.bytes() + 67), c.name) << int(c.type);
        EXPECT_STREQ(label, c.label) << int(c.type) << " " << c.recordFrequency;
    }
}

TEST_F(OutputStreamsTest, ChannelGridIndex) {
    CardRecord& card = Card(0, 0);
    card.cardType = 0x95;
    card.area43 = 0xF0;
    SetFrequency(card, 36, 3060);
    // Without a second frequency the index is a default, 3 in the normal raster and 1 in the
    // alternative one, and area43 is left alone.
    EXPECT_EQ(GetChannelGridIndex(0), 3); // no A2 frequency
    EXPECT_EQ(card.area43, 0xF0);
    cardSetupOptions = kSetupDifferentOutputParameters;
    EXPECT_EQ(GetChannelGridIndex(0), 1);
    cardSetupOptions = 0;

    SetFrequency(card, 848, 3140); // d = 80
    EXPECT_EQ(GetChannelGridIndex(0), 3);
    // The index goes into the low four bits and the high four stay: 0xF0 with index 3 becomes
    // 0xF3, and with index 0 it is 0xF0 again.
    EXPECT_EQ(card.area43, 0xF3);
    SetFrequency(card, 848, 3080); // d = 20
    EXPECT_EQ(GetChannelGridIndex(0), 0);
    EXPECT_EQ(card.area43, 0xF0);
    cardSetupOptions = kSetupDifferentOutputParameters;
    SetFrequency(card, 848, 3150); // d = 90, the alternative raster stores nothing
    EXPECT_EQ(GetChannelGridIndex(0), 5);
    // Had index 5 been stored, this would read 0xF5.
    EXPECT_EQ(card.area43, 0xF0);
}

TEST_F(OutputStreamsTest, TransportStreamList) {
    CollectOutputTransportStreams();
    EXPECT_EQ(g_project.outputStreamCount, 0);

    Header().busAddress[0] = 1;
    CardRecord& modulator = Card(0, 1);
    modulator.cardType = 0x72;
    std::strcpy(modulator.programNameA, "Das Erste");
    SetFrequency(modulator, 36, 4712);
    CardRecord& off = Card(0, 3); // RF off on both channels
    off.cardType = 0x90;
    off.channelFlagsA = 0x10;
    off.bytes()[835] = 0x10;
    CardRecord& unnamed = Card(0, 2);
    unnamed.cardType = 0x90;
    // Only channel B is switched off, so this card adds exactly one stream, for channel A.
    unnamed.bytes()[835] = 0x10;
    SetFrequency(unnamed, 36, 3060);
    // The transport stream id stands low byte first, so these two bytes are 0x1234.
    unnamed.bytes()[244] = 0x34;
    unnamed.bytes()[245] = 0x12;
    CollectOutputTransportStreams();
    ASSERT_EQ(g_project.outputStreamCount, 2);
    const OutputStreamEntry& first = g_project.outputStreams[0];
    EXPECT_STREQ(first.name, "Das Erste");
    EXPECT_EQ(first.freqHigh, 0x47);
    EXPECT_EQ(first.freqLow, 0x12);
    // The record holds tenths only. The entry adds the 10 kHz digit, so 471.2 becomes 471.25 MHz,
    // the exact vision carrier of K 21.
    EXPECT_EQ(first.freq10k, 5);
    EXPECT_EQ(first.outputId, 2);
    const OutputStreamEntry& second = g_project.outputStreams[1];
    // A stream without a program name gets one made up from its place, counted from one: unit 0,
    // slot 2, channel A.
    EXPECT_STREQ(second.name, "TP_1_3_A");
    EXPECT_EQ(second.tsid, 0x1234u);
    // The card that is switched off gives no stream and gets no made-up name either.
    EXPECT_STREQ(off.programNameA, "");

    // The static NIT list puts 306 MHz first.
    const uint32_t wanted = 0x306;
    // The entry names whole megahertz in BCD: the 3060 tenths of the unnamed card match 0x306, so
    // its stream moves ahead of the one from the lower slot.
    std::memcpy(Header().staticNetworkEntries[0], &wanted, 4);
    CollectOutputTransportStreams();
    EXPECT_STREQ(g_project.outputStreams[0].name, "TP_1_3_A");
}

TEST_F(OutputStreamsTest, TableStopsAt120WithOneWarning) {
    // Both channels of every slot get a name, so more streams turn up than the table holds, yet a
    // single message is scripted.
    for (int unit = 0; unit < kMaxUnits; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            CardRecord& card = Card(unit, slot);
            card.cardType = 0x90;
            std::strcpy(card.programNameA, "A");
            std::strcpy(card.programNameB, "B");
        }
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("more than 120 transport streams");
    CollectOutputTransportStreams();
    EXPECT_EQ(g_project.outputStreamCount, 120);
}

TEST_F(OutputStreamsTest, ProgramNameFromTheUnitList) {
    Unit(0).unitType = kUnitTypeQ8;
    CardRecord& card = Card(0, 0);
    card.cardType = 0x70;
    card.inputNumberA = 2;
    SetFrequency(card, 27, 1174);
    // The frequency fits exactly, but the line belongs to input 1 and the card uses input 2, so it
    // must be passed over.
    AddProgram(0, 1, 1, "Other input", "1174");
    AddProgram(0, 2, 1, "Near", "1178", "1101", "1");

    // The line is at 1178 and the card at 1174: a distance of 4 is too far for digital reception
    // and just near enough for analog.
    TakeProgramNameFromSatDatabase(0, 1); // digital: within 2 MHz only
    EXPECT_STREQ(card.programNameA, "");
    TakeProgramNameFromSatDatabase(0, 0); // analog: within 4 MHz
    EXPECT_STREQ(card.programNameA, "Near");

    SetFrequency(card, 27, 1177);
    // The name found by the analog call has to go, or the next check would pass without a new
    // match. At 1177 the distance is 1, which suits digital too.
    std::memset(card.programNameA, 0, 21);
    TakeProgramNameFromSatDatabase(0, 1);
    EXPECT_STREQ(card.programNameA, "Near");
    // The ids of the line are decimal texts and reach the card as binary numbers, low byte first.
    EXPECT_EQ(card.bytes()[244] | card.bytes()[245] << 8, 1101);
    EXPECT_EQ(card.bytes()[246], 1);
}

// The FM radio twin receives one radio program of a transponder by its first
// sound carrier: the program chosen for it from an analog line is found
// again (a digital line gives the carrier in its symbol rate).
TEST_F(OutputStreamsTest, RadioTwinTakesTheProgramOfItsSoundCarrier) {
    Unit(0).unitType = kUnitTypeQ8;
    CardRecord& card = Card(0, 0);
    card.cardType = 0x51;
    SetFrequency(card, 27, 1303);
    // All lines share the frequency 1303, so only the carrier text can tell them apart. It is
    // written after AddProgram into the newest entry, at offset 29 in MHz with a comma for analog
    // lines and at 233 in kHz for the digital one.
    const auto add = [](int kind, const char* name, std::size_t at, const char* carrier) {
        AddProgram(0, 0, kind, name, "1303");
        UnitProgramList& list = unitProgramLists[0];
        std::strcpy(reinterpret_cast<char*>(list.entries[list.count - 1]->bytes + at), carrier);
    };
    add(0, "Demo analog", 29, "7,020");
    add(1, "Radio Paket", 233, "7560");
    add(0, "Welle 1", 29, "7,380");
    const struct {
        int carrier;
        const char* name;
    } cases[] = {{7020, "Demo analog"}, {7380, "Welle 1"}, {7560, "Radio Paket"}, {7200, ""}};
    // 7200 lies between the carriers on offer and must leave the name empty, so the nearest line
    // is not taken instead.
    for (const auto& c : cases) {
        SetFrequency(card, 30, c.carrier);
        std::memset(card.programNameA, 0, 21);
        TakeProgramNameFromSatDatabase(0, 0);
        EXPECT_STREQ(card.programNameA, c.name) << c.carrier;
    }
}

TEST_F(OutputStreamsTest, OutputChannelTexts) {
    CardRecord& card = Card(0, 0);
    card.cardType = 0x70;
    std::strcpy(card.outputChannel, "K 21");
    // No output frequency is set yet, so the number comes from the channel table by the label. The
    // card type decides between centre and vision carrier of the same row.
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "K 21 / 474,0 MHz"); // centre column
    card.cardType = 0x50;
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "K 21 / 471,2 MHz"); // vision column
    // The table has no such label, and the text falls back to the card's own frequency.
    std::strcpy(card.outputChannel, "free");
    SetFrequency(card, 36, 4712);
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "free / 471,2 MHz");
    card.cardType = 0x80;
    EXPECT_TRUE(FormatOutputChannelText(0, 0, 0).startsWith("free / ")); // a free FM output stays free
    std::strcpy(card.outputChannel, "FM");
    SetFrequency(card, 36, 8750);
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "FM / 87,50 MHz");
    // FM frequencies are kept in steps of 10 kHz with four digits, so the leading 1 of 107,50 is
    // lost: 0750 is read as 107,50 MHz.
    SetFrequency(card, 36, 750);
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "FM / 107,50 MHz");
    card.cardType = 0x81;
    EXPECT_EQ(FormatOutputChannelText(0, 0, 0), "");
    card.cardType = 0x60; // no channel B below 0x70 without both bits 0x50
    std::strcpy(card.outputChannelB, "K 22");
    EXPECT_EQ(FormatOutputChannelText(0, 0, 1), "");
    card.cardType = 0x70;
    EXPECT_EQ(FormatOutputChannelText(0, 0, 1), "K 22 / 482,0 MHz");
    // Unlike "free" on channel A, a label unknown to the table gives no text at all here.
    std::strcpy(card.outputChannelB, "X 99");
    EXPECT_EQ(FormatOutputChannelText(0, 0, 1), "");
}

TEST_F(OutputStreamsTest, TwinProgramNames) {
    // The mark (HD) is dropped together with a blank before it. A joined text of 24 characters or
    // more is shortened to 24: nineteen characters and " | B" make 23 and stay whole, twenty would
    // make 24 and lose one to the dots. Of two long names ten characters each remain.
    struct Case {
        const char* first;
        const char* second;
        const char* text;
    } cases[] = {
        {"", "", ""},
        {"Das Erste", "ZDF", "Das Erste | ZDF"},
        {"Das Erste (HD)", "ZDF(HD)", "Das Erste | ZDF"},
        {"A very long program name", "Another long one", "A very lon..| Another lo"},
        {"Nineteen characters", "B", "Nineteen characters | B"},
        {"Twenty characters!!!", "B", "Twenty characters!!..| B"},
        {"", "ZDF", " | ZDF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTwinProgramNames(c.first, c.second), QByteArray(c.text)) << c.first;
}

TEST_F(OutputStreamsTest, NitPidInEitherList) {
    // Two lists are searched for PID 0x10, the NIT's PID in DVB, each with its count in front.
    // Their layouts differ: offset 1368 is reached only with a count of 2, while 1564 already
    // belongs to the first entry of its list.
    uint8_t* b = Card(0, 4).bytes();
    EXPECT_EQ(FindNitPidInCard(0, 4), 0);
    b[1364] = 2;
    b[1368] = 0x10;
    EXPECT_EQ(FindNitPidInCard(0, 4), 1);
    b[1364] = 1; // the PID lies behind the count
    EXPECT_EQ(FindNitPidInCard(0, 4), 0);
    b[1560] = 1;
    b[1564] = 0x10;
    EXPECT_EQ(FindNitPidInCard(0, 4), 1);
    b[1560] = 0xFF; // a count beyond the record is bounded
    b[1560 + 1] = 0xFF;
    EXPECT_EQ(FindNitPidInCard(0, 4), 1);
}

} // namespace
