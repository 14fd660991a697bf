// The classic card steps against the simulated card over a pseudo-terminal:
// what is written reads back into the same record places; frames worked out
// by hand where the program and the card could share a mistake.
#include "tests/link/link_fixture.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "project/card_record_fields.h"
#include "project/router_record.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>
#include <initializer_list>
#include <vector>

using link_test::Answer;
using link_test::Bytes;
using link_test::PtyDevice;
using project::Card;
using project::CardRecord;
using testing_support::ScriptedMessageBoxes;
namespace field = project::card_field;

namespace {

// Drives the classic card steps over a pseudo-terminal and checks what reaches the card and what
// comes back into the record. Where a round trip is enough, Start sets up the simulated card, and
// a test writes from the record, clears it and reads it again. Where exact bytes matter, a
// PtyDevice answers by a small function and keeps the requests for comparison. The steps take
// their data from the global project, so card type, bus address and lists must be set before a
// step runs. Expected message boxes are announced first and verified afterwards.
class CountingProgress : public bus::SequenceProgress {
public:
    // Ignores the target it is given and counts the calls, so the number of steps can be compared
    // with the number of slots.
    void StepProgressUpTo(int) override { ++steps; }
    int steps = 0;
};

class ClassicStepsTest : public link_test::LinkTest {
protected:
    // Type and software version go to three places: the simulated card, the card record and the
    // identification data of the unit. They have to agree, since the steps go by the project while
    // the answers come from the simulator. Index 0 in the project is unit 1, card 1 in the
    // simulator's text.
    void Start(uint8_t type, uint8_t software = 0x24) {
        const QString text = QString("unit 1 model=0x6005\n  card 1 type=0x%1 hw=0x20 sw=%2\n")
                                 .arg(type, 2, 16, QChar('0'))
                                 .arg(software);
        UseSimulatorForSequences(sim_, text);
        Card(0, 0).cardType = type;
        project::g_project.unitIdent[0].cards[0] = {type, 0x20, software, 0, 0};
    }
    // Sub-command frames the card received.
    int SubCommandsReceived() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            // The fifth byte of a frame is its command, and 0xE7 marks a sub-command. Other
            // traffic is left out of the count.
            for (const QByteArray& r : s.bus().Received())
                n += uint8_t(r[4]) == 0xE7;
            // Clearing makes each call count from the previous one on; a call with its result
            // ignored serves to start a new count.
            s.bus().ClearReceived();
        });
        return n;
    }
    headend_sim::PtySimulator sim_;
};

// Gives each slot values of its own, so that data landing in a neighbouring slot is noticed: slot
// index 2 has settings 0x21 to 0x25 and the services 0x102 and 0x202.
void FillSlots(CardRecord& c) {
    for (int i = 0; i < 8; ++i) {
        uint8_t* r = c.bytes();
        for (int k = 0; k < 5; ++k)
            r[field::kSlotSettings + 5 * i + k] = uint8_t(0x10 * i + k + 1);
        r[field::kSlotSettingsExtra + 2 * i] = uint8_t(0xA0 + i);
        field::SetWord(c, field::kSlotServiceA + 2 * i, uint16_t(0x100 + i));
        field::SetWord(c, field::kSlotServiceB + 2 * i, uint16_t(0x200 + i));
        std::snprintf(reinterpret_cast<char*>(r + field::kSlotName + 21 * i), 21, "Service %d", i + 1);
        r[field::kSlotExtraByte + 2 * i] = uint8_t(i + 3);
        // Exactly 16 characters without a terminator are copied into a place of 21 bytes, so the
        // text ends by what the record holds behind it.
        std::memcpy(r + field::kSlotText + 21 * i, "Sixteen chars...", 16);
        field::SetWord(c, field::kSlotExtraWord1 + 4 * i, uint16_t(0x300 + i));
        field::SetWord(c, field::kSlotExtraWord2 + 4 * i, uint16_t(0x400 + i));
    }
}

