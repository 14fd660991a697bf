/*
 * Runs head-end descriptions, the sample file and short texts written inline, through the parser
 * and checks the simulated devices that come out. The text builds devices in line order; card
 * lines fill slots of the unit above them, and measure, stream, tsinput, cam, service and program
 * lines refine the card above them. Expected values are worked out by hand and compared where a
 * card keeps them: its parameter image, its keyed items, its XML sections or the answer it gives
 * to a sub-command. Devices belong to the parsed description, so references to cards hold only
 * while that description is kept. Wrong texts must give no description and an error that begins
 * with the number of the offending line.
 */
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/septra_card.h"
#include "tools/headend-sim/tlv_card.h"
#include "tools/headend-sim/twin4_card.h"
#include "tools/headend-sim/xml_card.h"

#include <gtest/gtest.h>

using namespace headend_sim;

namespace {

// Devices are addressed by their position in the sample file, so adding, removing or moving a
// device line there shifts the indices used here. The modem is kept beside the device list and is
// not one of the 18.
TEST(DescriptionTest, SampleDescribesEveryKindOfDevice) {
    QString error;
    auto d = LoadDescription(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt", &error);
    ASSERT_TRUE(d) << error.toStdString();
    ASSERT_EQ(d->devices.size(), 18u);
    ASSERT_TRUE(d->modem);
    EXPECT_EQ(d->modem->number, "0123456");

    // The pointer form of the cast gives null for another kind of device, which the assertion
    // reports. The reference casts further down throw std::bad_cast instead.
    auto* unit = dynamic_cast<BaseUnit*>(d->devices[0].get());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->address, 1);
    EXPECT_EQ(unit->deviceCode, 0x6005);
    EXPECT_EQ(unit->SlotCount(), 8);
    EXPECT_EQ(unit->cards[0].type, 0x81);
    EXPECT_EQ(unit->cards[0].software, 0x24);
    EXPECT_EQ(unit->cards[0].option, 'a');
    // Only the nine letters of the name are compared. The field holds up to 16 characters, and
    // what stands behind the name is not checked here.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(unit->description.data()), 9), "Roof east");
    EXPECT_EQ(unit->inputs[1].band, 'H');

    // A # inside quotes belongs to the value, while the one behind the closing quote starts a
    // comment. In "Room #2" the character sits at index 5, after four letters and a space.
    auto hashed = ParseDescription("unit 1 model=0x6005 description=\"Room #2\" # comment", &error);
    ASSERT_TRUE(hashed) << error.toStdString();
    EXPECT_EQ(dynamic_cast<BaseUnit&>(*hashed->devices[0]).description[5], '#');

    // Slot counts of the first five devices in file order. They follow from each unit's model, and
    // all five must be base units for the casts to succeed.
    const int slotCounts[] = {8, 5, 8, 5, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dynamic_cast<BaseUnit&>(*d->devices[size_t(i)]).SlotCount(), slotCounts[i]) << i;
    // Vector positions are slot numbers less one, so encoders[3] and encoders[4] are the cards in
    // slots 4 and 5 of the third device.
    const auto& encoders = dynamic_cast<BaseUnit&>(*d->devices[2]).cards;
    ASSERT_TRUE(encoders[3].tlv && encoders[4].tlv);
    EXPECT_EQ(encoders[3].tlv->status[1], 0x80);
    EXPECT_EQ(encoders[4].tlv->status[8], 1) << "output 1 reports a fault";
    EXPECT_EQ(encoders[4].tlv->status[14], 0x80);
    EXPECT_EQ(dynamic_cast<Splitter&>(*d->devices[5]).configuration, 0x04);
    EXPECT_EQ(dynamic_cast<BusController&>(*d->devices[6]).identificationCode, "12345678");
}

// Faults written on a device line. busy=3:4 is a count and the status to answer with, and
// refuse=224:0x03 is a status and the one command it applies to. The trailing comment must not be
// read as one more switch, since unknown words on a unit line are refused.
TEST(DescriptionTest, FaultSwitches) {
    QString error;
    auto d = ParseDescription("unit 1 model=0x6001 busy=3:4 refuse=224:0x03 slow=20 echo # faults\n"
                              "splitter 31 busy silent badsum fragment\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const Faults& a = d->devices[0]->faults;
    EXPECT_EQ(a.busyCount, 3);
    EXPECT_EQ(a.busyStatus, 4);
    EXPECT_EQ(a.refusal, 224);
    EXPECT_EQ(a.refusalCommand, 3);
    EXPECT_EQ(a.delayMs, 20);
    EXPECT_TRUE(a.echoOnly);
    const Faults& b = d->devices[1]->faults;
    // A bare busy carries no count and is kept as -1, which sets it apart from a number such as
    // the 3 above and from the 0 of a card without the fault.
    EXPECT_EQ(b.busyCount, -1);
    EXPECT_TRUE(b.silent && b.badChecksum && b.fragments);
}

// Card faults stay with the card whose line names them. Card 1 has a counted badcrc=2 and a bare
// busy, card 2 a bare badcrc, and card 3 names none and so shows the defaults.
TEST(DescriptionTest, CardFaultsOfParameterStreamCards) {
    QString error;
    auto d = ParseDescription(
        "unit 1 model=0x6005\n card 1 type=0xF8 badcrc=2 busy\n card 2 type=0xC4 endless badcrc\n"
        " card 3 type=0x95\n",
        &error);
    ASSERT_TRUE(d) << error.toStdString();
    // An unchecked cast, valid because the only device line in this text is a unit.
    const auto& cards = static_cast<BaseUnit&>(*d->devices[0]).cards;
    ASSERT_TRUE(cards[0].tlv && cards[1].tlv && cards[2].tlv);
    EXPECT_EQ(cards[0].tlv->faults.badCrc, 2);
    EXPECT_EQ(cards[0].tlv->faults.busy, -1);
    EXPECT_FALSE(cards[0].tlv->faults.endless);
    EXPECT_TRUE(cards[1].tlv->faults.endless);
    EXPECT_EQ(cards[1].tlv->faults.badCrc, -1);
    EXPECT_EQ(cards[2].tlv->faults.busy, 0);
    // The size is tested first, so the check holds whether the unit keeps a vector entry for the
    // unused slot or not. Either way, a slot without a card line must have no parameter-stream
    // state.
    EXPECT_FALSE(cards.size() > 3 && cards[3].tlv);
}

// The measurement answers, byte for byte as the tables lay them out.
TEST(DescriptionTest, MeasureLinesSetTheAnswersOfEachDialect) {
    // Three cards that answer measurements in three layouts. Each measure line goes to the nearest
    // card line above it, so card 1 takes the first two, and the inputs are numbered afresh for
    // every card.
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 1 type=0x81\n"
                              "measure 1 status=2 value1=0x1234 value2=5 value3=0x0102\n"
                              "measure 2 status=1 value3=7\n"
                              "card 2 type=0x98\n"
                              "measure 1 status=0x0C level=55 snr=0xFFF6 ber=0x1505\n"
                              "card 3 type=0xA2\n"
                              "measure 2 fm=0x0B,60,42,0xFE,80,3\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    auto& unit = dynamic_cast<BaseUnit&>(*d->devices[0]);
    const Measurements& classic = unit.cards[0].classic.measured;
    // Seven bytes per input: status, then three 16-bit values, high byte first. Input 1 gives 02
    // 1234 0005 0102. Input 2 sets only status and value3, so its other values are zero: 01 0000
    // 0000 0007. Request 0x46 returns both inputs here, and 0xC6 the second alone.
    EXPECT_EQ(ClassicSignalReply(classic, 0x46).toHex(), "02123400050102"
                                                         "01000000000007");
    EXPECT_EQ(ClassicSignalReply(classic, 0xC6).toHex(), "01000000000007");
    ASSERT_TRUE(unit.cards[1].tlv);
    // Input 1, then 0x11, which no key of the measure line sets, then status 0C, level 55 as 37,
    // snr FFF6 and ber 1505. The reception details below begin with the same three bytes 01 11 0C.
    EXPECT_EQ(TlvSignalQuality(unit.cards[1].tlv->measured, 1).toHex(), "01110c37fff61505");
    EXPECT_EQ(TlvReceptionDetails(unit.cards[1].tlv->measured, 1).toHex(),
              "01110c1af43000070002000000000000");
    // The same request 0x46 gives another layout on this card type: four inputs of six bytes each.
    // The values of fm= are the second group, 0B 3C 2A FE 50 03, with 60, 42 and 80 as 3C, 2A and
    // 50. Inputs without a measure line stay zero.
    EXPECT_EQ(ClassicSignalReply(unit.cards[2].classic.measured, 0x46).toHex(), "000000000000"
                                                                                "0b3c2afe5003"
                                                                                "000000000000"
                                                                                "000000000000");
}

// FM output frequencies as four BCD digits of 10 kHz, low pair first, 100 MHz
// and above less 100 MHz: channels A and B in the card image, the further
// programs in the auxiliary block.
TEST(DescriptionTest, FmOutputFrequencies) {
    // Frequencies past the second go to the auxiliary block, four bytes per output: flags,
    // deviation, low pair, high pair. On card 2 the third, 100.00, becomes 00 28 00 00 and the
    // fourth, 108, becomes 00 28 00 08, because both lose 100 MHz before they are coded.
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 1 type=0x52 fmout=88.50,104.50\n"
                              "card 2 type=0xA2 fmout=87.5,99.20,100.00,108\n"
                              "card 3 type=0x4A fmout=95.05\n"
                              "card 4 type=0x52\n"
                              "card 5 type=0x84 fmout=88.50,92.30,102.50\n"
                              "card 6 type=0xDC\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    auto& unit = dynamic_cast<BaseUnit&>(*d->devices[0]);
    // Takes a slot counted from 0 and a byte of that card's image. Bytes 11 and 12 hold channel
    // A's frequency, and 24 and 25 channel B's, 13 bytes further on.
    const auto image = [&](int slot, int at) { return unit.cards[size_t(slot)].parameters[size_t(at)]; };
    // 88.50 MHz is 8850 steps of 10 kHz, stored as 50 88. 104.50 loses 100 MHz, leaving 0450,
    // stored as 50 04.
    EXPECT_EQ(image(0, 11), 0x50);
    EXPECT_EQ(image(0, 12), 0x88);
    EXPECT_EQ(image(0, 24), 0x50);
    EXPECT_EQ(image(0, 25), 0x04);
    EXPECT_EQ(image(1, 11), 0x50);
    EXPECT_EQ(image(1, 12), 0x87);
    EXPECT_EQ(image(1, 24), 0x20);
    EXPECT_EQ(image(1, 25), 0x99);
    // 95.05 is stored as 05 95, which shows that the last digit, 10 kHz, is kept. A frequency with
    // a third decimal, such as 88.505, is refused in the table of mistakes below.
    EXPECT_EQ(image(2, 11), 0x05);
    EXPECT_EQ(image(2, 12), 0x95);
    // Outputs 3 and 4 keep their deviation (0 dB, 40) beside the frequencies.
    EXPECT_EQ(unit.cards[1].classic.Answer(0x00, {})->toHex(),
              "002800000028000800000000000000000000000000000000");
    // A card without the key keeps its image and auxiliary block empty.
    EXPECT_EQ(image(3, 11) | image(3, 12) | image(3, 24) | image(3, 25), 0);
    // The block must still come at its full length of 24 zero bytes. An empty answer would not
    // pass.
    EXPECT_EQ(unit.cards[3].classic.Answer(0x00, {}), QByteArray(24, '\0'));
    // The multi-output FM cards put every output out in stereo at 0 dB, as
    // their sheet programs an output without a program; the two-output card
    // has no outputs in its auxiliary block.
    for (int slot : {4, 5}) {
        // Bytes 9 and 10 are the flags and deviation of output 1, and 22 and 23 those of output 2.
        // Card 6 has no fmout= and carries these values all the same, so they come from the card
        // type and not from the key.
        EXPECT_EQ(image(slot, 9), 0x01);
        EXPECT_EQ(image(slot, 10), 40);
        EXPECT_EQ(image(slot, 22), 0x01);
        EXPECT_EQ(image(slot, 23), 40);
    }
    // Six groups of four bytes for outputs 3 to 8, each starting 01 28 for stereo and deviation
    // 40. Output 3 also has 102.50, stored as 50 02, and the others have frequency zero.
    EXPECT_EQ(unit.cards[4].classic.Answer(0x00, {})->toHex(),
              "012850020128000001280000012800000128000001280000");
    // The card without further outputs still answers with a block of 24 bytes, and here even the
    // stereo flag and the deviation are absent.
    EXPECT_EQ(unit.cards[5].classic.Answer(0x00, {}), QByteArray(24, '\0'));
}

// outputs= of a multi-output FM card: each output's program slot answers the
// program chosen from tuner A or B, [output][service][TS-ID][0][name][0], and
// an output fed from tuner B says so in its flags (bit 2).
TEST(DescriptionTest, MultiOutputFmCardKeepsTheProgramsOfItsOutputs) {
    // A card with two tuners, A with the programs Nord and Sued under TS-ID 0501, and B with Ost
    // under 0502. Position in outputs= is the output number, and A2 means the second program of
    // tuner A.
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 1 type=0x84 programs=\"Nord,Sued\" programsb=\"Ost\" tsid=0501,0502 "
                              "outputs=A2,B1,A1\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    Card& card = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[0];
    // Reads an output's program slot through sub-command 0x04, whose one data byte is the output
    // number, counted from 1.
    const auto slot = [&](int output) {
        return card.classic.Answer(0x04, QByteArray(1, char(output)))->toHex();
    };
    // The service is two bytes, the tuner (1 for A, 2 for B) and then the program's place in its
    // list. A2 on output 1 therefore reads 01, 0102, 0501, 00, name, 00, and B1 on output 2 has
    // service 0201 with tuner B's TS-ID 0502.
    EXPECT_EQ(slot(1), "010102050100" + QByteArray("Sued").toHex() + "00");
    EXPECT_EQ(slot(2), "020201050200" + QByteArray("Ost").toHex() + "00");
    EXPECT_EQ(slot(3), "030101050100" + QByteArray("Nord").toHex() + "00");
    // The flags of outputs 1 and 2 are in the image at bytes 9 and 22, and those of output 3 are
    // the first byte of the auxiliary block. Of these three only output 2 is fed from tuner B, so
    // only there is the bit set.
    EXPECT_EQ(card.parameters[9] & 0x04, 0);
    EXPECT_EQ(card.parameters[22] & 0x04, 0x04);
    EXPECT_EQ(uint8_t(card.classic.Answer(0x00, {})->at(0)) & 0x04, 0); // output 3
    // The card has searched: a slot written with a program's service and TS-ID keeps its name.
    ASSERT_TRUE(SeptraSubAnswer(card, 0x03, QByteArray::fromHex("0402010502")));
    // The write carried output 4, service 0201 and TS-ID 0502 but no name. Reading Ost back shows
    // that the card found the name by those identifiers among the programs it received.
    EXPECT_EQ(slot(4), "040201050200" + QByteArray("Ost").toHex() + "00");
}

TEST(DescriptionTest, MistakesNameTheirLine) {
    // The expected text is only the beginning of the message, so many entries stop in the middle
    // of a sentence. Several sit just beyond a limit accepted elsewhere: 108.01 against 108, or
    // card 6 on a unit with five slots. A new unit line also ends the card before it, so a measure
    // line directly below that unit has no card to belong to.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"unit 1 model=0x7001", "line 1: no base unit has the device code 0x7001"},
        {"unit 1", "line 1: unit needs model="},
        {"\nunit 1 model=0x6001\ncard 6 type=0x81", "line 3: \"6\" is not a number from 1 to 5"},
        {"card 1 type=0x81", "line 1: a card line belongs below a unit line"},
        {"unit 1 model=0x6001\ninput 0 name=x", "line 2: an input line belongs below a unit with inputs"},
        {"unit 1 model=0x6005 colour=red", "line 1: unit takes no colour="},
        {"unit 1 model=0x6005 loud", "line 1: unit takes no \"loud\""},
        {"unit 1 model=0x6005 refuse=100", "line 1: \"100\" is not a number from 129 to 255"},
        {"unit 1 model=0x6005 refuse=224:0x03:0x25", "line 1: refuse= takes STATUS[:COMMAND[:SUB]]"},
        {"unit 1 model=0x6005 busy=2:7", "line 1: \"7\" is not a number from 2 to 4"},
        {"unit 1 model=0x6005 description=\"seventeen letters\"", "line 1: description= holds at most 16"},
        {"unit 1 model=0x6005 description=\"open", "line 1: a quote is not closed"},
        {"modem\nmodem", "line 2: one modem only"},
        {"controller 7", "line 1: the controller's address is always 242"},
        {"router 1", "line 1: unknown line \"router\""},
        {"unit 1 model=0x6005\ncard 1 type=0xD1 clock=24:00", "line 2: clock is HH:MM, HH:MM/MJD or none"},
        {"unit 1 model=0x6005\ncard 1 type=0x70\nstream pidsA=1",
         "line 3: a stream line belongs below a twin-4"},
        {"unit 1 model=0x6005\ncard 1 type=0x76\nstream pidsA=0x2000",
         "line 3: pidsA= takes PIDs 0 to 0x1FFF"},
        {"unit 1 model=0x6005\ncard 1 type=0x76\nstream name=x",
         "line 3: name= and pids= belong to a service="},
        {"unit 1 model=0x6005\ncard 1 type=0x81 endless",
         "line 2: busy, badcrc and endless belong to cards with"},
        {"unit 1 model=0x6005\nmeasure 1 snr=1", "line 2: a measure line belongs below a card line"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nunit 2 model=0x6005\nmeasure 1 snr=1",
         "line 4: a measure line belongs below a card line"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nmeasure 5 snr=1",
         "line 3: measure needs an input from 1 to 4"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nmeasure 1 snr=high", "line 3: measure snr= takes a number"},
        {"unit 1 model=0x6005\ncard 1 type=0x81\nmeasure 1 hue=3", "line 3: measure takes no hue="},
        {"unit 1 model=0x6005\ncard 1 type=0xA2\nmeasure 1 fm=1,2", "line 3: fm= takes six bytes"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 fmout=87.40", "line 2: \"87.40\" is no FM frequency"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 inputs=90.00:A",
         "line 2: inputs= belongs to the FM converter"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 outputs=A1", "line 2: programsb=, tsid= and outputs= belong"},
        {"unit 1 model=0x6005\ncard 1 type=0xDC outputs=A1,A2,B1", "line 2: outputs= names more outputs"},
        {"unit 1 model=0x6005\ncard 1 type=0xDC outputs=A4", "line 2: outputs= takes An or Bn"},
        {"unit 1 model=0x6005\ncard 1 type=0xDC outputs=C1", "line 2: outputs= takes An or Bn"},
        {"unit 1 model=0x6005\ncard 1 type=0xA2 inputs=120.00:A", "line 2: inputs= takes FREQUENCY:NAME"},
        {"unit 1 model=0x6005\ncard 1 type=0xA2 inputs=90.00", "line 2: inputs= takes FREQUENCY:NAME"},
        {"unit 1 model=0x6005\ncard 1 type=0xA2 inputs=90:A,91:B,92:C,93:D,94:E",
         "line 2: inputs= takes at most four"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 fmout=88.50,108.01", "line 2: \"108.01\" is no FM frequency"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 fmout=88.505", "line 2: \"88.505\" is no FM frequency"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 fmout=FM1", "line 2: \"FM1\" is no FM frequency"},
        {"unit 1 model=0x6005\ncard 1 type=0x4A fmout=88.50,92.30",
         "line 2: fmout= takes one frequency on this card type"},
        {"unit 1 model=0x6005\ncard 1 type=0xA2 fmout=88,89,90,91,92,93,94,95,96",
         "line 2: fmout= takes at most eight frequencies"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 tuning=1744/22000", "line 2: tuning= belongs to the digital"},
        {"unit 1 model=0x6005\ncard 1 type=0x61 tuning=1744/22000,2204/27500",
         "line 2: tuning= takes IF/RATE of channel A, and of B on twin cards"},
        {"unit 1 model=0x6005\ncard 1 type=0x70 tuning=1744", "line 2: tuning= takes the SAT IF"},
        {"unit 1 model=0x6005\ncard 1 type=0x70 tuning=900/22000", "line 2: tuning= takes the SAT IF"},
        {"unit 1 model=0x6005\ncard 1 type=0xCC tuning=1744/22000",
         "line 2: tuning= belongs to the satellite inputs of the four-input decoder"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 rfout=306.0", "line 2: rfout= belongs to parameter-stream"},
        {"unit 1 model=0x6005\ncard 1 type=0x96 rfout=306.0,314.0,322.0,330.0,338.0",
         "line 2: rfout= takes at most 4 frequencies"},
        {"unit 1 model=0x6005\ncard 1 type=0xF9 rfout=306.0,314.0,322.0",
         "line 2: rfout= takes at most 2 frequencies"},
        {"unit 1 model=0x6005\ncard 1 type=0xC6 cable=474.0",
         "line 2: cable= belongs to the cable/terrestrial"},
        {"unit 1 model=0x6005\ncard 1 type=0xCC cable=474.0,482.0,490.0",
         "line 2: cable= takes the frequencies of inputs 1 and 2"},
        {"unit 1 model=0x6005\ncard 1 type=0x96 routes=1:1\ntsinput 1 tsid=1 onid=1",
         "line 2: routes= belongs to router and service-filter cards"},
        {"unit 1 model=0x6005\ncard 1 type=0x76\nstream locks=0441:0001", "line 3: locks= takes TSID:ONID"},
        {"unit 1 model=0x6005\ncard 1 type=0x98 tuning=1744/22000,1744/22000,1744/22000",
         "line 2: tuning= takes IF/RATE of channel A"},
        {"unit 1 model=0x6005\ncard 1 type=0x66 level=11", "line 2: level= belongs to the satellite-to-PAL"},
        {"unit 1 model=0x6005\ncard 1 type=0x66 norm=secam", "line 2: norm= belongs to the satellite-to-PAL"},
        {"unit 1 model=0x6005\ncard 1 type=0x68 norm=1", "line 2: norm= belongs to the satellite-to-PAL"},
        // A fifth symbol-rate digit only where the card keeps one apart.
        {"unit 1 model=0x6005\ncard 1 type=0x70 tuning=1744/22005", "line 2: tuning= takes the SAT IF"},
        {"unit 1 model=0x6005\ncard 1 type=0x9A asi=1", "line 2: asi= belongs to the four-input service"},
        {"unit 1 model=0x6005\ncard 1 type=0x9C asi=3", "line 2: asi= takes the inputs 1 and 2"},
        {"unit 1 model=0x6005\ncard 1 type=0x96 tsids=0481,xyz", "line 2: tsids= takes hexadecimal"},
        {"unit 1 model=0x6005\ncard 1 type=0xF9 encoder=0033:0010",
         "line 2: encoder= belongs to the audio/video"},
        {"unit 1 model=0x6005\ncard 1 type=0x6E encoder=0033", "line 2: encoder= takes TSID:ONID"},
        {"unit 1 model=0x6005\ncard 1 type=0x6E encoder=0033:0010:NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
         "line 2: encoder= takes TSID:ONID in hexadecimal and a service name of up to 32"},
        {"unit 1 model=0x6005\ncard 1 type=0xF8 locks=044D:0001",
         "line 2: locks= belongs to the service-filter"},
        {"unit 1 model=0x6005\ncard 1 type=0x52 tsids=0481", "line 2: tsids= belongs to parameter-stream"},
        {"unit 1 model=0x6005\ncard 1 type=0x96 ci",
         "line 2: programs, searchbusy, namedelay, searchzero and ci"},
        {"network id=0x10000", "line 1: \"0x10000\" is not a number"},
        {"network name=x\nnetwork name=y", "line 2: a second network line"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by the case before cannot satisfy this
        // one.
        QString error;
        EXPECT_FALSE(ParseDescription(c.text, &error)) << c.text;
        // Comparing the beginning lets the rest of a message be reworded without touching the
        // table, but its line number and first words are fixed.
        EXPECT_TRUE(error.startsWith(c.error)) << c.text << " gave: " << error.toStdString();
    }
}

// A configured card's tuning and lock identifiers: read card answers the
// SAT IF and symbol rate of both channels as BCD pairs, and the twin-4 card
// keeps channel B's lock identifiers as the program wrote them.
// What a CAM was left to descramble, worked out by hand: item 135 (1, 1)
// with the transport stream's IDs and each whole service; mistakes refused.
TEST(DescriptionTest, CamLineKeepsTheServicesItDescrambles) {
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 2 type=0xF9 ci\n"
                              "cam 1 tsid=0x0472 onid=0x0001 services=0x0611,0x0612\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const TlvCard& card = *dynamic_cast<BaseUnit&>(*d->devices[0]).cards[1].tlv;
    // The key is tag 135 (0x87) followed by 1, 1, and the value repeats those two bytes. Then come
    // 00, TS-ID 0472, original network ID 0001, the count 2, and each service followed by a zero
    // byte: 0611 00 and 0612 00.
    EXPECT_EQ(card.items.value(QByteArray("\x87\x01\x01", 3)).toHex(' '),
              QByteArray("01 01 00 04 72 00 01 02 06 11 00 06 12 00"));
    // The identifiers are required, service number 0 is not accepted, and a line with only a TS-ID
    // is incomplete. Just the refusal is checked, not the wording of the message.
    for (const char* line : {"cam 1 services=0x0611", "cam 1 tsid=1 onid=1 services=0", "cam 1 tsid=1"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseDescription(
            QStringLiteral("unit 1 model=0x6005\ncard 2 type=0xF9 ci\n") + QLatin1String(line), &error));
    }
}

// The network line, worked out by hand: what a classic QAM card keeps behind
// 0x35/0x39 and a router behind items 32 and 76.
TEST(DescriptionTest, NetworkLineFillsWhatEveryCardKeeps) {
    // One network line before any unit reaches cards of different kinds, each of which keeps it in
    // its own form. The third card is there to compare a two-output router with the one in slot 2.
    QString error;
    auto d = ParseDescription("network options=0x8F id=0x0DE0 pid=0x0010 name=\"Net\"\n"
                              "unit 1 model=0x6005\n"
                              "card 1 type=0x70\n"
                              "card 2 type=0xF8\n"
                              "card 3 type=0xC1\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    auto& unit = dynamic_cast<BaseUnit&>(*d->devices[0]);
    // Options 8F, a zero byte, then the network ID 0DE0 with its high byte first. The length is
    // given explicitly because the value contains a zero byte, at which a plain string literal
    // would end.
    EXPECT_EQ(unit.cards[0].classic.Block(0x36), QByteArray("\x8F\x00\x0D\xE0", 4));
    // The name follows its length, 3, and is filled with zeros to 14 bytes, so the answer is 17
    // bytes long however short the name is.
    EXPECT_EQ(unit.cards[0].classic.Answer(0x40, QByteArray(1, '\0')),
              QByteArray("\x00\x40\x03Net", 6) + QByteArray(11, '\0'));
    const TlvCard& router = *unit.cards[1].tlv;
    EXPECT_EQ(router.items.value(QByteArray(1, char(32))), QByteArray("\x03\x0D\xE0\x03Net\x00", 8));
    // Output 3: NIT processing and buffering, NIT from the controller (8),
    // PID 16, EIT PIDs 0x12, TDT/TOT from input 3; the other tables as the
    // SI page keeps them with SI processing off: from input A (the CAT
    // marked 9) on their standard PIDs, EIT other at priority 1. The
    // two-output router has no such page for its output 3.
    const auto siItem = [](std::initializer_list<int> words) {
        // Builds the expected item from the output number, 3, and a list of 16-bit words, each
        // stored high byte first. The word 0x44 becomes 00 44, and 22 words give 45 bytes in all.
        QByteArray si(1, '\x03');
        for (const int w : words)
            si += char(w >> 8) + QByteArray(1, char(w));
        return si;
    };
    // The network line's pid=0x0010 is the seventh word, 16, right behind the 8 for a NIT from the
    // controller.
    EXPECT_EQ(router.items.value(QByteArray(1, char(76)) + '\x03'),
              siItem({0x44, 1,    0, 9,    1,    8,    16, 1, 0x11, 1,    0x11,
                      1,    0x11, 1, 0x12, 0x11, 0x12, 3,  1, 0x12, 0x11, 0x12}));
    // The same 22 positions as above. What the network line and the time tables need (0x44, 8, 16,
    // 3 and the PIDs 0x12) is equal, while each word that belongs to the missing SI page is zero.
    EXPECT_EQ(unit.cards[2].tlv->items.value(QByteArray(1, char(76)) + '\x03'),
              siItem({0x44, 0, 0, 0, 0, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0x12, 3, 0, 0x12, 0, 0x12}));
}

// Frequencies and symbol rates are followed from the description text into the card image, where
// they are digit pairs with the low pair first, and into the XML document of the decoder cards,
// where they are plain decimal text.
TEST(DescriptionTest, TuningAndLockIdentifiersOfConfiguredCards) {
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 1 type=0x76 tuning=1744/22000,2204/27500\n"
                              "stream ids=0x0441,0x0001 locks=0441:0001,044D:0002\n"
                              "card 2 type=0xF7 rfout=386.0\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& card = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[0];
    const auto p = [&](int i) { return int(card.parameters[size_t(i)]); };
    // 1744 MHz is stored as 44 17. The symbol rate 22000 drops its last digit and 2200 is stored
    // as 00 22, which is why a rate such as 22005 is refused for a card that keeps only four
    // digits.
    EXPECT_EQ(QList<int>({p(2), p(3), p(5), p(6)}), QList<int>({0x44, 0x17, 0x00, 0x22}));
    // Channel B repeats the layout 13 bytes further on: 2204 as 04 22, and 27500 shortened to 2750
    // as 50 27.
    EXPECT_EQ(QList<int>({p(15), p(16), p(18), p(19)}), QList<int>({0x04, 0x22, 0x50, 0x27}));
    EXPECT_EQ(p(17), 0x30) << "channel B as its dialog stores it: off, spectrum bit set";
    // 0xF7 with channel B's output 8 MHz above A's, as the unit overview sets it.
    const auto& f7 = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[1].parameters;
    // Output frequencies count steps of 100 kHz. 386.0 is 3860, stored as 60 38. Only channel A's
    // frequency is in the text, and B's 394.0, stored as 40 39, is derived by adding 8 MHz.
    EXPECT_EQ(QList<int>({f7[11], f7[12], f7[17], f7[24], f7[25]}),
              QList<int>({0x60, 0x38, 0x30, 0x40, 0x39}));
    ASSERT_TRUE(card.twin4);
    // locks= lists channel A first, so the second pair, 044D:0002, is channel B's. The identifiers
    // in ids= must not end up here.
    EXPECT_EQ(card.twin4->tsIdB, 0x044D);
    EXPECT_EQ(card.twin4->onIdB, 0x0002);

    // The satellite-to-PAL card and a QAM card's output in the image; a
    // four-input decoder tells its tuning in its document as well.
    d = ParseDescription("unit 1 model=0x6005\n"
                         "card 1 type=0x68 tuned=1 tuning=1744/22000 rfout=599.2\n"
                         "card 2 type=0x61 rfout=322.0\n"
                         "card 3 type=0xC6 decoders=0x0101 tuning=2204/27500\n"
                         "service 1 0x0101 name=\"Das Erste\"\n"
                         "card 4 type=0xCC cable=474.0\n"
                         "card 5 type=0xD5 rfout=631.2\n"
                         "card 6 type=0x90 rfout=330.0,334.0\n"
                         "card 7 type=0x7A rfout=306.0,314.0\n"
                         "card 8 type=0x70 rfout=314.0,322.0\n",
                         &error);
    ASSERT_TRUE(d) << error.toStdString();
    // The references card and f7 and the lambda p belong to the description that d held before the
    // assignment. From here on only cards may be used.
    const auto& cards = dynamic_cast<BaseUnit&>(*d->devices[0]).cards;
    // SAT IF 1744 begins with the pair 44 at byte 2, and the output 599.2 MHz is 5992 steps of 100
    // kHz, stored as 92 59 at bytes 11 and 12.
    EXPECT_EQ(QList<int>({cards[0].parameters[2], cards[0].parameters[8], cards[0].parameters[11],
                          cards[0].parameters[12]}),
              QList<int>({0x44, 0x00, 0x92, 0x59}));
    const auto& qam = cards[1].parameters;
    // 322.0 MHz is 3220 steps, stored as 20 32 in the last two of these bytes.
    EXPECT_EQ(QList<int>({qam[4], qam[8], qam[9], qam[10], qam[11], qam[12]}),
              QList<int>({0x00, 0x50, 0x00, 0x69, 0x20, 0x32}));
    // Channel A's output parameters of the twin QAM cards with a channel
    // grid carry it (B 4 MHz above A: 1, 8 MHz: 3); 0x70 has none.
    EXPECT_EQ(QList<int>({cards[5].parameters[8], cards[5].parameters[21], cards[6].parameters[8],
                          cards[7].parameters[8]}),
              QList<int>({0x51, 0x50, 0x53, 0x50}));
    const auto& decoder = cards[4].parameters;
    // 631.2 MHz is 6312 steps of 100 kHz, stored as 12 63.
    EXPECT_EQ(QList<int>({decoder[8], decoder[11], decoder[12]}), QList<int>({0x00, 0x12, 0x63}));
    ASSERT_TRUE(cards[2].xml);
    // The document gives the symbol rate in full, 27500, and the SAT IF in MHz. The image must
    // hold the same 2204 as digit pairs 04 22, so a change to one form has to be made in the other
    // as well.
    const QByteArray input = cards[2].xml->Sections().at(QStringLiteral("input 1"));
    EXPECT_TRUE(input.contains("<in_on>on</in_on>") && input.contains("<freq>2204</freq>") &&
                input.contains("<symrate>27500</symrate>"))
        << input.toStdString();
    EXPECT_EQ(QList<int>({cards[2].parameters[2], cards[2].parameters[3]}), QList<int>({0x04, 0x22}));
    // Its decoder takes the service from input 1.
    EXPECT_TRUE(
        cards[2].xml->Sections().at(QStringLiteral("decoder 1")).contains("<input_sel>1</input_sel>"));
    // The same freq element counts in 100 kHz for a cable input, so 474.0 MHz reads 4740, where
    // the satellite input above reads plain MHz.
    const QByteArray cable = cards[3].xml->Sections().at(QStringLiteral("input 1"));
    EXPECT_TRUE(cable.contains("<in_on>on</in_on>") && cable.contains("<freq>4740</freq>") &&
                cable.contains("<search_mode>dvbc</search_mode>"))
        << cable.toStdString();
}

// A set-up encoder, worked out by hand: the block its dialog sets on a card
// never set (item 80), with the service name typed there when one is given,
// its stream's identifiers on the COFDM and ASI outputs (items 77 and 70)
// and in its service list; the image tells its output without a switched RF
// filter.
TEST(DescriptionTest, EncoderKeepsItsSetUp) {
    // Slot 5 is described before slot 4 to show that the card lines of a unit need no order. One
    // encoder is given no service name, the other a name that itself contains a colon, so only the
    // first two colons separate fields.
    QString error;
    auto d = ParseDescription("unit 3 model=0x6004\ncard 5 type=0x6F rfout=362.0 encoder=0034:0010\n"
                              "card 4 type=0x6E rfout=394.0 encoder=\"0033:0010:Lobby: Cam 1\"\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& cards = dynamic_cast<BaseUnit&>(*d->devices[0]).cards;
    // Looks an item up by its tag and one more key byte and returns it as spaced hex text. A
    // missing item gives an empty text, which fails the comparison.
    const auto item = [&](int slot, int tag, char first) {
        return cards[size_t(slot)].tlv->items.value(QByteArray(1, char(tag)) + first).toHex(' ');
    };
    // The last byte is the length of the service name, 00 as none was given. The named encoder
    // below has the same block with 0c there, for the twelve characters that follow.
    EXPECT_EQ(item(4, 80, '\0'), "00 00 60 02 00 13 88 00 80 01 01 01 02 01 03 01 02 01 00 00 00");
    // Output 1, TS-ID 0034, original network ID 0010, and further on the output frequency in kHz
    // as four bytes: 362.0 MHz is 362000, or 00 05 86 10.
    EXPECT_EQ(item(4, 77, '\1'), "01 00 34 00 10 00 01 00 05 86 10 00 02 11 00 00");
    EXPECT_EQ(item(4, 70, '\1'), "01 00 34 00 10 00 01 00 00 27 10");
    EXPECT_EQ(cards[4].parameters[4], 0x40);
    EXPECT_EQ(item(3, 80, '\0'), "00 00 60 02 00 13 88 00 80 01 01 01 02 01 03 01 02 01 00 00 0c " +
                                     QByteArray("Lobby: Cam 1").toHex(' '));
    // left(14) counts characters of the hex text, which is five bytes: the output number and the
    // two identifiers.
    EXPECT_EQ(item(3, 69, '\1').left(14), "01 00 33 00 10");
    // Its service list (sub-command 0x50): the one service, named, under its
    // identifiers, which its network information (0x42) tells as valid.
    EXPECT_EQ(cards[3].tlv->ServiceList(1).toHex(' '),
              "00 15 01 00 33 00 10 01 01 00 01 0c " + QByteArray("Lobby: Cam 1").toHex(' '));
    // TS-ID 0033, original network ID 0010 and the final 01 that marks them as valid.
    EXPECT_EQ(cards[3].classic.networkIds.left(5).toHex(' '), "00 33 00 10 01");
}

// A service filter's inputs keep the identifiers they lock on beside the
// tuning routes= gives them; the stream they receive keeps its own.
TEST(DescriptionTest, ServiceFilterInputsKeepTheirLockIdentifiers) {
    // Each input deliberately locks on identifiers that differ from those of the stream it
    // receives (044D against 0476), so a mix-up of the two shows in the items below.
    QString error;
    auto d = ParseDescription("unit 13 model=0x6005\n"
                              "card 3 type=0xFA routes=1:1,2:2 locks=044D:0001,0441:0002\n"
                              "tsinput 1 tsid=0x0476 onid=0x0001 pids=0,17,20\n"
                              "tsinput 2 tsid=0x0477 onid=0x0001 pids=0,17,20\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& card = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[2];
    ASSERT_TRUE(card.tlv);
    const auto item = [&](int tag, QByteArray key) {
        return card.tlv->items.value(QByteArray(1, char(tag)) + key).toHex(' ');
    };
    // Input 1, lock identifiers 044D and 0001, then the tuning in binary and not as digit pairs:
    // 06D0 is 1744 MHz and 6B6C is a symbol rate of 27500. This tuning comes with routes=, as the
    // text names none.
    EXPECT_EQ(item(72, "\x01"), "01 04 4d 00 01 00 01 06 d0 6b 6c 00");
    EXPECT_EQ(item(72, "\x02"), "02 04 41 00 02 00 01 06 d0 6b 6c 00");
    // The received stream is kept under tag 129 and takes its identifiers, 0476 and 0001, from the
    // tsinput line.
    EXPECT_EQ(item(129, QByteArray("\x01\x01", 2)), "01 01 01 04 76 00 01 00");

    // Tuned by tuning=, a routed input stays on that transponder.
    d = ParseDescription("unit 13 model=0x6005\n"
                         "card 2 type=0xF9 tuning=1080/22000 routes=1:1\n"
                         "tsinput 1 tsid=0x0472 onid=0x0001 pids=0,17,20\n",
                         &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& tuned = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[1];
    ASSERT_TRUE(tuned.tlv);
    // 1080 is 0438 and 22000 is 55F0, so the tuning given in the text replaces the one routes=
    // would set. Without locks= the item carries the received stream's identifiers, 0472 and 0001.
    // The lambda item still refers to the first description's card, so it is not used here.
    EXPECT_EQ(tuned.tlv->items.value(QByteArray(1, char(72)) + '\x01').toHex(' '),
              "01 04 72 00 01 00 01 04 38 55 f0 00");
    // The image holds the same tuning as digit pairs: 1080 as 80 10, and 22000 as 00 22.
    EXPECT_EQ(
        QList<int>({tuned.parameters[2], tuned.parameters[3], tuned.parameters[5], tuned.parameters[6]}),
        QList<int>({0x80, 0x10, 0x00, 0x22}));

    // Two lock pairs but only input 1 routed. The second pair has no input to belong to, which is
    // an error and is not dropped in silence.
    EXPECT_FALSE(
        ParseDescription("unit 13 model=0x6005\ncard 3 type=0xFA routes=1:1 locks=044D:0001,044D:0001\n"
                         "tsinput 1 tsid=0x0476 onid=0x0001\n",
                         &error));
    EXPECT_TRUE(error.startsWith("line 2: locks= names input 2, which is not switched on"))
        << error.toStdString();

    // A four-input filter locks each input on its own identifiers and puts
    // the channel of that input out under them.
    d = ParseDescription("unit 10 model=0x6005\n"
                         "card 1 type=0x96 rfout=730.0,738.0 tuning=1744/22000,2204/27500 "
                         "locks=0481:0001,0482:0001\n",
                         &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& quad = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[0];
    ASSERT_TRUE(quad.tlv);
    // Tag 72 is the input's lock and tag 69 the output's identifiers. Both are looked up under the
    // same number because channel n puts out input n. Only the first five bytes are compared, so
    // the tuning and output settings behind them are left open.
    for (const char input : {'\x01', '\x02'}) {
        const QByteArray ids =
            QByteArray(1, input) + QByteArray::fromHex(input == 1 ? "04810001" : "04820001");
        EXPECT_EQ(quad.tlv->items.value(QByteArray(1, char(72)) + input).left(5).toHex(' '), ids.toHex(' '));
        EXPECT_EQ(quad.tlv->items.value(QByteArray(1, char(69)) + input).left(5).toHex(' '), ids.toHex(' '));
    }
    // Here tuning= is what switches an input on. It names one transponder, so the second lock pair
    // is refused just as it was with routes=.
    EXPECT_FALSE(ParseDescription("unit 10 model=0x6005\ncard 1 type=0x96 tuning=1744/22000 "
                                  "locks=0481:0001,0482:0001\n",
                                  &error));
    EXPECT_TRUE(error.startsWith("line 2: locks= names input 2, which is not switched on"))
        << error.toStdString();
}

// Program lines of the DVB-T-to-PAL cards: the channel's programs with
// their audio streams and subtitles; a line without a name is a channel with
// a signal and no program.
TEST(DescriptionTest, ProgramLinesOfTheDvbtPalCards) {
    // The first channel has a name, two audio streams and a subtitle language, and the second has
    // only the words radio and scrambled. Zero is a valid number of search polls.
    QString error;
    auto d = ParseDescription("unit 1 model=0x6005\n"
                              "card 1 type=0x69 searchpolls=0 switchwait=3\n"
                              "program 4740 name=\"Das Erste\" audio=101:deu,102:eng subtitles=deu\n"
                              "program 4820 radio scrambled\n",
                              &error);
    ASSERT_TRUE(d) << error.toStdString();
    const auto& card = dynamic_cast<BaseUnit&>(*d->devices[0]).cards[0];
    ASSERT_TRUE(card.terrPal);
    EXPECT_EQ(card.terrPal->searchBusyPolls, 0);
    EXPECT_EQ(card.terrPal->switchWait, 3);
    ASSERT_EQ(card.terrPal->programs.size(), 2u);
    const TerrProgram& p = card.terrPal->programs[0];
    // The number behind program is the input frequency in steps of 100 kHz, so 4740 is 474.0 MHz.
    // A fifth digit, as in 47400, is refused below.
    EXPECT_EQ(p.channel, 4740);
    EXPECT_EQ(p.name, "Das Erste");
    ASSERT_EQ(p.audio.size(), 2u);
    // Audio streams keep the order of the text, each as a pair of PID and language code.
    EXPECT_EQ(p.audio[1].first, 102);
    EXPECT_EQ(p.audio[1].second, "eng");
    EXPECT_EQ(p.subtitles, QList<QByteArray>{"deu"});
    // The line without a name still makes an entry, so the channel is known and its words are
    // kept, but the name stays empty.
    EXPECT_TRUE(card.terrPal->programs[1].name.isEmpty());
    EXPECT_TRUE(card.terrPal->programs[1].radio && card.terrPal->programs[1].scrambled);

    const struct {
        const char* text;
        const char* error;
    } wrong[] = {
        {"unit 1 model=0x6005\ncard 1 type=0x70\nprogram 4740 name=A\n",
         "line 3: a program line belongs below a decoder card or a DVB-T-to-PAL card"},
        {"unit 1 model=0x6005\ncard 1 type=0x69\nprogram 4740 audio=101\n",
         "line 3: audio= takes PID:LANGUAGE"},
        {"unit 1 model=0x6005\ncard 1 type=0x69\nprogram 47400\n",
         "line 3: program takes the input frequency"},
        {"unit 1 model=0x6005\ncard 1 type=0x70 searchpolls=1\n",
         "line 2: searchpolls= and switchwait= belong"},
    };
    // The error string is shared by all rounds here. The expected beginnings differ from one case
    // to the next, so a message left from an earlier round would not pass.
    for (const auto& c : wrong) {
        EXPECT_FALSE(ParseDescription(QString::fromLatin1(c.text), &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error)))
            << c.text << " gave: " << error.toStdString();
    }
}

} // namespace
