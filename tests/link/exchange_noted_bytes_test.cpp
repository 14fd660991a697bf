// What the parameter messages and the card documents note of the records,
// held against what went over the wire. A write's record byte counts as
// carried exactly when changing it changes the bytes sent; a read's record
// bit counts as told when it comes out the same from two records that
// differed in every bit before the read, and the read notes exactly those
// bits of each byte.
#include "link/card_sequences.h"
#include "link/card_xml.h"
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "link/xml_transfer.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"
#include "project/extended_sections.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/link/link_fixture.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

using project::Card;
using project::CardRecord;
using project::Extended;
using project::ExtendedCardRecord;

namespace {

constexpr int kCardSize = int(sizeof(CardRecord));
constexpr int kExtSize = int(project::kExtendedRecordSize);
constexpr int kTypeByte = int(offsetof(CardRecord, cardType));
constexpr int kStoredMark = int(offsetof(CardRecord, deviceParamsStored));

// Bytes of the card record (0 ...) and of the extended record (behind it).
using ByteSet = std::vector<bool>;
ByteSet NoBytes() {
    return ByteSet(size_t(kCardSize + kExtSize), false);
}
// The bits of each of those bytes.
using BitSet = std::vector<uint8_t>;
BitSet NoBits() {
    return BitSet(size_t(kCardSize + kExtSize), 0);
}
int Index(const project::RecordBytes& run, int k) {
    return (run.extended ? kCardSize : 0) + run.at + k;
}

// The notes of slot `slot` of unit 0.
class Journal : public project::ExchangeListener {
public:
    explicit Journal(int slot) : slot_(slot), previous_(project::SetExchangeListener(this)) {}
    ~Journal() override { project::SetExchangeListener(previous_); }
    void Exchanged(int unit, int slot, const std::vector<project::RecordBytes>& runs) override {
        if (unit != 0 || slot != slot_) {
            other = true;
            return;
        }
        for (const project::RecordBytes& run : runs)
            for (int k = 0; k < run.size; ++k) {
                noted[size_t(Index(run, k))] = true;
                notedBits[size_t(Index(run, k))] |= run.bits;
            }
    }
    ByteSet noted = NoBytes();
    BitSet notedBits = NoBits();
    bool other = false;

private:
    int slot_;
    project::ExchangeListener* previous_;
};

std::string Describe(const ByteSet& set) {
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < set.size() && shown < 12; ++i)
        if (set[i]) {
            text += (i < size_t(kCardSize) ? " +" : " ext+") +
                    std::to_string(i < size_t(kCardSize) ? i : i - size_t(kCardSize));
            ++shown;
        }
    return text.empty() ? "none" : text;
}
// The bytes of `a` that `b` lacks.
ByteSet Minus(const ByteSet& a, const ByteSet& b) {
    ByteSet d = NoBytes();
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] && !b[i];
    return d;
}

// The records of a slot as one byte image, card record first.
struct Records {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kCardSize + kExtSize));
    static Records Of(int slot) {
        Records r;
        std::memcpy(r.bytes.data(), Card(0, slot).bytes(), size_t(kCardSize));
        std::memcpy(r.bytes.data() + kCardSize, Extended(0, slot).bytes(), size_t(kExtSize));
        return r;
    }
    void PutInto(int slot) const {
        std::memcpy(Card(0, slot).bytes(), bytes.data(), size_t(kCardSize));
        std::memcpy(Extended(0, slot).bytes(), bytes.data() + kCardSize, size_t(kExtSize));
    }
};

// Records of one card type: zero, or random bytes below `limit` (small ones
// keep lists short and find the bytes a zero hides).
Records Base(uint8_t type, unsigned seed, int limit) {
    Records r;
    std::mt19937 random(seed);
    if (limit > 0)
        for (uint8_t& b : r.bytes)
            b = uint8_t(random() % unsigned(limit));
    r.bytes[size_t(kTypeByte)] = type;
    return r;
}

// Changes of one record byte.
using Change = uint8_t (*)(uint8_t);
uint8_t Flip(uint8_t b) {
    return uint8_t(~b);
}
const Change kFlip[] = {Flip};

