// Program unit and Program System on the demo head-end: every card gets the
// requests of its family's programming steps, in their order, written out by
// hand below.
#include "tests/unit/unit_fixture.h"

#include "link/card_section_codec.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <array>
#include <map>

using namespace project;
namespace field = project::card_field;

namespace unit_test {
namespace {

constexpr TypeSet kOptionBlockTypes = kDvbtPalTypes | kTransmodulatorBTypes;

// A request as the table below writes it: a sub-command (bus command 0xE7)
// by its number, "id" the card identification (0xE6), "rec" the whole record
// (0x03), "tlv" a parameter message (0x04), "xml" a document message (0x05),
// any other bus command as '#' and its number.
QString Token(const QByteArray& raw) {
    const uint8_t command = uint8_t(raw[4]);
    switch (command) {
    case 0xE7:
        return raw.size() > 8 ? QStringLiteral("%1").arg(uint8_t(raw[8]), 2, 16, QLatin1Char('0'))
                              : QString();
    case 0xE6:
        return QStringLiteral("id");
    case 0x03:
        return QStringLiteral("rec");
    case 0x04:
        return QStringLiteral("tlv");
    case 0x05:
        return QStringLiteral("xml");
    default:
        return QStringLiteral("#%1").arg(command, 2, 16, QLatin1Char('0'));
    }
}

// The data of a sub-command frame: [n][sub-command][data ...].
QByteArray Frame(const QByteArray& raw) {
    return raw.mid(7, uint8_t(raw[2]) - 5);
}

// "27*4" stands for four 27s; a run of parameter or document messages is one
// "tlv" or "xml" (their transfers are their own sequences).
QString Expand(const char* sequence) {
    QStringList out;
    for (const QString& token : QString::fromLatin1(sequence).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u'*');
        for (int i = 0; i < (parts.size() == 2 ? parts[1].toInt() : 1); ++i)
            out << parts[0];
    }
    return out.join(u' ');
}

QString Joined(const QList<QByteArray>& requests) {
    QStringList out;
    for (const QByteArray& raw : requests) {
        const QString token = Token(raw);
        if ((token == QLatin1String("tlv") || token == QLatin1String("xml")) && !out.isEmpty() &&
            out.last() == token)
            continue;
        out << token;
    }
    return out.join(u' ');
}

class UnitProgramStepsTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        Window().ShowUnit();
    }
    // Every request the head-end receives from here on (the bus keeps
    // only the last ones).
    void Record() {
        requests_.clear();
        sim_.Edit([this](headend_sim::Simulator& s) {
            s.bus().log = [this](const QString& line) {
                if (line.startsWith(QLatin1String("-> ")))
                    requests_ << QByteArray::fromHex(line.mid(3).remove(u' ').toLatin1());
            };
        });
    }
    // The requests to the unit at `address`, cut where the unit is
    // identified (0x42, 0x40): one list of requests per stretch.
    QList<QList<QByteArray>> Stretches(int address) const {
        QList<QList<QByteArray>> out;
        bool identifying = false;
        for (const QByteArray& raw : requests_) {
            if (raw.size() < 6 || uint8_t(raw[3]) != address) continue;
            const uint8_t command = uint8_t(raw[4]);
            const bool identify = command == 0x42 || command == 0x40;
            if (identify && !identifying) out.append(QList<QByteArray>());
            identifying = identify;
            if (!identify && !out.isEmpty()) out.last().append(raw);
        }
        return out;
    }
    // The requests to one card in a stretch; with `afterCheck` those after
    // its first card read (the check of the installed card).
    static QList<QByteArray> ToSlot(const QList<QByteArray>& stretch, int slot, bool afterCheck) {
        QList<QByteArray> out;
        bool started = !afterCheck;
        for (const QByteArray& raw : stretch) {
            if (raw.size() < 7 || uint8_t(raw[6]) != slot + 1) continue;
            if (started)
                out << raw;
            else
                started = uint8_t(raw[4]) == 0x00;
        }
        return out;
    }
    // Program of the unit overview, pressed on unit `unit`: what each card
    // was sent after the check of the installed cards, up to the status read.
    std::map<int, QList<QByteArray>> ProgramUnitOf(int unit) {
        Window().SelectUnit(unit);
        Window().ShowUnit();
        Record();
        Window().findChild<QPushButton*>(QStringLiteral("1098"))->click();
        std::map<int, QList<QByteArray>> out;
        const auto stretches = Stretches(Header().busAddress[unit]);
        for (int s = 0; s < kSlotsPerUnit; ++s)
            out[s] = ToSlot(stretches.value(0), s, true);
        return out;
    }
    // Program System, pressed: what each card of each unit was sent in the
    // programming pass (the stretch before the status read).
    std::map<std::pair<int, int>, QList<QByteArray>> ProgramSystem() {
        Record();
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); }); // the whole head-end
        Window().findChild<QPushButton*>(QStringLiteral("1175"))->click();
        EXPECT_TRUE(modals.Done());
        std::map<std::pair<int, int>, QList<QByteArray>> out;
        for (int u = 0; u < Header().unitCount; ++u) {
            const auto stretches = Stretches(Header().busAddress[u]);
            for (int s = 0; s < kSlotsPerUnit; ++s)
                out[{u, s}] = ToSlot(stretches.value(stretches.size() - 2), s, false);
        }
        return out;
    }
    int UnitAt(int address) const {
        for (int u = 0; u < Header().unitCount; ++u)
            if (Header().busAddress[u] == address) return u;
        ADD_FAILURE() << "no unit at " << address;
        return 0;
    }
    QList<QByteArray> requests_;
};

