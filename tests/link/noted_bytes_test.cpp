// What the classic writes and reads note against the simulated card over a
// pseudo-terminal, checked against the wire. A write carried a record byte
// exactly when changing that byte changes the request bytes; a read filled a
// byte exactly when it comes out the same from two records that differed in
// every bit before the read.
#include "tests/link/link_fixture.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QByteArrayList>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using project::Card;
using project::CardRecord;
namespace field = project::card_field;

namespace classic_notes {
namespace {

constexpr int kRecordSize = int(sizeof(CardRecord));
constexpr int kTypeByte = 26;

// The card record bytes noted for unit 1, slot 1 (extended bytes apart).
class Journal : public project::ExchangeListener {
public:
    Journal() : previous_(project::SetExchangeListener(this)) {}
    ~Journal() override { project::SetExchangeListener(previous_); }
    void Exchanged(int unit, int slot, const std::vector<project::RecordBytes>& runs) override {
        for (const project::RecordBytes& r : runs) {
            if (unit != 0 || slot != 0 || r.extended) {
                ++elsewhere;
                continue;
            }
            for (int i = r.at; i < r.at + r.size; ++i)
                bytes.insert(i);
        }
    }
    std::set<int> bytes;
    int elsewhere = 0;

private:
    project::ExchangeListener* previous_;
};

std::string List(const std::set<int>& bytes) {
    std::string s;
    for (int b : bytes)
        s += " +" + std::to_string(b);
    return s.empty() ? " none" : s;
}

std::set<int> Minus(const std::set<int>& a, const std::set<int>& b) {
    std::set<int> d;
    for (int x : a)
        if (!b.count(x)) d.insert(x);
    return d;
}

class NotedBytesTest : public link_test::LinkTest {
protected:
    void Start(uint8_t type, uint8_t software = 0x24) {
        const QString text = QString("unit 1 model=0x6005\n  card 1 type=0x%1 hw=0x20 sw=%2\n")
                                 .arg(type, 2, 16, QChar('0'))
                                 .arg(software);
        UseSimulatorForSequences(sim_, text);
        Card(0, 0).cardType = type;
        project::g_project.unitIdent[0].cards[0] = {type, 0x20, software, 0, 0};
        Wire();
    }
    // The frames of `wire_` (sub-command frames unless told) the card
    // received since the last look.
    QByteArrayList Wire() {
        QByteArrayList frames;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received())
                if (uint8_t(r[4]) == wire_) frames << r;
            s.bus().ClearReceived();
        });
        return frames;
    }
    // Runs `step` from `record`: what went over the wire.
    QByteArrayList Run(const CardRecord& record, const std::function<int()>& step) {
        Card(0, 0) = record;
        step();
        return Wire();
    }
    // The bytes of `among` whose change alone changes the wire (found by
    // halving: a group whose change leaves the wire as it was holds none).
    std::set<int> Carried(const CardRecord& record, const std::function<int()>& step,
                          const QByteArrayList& wire, const std::vector<int>& among) {
        if (among.empty()) return {};
        CardRecord changed = record;
        for (int i : among)
            changed.bytes()[i] = uint8_t(~changed.bytes()[i]);
        if (Run(changed, step) == wire) return {};
        if (among.size() == 1) return {among.front()};
        const auto half = among.begin() + std::ptrdiff_t(among.size() / 2);
        std::set<int> found = Carried(record, step, wire, {among.begin(), half});
        found.merge(Carried(record, step, wire, {half, among.end()}));
        return found;
    }
    // The write noted what it carried, no more, no less. `typeCarried`: the
    // type byte goes out too and is weighed as the others are.
    void ExpectNotedAsCarried(const CardRecord& record, const std::function<int()>& step,
                              const std::set<int>& choosing = {}, bool typeCarried = false) {
        Journal journal;
        const QByteArrayList wire = Run(record, step);
        ASSERT_FALSE(wire.isEmpty());
        std::set<int> noted = journal.bytes;
        journal.bytes.clear();
        // The mark that the card holds the information block goes with the
        // taken write of the block, not over the wire.
        const int mark = int(offsetof(CardRecord, deviceParamsStored));
        if (Card(0, 0).deviceParamsStored == 1 && record.bytes()[mark] != 1) noted.erase(mark);
        // Each noted byte alone, and the rest in groups.
        std::set<int> carried;
        std::vector<int> rest;
        for (int i = 0; i < kRecordSize; ++i) {
            if ((i == kTypeByte && !typeCarried) || choosing.count(i)) continue;
            if (noted.count(i))
                carried.merge(Carried(record, step, wire, {i}));
            else
                rest.push_back(i);
        }
        carried.merge(Carried(record, step, wire, rest));
        EXPECT_EQ(List(Minus(carried, noted)), " none") << "carried, not noted";
        EXPECT_EQ(List(Minus(noted, carried)), " none") << "noted, not carried";
        EXPECT_EQ(journal.elsewhere, 0);
    }
    // The read noted what it filled, no more, no less. `typeFilled`: the
    // read fills the type byte too, so the two records differ there as well.
    void ExpectNotedAsFilled(const std::function<int()>& step,
                             const std::function<void(CardRecord&)>& set = {}, bool typeFilled = false) {
        const uint8_t type = Card(0, 0).cardType;
        CardRecord from[2];
        std::set<int> noted;
        for (int k = 0; k < 2; ++k) {
            std::memset(from[k].bytes(), k ? 0xFF : 0x00, sizeof(CardRecord));
            if (!typeFilled) from[k].cardType = type;
            if (set) set(from[k]);
            Journal journal;
            Card(0, 0) = from[k];
            ASSERT_TRUE(step());
            from[k] = Card(0, 0);
            noted.merge(journal.bytes);
            EXPECT_EQ(journal.elsewhere, 0);
        }
        std::set<int> filled;
        for (int i = 0; i < kRecordSize; ++i)
            if ((i != kTypeByte || typeFilled) && from[0].bytes()[i] == from[1].bytes()[i]) filled.insert(i);
        EXPECT_EQ(List(Minus(filled, noted)), " none") << "filled, not noted";
        EXPECT_EQ(List(Minus(noted, filled)), " none") << "noted, not filled";
    }
    headend_sim::PtySimulator sim_;
    uint8_t wire_ = 0xE7;
};

