// Whole-card parameter sequences against the simulated cards over a
// pseudo-terminal: a programmed card reads back into the same records, a read
// that stops part-way leaves the card as it was, and a program that stops says
// where.
#include "tests/link/link_fixture.h"

#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "link/tlv_transfer.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "project/card_record_fields.h"
#include "project/router_record.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>
#include <functional>

using project::Card;
using project::CardRecord;
using project::Extended;
using project::ExtendedCardRecord;
using testing_support::ScriptedMessageBoxes;

namespace {

// Records the steps; on step `at` runs `action` (a fault switched on mid-way).
class RecordingProgress : public bus::SequenceProgress {
public:
    void StepProgressUpTo(int limit) override {
        limits.push_back(limit);
        if (int(limits.size()) == at && action) action();
    }
    std::vector<int> limits;
    int at = 0;
    std::function<void()> action;
};

// Distinct bytes in the card record; the extended record's lists stay empty.
void FillRecords(int unit, int slot) {
    uint8_t* c = Card(unit, slot).bytes();
    // Valid packed BCD everywhere, as the frequency and rate fields need.
    for (int i = 27; i < 1616; ++i)
        c[i] = uint8_t((i * 7 + 3) % 10 << 4 | (i * 3 + 1) % 10);
}

// The parts of the extended record the project file keeps as bytes.
struct FileSections {
    explicit FileSections(const ExtendedCardRecord& e) {
        std::memcpy(header, e.header, sizeof header);
        std::memcpy(camInfo, e.camInfo, sizeof camInfo);
    }
    void Restore(ExtendedCardRecord& e) const {
        std::memcpy(e.header, header, sizeof header);
        std::memcpy(e.camInfo, camInfo, sizeof camInfo);
    }
    uint8_t header[project::kExtendedHeaderSize];
    uint8_t camInfo[project::kCamInfoSize];
};

class ParameterSequencesTest : public link_test::LinkTest {
protected:
    void Start(uint8_t type, const char* cardFaults = "") {
        const QString text = QString("unit 1 model=0x6005\n  card 1 type=0x%1 hw=0x20 sw=0x30 %2\n")
                                 .arg(type, 2, 16, QChar('0'))
                                 .arg(cardFaults);
        UseSimulatorForSequences(sim_, text);
        project::Header().unitCount = 1;
        Card(0, 0).cardType = type;
        project::g_project.unitIdent[0].cards[0] = {type, 0x20, 0x30, 0, 0};
    }
    // The items the simulated card keeps, but the texts that are only written;
    // `clear` empties the card afterwards.
    QMap<QByteArray, QByteArray> CardItems(bool clear) {
        QMap<QByteArray, QByteArray> items;
        sim_.Edit([&](headend_sim::Simulator& s) {
            auto& card = s.bus().UnitAt(1)->cards[0];
            items = card.tlv->items;
            if (clear) card.tlv->items.clear();
        });
        items.removeIf([](const auto& item) { return uint8_t(item.key()[0]) == 78; });
        return items;
    }
    void SilenceUnit() {
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = true; });
    }
    headend_sim::PtySimulator sim_;
};

TEST_F(ParameterSequencesTest, ProgrammedCardReadsBackTheSameItems) {
    testing_support::ScriptedMessageBoxes noBoxes; // a box here is a failure, never a retry loop
    // Program a card, read it back into cleared records and program a cleared
    // card from them: it must keep the same items.
    for (const uint8_t type : {0x6E, 0x95, 0x98, 0x9A, 0xC1, 0xC4, 0xF8, 0xFB}) {
        SCOPED_TRACE(int(type));
        Start(type);
        FillRecords(0, 0);
        // The header and CAM information travel in sections of their own.
        std::memcpy(Extended(0, 0).header + 72, "\x15\x01\x80\x01", 4);
        Extended(0, 0).camInfo[0] = 0x01;
        // A routed input with two services, read back by a read without numbers.
        project::ServiceFilterTable& filter = project::ServiceFilter(Extended(0, 0), 2, 3);
        filter.mode = 0x01;
        filter.tsId = 0x0405;
        filter.count = 2;
        filter.services[1].serviceId = 0x0708;
        const FileSections kept(Extended(0, 0));
        Card(0, 0).cardType = type;
        Card(0, 0).deviceParamsStored = 1;
        RecordingProgress progress;
        ASSERT_EQ(bus::WriteTlvCardParameters(&progress, 50, 0, 0, true), 0)
            << bus::LastSequenceFailure().toStdString();
        EXPECT_TRUE(bus::LastSequenceFailure().isEmpty());
        const auto items = CardItems(false);
        EXPECT_GT(items.size(), 3);

        std::memset(Card(0, 0).bytes() + 27, 0, sizeof(CardRecord) - 27);
        project::ClearMemory(&Extended(0, 0), sizeof(ExtendedCardRecord));
        kept.Restore(Extended(0, 0));
        ASSERT_EQ(bus::ReadTlvCardParameters(&progress, 50, 0, 0), 0)
            << bus::LastSequenceFailure().toStdString();
        ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true), 0);
        const auto again = CardItems(false);
        for (auto it = items.begin(); it != items.end(); ++it)
            EXPECT_EQ(again.value(it.key()).toHex().toStdString(), it.value().toHex().toStdString())
                << "item " << it.key().toHex().toStdString();
        for (auto it = again.begin(); it != again.end(); ++it)
            EXPECT_TRUE(items.contains(it.key())) << "new item " << it.key().toHex().toStdString();
        for (int limit : progress.limits)
            EXPECT_EQ(limit, 50);
        sim_.Stop();
        bus::CloseSerialPort();
    }
}

