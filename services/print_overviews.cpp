// The channel overviews of the analog and digital programs and the frequency
// overview of the radio programs.
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/decoder_record.h"
#include "project/output_streams.h"
#include "services/printout_common.h"
#include "services/printouts.h"

#include <utility>

namespace printout {
namespace {

using namespace detail;
using printing::Cell;
using project::TypeSet;

constexpr int kOff = 0x10;    // the channel is switched off
constexpr int kAnalog = 0x20; // the channel carries an analog program

// Reads digits up to the first other character, so "474,5" gives 474. Text that starts with
// anything else gives 0 and sorts to the front.
int LeadingNumber(const QString& text) {
    int n = 0;
    for (QChar ch : text) {
        if (!ch.isDigit()) break;
        n = n * 10 + ch.digitValue();
    }
    return n;
}

// The formatter is given a pointer to the high byte, with the low byte stored just before it. That
// is the order the card records use, which is why the two are swapped into an array here.
QString TvText(uint8_t high, uint8_t low) {
    const uint8_t bytes[2] = {low, high};
    return project::FormatBcdFrequency(bytes + 1, 0);
}

// Builds a TV row whose sort key is the whole-number part of the printed frequency. Rows that
// differ only after the decimal mark therefore have equal keys. Label and name are shortened to 7
// and 20 characters to suit the table boxes.
OverviewEntry TvEntry(const QString& label, uint8_t high, uint8_t low, const QString& name) {
    const QString frequency = TvText(high, low);
    return {label.left(7), frequency, name.left(20), LeadingNumber(frequency)};
}

QString OrUnknown(const QString& name) {
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

// Walks units 1-20 and the slots their type has, for every card above type 1.
template <typename F> void ForEachCard(F f) {
    // The callback gets unit and slot counted from 0, the raw bytes of the card record and its
    // type. Types 0 and 1 are skipped here, so the collectors need no test for an empty slot.
    for (int u = 0; u < project::kMaxUnits; ++u) {
        const int slots = ListSlots(project::Unit(u).unitType);
        for (int s = 0; s < slots; ++s) {
            const project::CardRecord& card = project::Card(u, s);
            if (card.cardType > 1) f(u, s, card.bytes(), card.cardType);
        }
    }
}

// Keeps the first `capacity` rows; `cut` tells whether that left any out.
void Bound(std::vector<OverviewEntry>& entries, int capacity, bool* cut) {
    // The collectors call this before sorting, so the rows dropped are those of the last cards
    // walked and not those with the highest frequencies. A list of exactly the capacity is not
    // cut.
    const bool over = int(entries.size()) > capacity;
    if (over) entries.resize(size_t(capacity));
    if (cut) *cut = over;
}

// For each position, a later smaller key is swapped in at once.
void ExchangeSort(std::vector<OverviewEntry>& e) {
    // Equal keys may change places, and the result can differ from SelectionSort. Keys 3a, 3b, 2,
    // 1 end as 1, 2, 3a, 3b here but as 1, 2, 3b, 3a there, so exchanging the two functions would
    // alter the printed order.
    for (size_t i = 0; i < e.size(); ++i)
        for (size_t j = i + 1; j < e.size(); ++j)
            if (e[i].key > e[j].key) std::swap(e[i], e[j]);
}

// For each position, the first later entry with the smallest key below it.
void SelectionSort(std::vector<OverviewEntry>& e) {
    for (size_t i = 0; i < e.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < e.size(); ++j)
            if (e[j].key < e[best].key) best = j;
        if (best != i) std::swap(e[i], e[best]);
    }
}

} // namespace

// Gathers one row for each analog output that is switched on. A card has a first output at the
// start of its record and, by type, a second from offset 806; type 58 has four in its card record,
// and some decoder types keep outputs 3 and 4 in the extended record.
std::vector<OverviewEntry> CollectAnalog(bool* cut) {
    std::vector<OverviewEntry> entries;
    ForEachCard([&](int u, int s, const uint8_t* b, uint8_t t) {
        project::ExtendedCardRecord& ext = project::g_project.extendedFor(u, s);
        const bool decoder = project::IsDecoderCardType(t);
        const bool stream = TypeSet{{0x68, 0x6C}, {0xD1, 0xD8}, {0xE0, 0xE7}}.Has(t);
        const QString labelA = Text(b, 21, 5);
        // The first output is left out when its label is "FM" or its off bit is set. Types 6D, A0
        // and A1 can carry either kind of program, so they also need the analog bit.
        if (labelA != QLatin1String("FM") && !(b[29] & kOff) &&
            (TypeSet{{0x02, 0x5F}, {0x68, 0x6C}, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}}.Has(t) ||
             (TypeSet{0x6D, 0xA0, 0xA1}.Has(t) && (b[29] & kAnalog)))) {
            // The record's own name is the default. Each later assignment replaces it, so the
            // decoder name has the last word here, and a missing stream or decoder name prints as
            // "unknown".
            QString name = Text(b, 0, 21);
            if (stream) name = OrUnknown(Text(b, 852, 21));
            if (decoder) name = OrUnknown(platform::FieldText(project::Decoder(ext, 0).serviceName));
            entries.push_back(TvEntry(labelA, b[37], b[36], name));
        }
        // The second output of type 58 has its own flag byte, name, label and frequency in the
        // first part of the record. Without a name it is not listed.
        if (t == 0x58 && !(b[30] & kOff) && !Text(b, 46, 21).isEmpty())
            entries.push_back(TvEntry(Text(b, 67, 21), b[33], b[32], Text(b, 46, 21)));
        // The same choice for the output stored from offset 806, with its flags at 835 in place of
        // 29.
        if (!(b[835] & kOff) &&
            (TypeSet{0x50, 0x53, 0x55, 0x57, 0x58, 0x5B, 0x5C, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}}.Has(
                 t) ||
             (TypeSet{0xA0, 0xA1}.Has(t) && (b[835] & kAnalog)))) {
            QString name = Text(b, 806, 21);
            if (decoder) name = OrUnknown(platform::FieldText(project::Decoder(ext, 1).serviceName));
            if (stream) name = OrUnknown(Text(b, 936, 21));
            entries.push_back(TvEntry(Text(b, 827, 5), b[849], b[848], name));
        }
        if (t == 0x58 && !(b[836] & kOff) && !Text(b, 852, 21).isEmpty())
            entries.push_back(TvEntry(Text(b, 873, 21), b[839], b[838], Text(b, 852, 21)));
        if (TypeSet{{0xC6, 0xC9}, 0xCE}.Has(t)) {
            // Outputs are numbered 3 and 4 here while the extended record counts from 0, hence n -
            // 1 throughout. Bit 0 of the flags word means that the output is on.
            for (int n = 3; n <= 4; ++n) {
                if (!(Word(ext.bytes() + project::ExtOutputFlagsOffset(n - 1)) & 1)) continue;
                const uint16_t f = project::Modulator(ext, n - 1).outFrequency;
                entries.push_back(TvEntry(
                    Text(ext.bytes(), int(project::ExtOutputLabelOffset(n - 1)), 5), uint8_t(f >> 8),
                    uint8_t(f), OrUnknown(platform::FieldText(project::Decoder(ext, n - 1).serviceName))));
            }
        }
    });
    Bound(entries, kAnalogCapacity, cut);
    ExchangeSort(entries);
    return entries;
}