// The record bytes whose change changes what `build` puts out, found by
// changing ranges and halving those that change it (the card type stays:
// it is what the card is, no setting). Only the bytes of `among` are
// changed, when given; bytes that change it only together are all counted.
// After each build the range goes back, with the places where builders
// settle the record (the card record, the extended header, the service
// filters' modes, the decoders' service IDs); the record must then be the
// base again.
ByteSet Carried(int slot, const Records& base, const std::function<std::string()>& build,
                std::span<const Change> changes = kFlip, const ByteSet* among = nullptr) {
    base.PutInto(slot);
    const std::string sent = build();
    uint8_t* card = Card(0, slot).bytes();
    uint8_t* ext = Extended(0, slot).bytes();
    auto live = [&](int i) -> uint8_t& { return i < kCardSize ? card[i] : ext[i - kCardSize]; };
    auto restore = [&](int lo, int hi) {
        std::memcpy(card, base.bytes.data(), size_t(kCardSize));
        std::memcpy(ext, base.bytes.data() + kCardSize, project::kExtendedHeaderSize);
        for (size_t k = 0; k < 16; ++k) {
            const size_t at = project::kExtServiceFiltersOffset + k * sizeof(project::ServiceFilterTable);
            ext[at] = base.bytes[size_t(kCardSize) + at];
        }
        for (int k = 0; k < project::kDecodersPerCard; ++k) {
            const size_t at = project::kExtDecoderBlockOffset + k * sizeof(project::DecoderBlock) +
                              offsetof(project::DecoderBlock, sid);
            std::memcpy(ext + at, base.bytes.data() + size_t(kCardSize) + at, 2);
        }
        if (hi > kCardSize)
            std::memcpy(ext + (std::max(lo, kCardSize) - kCardSize),
                        base.bytes.data() + std::max(lo, kCardSize), size_t(hi - std::max(lo, kCardSize)));
    };
    auto counts = [&](int i) { return i != kTypeByte && (!among || (*among)[size_t(i)]); };
    ByteSet found = NoBytes();
    std::function<bool(int, int)> search = [&](int lo, int hi) {
        int first = lo;
        while (first < hi && !counts(first))
            ++first;
        if (first == hi) return false;
        bool shows = false;
        for (const Change change : changes) {
            for (int i = first; i < hi; ++i)
                if (counts(i)) live(i) = change(live(i));
            shows = build() != sent;
            restore(first, hi);
            if (shows) break;
        }
        if (!shows) return false;
        if (hi - first > 1) {
            const bool low = search(first, (first + hi) / 2);
            const bool high = search((first + hi) / 2, hi);
            if (low || high) return true;
        }
        for (int i = first; i < hi; ++i)
            found[size_t(i)] = counts(i);
        return true;
    };
    search(0, kCardSize);
    for (int at = kCardSize; at < kCardSize + kExtSize; at += 8192)
        search(at, std::min(at + 8192, kCardSize + kExtSize));
    EXPECT_TRUE(Records::Of(slot).bytes == base.bytes) << "a build changed the record elsewhere";
    return found;
}

// The bits that come out the same after `read` from `a` and from its
// complement, and the bits the read noted from `a`.
struct ReadOutcome {
    BitSet told = NoBits();
    BitSet noted = NoBits();
};
ReadOutcome ReadFrom(int slot, const Records& a, const std::function<void()>& read) {
    Records b = a;
    for (size_t i = 0; i < b.bytes.size(); ++i)
        if (int(i) != kTypeByte) b.bytes[i] = uint8_t(~b.bytes[i]);
    ReadOutcome out;
    b.PutInto(slot);
    read();
    const Records fromB = Records::Of(slot);
    a.PutInto(slot);
    {
        Journal journal(slot);
        read();
        out.noted = journal.notedBits;
    }
    const Records fromA = Records::Of(slot);
    for (size_t i = 0; i < a.bytes.size(); ++i)
        out.told[i] = int(i) == kTypeByte ? 0 : uint8_t(~(fromA.bytes[i] ^ fromB.bytes[i]));
    return out;
}

void ExpectSame(const ByteSet& noted, const ByteSet& oracle, const char* what) {
    EXPECT_EQ(Describe(Minus(oracle, noted)), "none") << what << " but not noted";
    EXPECT_EQ(Describe(Minus(noted, oracle)), "none") << "noted, but not " << what;
}
// Bit for bit: the bytes where they differ, with both masks.
void ExpectSame(const BitSet& noted, const BitSet& oracle, const char* what) {
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < noted.size() && shown < 12; ++i)
        if (noted[i] != oracle[i]) {
            text += QString(" %1+%2 noted %3 %4 %5")
                        .arg(i < size_t(kCardSize) ? "" : "ext")
                        .arg(i < size_t(kCardSize) ? i : i - size_t(kCardSize))
                        .arg(noted[i], 2, 16, QChar('0'))
                        .arg(what)
                        .arg(oracle[i], 2, 16, QChar('0'))
                        .toStdString();
            ++shown;
        }
    EXPECT_EQ(text.empty() ? "none" : text, "none");
}

