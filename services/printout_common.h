#pragma once
// What the page builders of the head-end documentation share beside the
// table helper: record texts, the three list fonts and the list footer.
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "widgets/page_canvas.h"
#include "widgets/print_table.h"

#include <QString>
#include <cstdint>

namespace printout::detail {

// A text field of `size` bytes at `offset` of a record.
inline QString Text(const uint8_t* record, int offset, int size) {
    return platform::FieldText(reinterpret_cast<const char*>(record) + offset, std::size_t(size));
}
inline uint16_t Word(const uint8_t* at) { // little-endian, as the records keep it
    return uint16_t(at[0] | at[1] << 8);
}

inline void TitleFont(PageCanvas& c) {
    c.SetFont(60, 900);
} // T60
inline void HeadFont(PageCanvas& c) {
    c.SetFont(40, 900);
} // H40
inline void RowFont(PageCanvas& c) {
    c.SetFont(40, 400);
} // R40

// "Head End: <city>" and the print date at the foot of a list page.
inline void ListFooter(PageCanvas& c) {
    RowFont(c);
    const QString city = platform::FieldText(project::Header().customerCity);
    if (!city.isEmpty()) c.Text(200, -2700, QStringLiteral("Head End: ") + city, PageCanvas::Left);
    c.Text(1880, -2700, printing::PrintedOnText(), PageCanvas::Right);
}

inline void Nothing(const char* text) {
    platform::MessageBox(QString::fromLatin1(text), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// Told once when a collection held more than its table takes.
inline void SayCut(int capacity) {
    platform::MessageBox(QStringLiteral("Not all entries fit into the printout!\n\n"
                                        "Only the first %1 entries are printed.")
                             .arg(capacity),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Slots a unit type has in the lists: one for type 3, two for type 4, else eight.
inline int ListSlots(uint8_t unitType) {
    return unitType == project::kUnitTypeP1 ? 1 : unitType == project::kUnitTypeQ2Twin ? 2 : 8;
}

} // namespace printout::detail