// Gathers the rows of digital outputs. Unlike the analog list, one output can give several rows,
// one for each stream name stored for it, all with the same channel and frequency.
std::vector<OverviewEntry> CollectDigital(bool* cut) {
    std::vector<OverviewEntry> entries;
    ForEachCard([&](int u, int s, const uint8_t* b, uint8_t t) {
        // Type 6D is listed only without its analog bit, the reverse of the test in CollectAnalog,
        // so its first output can't appear in both lists.
        const bool listed = TypeSet{{0x60, 0x62}, 0x67, {0x6E, 0x73}, 0x75, 0x76, {0x78, 0x7B}, {0x90, 0x9C},
                                    0xA0,         0xA1, {0xC0, 0xC4}, 0xD0, 0xF2, {0xF4, 0xFC}}
                                .Has(t) ||
                            (t == 0x6D && !(b[29] & kAnalog));
        if (!listed) return;
        const bool twin = t == 0xA0 || t == 0xA1;
        // Types for which a missing stream name is normal for the printout: only the program name
        // is listed, without the note.
        const bool noProgramInfo = TypeSet{0x7A, 0xA0, 0xA1, 0xD0, {0x90, 0x94}, {0x9A, 0x9C}}.Has(t);
        // One row per stream name; without any, the program name and a note.
        const auto channel = [&](const QString& label, uint8_t high, uint8_t low, int streams, bool noStreams,
                                 const QString& programName, bool note) {
            // Comparing the size afterwards shows whether this output added a row, which a flag
            // inside the loop would otherwise have to record.
            const size_t before = entries.size();
            if (!noStreams) {
                // Up to nine names of 21 bytes follow each other; the ninth starts at streams +
                // 168. Types A0 and A1 use only the first, so the loop stops after it whether or
                // not it was empty.
                for (int k = 0; k < 9; ++k) {
                    const QString name = Text(b, streams + 21 * k, 21);
                    if (!name.isEmpty()) entries.push_back(TvEntry(label, high, low, name));
                    if (twin && k == 0) break;
                }
            }
            if (entries.size() != before) return;
            entries.push_back(TvEntry(label, high, low, programName));
            if (note) entries.push_back(TvEntry(label, high, low, QStringLiteral("No program info!")));
        };
        // The first output needs a program name and a clear off bit. Type 7A, and A0 or A1 with
        // the analog bit, skip the stream names and fall back to the program name.
        if (!Text(b, 0, 21).isEmpty() && !(b[29] & kOff))
            channel(Text(b, 21, 5), b[37], b[36], 46, t == 0x7A || (twin && (b[29] & kAnalog)),
                    Text(b, 0, 21), !noProgramInfo);
        // Only types from 70 upwards have a second output in this list. Its stream names start at
        // 852.
        if (t >= 0x70 && !(b[835] & kOff))
            channel(Text(b, 827, 5), b[849], b[848], 852, t == 0x7A || (twin && (b[835] & kAnalog)),
                    Text(b, 806, 21), !noProgramInfo);
        if (TypeSet{0xC0, 0xC3, {0x95, 0x97}}.Has(t)) {
            const uint8_t* e = project::g_project.extendedFor(u, s).bytes();
            for (int n = 3; n <= 4; ++n) {
                if (!(Word(e + project::ExtOutputFlagsOffset(n - 1)) & 1)) continue;
                // For these types the frequency is a word in the output table of the extended
                // record. It is split into bytes again below because TvEntry takes them
                // separately.
                const uint16_t f =
                    Word(e + project::kExtOutputTableOffset + project::kExtTableEntrySize * size_t(n - 1));
                const int block = int(project::ExtOutputLabelOffset(n - 1));
                const QString label = Text(e, block, 5);
                const size_t before = entries.size();
                // The label takes the first five bytes of the block and the names follow: name 2
                // starts at block + 5 + 42 = block + 47.
                for (int k = 0; k < 9; ++k) {
                    const QString name = Text(e, block + 5 + 21 * k, 21);
                    if (!name.isEmpty()) entries.push_back(TvEntry(label, uint8_t(f >> 8), uint8_t(f), name));
                }
                if (entries.size() != before) continue;
                entries.push_back(TvEntry(label, uint8_t(f >> 8), uint8_t(f),
                                          Text(e, int(project::ExtInputEntryNameOffset(n - 1)), 22)));
                entries.push_back(
                    TvEntry(label, uint8_t(f >> 8), uint8_t(f), QStringLiteral("No program info!")));
            }
        }
    });
    Bound(entries, kDigitalCapacity, cut);
    SelectionSort(entries);
    return entries;
}