// --- The parameter messages ------------------------------------------------

struct Item {
    uint8_t type;
    int tag, c, d;
};
std::string ItemName(const Item& i) {
    return QString("type 0x%1 tag %2 (%3, %4)").arg(i.type, 2, 16).arg(i.tag).arg(i.c).arg(i.d).toStdString();
}

// Every value item, on the card types whose items differ.
const Item kItems[] = {
    {0x9A, 4, 0, 0},   {0xF8, 4, 0, 0},   {0xC0, 16, 0, 0},  {0x95, 69, 1, 0},  {0x95, 69, 3, 0},
    {0xF8, 69, 2, 0},  {0xC4, 70, 1, 0},  {0xC4, 70, 4, 0},  {0xF8, 71, 3, 0},  {0xC0, 72, 0, 1},
    {0xC0, 72, 0, 3},  {0x9A, 73, 0, 2},  {0x9A, 74, 0, 1},  {0xF8, 75, 0, 3},  {0x9A, 76, 2, 0},
    {0xF8, 76, 1, 0},  {0xFB, 77, 1, 0},  {0xFC, 77, 2, 0},  {0xC0, 78, 3, 0},  {0xC7, 79, 1, 0},
    {0xC7, 79, 4, 0},  {0x6F, 80, 0, 1},  {0xF8, 129, 1, 0}, {0xF9, 130, 2, 0}, {0xF9, 131, 1, 0},
    {0xFA, 132, 3, 0}, {0xFA, 133, 1, 0}, {0xFB, 134, 4, 0}, {0xF9, 135, 1, 2}, {0xC1, 137, 2, 0},
};

class TlvNotedBytesTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        project::Header().nitOptions = 0;
    }
};

std::string BuildItem(const Item& item) {
    bus::ProcessTlvMessage(0, 0, bus::kTlvStart, 1, bus::TlvMessageBuffer(), item.tag, item.c, item.d);
    return std::string(reinterpret_cast<const char*>(bus::TlvMessage()), size_t(bus::TlvMessageLength()));
}

TEST_F(TlvNotedBytesTest, EachItemCarriesTheRecordBytesItsValueIsBuiltFrom) {
    for (const Item& item : kItems) {
        SCOPED_TRACE(ItemName(item));
        ByteSet everCarried = NoBytes();
        std::vector<ByteSet> notedEach;
        for (const auto& [seed, limit] : {std::pair{0u, 0}, std::pair{1u, 16}, std::pair{2u, 4}}) {
            Records base = Base(item.type, seed, limit);
            base.PutInto(0);
            BuildItem(item); // the builder's own settling of the record
            base = Records::Of(0);
            Journal journal(0);
            const ByteSet carried = Carried(0, base, [&] { return BuildItem(item); });
            ByteSet noted = NoBytes();
            for (const project::RecordBytes& run : bus::TlvCarriedBytes())
                for (int k = 0; k < run.size; ++k)
                    noted[size_t(Index(run, k))] = true;
            noted[size_t(kStoredMark)] = false; // the program's own mark: the card took the outputs
            EXPECT_EQ(Describe(Minus(carried, noted)), "none") << "carried but not noted, seed " << seed;
            for (size_t i = 0; i < carried.size(); ++i)
                everCarried[i] = everCarried[i] || carried[i];
            notedEach.push_back(noted);
        }
        for (const ByteSet& noted : notedEach)
            EXPECT_EQ(Describe(Minus(noted, everCarried)), "none") << "noted but never carried";
    }
}

