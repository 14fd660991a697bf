// The LCN program list of the project and the services the CAM slots of the
// service-filter cards descramble.
#include "platform/files.h"
#include "project/lcn_files.h"
#include "project/project_document.h"
#include "project/project_state.h"
#include "services/printout_common.h"
#include "services/printouts.h"

#include <algorithm>

namespace printout {
namespace {

using namespace detail;
using printing::Cell;

// Byte size of one service record in a card's camInfo area; the offsets read in CollectCamServices
// lie within it.
constexpr int kCamEntrySize = 44;
// The integer division leaves out a partial record at the end, so the loop over k never reads past
// camInfo.
constexpr int kCamEntriesPerCard = int(project::kCamInfoSize) / kCamEntrySize;

// Leaves the heading font set. PrintCamServices relies on that for its column titles, which it
// draws straight afterwards.
void ListHeading(PageCanvas& canvas, const QString& title, const QString& subtitle) {
    TitleFont(canvas);
    canvas.Text(1000, -100, title, PageCanvas::Centre);
    HeadFont(canvas);
    canvas.Text(1000, -200, subtitle, PageCanvas::Centre);
}

} // namespace

// Returns an empty list when the project has no path yet or its LCN file can't be read, so callers
// can't tell these cases from an empty table. The optional flag is cleared first, which keeps it
// valid on the early return too.
std::vector<LcnEntry> ReadLcnEntries(bool* cut) {
    std::vector<LcnEntry> entries;
    if (cut) *cut = false;
    QByteArray bytes;
    if (project::projectPath.isEmpty() ||
        platform::ReadRegularFile(project::LcnSidecarPath(project::projectPath),
                                  platform::kMaxSettingsFileSize, bytes) != platform::FileRead::Ok)
        return entries;
    const project::LcnFileContents contents = project::ParseLcnFile(bytes, true);
    // A cut seen by the parser counts only when the services also fill the capacity, because the
    // message shown to the user names that capacity.
    if (cut) *cut = contents.cut && contents.services.size() >= size_t(kLcnCapacity);
    // Every row the editor shows and the NIT sends; a nameless one prints an empty name cell.
    for (const project::LcnService& s : contents.services) {
        if (int(entries.size()) >= kLcnCapacity) break;
        entries.push_back({s.lcn, s.name.left(project::kLcnNameLength)});
    }
    return entries;
}

// Walks units, slots and records in order, so the printed numbering follows the position of the
// cards. Callers that only need the entries leave the flag pointer null.
std::vector<CamEntry> CollectCamServices(bool* cut) {
    std::vector<CamEntry> entries;
    bool over = false;
    for (int u = 0; u < project::kMaxUnits; ++u) {
        const int slots = ListSlots(project::Unit(u).unitType);
        for (int s = 0; s < slots; ++s) {
            const uint8_t t = project::Card(u, s).cardType;
            // Only card type C4 and the range F9 to FC are read for CAM records; other types are
            // passed over.
            if (t != 0xC4 && !(t >= 0xF9 && t <= 0xFC)) continue;
            const uint8_t* info = project::g_project.extendedFor(u, s).camInfo;
            for (int k = 0; k < kCamEntriesPerCard; ++k) {
                const uint8_t* e = info + kCamEntrySize * k;
                // A zero word at offset 8, the service ID, ends the list of this card only; the
                // walk goes on with the next slot.
                if (Word(e + 8) == 0) break;
                // Unlike the zero ID above, this ends the whole walk, including later cards, so
                // the flag has to be handed out here as well.
                if (!e[10]) { // an entry without a name ends the list
                    if (cut) *cut = over;
                    return entries;
                }
                // The break leaves only this card's loop. Later cards come back to the same test
                // and add nothing, so the list stays at the capacity.
                if (int(entries.size()) >= kCamCapacity) {
                    over = true;
                    break;
                }
                // Slots count from 0 in the records and from 1 on paper. Only the low four bits of
                // the first byte are kept as the CAM number.
                entries.push_back({project::Header().busAddress[u], s + 1, e[0] & 0x0F, Word(e + 4),
                                   Word(e + 6), Word(e + 8), Text(e, 10, 33)});
            }
        }
    }
    if (cut) *cut = over;
    return entries;
}

int PrintLcnList(PageCanvas& canvas) {
    bool cut = false;
    const std::vector<LcnEntry> entries = ReadLcnEntries(&cut);
    // Returning before StartPage keeps an empty list from producing a blank page.
    if (entries.empty()) {
        Nothing("No LCN-Informations were found!");
        return 0;
    }
    if (cut) SayCut(kLcnCapacity);
    const int count = int(entries.size());
    const int pages = printing::PageCount(count, kRowsPerPage);
    for (int page = 0; page < pages; ++page) {
        canvas.StartPage();
        ListHeading(canvas, QStringLiteral("Program list settings (LCN / NIT)"),
                    QStringLiteral("(defined program table for receiver with LCN-Channel search"));
        const int first = page * kRowsPerPage;
        // Decided for each page anew: with 45 rows a column and 90 a page, 100 entries give a full
        // first page with two columns and a second page with 10 rows in one centred column.
        const bool two = count - first > kRowsPerColumn;
        for (int column = 0; column < (two ? 2 : 1); ++column) {
            const int x = two ? (column == 0 ? 350 : 1180) : 650;
            const printing::PrintTable table{x, x + 200, x + 700};
            // Set again for each column, because the rows of the column before have switched to
            // the row font.
            HeadFont(canvas);
            table.Row(canvas, -350, -400,
                      {Cell{x + 100, QStringLiteral("No."), PageCanvas::Centre},
                       Cell{x + 450, QStringLiteral("Program name"), PageCanvas::Centre}});
            RowFont(canvas);
            for (int r = 0; r < kRowsPerColumn; ++r) {
                // Columns fill from top to bottom before the next one starts: page 1, column 1,
                // row 3 is entry 90 + 45 + 3 = 138, all counted from 0.
                const int index = first + column * kRowsPerColumn + r;
                if (index >= count) break;
                // Y values fall towards the bottom of the page. Row 2 spans -500 to -550, directly
                // below the heading row that ends at -400 and rows 0 and 1.
                const int top = -400 - 50 * r;
                table.Row(canvas, top, top - 50,
                          {Cell{x + 100, QString::number(entries[size_t(index)].lcn), PageCanvas::Centre},
                           Cell{x + 215, entries[size_t(index)].name}});
            }
        }
        if (pages > 1) printing::PageNumber(canvas, 1120, -2700, "Seite %d von %d", page + 1, pages);
        ListFooter(canvas);
    }
    return 1;
}

int PrintCamServices(PageCanvas& canvas) {
    bool cut = false;
    const std::vector<CamEntry> entries = CollectCamServices(&cut);
    if (entries.empty()) {
        Nothing("No services for CAM-Descrambling were found!");
        return 0;
    }
    if (cut) SayCut(kCamCapacity);
    const bool hex = project::idFormatHex;
    // The ID format of the project settings applies to all three ID columns: 1234 prints as 04D2
    // in hexadecimal, padded to four digits, or as 1234 in decimal.
    const auto id = [hex](int v) { return hex ? QString::asprintf("%.4X", v) : QString::number(v); };
    const printing::PrintTable table{250, 350, 650, 1150, 1350, 1550, 1750};
    const int count = int(entries.size());
    // This table is too wide for two columns, so a page holds only one column's worth of rows.
    const int pages = printing::PageCount(count, kRowsPerColumn);
    for (int page = 0; page < pages; ++page) {
        canvas.StartPage();
        ListHeading(canvas, QStringLiteral("Service overview of CAM-Descrambling"),
                    hex ? QStringLiteral("(ID-Format: hexadecimal)")
                        : QStringLiteral("(ID-Format: decimal)"));
        table.Row(canvas, -350, -400,
                  {Cell{300, QStringLiteral("No."), PageCanvas::Centre},
                   Cell{500, QStringLiteral("Unit / Card"), PageCanvas::Centre},
                   Cell{900, QStringLiteral("Program name"), PageCanvas::Centre},
                   Cell{1250, QStringLiteral("TS-ID"), PageCanvas::Centre},
                   Cell{1450, QStringLiteral("ON-ID"), PageCanvas::Centre},
                   Cell{1650, QStringLiteral("Serv.-ID"), PageCanvas::Centre}});
        RowFont(canvas);
        for (int r = 0; r < kRowsPerColumn; ++r) {
            const int index = page * kRowsPerColumn + r;
            if (index >= count) break;
            const CamEntry& e = entries[size_t(index)];
            const int top = -400 - 50 * r;
            // Adding 10 before the hexadecimal output turns the CAM number into a letter: 0 prints
            // as A and 5 as F.
            table.Row(canvas, top, top - 50,
                      {Cell{340, QStringLiteral("%1.").arg(index + 1), PageCanvas::Right},
                       Cell{360, QString::asprintf("%d / %d (CAM %X)", e.busAddress, e.card, e.cam + 10)},
                       Cell{660, e.name}, Cell{1250, id(e.tsId), PageCanvas::Centre},
                       Cell{1450, id(e.onId), PageCanvas::Centre},
                       Cell{1650, id(e.serviceId), PageCanvas::Centre}});
        }
        if (pages > 1) printing::PageNumber(canvas, 1120, -2700, "Seite %d von %d", page + 1, pages);
        ListFooter(canvas);
    }
    return 1;
}

} // namespace printout
