// Read unit and Program unit with the cards that travel as parameter streams
// and as XML documents, against the simulated cards: what the overview sends
// is what the card keeps, and reading it back into an empty project gives the
// same records.
#include "tests/unit/unit_fixture.h"

#include "link/card_sequences.h"
#include "link/card_xml.h"
#include "link/xml_transfer.h"
#include "platform/clock.h"
#include "project/decoder_record.h"
#include "project/extended_sections.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/tlv_card.h"
#include "tools/headend-sim/xml_card.h"

#include <QProgressBar>
#include <cstring>
#include <map>
#include <memory>

using namespace project;

namespace unit_test {
namespace {

const char kStreamCardUnit[] = "unit 1 model=0x6005\n"
                               "  card 1 type=0xF8 hw=0x20 sw=0x30\n"
                               "  card 2 type=0xC6 hw=0x20 sw=0x30\n"
                               "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

QByteArray XmlDocument(int slot) {
    EXPECT_EQ(bus::WriteXmlCardConfiguration(nullptr, 0, 0, slot, false), 0);
    return QByteArray(bus::XmlTransferBuffer(), bus::XmlTransferLength());
}

// The document but its channel labels, which a read derives anew from the
// output frequencies.
std::string WithoutChannelLabels(const QByteArray& document) {
    QByteArray kept;
    for (const QByteArray& line : document.split('\n'))
        if (!line.startsWith("<rf_chan>")) kept += line + '\n';
    return kept.toStdString();
}

// Distinct valid values (packed BCD) in the record, an output channel and a
// header that selects the router's inputs.
void PlanCard(int slot, uint8_t type) {
    CardRecord& card = Card(0, slot);
    uint8_t* c = card.bytes();
    for (int i = 27; i < int(sizeof(CardRecord)); ++i)
        c[i] = uint8_t((i * 7 + 3) % 10 << 4 | (i * 3 + 1) % 10);
    card.cardType = type;
    card.cardSubtype = 0;
    card.deviceParamsStored = 1;
    std::strcpy(card.outputChannel, "K 21");
    if (type == 0xF8) {
        std::memcpy(Extended(0, slot).header + 72, "\x15\x01\x80\x01", 4);
    } else {
        uint8_t* e = Extended(0, slot).bytes();
        for (size_t i = 0; i < kExtendedRecordSize; ++i)
            e[i] = uint8_t(i % 7);
        // What the records hold as the document can carry it (texts cut to
        // their fields, numbers in range).
        const QByteArray raw = XmlDocument(slot);
        for (const auto& ref : XmlLoadSections(type))
            bus::ReadCardXml(0, slot, true, int(ref.section), ref.index,
                             std::string_view(raw.constData(), raw.size()));
    }
}

class StreamCardsTest : public UnitOverviewTest {
protected:
    struct Stored {
        QMap<QByteArray, QByteArray> items; // the router's items, but the texts only written
        std::map<QString, QByteArray> sections;
        int configurationMode = -1;
    };
    Stored CardsStore(bool clear) {
        Stored stored;
        sim_.Edit([&](headend_sim::Simulator& s) {
            auto& cards = s.bus().UnitAt(1)->cards;
            stored.items = cards[0].tlv->items;
            stored.configurationMode = cards[0].tlv->configurationMode;
            stored.sections = cards[1].xml->Sections();
            if (clear) cards[0].tlv->items.clear();
        });
        stored.items.removeIf([](const auto& item) { return uint8_t(item.key()[0]) == 78; });
        return stored;
    }
};

TEST_F(StreamCardsTest, ProgramUnitThenReadItBackIntoAnEmptyProject) {
    StartHeadEnd(QString::fromLatin1(kStreamCardUnit));
    platform::SetWaitScale(0.2); // many exchanges in a row
    PlanUnits(1, kUnitTypeQ8);
    PlanCard(0, 0xF8);
    PlanCard(1, 0xC6);
    // The decoder's analog outputs 3 and 4 on the vision carriers of K 41 and K 42.
    IntToBcdWord(6312, &Modulator(Extended(0, 1), 2).outFrequency);
    IntToBcdWord(6392, &Modulator(Extended(0, 1), 3).outFrequency);
    Window().ShowUnit();

    Window().ProgramUnit();
    EXPECT_EQ(Window().m_busy, 0);
    const Stored programmed = CardsStore(false);
    EXPECT_GT(programmed.items.size(), 3);
    EXPECT_EQ(programmed.configurationMode, 0) << "the router leaves configuration mode";
    EXPECT_GE(programmed.sections.size(), 5u);
    const QByteArray planned = XmlDocument(1);
    const auto plannedRouter = std::make_unique<ExtendedCardRecord>(Extended(0, 0));

    // A new project that knows only the unit's address reads the cards back;
    // the router's input modes come first and choose how its inputs are read.
    ResetProject();
    PlanUnits(1, kUnitTypeQ8);
    Window().ShowUnit();
    Window().ReadUnit();
    EXPECT_EQ(Card(0, 0).cardType, 0xF8);
    EXPECT_EQ(Card(0, 1).cardType, 0xC6);
    EXPECT_EQ(std::memcmp(Extended(0, 0).header + 72, plannedRouter->header + 72, 4), 0);
    EXPECT_EQ(WithoutChannelLabels(XmlDocument(1)), WithoutChannelLabels(planned));
    auto outputLabel = [](int output) {
        return std::string(
            reinterpret_cast<const char*>(Extended(0, 1).bytes() + ExtOutputLabelOffset(output)));
    };
    EXPECT_EQ(outputLabel(2), "K 41") << "output 3's label from its vision carrier";
    EXPECT_EQ(outputLabel(3), "K 42");
    // Programmed from what was read, an emptied router keeps the same items.
    CardsStore(true);
    ASSERT_EQ(bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true), 0)
        << bus::LastSequenceFailure().toStdString();
    EXPECT_EQ(CardsStore(false).items, programmed.items);
    EXPECT_EQ(CardsStore(false).configurationMode, 0);
    EXPECT_EQ(Window().ProgressBar()->value(), 0);
}

TEST_F(StreamCardsTest, StreamThatFailsEndsOnlyItsSlotAndKeepsThePlan) {
    StartHeadEnd(QString::fromLatin1(kStreamCardUnit));
    platform::SetWaitScale(0.2);
    PlanUnits(1, kUnitTypeQ8);
    PlanCard(0, 0xF8);
    PlanCard(1, 0xC6);
    Window().ShowUnit();
    Window().ProgramUnit();
    const QByteArray decoder = XmlDocument(1);
    // Changed in the plan only: a read that succeeds brings back the card's.
    Extended(0, 0).header[73] = 0x07;
    const auto router = std::make_unique<ExtendedCardRecord>(Extended(0, 0));
    std::memset(Extended(0, 1).bytes(), 0x11, 400);

    // The router answers "busy" however often it is asked.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[0].tlv->faults.busy = -1; });
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) {
        return int(platform::IDNO); // no retry
    });
    Window().ReadUnit();
    EXPECT_EQ(Card(0, 0).cardType, 0xF8);
    EXPECT_EQ(std::memcmp(&Extended(0, 0), router.get(), sizeof *router), 0)
        << "nothing of a half-read stream is kept";
    EXPECT_EQ(WithoutChannelLabels(XmlDocument(1)), WithoutChannelLabels(decoder))
        << "the next card is still read";
    EXPECT_EQ(Window().m_busy, 0);
}

} // namespace
} // namespace unit_test
