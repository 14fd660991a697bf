#include "app/project/channel_list_export.h"
#include "app/project/project_record.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

struct ChannelListTest : ::testing::Test {
    void SetUp() override { ResetProject(); }
    void TearDown() override { ResetProject(); }
};

TEST_F(ChannelListTest, CardChannelLinesWorkedOutByHand) {
    Header().unitCount = 1;
    SatInputEntry& input2 = Unit(0).satInputs[1];
    std::strcpy(input2.satelliteName, "Astra19");
    input2.polarisation = 'h';

    // Slot 1: a twin card (0x70), A on input 2 at 474.0 MHz, B labelled by its output channel with RF off.
    CardRecord& twin = Card(0, 0);
    twin.cardType = 0x70;
    std::strcpy(twin.programNameA, "Das Erste");
    twin.bytes()[38] = 1;
    twin.bytes()[36] = 0x47;
    twin.bytes()[37] = 0x40;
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
    fm.bytes()[36] = 0x02;
    fm.bytes()[37] = 0x50;

    // Slot 3: an ASI card (0x81) and a single-channel card (0x20) whose B stays empty.
    CardRecord& asi = Card(0, 2);
    asi.cardType = 0x81;
    std::strcpy(asi.programNameA, "Mux 1");
    CardRecord& single = Card(0, 3);
    single.cardType = 0x20;
    std::strcpy(single.programNameA, "Arte");
    std::strcpy(single.programNameB, "ghost");
    single.bytes()[36] = 0x01;
    single.bytes()[37] = 0x23;

    const QByteArray empty = " ; ; ; ; ;";
    QByteArray expected = "1; 1;2;Astra19;horiz./ low;474,0 MHz;Das Erste;\r\n"
                          "1;81;6; ; ;K22;no HF;\r\n"
                          "1; 2;1; ; ;102,50 MHz;Klassik;\r\n"
                          "1;82;" +
                          empty +
                          "\r\n"
                          "1; 3;1; ; ;ASI;Mux 1;\r\n"
                          "1;83;" +
                          empty + "\r\n1; 4;1; ; ;12,3 MHz;Arte;\r\n1;84;" + empty;
    for (int slot = 5; slot <= 8; ++slot)
        expected += "\r\n1; " + QByteArray::number(slot) + ';' + empty + "\r\n1;8" +
                    QByteArray::number(slot) + ';' + empty;
    EXPECT_EQ(BuildCardChannelList().toStdString(), expected.toStdString());

    Header().unitCount = 0;
    EXPECT_EQ(BuildCardChannelList(), QByteArray());
}

} // namespace
