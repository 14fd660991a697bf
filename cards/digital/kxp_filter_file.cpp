/*
 * Turns the filter lists of a card record into a sectioned binary file, reads such a file back,
 * and prints the lists on a page. The table kSections drives both FileBytes and Load, so the
 * written and the read layout cannot drift apart. Load works on any seekable device, while
 * LoadFile first brings a bounded file into memory and hands it over as a buffer. The record is
 * the only state, and Load replaces it only after everything has been read.
 */
#include "cards/digital/kxp_filter_file.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/card_record_fields.h"
#include "project/import_folder.h"
#include "project/project_state.h"
#include "project/stream_texts.h"
#include "widgets/page_canvas.h"
#include "widgets/print_table.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>

namespace kxp {

namespace field = project::card_field;
using project::CardRecord;

namespace {

// Ties a section tag to the place of its list in the record. The stored count is in entries, so
// sizes need wordsPerEntry: 8 remapping pairs are count 8 but 16 words, or 32 bytes.
struct Section {
    const char* tag;
    field::ListArea area;
    int wordsPerEntry; // 2 for the remapping pairs
};

// In the order of the file.
const std::array<Section, 5> kSections = {{
    {"[SID_F_Nutz]", field::kServiceFilterA, 1},
    {"[PID_F_Nutz]", field::kPidDropList, 1},
    {"[PID_F_Barker]", field::kPidPassList, 1},
    {"[PID_RM_Barker]", field::kPidRemapBarker, 2},
    {"[CA_SYSTEM_ID]", field::kCaSystemIdsA, 1},
}};

// The header spells out the capacities as plain numbers; this stops the build when they no longer
// match the record's. The sum is 135 + 2 * (64 + 32 + 32 + 16 + 10) = 443 bytes.
static_assert(kMaxFileSize ==
              kEmptyFileSize + 2 * (field::kServiceFilterA.capacity + field::kPidDropList.capacity +
                                    field::kPidPassList.capacity + 2 * field::kPidRemapBarker.capacity +
                                    field::kCaSystemIdsA.capacity));

// Byte offsets in the record: one byte, then two words directly behind it. Load relies on the
// words being adjacent, as it copies them as one block of four bytes.
constexpr int kCaFlags = 261;
constexpr int kCaSystemId = 262;
constexpr int kOperatorId = 264;

// Low byte first: 0x1234 is written as 34 12, whatever the byte order of the machine.
void PutWord(QByteArray& b, uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
}

// The count in the record is capped at the capacity, so a wrong count cannot lead FileBytes or the
// printout past the end of the list.
int Count(const CardRecord& card, const field::ListArea& area) {
    return std::min<int>(field::Word(card, area.count), area.capacity);
}

// Reads exactly `n` bytes; false when the file ends before.
bool ReadExactly(QIODevice& file, char* to, qint64 n) {
    return file.read(to, n) == n;
}

} // namespace

// With empty lists the size is 15 bytes of header, 97 for the five sections with their counts, 16
// for the operator section and 7 for the end mark: the 135 of kEmptyFileSize. Changing a tag or a
// line break changes that sum.
QByteArray FileBytes(const CardRecord& card) {
    QByteArray b("[KXP_Header]\r\n");
    b += char(0x55);
    for (const Section& s : kSections) {
        b += "\r\n";
        b += s.tag;
        b += "\r\n";
        const int n = Count(card, s.area);
        PutWord(b, uint16_t(n));
        for (int i = 0; i < n * s.wordsPerEntry; ++i)
            PutWord(b, field::Word(card, s.area.values + 2 * i));
    }
    b += "\r\n[OP_ID]\r\n";
    b += char(card.bytes()[kCaFlags]);
    PutWord(b, field::Word(card, kCaSystemId));
    PutWord(b, field::Word(card, kOperatorId));
    b += "\r\n[END]";
    return b;
}

LoadResult Load(QIODevice& file, CardRecord& card, bool opIdProcessing) {
    // Every section is looked for by its tag, and the bytes right behind the tag line are then
    // read as data. The order of sections in the file follows kSections when written.
    if (!file.seek(0) || !project::SeekSection(file, "[KXP_Header]", 0, 1)) return LoadResult::NoHeader;
    CardRecord scratch = card;
    for (const Section& s : kSections) {
        if (!project::SeekSection(file, s.tag, 0, 1)) continue;
        uint8_t count[2];
        if (!ReadExactly(file, reinterpret_cast<char*>(count), 2)) return LoadResult::Damaged;
        const int n = count[0] | count[1] << 8;
        // This must come before the copy below: the count is from the file, and a larger one would
        // write past the list's area. A count of 0 is valid and empties the list.
        if (n > s.area.capacity) return LoadResult::Damaged;
        QByteArray values(2 * n * s.wordsPerEntry, '\0');
        if (!ReadExactly(file, values.data(), values.size())) return LoadResult::Damaged;
        // Only the first n entries are overwritten. Older values behind them stay in the record,
        // but the count no longer covers them.
        field::SetWord(scratch, s.area.count, uint16_t(n));
        std::memcpy(scratch.bytes() + s.area.values, values.constData(), size_t(values.size()));
    }
    // A missing section leaves the three values as they are, whereas one with fewer than 5 bytes
    // refuses the whole file, lists included.
    if (opIdProcessing && project::SeekSection(file, "[OP_ID]", 0, 1)) {
        uint8_t op[5];
        if (!ReadExactly(file, reinterpret_cast<char*>(op), 5)) return LoadResult::Damaged;
        scratch.bytes()[kCaFlags] = op[0];
        std::memcpy(scratch.bytes() + kCaSystemId, op + 1, 4);
    }
    // The single point where the caller's record changes; each refusal above returns before it.
    card = scratch;
    return LoadResult::Loaded;
}

LoadResult LoadFile(const QString& path, CardRecord& card, bool opIdProcessing) {
    QByteArray bytes;
    if (platform::ReadRegularFile(path, kMaxFileSize, bytes) != platform::FileRead::Ok)
        return LoadResult::Unreadable;
    QBuffer file(&bytes);
    // A QBuffer has to be open before Load can seek and read in it.
    file.open(QIODevice::ReadOnly);
    return Load(file, card, opIdProcessing);
}

platform::WriteResult Save(const QString& path, const CardRecord& card) {
    return project::WriteImportFile(path, FileBytes(card));
}

// Prints from the record in memory, not from a file. Vertical positions are negative and fall
// towards the foot of the page.
void PrintFilterPage(PageCanvas& c, int unit, int slot) {
    const CardRecord& card = project::Card(unit, slot);
    const auto text = [&](int at, int size) {
        return platform::FieldText(reinterpret_cast<const char*>(card.bytes() + at), size_t(size));
    };
    c.SetFont(60, 900);
    c.Text(1000, -100, QStringLiteral("Service-/PID-Filter"), PageCanvas::Centre);
    c.Text(1000, -200, QString::asprintf("%d. Unit / %d. Card / Channel", unit + 1, slot + 1),
           PageCanvas::Centre);
    c.Text(1000, -275, text(0, 21) + QStringLiteral(" / Channel: ") + text(21, 5), PageCanvas::Centre);

    c.SetFont(40, 900);
    // The bit is a switch-off flag: set means "off".
    const bool siOff = card.bytes()[field::kBarkerSiFlags] & 0x01;
    c.Text(250, -400,
           QStringLiteral("SI-Processing: ") + (siOff ? QStringLiteral("off") : QStringLiteral("on")));
    struct List {
        const char* heading;
        field::ListArea area;
        bool pairs;
        const char* empty;
        int y;
    };
    const List lists[] = {
        {"Service-Filter of channel A: ", field::kServiceFilterA, false, "none", -500},
        {"Drop-Filter of channel A: ", field::kPidDropList, false, "none", -850},
        {"Pass-Filter of channel B source: ", field::kPidPassList, false, "none", -1200},
        {"PID-Remapping of channel B: ", field::kPidRemapBarker, true, "no", -1550},
        {"Pass-Filter CA_System_ID (CAT): ", field::kCaSystemIdsA, false, "all", -1900},
    };
    for (const List& l : lists) {
        const int n = Count(card, l.area);
        c.SetFont(40, 900);
        c.Text(250, l.y,
               QString::fromLatin1(l.heading) + (n == 0 ? QString::fromLatin1(l.empty) : QString()));
        c.SetFont(40, 400);
        const int width = l.pairs ? 320 : 160;
        const int perRow = l.pairs ? 5 : 10;
        for (int i = 0; i < n; ++i) {
            // Fills the table row by row. For single values, entry 12 lands in column 2 of row 1:
            // left = 250 + 160 * 2 = 570, top = l.y - 100.
            const int left = 250 + width * (i % perRow);
            const int top = l.y - 50 - 50 * (i / perRow);
            c.Box(left, top, left + width, top - 50);
            // A pair takes four bytes, so pair 3 has its first word at offset 12 and its second at
            // 14; a single value 3 is at offset 6.
            const uint16_t v = field::Word(card, l.area.values + 2 * (l.pairs ? 2 * i : i));
            const QString value =
                l.pairs ? QString::asprintf("0x%.4X=>0x%.4X", unsigned(v),
                                            unsigned(field::Word(card, l.area.values + 4 * i + 2)))
                        : QString::asprintf("0x%.4X", unsigned(v));
            c.Text(left + 20, top, value);
        }
    }
    c.SetFont(40, 400);
    const QString city = platform::FieldText(project::Header().customerCity);
    if (!city.isEmpty()) c.Text(150, -2800, QStringLiteral("Head End: ") + city);
    c.Text(1880, -2800, printing::PrintedOnText(), PageCanvas::Right);
}

} // namespace kxp