// Each card type of the demo head-end: what Program unit sends it, then what
// Program System's programming pass sends it. The demo project holds every
// card's information block (no 0xA4 first), the first-programming flags of
// the cards that have them (the sound-standard block 0xAB, the option blocks
// 0x23/0x25 rather than their reads) and no stream blocks (no 0x11/0x91);
// its NIT is generated by the bus controller (no 0x37 lists) under a name of
// 18 characters (two 0x39 pages); the filter QAM cards' lists fit one page
// each. 0x43 and 0xA5 go only to the types that take them; 0x28 is the CI
// query of the stream-use check.
struct CardSteps {
    uint8_t type;
    const char* unit;
    const char* system;
};
const CardSteps kCardSteps[] = {
    {0x42, "rec", "rec"},
    {0x4D, "a5 rec", "a5 rec"},
    {0x50, "a1 rec", "a1 rec"},
    {0x51, "id b2 b3 rec", "id b2 b3 rec"},
    {0x52, "rec", "rec"},
    {0x57, "a1 a5 rec", "a1 a5 rec"},
    {0x58, "a5 rec", "a5 rec"},
    // Baseband decoder: sound standard, channel A's TV norm, the stream-use
    // check, channel B's TV norm (Program System: only channel A, then the
    // sound standard); no option blocks.
    {0x5B, "ab 21 28 a1 a5 rec", "21 ab a5 rec"},
    {0x61, "rec", "rec"},
    // QAM family: channel A, channel B, identification, network name, NIT settings.
    {0x62, "11 id 39*2 35 a5 rec", "11 id 39*2 35 a5 rec"},
    {0x66, "id rec", "id rec"},
    {0x68, "id rec", "id rec"},
    // DVB-T to PAL: TV norm, option blocks (Program System identifies later).
    {0x69, "id 21 23 25 rec", "21 23 25 id rec"},
    {0x6A, "id 21 23 25 rec", "21 23 25 id rec"},
    {0x6B, "id 21 23 25 rec", "21 23 25 id rec"},
    {0x6C, "id 21 23 25 a5 rec", "21 23 25 id a5 rec"},
    {0x6D, "a5 rec", "a5 rec"},
    {0x6E, "id tlv rec", "id tlv rec"},
    {0x6F, "id tlv rec", "id tlv rec"},
    {0x70, "11 22 id 39*2 35 rec", "11 22 id 39*2 35 rec"},
    {0x72, "11 22 id 39*2 35 rec", "11 22 id 39*2 35 rec"},
    // Twin-4 QAM: its two PID lists; Program unit adds the network steps of
    // the QAM group, Program System leaves them out.
    {0x75, "13 13 id 39*2 35 rec", "13 13 rec"},
    // Filter QAM: configuration mode (Program unit only), channel A's lists,
    // the collected service filters and the barker SI, channel B's lists,
    // the network steps, the lock identifiers.
    {0x76, "id 43 79 6b 69 73 75 77 6b 6d id 39*2 35 49 rec 79",
     "id 43 6b 69 73 75 77 6b 6d id 39*2 35 49 rec"},
    {0x7A, "43 11 22 id 39*2 35 a5 rec", "43 11 22 id 39*2 35 a5 rec"},
    {0x81, "id rec", "id rec"},
    {0x82, "id 27*2 03*2 23*2 a3 id id a5 rec", "id 27*2 03*2 23*2 a3 id id a5 rec"},
    {0x84, "id 27*8 01 03*8 23*8 a3 id id a5 rec", "id 27*8 01 03*8 23*8 a3 id id a5 rec"},
    {0x90, "43 11 22 id 39*2 35 a5 rec", "43 11 22 id 39*2 35 a5 rec"},
    {0x92, "11 22 id 39*2 35 a5 rec", "11 22 id 39*2 35 a5 rec"},
    {0x96, "id tlv rec", "id tlv rec"},
    {0x98, "id tlv rec", "id tlv rec"},
    {0x9A, "id tlv rec", "id tlv rec"},
    {0x9C, "id tlv rec", "id tlv rec"},
    {0xA0, "a5 rec", "a5 rec"},
    {0xA1, "a5 rec", "a5 rec"},
    {0xA2, "id 27*4 01 03*4 23*4 a3 id a5 rec", "id 27*4 01 03*4 23*4 a3 id a5 rec"},
    {0xC0, "id tlv rec", "id tlv rec"},
    {0xC1, "id tlv rec", "id tlv rec"},
    {0xC2, "id tlv rec", "id tlv rec"},
    {0xC3, "id tlv rec", "id tlv rec"},
    {0xC4, "id tlv rec", "id tlv rec"},
    // Decoders: identification, the hardware check (the CAM and cable
    // variants read the card's document), the document, which identifies
    // the card itself first.
    {0xC6, "id id xml rec", "id id xml rec"},
    {0xC8, "id id xml rec", "id id xml rec"},
    {0xCB, "id xml id xml rec", "id xml id xml rec"},
    {0xCC, "id xml id xml rec", "id xml id xml rec"},
    // PAL converters: TV norm of A, stream-use check, TV norm of B, option
    // blocks; Program System identifies again before the information block.
    {0xD1, "id 21 28 a1 23 25 a5 rec", "id 21 28 a1 23 25 id a5 rec"},
    {0xD5, "id 21 28 a1 23 25 a5 rec", "id 21 28 a1 23 25 id a5 rec"},
    {0xD8, "id ab 21 28 a1 23 25 a5 rec", "id 21 28 a1 ab 23 25 id a5 rec"},
    {0xD9, "id rec", "id rec"},
    // FM converter: RDS of both channels, option block A (0x25 is not its).
    {0xDA, "id 27 a7 id 23 a5 rec", "id 27 a7 23 id a5 rec"},
    {0xDC, "id 27*2 03*2 23*2 a3 id id a5 rec", "id 27*2 03*2 23*2 a3 id id a5 rec"},
    {0xDE, "id rec", "id rec"},
    {0xE0, "id ab 21 28 a1 23 25 a5 rec", "id 21 28 a1 ab 23 25 id a5 rec"},
    {0xE2, "id ab 21 28 a1 23 25 a5 rec", "id 21 28 a1 ab 23 25 id a5 rec"},
    {0xF2, "43 11 22 id 39*2 35 a5 rec", "43 11 22 id 39*2 35 a5 rec"},
    {0xF4, "43 79 6b 69 73 75 77 6b 6d id 39*2 35 49 a5 rec 79",
     "43 6b 69 73 75 77 6b 6d id 39*2 35 49 a5 rec"},
    {0xF7, "43 79 6b 69 73 75 77 6b 6d id 39*2 35 49 a5 rec 79",
     "43 6b 69 73 75 77 6b 6d id 39*2 35 49 a5 rec"},
    // Router: configuration mode on and off around it in Program unit.
    {0xF8, "tlv id tlv rec tlv", "id tlv rec"},
    {0xF9, "id tlv rec", "id tlv rec"},
    {0xFA, "id tlv rec", "id tlv rec"},
    {0xFB, "id tlv rec", "id tlv rec"},
    {0xFC, "id tlv rec", "id tlv rec"},
};