TEST_F(TlvNotedBytesTest, EachItemReadNotesWhatItStores) {
    for (const Item& item : kItems) {
        SCOPED_TRACE(ItemName(item));
        // The card's answer: the item built from another card of the type.
        Base(item.type, 7, 16).PutInto(1);
        bus::ProcessTlvMessage(0, 1, bus::kTlvStart, 1, bus::TlvMessageBuffer(), item.tag, item.c, item.d);
        const std::vector<uint8_t> answer(bus::TlvMessage(), bus::TlvMessage() + bus::TlvMessageLength());
        const ReadOutcome out = ReadFrom(0, Base(item.type, 8, 256), [&] {
            std::vector<uint8_t> m = answer;
            project::CarriedBytes told(0, 0);
            bus::ParseTlvMessage(0, 0, m.data(), int(m.size()), nullptr, 0, nullptr,
                                 project::ExchangesListened() ? &told : nullptr);
            project::NoteExchanged(0, 0, told.Runs());
        });
        ExpectSame(out.noted, out.told, "told");
    }
}

// Against the simulated cards: whole read sequences over the wire, and the
// writes of whole programming runs, each message as the card took it.
const char kParameterCards[] = "unit 1 model=0x6005\n"
                               "  card 1 type=0x9A hw=1 sw=0x30 tlvstatus=0,0,0,0 cable=474.0,482.0 "
                               "tsids=048B,0488 locks=048B:0001,0488:0001\n"
                               "  card 2 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n"
                               "  card 3 type=0xC0 hw=1 sw=0x30 tlvstatus=0,0,0,0 tsids=048B,048C,048D,048E\n"
                               "  service 1 0x0101 name=\"Das Erste\"\n";

class TlvSimulatorNotesTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseSimulatorForSequences(sim_, QString::fromLatin1(kParameterCards));
        project::Header().busAddress[0] = 1;
        project::Header().nitOptions = 0;
    }
    headend_sim::PtySimulator sim_;
    testing_support::ScriptedMessageBoxes noBoxes_;
};

TEST_F(TlvSimulatorNotesTest, ReadSequenceNotesWhatTheCardTold) {
    const uint8_t types[] = {0x9A, 0xF8, 0xC0};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(int(types[slot]));
        const ReadOutcome out = ReadFrom(slot, Base(types[slot], 11, 256), [&] {
            ASSERT_EQ(bus::ReadTlvCardParameters(nullptr, 0, 0, slot), 0);
        });
        ExpectSame(out.noted, out.told, "told");
    }
}

// --- The card documents ------------------------------------------------------

const uint8_t kDecoderTypes[] = {0xC8, 0xCC, 0xCE};

class XmlNotedBytesTest : public link_test::LinkTest {
protected:
    void Start(uint8_t type) {
        UseSimulatorForSequences(
            sim_, QString("unit 1 model=0x6005\n  card 1 type=0x%1 hw=0x20 sw=0x30\ncontroller\n")
                      .arg(type, 2, 16, QChar('0')));
        project::Header().unitCount = 1;
        project::Header().busControllerPresent = 1;
    }
    headend_sim::PtySimulator sim_;
    testing_support::ScriptedMessageBoxes noBoxes_;
};

// Reading the whole card configuration from the simulated card notes what
// its documents told; programming it notes what the card took.
TEST_F(XmlNotedBytesTest, ReadAndProgramAgainstTheCardNoteWhatWentOverTheWire) {
    for (const uint8_t type : kDecoderTypes) {
        SCOPED_TRACE(int(type));
        Start(type);
        const ReadOutcome out = ReadFrom(
            0, Base(type, 12, 256), [&] { ASSERT_EQ(bus::ReadXmlCardConfiguration(nullptr, 0, 0, 0), 0); });
        ExpectSame(out.noted, out.told, "told");

        // Program card: the union of what each section's document carries.
        Base(type, 13, 16).PutInto(0);
        ByteSet sections = NoBytes();
        {
            Journal journal(0);
            std::vector<char> buffer(bus::kXmlTransferCapacity);
            for (const project::XmlSectionRef& ref : project::XmlLoadSections(type)) {
                project::CarriedBytes carried(0, 0);
                bus::WriteCardXml(0, 0, true, int(ref.section), ref.index, buffer.data(), 0, true,
                                  bus::kXmlTransferCapacity, &carried);
                carried.Taken();
            }
            sections = journal.noted;
        }
        Journal journal(0);
        ASSERT_EQ(bus::WriteXmlCardConfiguration(nullptr, 0, 0, 0, true), 0);
        ExpectSame(journal.noted, sections, "carried by the sections");
    }
}

