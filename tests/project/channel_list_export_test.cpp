#include "project/channel_list_export.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/output_streams.h"
#include "project/project_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

struct ChannelListTest : ::testing::Test {
    void SetUp() override { ResetProject(); }
    void TearDown() override {
        ResetProject();
        channelTable = BuiltInChannelTable();
        channelRowCount = kBuiltInChannelRows;
    }
};

TEST_F(ChannelListTest, CardChannelLinesWorkedOutByHand) {
    Header().unitCount = 1;
    SatInputEntry& input2 = Unit(0).satInputs[1];
    std::strcpy(input2.satelliteName, "Astra19");
    input2.polarisation = 'h';

    // Frequencies are BCD pairs with the low pair first.
    // Slot 1: a twin card (0x70), A on input 2 at 474.0 MHz, B labelled by its output channel with RF off.
    CardRecord& twin = Card(0, 0);
    twin.cardType = 0x70;
    std::strcpy(twin.programNameA, "Das Erste");
    twin.bytes()[38] = 1;
    twin.bytes()[36] = 0x40;
    twin.bytes()[37] = 0x47;
    std::strcpy(twin.programNameB, "ZDF");
    std::strcpy(twin.outputChannelB, "K22");
    twin.bytes()[850] = 5;
    twin.bytes()[835] = 0x10;

    // Slot 2: an FM converter (0x82): 10 kHz steps above 100 MHz, the output program name.
    CardRecord& fm = Card(0, 1);
    fm.cardType = 0x82;
    std::memcpy(fm.bytes() + 852, "Klassik", 7);
    std::strcpy(fm.programNameA, "Radio");
    std::strcpy(fm.outputChannel, "FM");
    fm.bytes()[36] = 0x50;
    fm.bytes()[37] = 0x02;

    // Slot 3: an ASI card (0x81) and a single-channel card (0x20) whose B stays empty.
    CardRecord& asi = Card(0, 2);
    asi.cardType = 0x81;
    std::strcpy(asi.programNameA, "Mux 1");
    CardRecord& single = Card(0, 3);
    single.cardType = 0x20;
    std::strcpy(single.programNameA, "Arte");
    std::strcpy(single.programNameB, "ghost");
    single.bytes()[36] = 0x23;
    single.bytes()[37] = 0x01;

    // Slot 5: a twin card (0x72) with a frequency of its own on each channel; slot 6: FM below 100 MHz.
    CardRecord& qam = Card(0, 4);
    qam.cardType = 0x72;
    std::strcpy(qam.programNameA, "Mux A");
    std::strcpy(qam.programNameB, "Mux B");
    qam.bytes()[36] = 0x80;
    qam.bytes()[37] = 0x37;
    qam.bytes()[848] = 0x20;
    qam.bytes()[849] = 0x68;
    CardRecord& radio = Card(0, 5);
    radio.cardType = 0x51;
    std::strcpy(radio.programNameA, "Bayern 3");
    radio.bytes()[36] = 0x50;
    radio.bytes()[37] = 0x88;

    const QByteArray empty = " ; ; ; ; ;";
    QByteArray expected = "1; 1;2;Astra19;horiz./ low;474,0 MHz;Das Erste;\r\n"
                          "1;81;6; ; ;K22;no HF;\r\n"
                          "1; 2;1; ; ;102,50 MHz;Klassik;\r\n"
                          "1;82;" +
                          empty +
                          "\r\n"
                          "1; 3;1; ; ;ASI;Mux 1;\r\n"
                          "1;83;" +
                          empty + "\r\n1; 4;1; ; ;12,3 MHz;Arte;\r\n1;84;" + empty +
                          "\r\n1; 5;1; ; ;378,0 MHz;Mux A;\r\n1;85;1; ; ;682,0 MHz;Mux B;"
                          "\r\n1; 6;1; ; ;88,50 MHz;Bayern 3;\r\n1;86;" +
                          empty;
    for (int slot = 7; slot <= 8; ++slot)
        expected += "\r\n1; " + QByteArray::number(slot) + ';' + empty + "\r\n1;8" +
                    QByteArray::number(slot) + ';' + empty;
    EXPECT_EQ(BuildCardChannelList().toStdString(), expected.toStdString());

    Header().unitCount = 0;
    EXPECT_EQ(BuildCardChannelList(), QByteArray());
}

void SetRow(int r, const char* label, uint8_t high, uint8_t low) {
    channelTable[size_t(r)] = {};
    std::strcpy(channelTable[size_t(r)].label, label);
    channelTable[size_t(r)].visionBcd[0] = high;
    channelTable[size_t(r)].visionBcd[1] = low;
}

void SetFrequency(CardRecord& card, std::size_t high, std::size_t low, uint8_t h, uint8_t l) {
    card.bytes()[high] = h;
    card.bytes()[low] = l;
}

void EnableExtOutput(int unit, int slot, int output, const char* label) {
    uint8_t* ext = Extended(unit, slot).bytes();
    const uint16_t on = 1;
    std::memcpy(ext + ExtOutputFlagsOffset(output), &on, 2);
    std::memcpy(ext + ExtOutputLabelOffset(output), label, std::strlen(label));
}