const CardSteps* StepsOf(uint8_t type) {
    for (const CardSteps& c : kCardSteps)
        if (c.type == type) return &c;
    return nullptr;
}

TEST_F(UnitProgramStepsTest, EveryCardGetsItsFamilysProgrammingSteps) {
    // What the table takes from the project.
    for (int u = 0; u < Header().unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const CardRecord& card = Card(u, s);
            if (card.cardType <= 1) continue;
            // (The parameter-stream and XML cards have no information block to read.)
            if (!(kTlvCardTypes | kXmlCardTypes).Has(card.cardType)) {
                EXPECT_NE(card.deviceParamsStored, 0);
            }
            if (kOptionBlockTypes.Has(card.cardType)) {
                EXPECT_NE(card.byte(field::kOptionBlocksRead), 0);
            }
            if (kSettingsBlockTypes.Has(card.cardType)) {
                EXPECT_NE(card.byte(field::kSoundStandardRead), 0);
            }
        }
    ASSERT_EQ(Header().nitOptions & 0x0D, 0x0D);

    std::map<std::pair<int, int>, QString> byUnit;
    for (int u = 0; u < Header().unitCount; ++u)
        for (const auto& [s, requests] : ProgramUnitOf(u))
            byUnit[{u, s}] = Joined(requests);
    const auto bySystem = ProgramSystem();
    int cards = 0;
    for (int u = 0; u < Header().unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const uint8_t type = Card(u, s).cardType;
            if (type <= 1) continue;
            ++cards;
            SCOPED_TRACE(QStringLiteral("unit at %1, card %2, type %3")
                             .arg(Header().busAddress[u])
                             .arg(s + 1)
                             .arg(type, 2, 16)
                             .toStdString());
            const CardSteps* steps = StepsOf(type);
            ASSERT_NE(steps, nullptr);
            EXPECT_EQ(byUnit[std::make_pair(u, s)].toStdString(), Expand(steps->unit).toStdString())
                << "Program unit";
            EXPECT_EQ(Joined(bySystem.at(std::make_pair(u, s))).toStdString(),
                      Expand(steps->system).toStdString())
                << "Program System";
        }
    EXPECT_EQ(cards, 64);
}