// Gathers radio rows from two card layouts: a list of up to eight programs with flags and
// frequency each, and the one or two outputs that the TV cards also use. The second text of a row
// stays empty, since radio rows show no channel.
std::vector<OverviewEntry> CollectRadio(bool* cut) {
    std::vector<OverviewEntry> entries;
    const auto add = [&](uint8_t high, uint8_t low, const QString& name) {
        // The key is the four-digit value including its decimal place. Values up to 800 get 10000
        // added, so 700 becomes 10700 and sorts behind 875 or 1080, which keep their value.
        const int v = project::BcdBytesToInt(high, low);
        const uint8_t bytes[2] = {low, high};
        entries.push_back(
            {project::FormatBcdFrequency(bytes + 1, 1), QString(), name.left(20), v <= 800 ? v + 10000 : v});
    };
    ForEachCard([&](int, int, const uint8_t* b, uint8_t t) {
        if (TypeSet{0x80, {0x82, 0x84}, 0xA2, 0xDC, 0xDD}.Has(t)) {
            // Types 82 and DC hold two programs, 83 and A2 four, and the remaining ones in the set
            // eight.
            const int programs = (t == 0x82 || t == 0xDC) ? 2 : (t == 0x83 || t == 0xA2) ? 4 : 8;
            for (int k = 0; k < programs; ++k) {
                // Names are 21 bytes apart and the settings 4 bytes apart. For k = 3 the name is
                // at 109, the off bit in byte 298 and the frequency in bytes 301 (high) and 300
                // (low).
                const QString name = Text(b, 46 + 21 * k, 21);
                if (!name.isEmpty() && !(b[286 + 4 * k] & 0x80)) add(b[289 + 4 * k], b[288 + 4 * k], name);
            }
        }
        // These types print a stream name from the record in place of the program name, while the
        // test for a listed output still looks at the program name.
        const bool streamName = t == 0x66 || t == 0xDA || t == 0xDB;
        if (TypeSet{0x51, 0x52, 0x54, 0x66, 0xDA, 0xDB}.Has(t) && !Text(b, 0, 21).isEmpty() &&
            !(b[29] & kOff))
            add(b[37], b[36], streamName ? Text(b, 852, 21) : Text(b, 0, 21));
        // Type 66 is missing from this set because only its first output is listed.
        if (TypeSet{0x51, 0x52, 0x54, 0xDA, 0xDB}.Has(t) && !Text(b, 806, 21).isEmpty() && !(b[835] & kOff))
            add(b[849], b[848], (t == 0xDA || t == 0xDB) ? Text(b, 936, 21) : Text(b, 806, 21));
    });
    Bound(entries, kRadioCapacity, cut);
    ExchangeSort(entries);
    return entries;
}

