// Configuration read and write of the XML decoder cards against the
// simulated cards over a pseudo-terminal: at 115200 baud and back, a card
// programmed and read back gives the same document, and a read that stops
// switches the bus back and leaves the card as it was.
#include "tests/link/link_fixture.h"

#include "link/card_sequences.h"
#include "link/card_xml.h"
#include "link/sequence_progress.h"
#include "link/transport.h"
#include "link/xml_transfer.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "project/extended_sections.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>
#include <functional>
#include <memory>

using project::Card;
using project::CardRecord;
using project::Extended;
using project::ExtendedCardRecord;

namespace {

class StepAction : public bus::SequenceProgress {
public:
    void StepProgressUpTo(int) override {
        if (++steps == at && action) action();
    }
    int steps = 0;
    int at = 0;
    std::function<void()> action;
};

using link_test::NoToEveryBox;

QByteArray BuiltDocument() {
    EXPECT_EQ(bus::WriteXmlCardConfiguration(nullptr, 0, 0, 0, false), 0);
    return QByteArray(bus::XmlTransferBuffer(), bus::XmlTransferLength());
}

class XmlSequencesTest : public link_test::LinkTest {
protected:
    void Start(uint8_t type) {
        const QString text = QString("unit 1 model=0x6005\n  card 1 type=0x%1 hw=0x20 sw=0x30\ncontroller\n")
                                 .arg(type, 2, 16, QChar('0'));
        UseSimulatorForSequences(sim_, text);
        project::Header().unitCount = 1;
        project::Header().busControllerPresent = 1;
        Card(0, 0).cardType = type;
    }
    std::pair<int, int> Speeds() { return link_test::BusSpeeds(sim_); }
    headend_sim::PtySimulator sim_;
};

// Distinct values in the decoder card's record areas.
void FillCard() {
    uint8_t* c = Card(0, 0).bytes();
    for (int i = 27; i < int(sizeof(CardRecord)); ++i)
        c[i] = uint8_t((i * 7 + 3) % 10 << 4 | (i * 3 + 1) % 10);
    uint8_t* e = Extended(0, 0).bytes();
    for (size_t i = 0; i < project::kExtendedRecordSize; ++i)
        e[i] = uint8_t(i % 7);
}

TEST_F(XmlSequencesTest, ProgrammedCardReadsBackTheSameDocument) {
    testing_support::ScriptedMessageBoxes noBoxes; // a box here is a failure, never a retry loop
    for (const uint8_t type : {0xC6, 0xC8, 0xCA}) {
        SCOPED_TRACE(int(type));
        Start(type);
        FillCard();
        // What the records hold as the document can carry it (texts cut to
        // their fields, numbers in range).
        const QByteArray raw = BuiltDocument();
        for (const auto& ref : project::XmlLoadSections(type))
            bus::ReadCardXml(0, 0, true, int(ref.section), ref.index,
                             std::string_view(raw.constData(), raw.size()));
        const QByteArray document = BuiltDocument();
        ASSERT_GT(document.size(), 100);
        ASSERT_TRUE(document.endsWith("</write>") || document.endsWith("</write>\n"));
        StepAction steps;
        ASSERT_EQ(bus::WriteXmlCardConfiguration(&steps, 10, 0, 0, true), 0)
            << bus::LastSequenceFailure().toStdString();
        EXPECT_EQ(steps.steps, type == 0xC8 ? 12 : type == 0xCA ? 8 : 10); // one step a section
        EXPECT_EQ(Speeds(), std::make_pair(0, 0));
        EXPECT_EQ(project::serialBaudRate, 19200);

        std::memset(Card(0, 0).bytes() + 27, 0, sizeof(CardRecord) - 27);
        project::ClearMemory(&Extended(0, 0), sizeof(ExtendedCardRecord));
        ASSERT_EQ(bus::ReadXmlCardConfiguration(nullptr, 0, 0, 0), 0)
            << bus::LastSequenceFailure().toStdString();
        EXPECT_EQ(BuiltDocument().toStdString(), document.toStdString());
        EXPECT_EQ(Speeds(), std::make_pair(0, 0));
        sim_.Stop();
        bus::CloseSerialPort();
    }
}

TEST_F(XmlSequencesTest, ReadThatStopsSwitchesBackAndLeavesTheCard) {
    Start(0xC6);
    FillCard();
    ASSERT_EQ(bus::WriteXmlCardConfiguration(nullptr, 0, 0, 0, true), 0);
    std::memset(Card(0, 0).bytes() + 100, 0x11, 300);
    const CardRecord card = Card(0, 0);
    const auto extended = std::make_unique<ExtendedCardRecord>(Extended(0, 0));

    // The first modulator section comes back damaged, however often it is asked.
    StepAction steps;
    steps.at = 2;
    steps.action = [this] {
        sim_.Edit(
            [](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[0].xml->faults.badCrcCount = -1; });
    };
    NoToEveryBox boxes;
    EXPECT_EQ(bus::ReadXmlCardConfiguration(&steps, 10, 0, 0), 255);
    EXPECT_EQ(bus::LastSequenceFailure().toStdString(), "modulator 1");
    EXPECT_GE(boxes.shown, 1);
    EXPECT_EQ(Speeds(), std::make_pair(0, 0));
    EXPECT_EQ(project::serialBaudRate, 19200);
    EXPECT_EQ(0, std::memcmp(&Card(0, 0), &card, sizeof card));
    EXPECT_EQ(0, std::memcmp(&Extended(0, 0), extended.get(), sizeof *extended));
}

TEST_F(XmlSequencesTest, OtherCardTypesAreLeftAlone) {
    Start(0x95);
    EXPECT_EQ(bus::ReadXmlCardConfiguration(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(bus::WriteXmlCardConfiguration(nullptr, 0, 0, 0, true), 0);
    int received = -1;
    sim_.Edit([&](headend_sim::Simulator& s) { received = int(s.bus().Received().size()); });
    EXPECT_EQ(received, 0);
}

} // namespace