// The twin decoders whose option blocks are not the run's to write get none:
// the ASI types and 0x5B never read them, so zeros would overwrite the card's.
TEST_F(UnitProgramStepsTest, TwinDecodersWithoutOptionBlocksGetNone) {
    const std::pair<int, int> cards[] = {{1, 0}, {7, 0}, {7, 4}, {7, 7}}; // 0x81, 0x5B, 0xDE, 0xD9
    const auto blocks = [&] {
        QList<QByteArray> out;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const auto& [address, slot] : cards)
                out << s.bus().UnitAt(uint8_t(address))->cards[size_t(slot)].classic.Block(0x22)
                    << s.bus().UnitAt(uint8_t(address))->cards[size_t(slot)].classic.Block(0x24);
        });
        return out;
    };
    const QList<QByteArray> before = blocks();
    const auto optionBlocks = [](const QList<QByteArray>& requests) {
        int n = 0;
        for (const QByteArray& raw : requests)
            n += Token(raw) == QLatin1String("23") || Token(raw) == QLatin1String("25");
        return n;
    };
    for (const auto& [address, slot] : cards) {
        SCOPED_TRACE(QStringLiteral("unit at %1, card %2").arg(address).arg(slot + 1).toStdString());
        EXPECT_EQ(optionBlocks(ProgramUnitOf(UnitAt(address))[slot]), 0) << "Program unit";
    }
    const auto bySystem = ProgramSystem();
    for (const auto& [address, slot] : cards)
        EXPECT_EQ(optionBlocks(bySystem.at(std::make_pair(UnitAt(address), slot))), 0)
            << "Program System, unit at " << address << ", card " << slot + 1;
    EXPECT_EQ(blocks(), before);
}