namespace {

// Texts and measures in which the TV and radio tables differ. The pointers are not owned; they
// point to string literals, which outlive each drawing call.
struct OverviewLayout {
    const char* title1;
    const char* title2;
    int firstBox;     // width of the first box
    const char* head; // of the first box
    int nameX;        // name text from the column's x
};

// Pages of 90 rows, 45 a column; one column at 560 while 45 or fewer remain.
void DrawOverview(PageCanvas& canvas, const OverviewLayout& l, const std::vector<OverviewEntry>& entries,
                  bool radio) {
    const int count = int(entries.size());
    const int pages = printing::PageCount(count, kRowsPerPage);
    for (int page = 0; page < pages; ++page) {
        canvas.StartPage();
        TitleFont(canvas);
        canvas.Text(1000, -100, QString::fromLatin1(l.title1), PageCanvas::Centre);
        canvas.Text(1000, -200, QString::fromLatin1(l.title2), PageCanvas::Centre);
        const int first = page * kRowsPerPage;
        const int left = count - first;
        // Judged by the rows left for this page: of 136 entries, 90 fill the first page and the
        // remaining 46 still need two columns, while 45 would fit into one.
        const bool two = left > kRowsPerColumn;
        for (int column = 0; column < (two ? 2 : 1); ++column) {
            const int x = two ? (column == 0 ? 150 : 1080) : 560;
            const printing::PrintTable table{x, x + l.firstBox, x + 800};
            HeadFont(canvas);
            // Each title is centred in its box. With a first box of 250 the second title sits at x
            // + 250 + 275 = x + 525, in the middle of the remaining 550.
            table.Row(canvas, -350, -400,
                      {Cell{x + l.firstBox / 2, QString::fromLatin1(l.head), PageCanvas::Centre},
                       Cell{x + l.firstBox + (800 - l.firstBox) / 2, QStringLiteral("Program name"),
                            PageCanvas::Centre}});
            RowFont(canvas);
            for (int r = 0; r < kRowsPerColumn; ++r) {
                const int index = first + column * kRowsPerColumn + r;
                if (index >= count) break;
                const OverviewEntry& e = entries[size_t(index)];
                const int top = -400 - 50 * r;
                // Radio rows print the frequency alone; TV rows join label and frequency in one
                // box.
                const QString cell = radio ? e.first : e.first + QStringLiteral(" | ") + e.second;
                table.Row(canvas, top, top - 50, {Cell{x + 30, cell}, Cell{x + l.nameX, e.name}});
            }
        }
        if (pages > 1) printing::PageNumber(canvas, 1000, -2700, "Seite %d von %d", page + 1, pages);
        ListFooter(canvas);
    }
}

// Shared base of the analog and digital overviews. Both copy it and set title2 before use.
constexpr OverviewLayout kTvLayout{"Channel overview", "", 250, "Chan. | MHz", 275};

// Common course of the three overviews: collect, stop with a message when there is nothing,
// otherwise draw. It returns 0 without starting a page, and 1 after drawing. The collector runs
// anew on each call, so the flag tellCut is what keeps further copies from repeating the message
// about a cut table.
int PrintOverview(PageCanvas& canvas, std::vector<OverviewEntry> (*collect)(bool*), int capacity,
                  const char* nothing, const OverviewLayout& layout, bool radio, bool tellCut) {
    bool cut = false;
    const std::vector<OverviewEntry> entries = collect(&cut);
    if (entries.empty()) {
        Nothing(nothing);
        return 0;
    }
    if (cut && tellCut) SayCut(capacity);
    DrawOverview(canvas, layout, entries, radio);
    return 1;
}

} // namespace

int PrintAnalogOverview(PageCanvas& canvas, bool tellCut) {
    OverviewLayout layout = kTvLayout;
    layout.title2 = "Analog programs";
    return PrintOverview(canvas, CollectAnalog, kAnalogCapacity, "No analog programs were assigned!", layout,
                         false, tellCut);
}

int PrintDigitalOverview(PageCanvas& canvas, bool tellCut) {
    OverviewLayout layout = kTvLayout;
    layout.title2 = "Digital programs";
    return PrintOverview(canvas, CollectDigital, kDigitalCapacity, "No digital programs were assigned!",
                         layout, false, tellCut);
}

// Passes its layout directly: the first box is narrower than in the TV tables because it holds
// only a frequency, and the name text starts further left to match.
int PrintRadioOverview(PageCanvas& canvas, bool tellCut) {
    return PrintOverview(canvas, CollectRadio, kRadioCapacity, "No radio programs were assigned!",
                         {"Frequency overview", "Radio programs", 150, "MHz", 200}, true, tellCut);
}

} // namespace printout