TEST_F(ParameterSequencesTest, BuildingSendsNothing) {
    Start(0xC1);
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, false), 0);
    EXPECT_EQ(bus::TlvMessage()[0], 3);
    EXPECT_GT(bus::TlvMessageLength(), 4);
    int received = -1;
    sim_.Edit([&](headend_sim::Simulator& s) { received = int(s.bus().Received().size()); });
    EXPECT_EQ(received, 0);
}

// The message as staged: its items after the 4-byte head.
QByteArray StagedItems() {
    return QByteArray(reinterpret_cast<const char*>(bus::TlvMessage()) + 4, bus::TlvMessageLength() - 4);
}

TEST_F(ParameterSequencesTest, WriteBringsTheMultiInputCardToItsDefaults) {
    Start(0xF9);
    uint8_t* e = Extended(0, 0).bytes();
    std::memcpy(e + 72, "\x14\x25\xFF\x11\x22\x33", 6);
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, false), 0);
    // Item 4 first: the input modes kept, the option byte masked, the rest cleared.
    EXPECT_EQ(StagedItems().left(8).toHex().toStdString(), "04060425d0000000");
    EXPECT_EQ(e[74], 0xD0);
    EXPECT_EQ(e[77], 0);
    EXPECT_EQ(project::CaPass(Extended(0, 0), 2, 2).mode, 1);
}

TEST_F(ParameterSequencesTest, ProgramSendsTheOtherCardsServiceFilters) {
    Start(0xF8);
    testing_support::ScriptedMessageBoxes noBoxes;
    Card(0, 0).deviceParamsStored = 1;
    // A classic filter card elsewhere in the project with two services.
    CardRecord& classic = Card(0, 5);
    classic.cardType = 0x76;
    project::card_field::SetWord(classic, project::card_field::kLockTsIdA, 0x0102);
    project::card_field::SetWord(classic, project::card_field::kLockOnIdA, 0x0304);
    project::card_field::SetWord(classic, project::card_field::kServiceFilterA.count, 2);
    project::card_field::SetWord(classic, project::card_field::kServiceFilterA.values, 0x0506);
    project::card_field::SetWord(classic, project::card_field::kServiceFilterA.values + 2, 0x0708);
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true), 0);
    EXPECT_TRUE(StagedItems().contains(QByteArray::fromHex("080c010203040506010203040708")));
    // The project file's tables are built as the card's.
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, false), 0);
    EXPECT_TRUE(StagedItems().contains(QByteArray::fromHex("080c010203040506010203040708")));

    // One more than the table holds stops the program before anything is sent.
    Card(1, 0).cardType = 0xC0;
    for (int o = 1; o <= 4; ++o) {
        project::ServiceFilterTable& t = project::ServiceFilter(Extended(1, 0), o, 1);
        t.mode = 1;
        t.count = 128;
    }
    CardItems(true);
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Max. 128 Service-Filters are possible!", platform::IDOK, "Warning!");
        EXPECT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true), 255);
        boxes.Verify();
    }
    EXPECT_EQ(bus::LastSequenceFailure().toStdString(), "collected service filters");
    int received = -1;
    sim_.Edit([&](headend_sim::Simulator& s) { received = int(s.bus().Received().size()); });
    EXPECT_EQ(received, 0);

    // A save is not stopped, nor asked about: the file is whole without the list.
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, false), 0);
    EXPECT_FALSE(StagedItems().contains(QByteArray::fromHex("08820c00")));
    EXPECT_FALSE(StagedItems().contains(QByteArray::fromHex("080c010203040506")));
}