// A record whose every byte is set, and differs from its neighbours.
CardRecord Busy(uint8_t type) {
    CardRecord c;
    for (int i = 0; i < kRecordSize; ++i)
        c.bytes()[i] = uint8_t(0x41 + i % 23);
    c.cardType = type;
    return c;
}

// Paged lists of two pages each, below their capacity (a count above it
// goes out as the capacity), none holding a PID the barker marks.
CardRecord WithLists(uint8_t type) {
    CardRecord c = Busy(type);
    const field::ListArea lists[] = {field::kServiceFilterA, field::kServiceFilterB, field::kPidDropList,
                                     field::kPidPassList,    field::kCaSystemIdsA,   field::kCaSystemIdsB};
    for (const auto& area : lists) {
        field::SetWord(c, area.count, 9);
        for (int i = 0; i < 10; ++i)
            field::SetWord(c, area.values + 2 * i, uint16_t(0x0234 + 0x111 * i));
    }
    for (const auto& area : {field::kPidRemapList, field::kPidRemapBarker}) {
        field::SetWord(c, area.count, 5);
        for (int i = 0; i < 10; ++i)
            field::SetWord(c, area.values + 2 * i, uint16_t(0x0345 + 0x101 * i));
    }
    return c;
}

TEST_F(NotedBytesTest, ProgrammeSlotWritesNoteWhatTheyCarry) {
    testing_support::ScriptedMessageBoxes noBoxes;
    const struct {
        uint8_t type;
        const char* name;
        std::function<int()> step;
    } cases[] = {
        {0x81, "slot settings", [] { return bus::WriteProgramSlotSettings(0, 0); }},
        {0x81, "slots", [] { return bus::WriteProgramSlots(0, 0); }},
        {0xA2, "slots with names", [] { return bus::WriteProgramSlots(0, 0); }},
        {0x81, "slot extras", [] { return bus::WriteProgramSlotExtras(0, 0); }},
        {0x81, "aux block", [] { return bus::WriteAuxBlock(0, 0); }},
        {0x81, "option byte", [] { return bus::WriteOptionByte(0, 0); }},
        {0xD0, "information block", [] { return bus::WriteCardInfoBlock(0, 0); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Start(k.type);
        CardRecord c = Busy(k.type);
        // Names of different lengths: the terminator decides what travels.
        for (int i = 0; i < 4; ++i)
            std::memset(c.bytes() + field::kSlotName + field::kProgramNameSize * i + 3 + 5 * i, 0, 1);
        ExpectNotedAsCarried(c, k.step);
    }
}

TEST_F(NotedBytesTest, ListAndIdentityWritesNoteWhatEachTakenPageCarries) {
    testing_support::ScriptedMessageBoxes noBoxes;
    Start(0xF4);
    CardRecord c = WithLists(0xF4);
    c.bytes()[field::kChannelFlagsA] |= 0x10; // channel B's lock check off
    // The SI flag chooses the marks of the remap lists' new PIDs, the pass
    // and remap lists the barker's SI flags and PIDs: choices, not carried.
    std::set<int> barkerChoices{field::kBarkerSiFlags};
    const struct {
        const char* name;
        std::function<int()> step;
        std::set<int> choosing;
    } cases[] = {
        {"service filters A", [] { return bus::WriteServiceFilterList(0, 0, 0); }, {}},
        {"service filters B", [] { return bus::WriteServiceFilterList(0, 0, 1); }, {}},
        {"drop PIDs", [] { return bus::WritePidFilterList(0, 0, 0); }, {}},
        {"pass PIDs", [] { return bus::WritePidFilterList(0, 0, 1); }, {}},
        {"remap list", [] { return bus::WritePidRemapList(0, 0, 0); }, barkerChoices},
        {"barker remap list", [] { return bus::WritePidRemapList(0, 0, 1); }, barkerChoices},
        {"CA IDs B", [] { return bus::WriteCaSystemIdList(0, 0, 1); }, {}},
        {"lock IDs", [] { return bus::WriteLockIds(0, 0, 0, 1); }, {field::kChannelFlagsA}},
        {"output options", [] { return bus::SendCardSubCommand(0x43, 0, 0); }, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ExpectNotedAsCarried(c, k.step, k.choosing);
    }
}

// A page the card refused carried nothing into it; the pages before it did.
TEST_F(NotedBytesTest, ARefusedPageNotesNothingThePagesBeforeItDo) {
    testing_support::ScriptedMessageBoxes boxes;
    Start(0xF4);
    Card(0, 0) = WithLists(0xF4);
    sim_.Edit([](headend_sim::Simulator& s) {
        auto& f = s.bus().UnitAt(1)->faults;
        f.refusal = 0xE0;
        f.refusalCommand = 0xE7;
        f.refusalSub = 0x6B;
    });
    boxes.Expect(QStringLiteral("0x6B"));
    Journal journal;
    ASSERT_EQ(bus::WriteServiceFilterList(0, 0, 0), 1);
    EXPECT_EQ(bus::WritePidFilterList(0, 0, 0), 0);
    boxes.Verify();
    const auto& area = field::kServiceFilterA;
    std::set<int> taken;
    for (int i = area.count; i < area.values + 2 * 9; ++i)
        taken.insert(i);
    EXPECT_EQ(List(journal.bytes), List(taken));
}

TEST_F(NotedBytesTest, ReadsNoteWhatTheyFill) {
    testing_support::ScriptedMessageBoxes noBoxes;
    const struct {
        uint8_t type;
        const char* name;
        std::function<int()> step;
    } cases[] = {
        {0x81, "slot settings", [] { return bus::ReadProgramSlotSettings(0, 0) == 0; }},
        {0xA2, "slots with names", [] { return bus::ReadProgramSlots(0, 0) == 0; }},
        {0x81, "slot extras", [] { return bus::ReadProgramSlotExtras(0, 0) == 0; }},
        {0x81, "aux block", [] { return bus::ReadAuxBlock(0, 0) == 0; }},
        {0x81, "option byte", [] { return bus::ReadOptionByte(0, 0) == 0; }},
        {0xD0, "information block", [] { return bus::ReadCardInfoBlock(0, 0) == 0; }},
        {0xF4, "service filters", [] { return bus::ReadServiceFilterList(0, 0, 0) == 1; }},
        {0xF4, "pass PIDs", [] { return bus::ReadPidFilterList(0, 0, 1) == 1; }},
        {0xF4, "barker remap", [] { return bus::ReadPidRemapList(0, 0, 1) == 1; }},
        {0xF4, "CA IDs", [] { return bus::ReadCaSystemIdList(0, 0, 0) == 1; }},
        {0xF4, "barker SI flags", [] { return bus::ReadBarkerSiFlags(0, 0) == 1; }},
        {0xF4, "output options", [] { return bus::SendCardSubCommand(0x44, 0, 0) == 1; }},
        {0x50, "twin block", [] { return bus::SendCardSubCommand(0xA0, 0, 0) == 1; }},
        {0xDA, "RDS data", [] { return bus::SendCardSubCommand(0xB0, 0, 0) == 1; }},
        {0xD3, "sound standard block", [] { return bus::SendCardSubCommand(0xAA, 0, 0) == 1; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Start(k.type);
        // What the card holds: written once from a busy record.
        Card(0, 0) = WithLists(k.type);
        bus::WriteProgramSlotSettings(0, 0);
        bus::WriteProgramSlots(0, 0);
        bus::WriteProgramSlotExtras(0, 0);
        if (k.type == 0xF4)
            for (int ch = 0; ch < 2; ++ch) {
                bus::WriteServiceFilterList(0, 0, ch);
                bus::WritePidFilterList(0, 0, ch);
                bus::WritePidRemapList(0, 0, ch);
                bus::WriteCaSystemIdList(0, 0, ch);
            }
        ExpectNotedAsFilled(k.step);
    }
}

// One card type of each layout of the program-card and read images.
const struct ImageCase {
    uint8_t type;
    uint8_t software;
    const char* family;
} kImageCases[] = {
    {0x31, 0x24, "below 0x60"},
    {0x52, 0x24, "twin"},
    {0x62, 0x24, "0x60 ... 0x6F"},
    {0x66, 0x24, "fifth digit in +842"},
    {0x68, 0x17, "level as a code"},
    {0x68, 0x24, "level as it is"},
    {0x6A, 0x24, "code rate and audio level kept"},
    {0x6B, 0x24, "kept, fifth digit in +842"},
    {0x72, 0x24, "from 0x70"},
    {0x81, 0x24, "extended, level in +44"},
    {0x84, 0x24, "extended, without +846"},
    {0x9A, 0x24, "four inputs"},
    {0xFB, 0x24, "to PAL and FM"},
};

int ProgramCard() {
    return bus::SendTelegram(0x03, 0, 0, nullptr, 1);
}

int ReadCard() {
    return bus::SendTelegram(0x00, 0, 0, nullptr, 1);
}

TEST_F(NotedBytesTest, ProgramCardImageNotesWhatItCarries) {
    testing_support::ScriptedMessageBoxes noBoxes;
    wire_ = 0x03;
    for (const ImageCase& k : kImageCases) {
        SCOPED_TRACE(k.family);
        Start(k.type, k.software);
        // The LNB-power rule sets or clears +29's bit 3 before the image
        // takes it: what it writes goes out with the image.
        project::Unit(0).lnbPower = k.type % 2 ? 'E' : 'A';
        CardRecord c = Busy(k.type);
        c.bytes()[29] = k.type % 2 ? 0x00 : 0xFF;
        ExpectNotedAsCarried(c, ProgramCard, {}, true);
    }
}

// The image the card refused carried nothing into it.
TEST_F(NotedBytesTest, ARefusedProgramCardImageNotesNothing) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The card refused the command 0x03!\n\nError code: 0xE0", platform::IDOK,
                 "1. Base-unit - 1. Plug-In Card");
    Start(0x81);
    Card(0, 0) = Busy(0x81);
    sim_.Edit([](headend_sim::Simulator& s) {
        auto& f = s.bus().UnitAt(1)->faults;
        f.refusal = 0xE0;
        f.refusalCommand = 0x03;
    });
    Journal journal;
    EXPECT_EQ(ProgramCard(), 0xE0);
    EXPECT_EQ(List(journal.bytes), " none");
    EXPECT_EQ(journal.elsewhere, 0);
    boxes.Verify();
}

// A read stores the image of the type the card answers, whatever type the
// record had: records all 0x00 and all 0xFF, type byte included.
TEST_F(NotedBytesTest, ReadCardImageNotesWhatItFills) {
    testing_support::ScriptedMessageBoxes noBoxes;
    for (const ImageCase& k : kImageCases) {
        SCOPED_TRACE(k.family);
        Start(k.type, k.software);
        // What the card holds: programmed once from a busy record.
        Card(0, 0) = Busy(k.type);
        ASSERT_EQ(ProgramCard(), 0);
        ExpectNotedAsFilled([] { return ReadCard() == 0; }, {}, true);
    }
}

} // namespace
} // namespace classic_notes
