/*
 * Draws table rows as one box per column plus their texts, and works out page counts, page numbers
 * and the print date; font and page are canvas state that the caller sets beforehand.
 */
#include "widgets/print_table.h"

#include <QDate>
#include <algorithm>

namespace printing {

PrintTable PrintTable::Shifted(int dx) const {
    std::vector<int> edges = edges_;
    for (int& e : edges)
        e += dx;
    return PrintTable(std::move(edges));
}

void PrintTable::Boxes(PageCanvas& canvas, int top, int bottom) const {
    Boxes(canvas, top, bottom, 0, Columns() - 1);
}

// Clamps the range to existing columns: edges 0, 50, 120 with first 1 and last 5 give the single
// box from 50 to 120.
void PrintTable::Boxes(PageCanvas& canvas, int top, int bottom, int first, int last) const {
    for (int c = std::max(first, 0); c <= std::min(last, Columns() - 1); ++c)
        canvas.Box(edges_[size_t(c)], top, edges_[size_t(c) + 1], bottom);
}

void PrintTable::Row(PageCanvas& canvas, int top, int bottom, const std::vector<Cell>& cells) const {
    Boxes(canvas, top, bottom);
    Texts(canvas, top, cells);
}

void Texts(PageCanvas& canvas, int top, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells)
        if (!cell.text.isEmpty()) canvas.Text(cell.x, top - kTextInset, cell.text, cell.align);
}

int PageCount(int count, int perPage) {
    // Rounds up, so 21 rows at 10 per page give 30 / 10 = 3 pages; perPage must not be zero.
    return std::max(1, (count + perPage - 1) / perPage);
}

void PageNumber(PageCanvas& canvas, int x, int y, const char* format, int page, int pages) {
    canvas.Text(x, y, QString::asprintf(format, page, pages), PageCanvas::Centre);
}

QString PrintedOnText() {
    const QDate today = QDate::currentDate();
    return QString::asprintf("Printed on %04d.%02d.%02d", today.year(), today.month(), today.day());
}

} // namespace printing