TEST_F(ClassicStepsTest, ProgrammeSlotsReadBackForTheSlotsTheCardHas) {
    testing_support::ScriptedMessageBoxes noBoxes; // a box here is a failure, never a retry loop
    const struct {
        uint8_t type;
        int slots;
    } cases[] = {{0x81, 8}, {0xDC, 2}, {0x83, 4}, {0xA2, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        Start(k.type);
        CardRecord& c = Card(0, 0);
        // Eight slots are filled even for a card with two; the frame count and the zeros after
        // reading then show that the surplus ones did not travel.
        FillSlots(c);
        const CardRecord written = c;
        CountingProgress progress;
        ASSERT_EQ(bus::WriteProgramSlotSettings(0, 0, &progress, 99), 0);
        ASSERT_EQ(bus::WriteProgramSlots(0, 0), 0);
        ASSERT_EQ(bus::WriteProgramSlotExtras(0, 0), 0);
        EXPECT_EQ(progress.steps, k.slots);
        // Three writing steps send one sub-command per slot each, so a card with two slots
        // receives six.
        EXPECT_EQ(SubCommandsReceived(), 3 * k.slots);

        // The first 40 bytes stay as they are. The type is set again afterwards because the
        // reading steps need it to know how many slots to ask for.
        std::memset(c.bytes() + 40, 0, sizeof c - 40);
        c.cardType = k.type;
        ASSERT_EQ(bus::ReadProgramSlotSettings(0, 0), 0);
        ASSERT_EQ(bus::ReadProgramSlots(0, 0), 0);
        ASSERT_EQ(bus::ReadProgramSlotExtras(0, 0), 0);
        for (int i = 0; i < 8; ++i) {
            const bool present = i < k.slots;
            SCOPED_TRACE(i);
            EXPECT_EQ(field::Word(c, field::kSlotServiceA + 2 * i),
                      present ? field::Word(written, field::kSlotServiceA + 2 * i) : 0);
            EXPECT_EQ(field::Word(c, field::kSlotServiceB + 2 * i),
                      present ? field::Word(written, field::kSlotServiceB + 2 * i) : 0);
            // For a slot the card lacks, the comparison is made with the first bytes of an empty
            // record, which live until the end of this expression.
            EXPECT_EQ(0, std::memcmp(c.bytes() + field::kSlotSettings + 5 * i,
                                     present ? written.bytes() + field::kSlotSettings + 5 * i
                                             : CardRecord{}.bytes(),
                                     5));
            EXPECT_EQ(c.bytes()[field::kSlotSettingsExtra + 2 * i], present ? 0xA0 + i : 0);
            EXPECT_EQ(field::Word(c, field::kSlotExtraWord2 + 4 * i), present ? 0x400 + i : 0);
        }
        // Only the 0xA2 family sends the names; it also names its channels.
        const char* name = reinterpret_cast<const char*>(c.bytes() + field::kSlotName + 21);
        EXPECT_STREQ(name, k.type == 0xA2 ? "Service 2" : "");
        if (k.type == 0xA2) {
            EXPECT_STREQ(c.programNameB, "Service 2");
        }
        // Simulator and port are closed before the next type, since Start sets up a new connection
        // on each pass.
        sim_.Stop();
        bus::CloseSerialPort();
    }
}

TEST_F(ClassicStepsTest, PagedListsTravelPageByPage) {
    Start(0xF4);
    CardRecord& c = Card(0, 0);
    field::SetWord(c, field::kPidDropList.count, 17);
    // The values are stored with bit 15 set, which reading must remove: the last one is 0x8110
    // here and 0x0110 after the way back.
    for (int i = 0; i < 17; ++i)
        field::SetWord(c, field::kPidDropList.values + 2 * i, uint16_t(0x8000 | (0x100 + i)));
    // The count of this list means pairs, so 5 stands for the ten words written below.
    field::SetWord(c, field::kPidRemapList.count, 5);
    for (int i = 0; i < 10; ++i)
        field::SetWord(c, field::kPidRemapList.values + 2 * i, uint16_t(0x8200 + i));
    // The list steps answer 1 for success, while the slot steps above answer 0.
    ASSERT_EQ(bus::WritePidFilterList(0, 0, 0), 1);
    EXPECT_EQ(SubCommandsReceived(), 3); // 8 + 8 + 1
    ASSERT_EQ(bus::WritePidRemapList(0, 0, 0), 1);
    EXPECT_EQ(SubCommandsReceived(), 2); // 4 + 1 pairs
    ASSERT_EQ(bus::WriteCaSystemIdList(0, 0, 1), 1);
    EXPECT_EQ(SubCommandsReceived(), 1); // an empty list is one page

    // Wrong counts are put in before reading, so the 17, 5 and 0 at the end must have come from
    // the card.
    field::SetWord(c, field::kPidDropList.count, 3);
    field::SetWord(c, field::kPidRemapList.count, 0);
    field::SetWord(c, field::kCaSystemIdsB.count, 9);
    ASSERT_EQ(bus::ReadPidFilterList(0, 0, 0), 1);
    EXPECT_EQ(SubCommandsReceived(), 3);
    ASSERT_EQ(bus::ReadPidRemapList(0, 0, 0), 1);
    ASSERT_EQ(bus::ReadCaSystemIdList(0, 0, 1), 1);
    EXPECT_EQ(field::Word(c, field::kPidDropList.count), 17);
    // An offset of 32 bytes is the seventeenth value, the single one on the third page.
    EXPECT_EQ(field::Word(c, field::kPidDropList.values + 32), 0x110); // bit 15 cleared
    EXPECT_EQ(field::Word(c, field::kPidRemapList.count), 5);
    // An offset of 18 bytes is the tenth word, the second half of the fifth pair: 0x8209 without
    // its top bit.
    EXPECT_EQ(field::Word(c, field::kPidRemapList.values + 18), 0x0209);
    EXPECT_EQ(field::Word(c, field::kCaSystemIdsB.count), 0);
}

TEST_F(ClassicStepsTest, ListCountsFromTheCardStayInsideTheRecord) {
    // The card claims 200 service filters: only the area's 64 are read.
    Card(0, 0).cardType = 0xF4;
    // Start is not used here, so the unit's bus address is set by hand; it must match the address
    // in the answers.
    project::Header().busAddress[0] = 1;
    PtyDevice device([](const Bytes& r) {
        // The second byte counts the data behind the sub-command: two bytes for the echoed request
        // byte and the total, and sixteen for eight entries, makes 18.
        Bytes data{1, 18, 0x68, r[9], 200};
        for (int i = 0; i < 8; ++i)
            data.insert(data.end(), {0x12, uint8_t(i)});
        return Answer(1, 0xE7, 0, data);
    });
    UseDevice(device);
    CardRecord& c = Card(0, 0);
    const CardRecord before = c;
    ASSERT_EQ(bus::ReadServiceFilterList(0, 0, 1), 1);
    // Pages carry eight entries, so 64 need 8 requests; the claimed 200 would have led to 25.
    EXPECT_EQ(device.RequestCount(), 8);
    EXPECT_EQ(field::Word(c, field::kServiceFilterB.count), 64);
    // The bytes from 1560 on must be as they were before the reading, however many entries the
    // card claims.
    EXPECT_EQ(0, std::memcmp(c.bytes() + 1560, before.bytes() + 1560, sizeof c - 1560));
}

// The count is in entries, so the four words 0, 0x20, 0x30, 1 with two per entry are stored as 2.
// Words behind the new count keep what an earlier list left, and a step has to stop at the count.
void SetList(CardRecord& c, const field::ListArea& area, std::initializer_list<uint16_t> values,
             int perEntry) {
    field::SetWord(c, area.count, uint16_t(values.size() / perEntry));
    int i = 0;
    for (uint16_t v : values)
        field::SetWord(c, area.values + 2 * i++, v);
}

// Bit 15 of the barker list goes on PID 1, PID 16 and the PIDs that a remap
// pair turns into 1 or 16; PID 0 is a PID like any other.
TEST_F(ClassicStepsTest, BarkerListMarksOnlyItsSiPids) {
    Card(0, 0).cardType = 0xF4;
    project::Header().busAddress[0] = 1;
    // Acknowledges each frame by sending its sub-command byte back; the device keeps no list, as
    // only the requests are of interest.
    PtyDevice device([](const Bytes& r) { return Answer(1, 0xE7, 0, {1, 0, r[8]}); });
    UseDevice(device);
    const struct {
        const char* what;
        std::initializer_list<uint16_t> pass;
        std::initializer_list<uint16_t> remap; // old, new
        // The first byte counts those after it and the fourth gives the number of PIDs, which
        // follow with the high byte first. The PIDs 1, 16 and 0x100 thus give 09 6B 80 03 and then
        // 80 01, 80 10, 01 00.
        Bytes page;                            // the sub-command frame sent
    } cases[] = {
        {"PID 0 without a pair", {0, 0x100}, {}, {0x07, 0x6B, 0x80, 0x02, 0x00, 0x00, 0x01, 0x00}},
        {"PID 0 remapped to 0x20", {0, 0x100}, {0, 0x20}, {0x07, 0x6B, 0x80, 0x02, 0x00, 0x00, 0x01, 0x00}},
        {"PID 1 and PID 16",
         {1, 16, 0x100},
         {},
         {0x09, 0x6B, 0x80, 0x03, 0x80, 0x01, 0x80, 0x10, 0x01, 0x00}},
        {"a PID remapped to 1 beside PID 0 remapped",
         {0, 0x30},
         {0, 0x20, 0x30, 1},
         {0x07, 0x6B, 0x80, 0x02, 0x00, 0x00, 0x80, 0x30}},
        {"a PID remapped to 16, one remapped elsewhere",
         {0x40, 0x50},
         {0x50, 0x60, 0x40, 16},
         {0x07, 0x6B, 0x80, 0x02, 0x80, 0x40, 0x00, 0x50}},
    };
    CardRecord& c = Card(0, 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetList(c, field::kPidPassList, k.pass, 1);
        SetList(c, field::kPidRemapBarker, k.remap, 2);
        // The device collects requests over the whole test, so the new one is found by comparing
        // with the number before the step.
        const std::size_t before = device.Requests().size();
        ASSERT_EQ(bus::WritePidFilterList(0, 0, 1), 1);
        const auto requests = device.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const Bytes& sent = requests.back();
        ASSERT_GT(sent.size(), 8u);
        // Cuts off the seven bytes in front of the sub-command part and the check byte at the end.
        EXPECT_EQ(Bytes(sent.begin() + 7, sent.end() - 1), k.page);
    }
}

TEST_F(ClassicStepsTest, BarkerListMarksItsSiPids) {
    Card(0, 0).cardType = 0xF4;
    project::Header().busAddress[0] = 1;
    PtyDevice device([](const Bytes& r) { return Answer(1, 0xE7, 0, {1, 0, r[8]}); });
    UseDevice(device);
    CardRecord& c = Card(0, 0);
    field::SetWord(c, field::kPidPassList.count, 1);
    field::SetWord(c, field::kPidPassList.values, 16);
    // The pass list holds PID 16, and the settings step then reports it: its flags have bit 1 set.
    ASSERT_EQ(bus::WritePidFilterList(0, 0, 1), 1);
    ASSERT_EQ(bus::WriteBarkerSiSettings(0, 0), 1);
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The third byte counts the bytes that follow it, and the last is chosen so that the bytes
    // from the third on add up to a multiple of 256; here the others give 0x282 and 0x7E completes
    // 0x300.
    EXPECT_EQ(requests[0],
              (Bytes{0x55, 0xAA, 0x0B, 0x01, 0xE7, 0x0D, 0x01, 0x05, 0x6B, 0x80, 0x01, 0x80, 0x10, 0x7E}));
    // flags with bit 1, NIT PID 16, CAT PID 1
    EXPECT_EQ(requests[1], (Bytes{0x55, 0xAA, 0x0C, 0x01, 0xE7, 0x0C, 0x01, 0x06, 0x77, 0x02, 0x00, 0x10,
                                  0x00, 0x01, 0x6F}));
    // The flags are not only sent but also stored in the record.
    EXPECT_EQ(c.bytes()[field::kBarkerSiFlags], 0x02);
}

TEST_F(ClassicStepsTest, LockIdsNetworkNameOptionAndInfoBlockReadBack) {
    Start(0xD0);
    CardRecord& c = Card(0, 0);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The lock information for the channel B source are invalid!", platform::IDOK,
                 "1. Grundeinheit / 1. Karte");
    // With the lock IDs still 0 the step reports through the box and returns 0.
    EXPECT_EQ(bus::WriteLockIds(0, 0, 0, 1), 0);
    boxes.Verify();
    field::SetWord(c, field::kLockTsIdA, 0x0401);
    field::SetWord(c, field::kLockOnIdA, 0x0001);
    field::SetWord(c, field::kLockTsIdB, 0x0402);
    field::SetWord(c, field::kLockOnIdB, 0x0085);
    ASSERT_EQ(bus::WriteLockIds(0, 0, 0, 1), 1);
    // Channel A is cleared and must be filled from the card, while channel B gets a different
    // value that reading must not replace.
    field::SetWord(c, field::kLockTsIdA, 0);
    field::SetWord(c, field::kLockOnIdA, 0);
    field::SetWord(c, field::kLockTsIdB, 0x0999); // set by the user: kept
    ASSERT_EQ(bus::ReadLockIds(0, 0), 1);
    EXPECT_EQ(field::Word(c, field::kLockTsIdA), 0x0401);
    EXPECT_EQ(field::Word(c, field::kLockOnIdA), 0x0001);
    EXPECT_EQ(field::Word(c, field::kLockTsIdB), 0x0999);

    project::Header().nitOptions = 0x04;
    // The lengths lie around the page limit. Two bytes are added to the name and a page takes 16:
    // 14 characters make exactly one page, 15 need two and 34 need three.
    for (const char* name : {"Fourteen chars", "Fifteen chars..", "A name of thirty-four characters!!"}) {
        SCOPED_TRACE(name);
        std::strcpy(project::Header().networkName, name);
        // Throws away the frames of earlier steps, so the next count belongs to the name alone.
        SubCommandsReceived();
        ASSERT_EQ(bus::WriteNetworkName(0, 0), 1);
        const int pages = int(std::strlen(name) + 2 + 15) / 16;
        EXPECT_EQ(SubCommandsReceived(), pages);
        // Filling the field with letters removes the old terminator, so the text compares equal
        // only if reading also ends it properly.
        std::memset(project::Header().networkName, 'x', 50);
        ASSERT_EQ(bus::ReadNetworkName(0, 0), 1);
        EXPECT_EQ(SubCommandsReceived(), pages);
        EXPECT_STREQ(project::Header().networkName, name);
    }

    c.bytes()[field::kOptionByte] = 0x5A;
    ASSERT_EQ(bus::WriteOptionByte(0, 0), 0);
    c.bytes()[field::kOptionByte] = 0;
    ASSERT_EQ(bus::ReadOptionByte(0, 0), 0);
    EXPECT_EQ(c.bytes()[field::kOptionByte], 0x5A);

    const uint8_t info[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::memcpy(c.bytes() + field::kCardInfoBlock, info, 10);
    ASSERT_EQ(bus::WriteCardInfoBlock(0, 0), 0);
    // Clears eleven bytes for a block of ten: the eleventh must still be 0 after reading, which
    // shows that nothing is stored behind the block.
    std::memset(c.bytes() + field::kCardInfoBlock, 0, 11);
    c.deviceParamsStored = 0;
    ASSERT_EQ(bus::ReadCardInfoBlock(0, 0), 0);
    // Reading the block also marks the device parameters as stored; the mark was cleared above.
    EXPECT_EQ(c.deviceParamsStored, 1);
    EXPECT_EQ(0, std::memcmp(c.bytes() + field::kCardInfoBlock, info, 10));
    EXPECT_EQ(c.bytes()[field::kCardInfoBlock + 10], 0);
}

TEST_F(ClassicStepsTest, InfoBlockOfParameterStreamCardsIsNotRead) {
    // For this type the step returns 0 without setting the mark, so the return value alone does
    // not tell whether the block is there.
    Card(0, 0).cardType = 0x95;
    EXPECT_EQ(bus::ReadCardInfoBlock(0, 0), 0);
    EXPECT_EQ(Card(0, 0).deviceParamsStored, 0);
    Card(0, 0).cardType = 0x20; // a card without the block only marks it
    EXPECT_EQ(bus::ReadCardInfoBlock(0, 0), 0);
    EXPECT_EQ(Card(0, 0).deviceParamsStored, 1);
}

TEST_F(ClassicStepsTest, RfLevelAboveTheOldRangeIsRefused) {
    // Software 0x22 is one below the version named in the message. The box title joins hardware
    // 0x20 and software 0x22 to 20.22.
    Start(0x80, 0x22);
    Card(0, 0).bytes()[field::kCardInfoBlock + 3] = 61;
    ScriptedMessageBoxes boxes;
    boxes.Expect("is supported first from the Softwareversion xx.23!", platform::IDOK,
                 "1. Base-unit - 1. Plug-in Card - Version 20.22");
    // For this step 1 means refusal, the reverse of the list steps; the level is checked before
    // anything goes out, so no frame is counted afterwards.
    EXPECT_EQ(bus::WriteCardInfoBlock(0, 0), 1);
    boxes.Verify();
    EXPECT_EQ(SubCommandsReceived(), 0);
}

TEST_F(ClassicStepsTest, CollectedServiceFiltersGoInPagesOfThree) {
    Start(0xF4);
    // Sets up another card in the same unit, whose lock IDs and service filter list are what the
    // tested step collects for card 0.
    auto classic = [](int slot, uint16_t tsid, std::vector<uint16_t> ids) {
        CardRecord& c = Card(0, slot);
        c.cardType = 0x76;
        field::SetWord(c, field::kLockTsIdA, tsid);
        field::SetWord(c, field::kLockOnIdA, 0x0C0D);
        field::SetWord(c, field::kServiceFilterA.count, uint16_t(ids.size()));
        for (size_t k = 0; k < ids.size(); ++k)
            field::SetWord(c, field::kServiceFilterA.values + 2 * int(k), ids[k]);
    };
    classic(1, 0x0A0B, {1, 2, 3, 4});
    // Returns the pages stored by the simulated card as hexadecimal text, two characters per byte;
    // unit address 1 is index 0 in the project.
    const auto received = [this] {
        QByteArray pages;
        sim_.Edit(
            [&](headend_sim::Simulator& s) { pages = s.bus().UnitAt(1)->cards[0].classic.collectedFilters; });
        return pages.toHex().toStdString();
    };
    ASSERT_EQ(bus::WriteCollectedServiceFilters(0, 0), 1);
    // A page begins with its number and the total count, here 00 04, followed by up to three
    // triples of TS-ID, ON-ID and service ID. The fourth triple therefore opens a second page, 01
    // 04.
    EXPECT_EQ(received(), "0004"
                          "0a0b0c0d0001"
                          "0a0b0c0d0002"
                          "0a0b0c0d0003"
                          "0104"
                          "0a0b0c0d0004");

    // 64 triples at most reach the card.
    for (int slot = 2; slot < 8; ++slot)
        classic(slot, uint16_t(slot), std::vector<uint16_t>(64, uint16_t(slot)));
    ASSERT_EQ(bus::WriteCollectedServiceFilters(0, 0), 1);
    EXPECT_EQ(received().substr(0, 4), "0040");
    // 64 triples need 22 pages, 21 full ones and one with a single triple. With two head bytes per
    // page and six per triple that is 44 + 384 = 428 bytes, or 856 characters.
    EXPECT_EQ(received().size(), size_t(2 * (22 * 2 + 64 * 6)));

    // Past the table nothing is sent.
    Card(1, 0).cardType = 0xC0;
    // The collection reaches beyond the unit: four tables of 128 on a card of the next unit are
    // counted too, and their 512 entries lead to the box.
    for (int o = 1; o <= 4; ++o) {
        project::ServiceFilterTable& t = project::ServiceFilter(project::Extended(1, 0), o, 1);
        t.mode = 1;
        t.count = 128;
    }
    // Empties the frame list, so the 0 at the end speaks for the refused call alone.
    SubCommandsReceived();
    ScriptedMessageBoxes boxes;
    boxes.Expect("Max. 128 Service-Filters are possible!", platform::IDOK, "Warning!");
    EXPECT_EQ(bus::WriteCollectedServiceFilters(0, 0), 0);
    boxes.Verify();
    EXPECT_EQ(SubCommandsReceived(), 0);
}

TEST_F(ClassicStepsTest, TransportStreamListIsSentAsNitEntries) {
    Card(0, 0).cardType = 0x95;
    project::Header().busAddress[0] = 1;
    PtyDevice device([](const Bytes& r) { return Answer(1, 0xE7, 0, {1, 0, r[8]}); });
    UseDevice(device);
    // The list is collected from the project: a modulator at 338.2 MHz, whose
    // quarter-MHz raster adds the 10 kHz digit 5.
    CardRecord& source = Card(0, 1);
    source.cardType = 0x72;
    std::strcpy(source.programNameA, "Mux 1");
    uint8_t* b = source.bytes();
    // The frequency is packed decimal with the low pair first: 0x82 0x33 reads as 3382, that is
    // 338.2 MHz. The symbol rate 6900 lies the same way in the bytes 0x00 0x69.
    b[36] = 0x82;
    b[37] = 0x33;
    b[43] = 0x30;
    b[44] = 0x00;
    b[45] = 0x69;
    field::SetWord(source, field::kLockTsIdA, 0x1234);
    field::SetWord(source, field::kLockOnIdA, 0x0085);
    EXPECT_EQ(bus::SendTransportStreamList(0, 0), 0); // NIT bit 0 clear
    project::Header().nitOptions = 0x01;
    EXPECT_EQ(bus::SendTransportStreamList(0, 0), 1);
    // One request after two calls: the first call, with the option bit clear, returned 0 and sent
    // nothing.
    ASSERT_EQ(device.RequestCount(), 1);
    // After TS-ID 1234 and ON-ID 0085 comes the length 0x0D of a DVB cable delivery descriptor,
    // tag 0x44 with 11 bytes. Its frequency 03 38 25 00 is 338.25 MHz, with the added digit 5, and
    // 00 69 00 0F holds the symbol rate 6.9 in its first seven digits.
    const Bytes expected = {0x55, 0xAA, 0x1B, 0x01, 0xE7, 0xFD, 0x01, 0x15, 0x37, 0x00,
                            0x12, 0x34, 0x00, 0x85, 0xF0, 0x0D, 0x44, 0x0B, 0x03, 0x38,
                            0x25, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x69, 0x00, 0x0F, 0xD0};
    EXPECT_EQ(device.Requests()[0], expected);
}

TEST_F(ClassicStepsTest, PidFilterCheck) {
    CardRecord& c = Card(0, 0);
    c.cardType = 0xF4;
    // The remap list is told apart by the place of its count, because its count means pairs: the
    // two values 0x100 and 16 are stored as 1.
    auto setList = [&](const field::ListArea& a, std::vector<uint16_t> v) {
        field::SetWord(c, a.count,
                       uint16_t(a.count == field::kPidRemapBarker.count ? v.size() / 2 : v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            field::SetWord(c, a.values + 2 * int(i), v[i]);
    };
    // The first number is a flag of the service. Dropping 0x201 of the unflagged one raises a
    // warning, while dropping 0x300 of the flagged one passes.
    const std::vector<bus::CardService> services = {{0, {0x200, 0x201}}, {1, {0x300}}};
    const struct {
        const char* name;
        std::vector<uint16_t> drop, pass, remap;
        const char* box;
        int answer;
        int result;
    } cases[] = {
        {"consistent", {16, 1, 0x100}, {16, 1}, {}, nullptr, 0, 1},
        {"pass PID not dropped, stop",
         {16, 1},
         {16, 1, 0x120},
         {},
         "All Pass-Filters are not drop!",
         platform::IDNO,
         0},
        {"empty drop list, go on", {}, {}, {}, "All Pass-Filters are not drop!", platform::IDYES, 1},
        {"PID 16 dropped but not passed",
         {16, 0x100},
         {},
         {},
         "The configuration of the SI_Tabs is illegal!",
         platform::IDOK,
         0},
        {"remapped NIT is legal", {16, 0x100}, {}, {0x100, 16}, nullptr, 0, 1},
        {"a service PID dropped", {0x201}, {}, {}, "A PID of a Service is drop!", platform::IDNO, 0},
        {"a PID of a flagged service", {0x300}, {}, {}, nullptr, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The three lists are set for each case, also when empty, so that no count of an earlier
        // case stays in force.
        setList(field::kPidDropList, k.drop);
        setList(field::kPidPassList, k.pass);
        setList(field::kPidRemapBarker, k.remap);
        ScriptedMessageBoxes boxes;
        // The answer tells the two kinds of box apart. An error offers only OK and ends with 0; a
        // warning leaves the choice to the user, where Yes gives 1 and No gives 0. The title
        // changes accordingly.
        const bool error = k.answer == platform::IDOK;
        if (k.box)
            boxes.Expect(k.box, k.answer,
                         error ? "1. Unit / 1. Card: PID-Filter Error!"
                               : "1. Unit / 1. Card: PID-Filter Warning!");
        EXPECT_EQ(bus::CheckPidFilterConfiguration(0, 0, &services), k.result);
        boxes.Verify();
    }
}

} // namespace