TEST_F(ChannelListTest, TvChannelLinesWorkedOutByHand) {
    channelRowCount = 5;
    SetRow(0, "K 5", 0x17, 0x52);
    SetRow(1, "K 27", 0x51, 0x92);
    SetRow(2, "K 4", 0x06, 0x22);
    SetRow(3, "S 21", 0x30, 0x32);
    SetRow(4, "K 60", 0x78, 0x32);
    SetRow(5, "K 61", 0x79, 0x12); // behind the row count: not listed
    Header().unitCount = 1;

    // Slot 1: a digital twin card, A on K 27 and B on K 5.
    CardRecord& twin = Card(0, 0);
    twin.cardType = 0x70;
    std::strcpy(twin.outputChannel, "K 27");
    SetFrequency(twin, 37, 36, 0x51, 0x92);
    std::strcpy(twin.outputChannelB, "K 5");
    SetFrequency(twin, 849, 848, 0x17, 0x52);
    // Slot 2: an analog single-channel card also on K 27; its B is no output.
    CardRecord& analog = Card(0, 1);
    analog.cardType = 0x20;
    std::strcpy(analog.outputChannel, "K 27");
    SetFrequency(analog, 37, 36, 0x51, 0x92);
    std::strcpy(analog.outputChannelB, "S 21");
    // Slot 3: A switched off, B on K 4.
    CardRecord& half = Card(0, 2);
    half.cardType = 0x70;
    std::strcpy(half.outputChannel, "K 4");
    half.bytes()[29] = 0x10;
    std::strcpy(half.outputChannelB, "K 4");
    SetFrequency(half, 849, 848, 0x06, 0x22);
    // Slot 4: a four-input decoder, outputs 1 and 2 off, output 3 on K 60, output 4 off.
    CardRecord& decoder = Card(0, 3);
    decoder.cardType = 0xC6;
    decoder.bytes()[29] = decoder.bytes()[835] = 0x10;
    EnableExtOutput(0, 3, 2, "K 60");
    Modulator(Extended(0, 3), 2).outFrequency = 0x7832;
    std::memcpy(Extended(0, 3).bytes() + ExtOutputLabelOffset(3), "K 60", 4); // label, but not enabled
    // Slot 5: a four-input service filter, output 4 on K 5 from the output table.
    CardRecord& filter = Card(0, 4);
    filter.cardType = 0x95;
    filter.bytes()[29] = filter.bytes()[835] = 0x10;
    EnableExtOutput(0, 4, 3, "K 5");
    const uint16_t word = 0x1752;
    std::memcpy(Extended(0, 4).bytes() + kExtOutputTableOffset + 3 * kExtTableEntrySize, &word, 2);
    // Slot 6: the four-channel card: only channel C is on, on K 4.
    CardRecord& quad = Card(0, 5);
    quad.cardType = 0x58;
    quad.bytes()[29] = quad.bytes()[835] = quad.bytes()[836] = 0x10;
    std::memcpy(quad.bytes() + 67, "K 4", 3);
    SetFrequency(quad, 33, 32, 0x06, 0x22);
    std::memcpy(quad.bytes() + 873, "K 60", 4); // channel D, off

    const QByteArray expected = "{\"K5\", 175.20, D}\r\n"
                                "{\"K5\", 175.20, D}\r\n"
                                "{\"K27\", 519.20, D}\r\n"
                                "{\"K27\", 519.25, A}\r\n"
                                "{\"K4\", 62.20, D}\r\n"
                                "{\"K4\", 62.25, A}\r\n"
                                "{\"S21\", 303.25, 0}\r\n"
                                "{\"K60\", 783.25, A}";
    EXPECT_EQ(BuildTvChannelList().toStdString(), expected.toStdString());
    EXPECT_EQ(BuildMeasuringHandOver(QStringLiteral("/data/Hotel.w16")).toStdString(),
              (expected + "\r\n[Parameter]\r\n/data/Hotel.w16\r\n").toStdString());

    // Units beyond the count do not count: every row is then unused.
    Header().unitCount = 0;
    EXPECT_EQ(BuildTvChannelList().left(37), QByteArray("{\"K5\", 175.25, 0}\r\n{\"K27\", 519.25, 0}"));
}

TEST(MeasuringAddOnTest, TheHighestNumberedAddOnIsFound) {
    QTemporaryDir dir;
    EXPECT_EQ(FindMeasuringAddOn(dir.path()), QString());
    for (const char* name :
         {"TRIMVO_MP120.EXE", "trimvo_mp150.exe", "TRIMVO_MP201.EXE", "TRIMVO_MP099.EXE"}) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("TRIMVO_MP180.EXE"))); // a folder is no program
    EXPECT_EQ(FindMeasuringAddOn(dir.path()), QDir(dir.path()).filePath(QStringLiteral("trimvo_mp150.exe")));
}

} // namespace