TEST_F(ParameterSequencesTest, ReadThatStopsPartWayLeavesTheCard) {
    Start(0x95);
    FillRecords(0, 0);
    Card(0, 0).cardType = 0x95;
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true), 0);
    for (int stopAt : {1, 3, 6}) {
        SCOPED_TRACE(stopAt);
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = false; });
        FillRecords(0, 0);
        std::memset(Card(0, 0).bytes() + 200, 0x5A, 100);
        Card(0, 0).cardType = 0x95;
        const CardRecord card = Card(0, 0);
        auto extended = std::make_unique<ExtendedCardRecord>(Extended(0, 0));
        const project::ProjectHeader header = project::Header();

        RecordingProgress progress;
        progress.at = stopAt;
        progress.action = [this] { SilenceUnit(); };
        ScriptedMessageBoxes boxes;
        boxes.Expect("does not reply", platform::IDNO);
        EXPECT_EQ(bus::ReadTlvCardParameters(&progress, 10, 0, 0), 255);
        boxes.Verify();
        EXPECT_FALSE(bus::LastSequenceFailure().isEmpty());
        EXPECT_EQ(0, std::memcmp(&Card(0, 0), &card, sizeof card));
        EXPECT_EQ(0, std::memcmp(&Extended(0, 0), extended.get(), sizeof *extended));
        EXPECT_EQ(0, std::memcmp(&project::Header(), &header, sizeof header));
    }
}

TEST_F(ParameterSequencesTest, ProgramThatStopsSaysWhere) {
    // Items go one by one with a step before each: 4, 32, 76 (1), ...
    const struct {
        uint8_t type;
        int stopAt;
        int result;
        const char* step;
    } cases[] = {
        {0x6E, 1, 1, "tag 32"},
        {0x6E, 2, 255, "tag 76 (1, 0)"},
        {0x98, 4, 255, "tag 69 (2, 0)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.step);
        Start(k.type);
        Card(0, 0).deviceParamsStored = 1;
        RecordingProgress progress;
        progress.at = k.stopAt;
        progress.action = [this] { SilenceUnit(); };
        ScriptedMessageBoxes boxes;
        boxes.Expect("does not reply", platform::IDNO);
        EXPECT_EQ(bus::WriteTlvCardParameters(&progress, 10, 0, 0, true), k.result);
        EXPECT_EQ(bus::LastSequenceFailure().toStdString(), k.step);
        sim_.Stop();
        bus::CloseSerialPort();
    }
}

TEST_F(ParameterSequencesTest, FirstProgramReadsTheOutputInformation) {
    Start(0x95);
    Card(0, 0).deviceParamsStored = 0;
    RecordingProgress progress;
    progress.at = 1;
    progress.action = [this] { SilenceUnit(); }; // only the reads before the items get through
    ScriptedMessageBoxes boxes;
    boxes.Expect("does not reply", platform::IDNO);
    EXPECT_EQ(bus::WriteTlvCardParameters(&progress, 10, 0, 0, true), 255);
    EXPECT_EQ(bus::LastSequenceFailure().toStdString(), "tag 16");
    int frames = 0;
    sim_.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& r : s.bus().Received())
            frames += uint8_t(r[4]) == 0x04;
    });
    EXPECT_GE(frames, 5); // outputs 1-4 read, then item 4 written
}

TEST_F(ParameterSequencesTest, ConfigurationModeIsRememberedOnlyOnceTheCardHasIt) {
    Start(0xF4);
    auto mode = [this] {
        uint8_t m = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { m = s.bus().UnitAt(1)->cards[0].classic.configMode; });
        return m;
    };
    auto frames = [this] {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = int(s.bus().Received().size()); });
        return n;
    };
    ASSERT_EQ(bus::SetCardConfigMode(0, 0, true, false), 1);
    EXPECT_EQ(mode(), 1);
    EXPECT_EQ(bus::SetCardConfigMode(0, 0, true, false), 1);
    EXPECT_EQ(frames(), 1); // nothing to do
    ASSERT_EQ(bus::SetCardConfigMode(0, 0, true, true), 1);
    EXPECT_EQ(mode(), 0x81);

    SilenceUnit();
    ScriptedMessageBoxes boxes;
    boxes.Expect("does not reply", platform::IDNO);
    EXPECT_EQ(bus::SetCardConfigMode(0, 0, false, false), 0);
    boxes.Verify();
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = false; });
    EXPECT_EQ(bus::SetCardConfigMode(0, 0, false, false), 1); // sent again
    EXPECT_EQ(mode(), 0);
}

} // namespace