// The twin-4 QAM cards get the network steps of the QAM group: 0x75 in
// Program unit its network name and NIT settings, the filter QAM cards in
// both runs the collected service filters, the network name and NIT settings.
TEST_F(UnitProgramStepsTest, TwinFourCardsGetTheirNetworkSteps) {
    const int unit = UnitAt(6);
    ASSERT_EQ(Card(unit, 0).cardType, 0x75);
    const auto frames = [](const QList<QByteArray>& requests, uint8_t sub) {
        QStringList out;
        for (const QByteArray& raw : requests)
            if (uint8_t(raw[4]) == 0xE7 && raw.size() > 8 && uint8_t(raw[8]) == sub)
                out << QString::fromLatin1(Frame(raw).toHex(' '));
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    // The network name "Demo cable network" as its descriptor (0x40, 18
    // characters) in two pages of 16 bytes; the NIT settings with the
    // options 0x8F, no transport streams and network-ID 0x0DE0; no service
    // filters collected from the other filter cards.
    const std::string name = "12 39 00 40 12 44 65 6d 6f 20 63 61 62 6c 65 20 6e 65 74 | "
                             "12 39 01 77 6f 72 6b 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string settings = "05 35 8f 00 0d e0";
    const std::string collected = "03 73 00 00";
    const auto byUnit = ProgramUnitOf(unit);
    const auto bySystem = ProgramSystem();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(QStringLiteral("type %1").arg(Card(unit, s).cardType, 2, 16).toStdString());
        const QList<QByteArray>& system = bySystem.at(std::make_pair(unit, s));
        EXPECT_EQ(frames(byUnit.at(s), 0x39), name);
        EXPECT_EQ(frames(byUnit.at(s), 0x35), settings);
        EXPECT_EQ(frames(byUnit.at(s), 0x73), s == 0 ? "" : collected);
        // Program System's network steps leave 0x75 out.
        EXPECT_EQ(frames(system, 0x39), s == 0 ? "" : name);
        EXPECT_EQ(frames(system, 0x35), s == 0 ? "" : settings);
        EXPECT_EQ(frames(system, 0x73), s == 0 ? "" : collected);
    }
}

// With a static cable NIT the twin-4 cards get the project's transport
// streams and lock identifiers, and nothing of the card dialog's network
// step: Program unit asks them for no network information and changes none
// of the lock identifiers the project holds; Program System asks for it
// only before its programming pass.
TEST_F(UnitProgramStepsTest, StaticNitKeepsTheProjectsLockIds) {
    Header().nitOptions = 0x85;
    const int unit = UnitAt(6);
    std::array<QByteArray, 4> before;
    for (int s = 0; s < 4; ++s) {
        const CardRecord& card = Card(unit, s);
        before[size_t(s)] = QByteArray(reinterpret_cast<const char*>(card.bytes() + 244), 4) +
                            QByteArray(reinterpret_cast<const char*>(card.bytes() + 1050), 4);
    }
    const auto count = [](const QList<QByteArray>& requests, const char* token) {
        int n = 0;
        for (const QByteArray& raw : requests)
            n += Token(raw) == QLatin1String(token);
        return n;
    };
    const auto networkRequests = [](const QList<QByteArray>& requests) {
        int n = 0;
        for (const QByteArray& raw : requests)
            n += Token(raw) == QLatin1String("35") && Frame(raw).size() > 2 && uint8_t(Frame(raw)[2]) == 0x80;
        return n;
    };
    // The lock identifiers as 0x49 sends them: TS-ID and ON-ID of A, 0, of
    // B, channel B in use; high byte first.
    const auto lockFrame = [&](int s) {
        const QByteArray& ids = before[size_t(s)];
        QByteArray frame = QByteArray::fromHex("0b49");
        for (int k : {0, 2})
            frame += ids.mid(k + 1, 1) + ids.mid(k, 1);
        frame += char(0);
        for (int k : {4, 6})
            frame += ids.mid(k + 1, 1) + ids.mid(k, 1);
        return frame + char(1);
    };
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("option 'Generate CABLE-NIT'"), platform::IDNO);
        const auto byUnit = ProgramUnitOf(unit);
        boxes.Verify();
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(
                QStringLiteral("Program unit, type %1").arg(Card(unit, s).cardType, 2, 16).toStdString());
            const QList<QByteArray>& sent = byUnit.at(s);
            const CardRecord& card = Card(unit, s);
            EXPECT_EQ(count(sent, "42"), 0);
            EXPECT_EQ(networkRequests(sent), 0);
            EXPECT_EQ(count(sent, "rec"), 1);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes() + 244), 4) +
                          QByteArray(reinterpret_cast<const char*>(card.bytes() + 1050), 4),
                      before[size_t(s)]);
            // The network's transport streams, counted by 0x35.
            const int streams = count(sent, "37");
            EXPECT_GT(streams, 0);
            for (const QByteArray& raw : sent) {
                if (Token(raw) == QLatin1String("35")) {
                    EXPECT_EQ(uint8_t(Frame(raw)[3]), streams);
                }
            }
            for (const QByteArray& raw : sent) {
                if (Token(raw) == QLatin1String("49")) {
                    EXPECT_EQ(Frame(raw).toHex(' '), lockFrame(s).toHex(' '));
                }
            }
            EXPECT_EQ(count(sent, "49"), s == 0 ? 0 : 1);
        }
    }
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("special\nsoftware version"), platform::IDYES)
        .Expect(QStringLiteral("do not\nsupport the reading of network information"), platform::IDYES);
    const auto bySystem = ProgramSystem();
    boxes.Verify();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(
            QStringLiteral("Program System, type %1").arg(Card(unit, s).cardType, 2, 16).toStdString());
        const QList<QByteArray>& sent = bySystem.at(std::make_pair(unit, s));
        EXPECT_EQ(count(sent, "42"), 0);
        EXPECT_EQ(networkRequests(sent), 0);
        EXPECT_EQ(count(sent, "rec"), 1);
    }
    Header().nitOptions = 0x8F;
}