// Each <write> section against the bytes its document is built from. A byte
// counts as carried when one of a few changes of it changes the document:
// turning all its bits, each bit alone (a gate on one flag or on a value of a
// few bits: the CAM choice, the bandwidth code) and setting it to 3 (the one
// audio mode that shows as "switched"). The bytes the section did not note
// are changed together first: the document must not change with them. A
// carrier frequency is written with seven decimals, so the low bytes of its
// double show only near a rounding edge: the document carries the value, and
// a double counts whole when any byte of it shows.
TEST_F(XmlNotedBytesTest, EachWriteSectionCarriesTheRecordBytesItsDocumentIsBuiltFrom) {
    const Change changes[] = {Flip,
                              [](uint8_t) { return uint8_t(3); },
                              [](uint8_t b) { return uint8_t(b ^ 0x01); },
                              [](uint8_t b) { return uint8_t(b ^ 0x02); },
                              [](uint8_t b) { return uint8_t(b ^ 0x04); },
                              [](uint8_t b) { return uint8_t(b ^ 0x08); },
                              [](uint8_t b) { return uint8_t(b ^ 0x10); },
                              [](uint8_t b) { return uint8_t(b ^ 0x20); },
                              [](uint8_t b) { return uint8_t(b ^ 0x40); },
                              [](uint8_t b) { return uint8_t(b ^ 0x80); }};
    auto wholeDoubles = [](ByteSet& set) {
        for (int o = 0; o < project::kDecodersPerCard; ++o)
            for (const size_t field : {offsetof(project::ModulatorBlock, audio1Carrier),
                                       offsetof(project::ModulatorBlock, audio2Carrier)}) {
                const size_t at = size_t(kCardSize) + project::kExtModulatorBlockOffset +
                                  size_t(o) * sizeof(project::ModulatorBlock) + field;
                if (std::any_of(set.begin() + long(at), set.begin() + long(at + 8), [](bool b) { return b; }))
                    std::fill(set.begin() + long(at), set.begin() + long(at + 8), true);
            }
    };
    std::vector<char> buffer(bus::kXmlTransferCapacity);
    // Switched inputs with and without the filter, CAM slots on satellite and
    // terrestrial inputs, four outputs.
    for (const uint8_t type : {0xC9, 0xCC, 0xCE}) {
        const std::pair<unsigned, Records> bases[] = {
            {0, Base(type, 0, 0)}, {21, Base(type, 21, 16)}, {23, Base(type, 23, 256)}};
        for (const project::XmlSectionRef& ref : project::XmlLoadSections(type)) {
            SCOPED_TRACE(QString("type 0x%1 section %2 index %3")
                             .arg(type, 2, 16)
                             .arg(int(ref.section))
                             .arg(ref.index)
                             .toStdString());
            project::CarriedBytes carried(0, 0);
            auto build = [&] {
                carried.Clear();
                bus::WriteCardXml(0, 0, true, int(ref.section), ref.index, buffer.data(), 0, true,
                                  bus::kXmlTransferCapacity, &carried);
                return std::string(buffer.data());
            };
            ByteSet everCarried = NoBytes();
            std::vector<ByteSet> notedEach;
            for (const auto& [seed, records] : bases) {
                Records base = records;
                base.PutInto(0);
                build(); // the writer's own settling of the record
                base = Records::Of(0);
                build();
                ByteSet noted = NoBytes();
                for (const project::RecordBytes& run : carried.Runs())
                    for (int k = 0; k < run.size; ++k)
                        noted[size_t(Index(run, k))] = true;
                // What the document shows of the bytes it did not note, and of those it noted.
                ByteSet unnoted = NoBytes();
                for (size_t i = 0; i < noted.size(); ++i)
                    unnoted[i] = !noted[i];
                EXPECT_EQ(Describe(Carried(0, base, build, changes, &unnoted)), "none")
                    << "carried but not noted, seed " << seed;
                // Of those noted, the ones no earlier record showed.
                const ByteSet unshown = Minus(noted, everCarried);
                ByteSet shown = Carried(0, base, build, changes, &unshown);
                wholeDoubles(shown);
                for (size_t i = 0; i < shown.size(); ++i)
                    everCarried[i] = everCarried[i] || shown[i];
                notedEach.push_back(noted);
            }
            for (const ByteSet& noted : notedEach)
                EXPECT_EQ(Describe(Minus(noted, everCarried)), "none") << "noted but never carried";
        }
    }
}

} // namespace