// Program System's reading of the network information asks every card that
// can report at least once, also one none of whose channels has a program
// to fill: the demo's QAM card 0x70 with its names cleared and filter card
// 0x6E.
TEST_F(UnitProgramStepsTest, NetworkReadingAsksEveryReportingCard) {
    Header().nitOptions = 0x81;
    const std::pair<int, int> unnamed[] = {{UnitAt(2), 2}, {UnitAt(3), 3}};
    for (const auto& [u, s] : unnamed) {
        ASSERT_TRUE(Card(u, s).cardType == 0x70 || Card(u, s).cardType == 0x6E);
        std::memset(Card(u, s).programNameA, 0, sizeof Card(u, s).programNameA);
        std::memset(Card(u, s).programNameB, 0, sizeof Card(u, s).programNameB);
    }
    Record();
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("special\nsoftware version"), platform::IDYES)
            .Expect(QStringLiteral("do not\nsupport the reading of network information"), platform::IDYES);
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); });
        Window().findChild<QPushButton*>(QStringLiteral("1175"))->click();
        EXPECT_TRUE(modals.Done());
        boxes.Verify();
    }
    Header().nitOptions = 0x8F;
    // The queries in the reading pass (the stretches: checked and prepared,
    // read, programmed, status read).
    const auto queries = [&](int u, int s) {
        const auto stretches = Stretches(Header().busAddress[u]);
        int n = 0;
        for (const QByteArray& raw : ToSlot(stretches.value(stretches.size() - 3), s, false))
            n += Token(raw) == QLatin1String("42");
        return n;
    };
    int asked = 0;
    for (int u = 0; u < Header().unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const uint8_t t = Card(u, s).cardType;
            const uint8_t version = g_project.unitIdent[u].cards[s].cardVersion;
            const bool oldRouter =
                (t == 0xF8 && version < 0x12) || ((t == 0xF9 || t == 0xFA) && version < 0x11);
            const bool reports = kNitCardTypes.Has(t) && version < 0x50 && !oldRouter;
            SCOPED_TRACE(QStringLiteral("unit at %1, card %2, type %3")
                             .arg(Header().busAddress[u])
                             .arg(s + 1)
                             .arg(t, 2, 16)
                             .toStdString());
            if (reports)
                EXPECT_GE(queries(u, s), 1);
            else
                EXPECT_EQ(queries(u, s), 0);
            asked += reports;
        }
    EXPECT_GT(asked, 2);
    for (const auto& [u, s] : unnamed)
        EXPECT_EQ(queries(u, s), 1) << "type " << std::hex << int(Card(u, s).cardType);
}

} // namespace
} // namespace unit_test
