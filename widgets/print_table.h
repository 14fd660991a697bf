#pragma once
// The boxed tables, page numbers and footers every printout shares, in the
// page canvas's coordinates (0.1 mm, the page running to negative y). A table
// is a row of column edges; a head or a body row is one box per column with
// its texts 8 units below the row's top. No printout draws a grid of its own.
#include "widgets/page_canvas.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace printing {

inline constexpr int kTextInset = 8; // from a row's top to its text

struct Cell {
    int x;
    QString text;
    PageCanvas::Align align = PageCanvas::Left;
};

class PrintTable {
public:
    PrintTable(std::initializer_list<int> edges) : edges_(edges) {}
    // The same table moved right by dx.
    PrintTable Shifted(int dx) const;
    int Edge(int k) const { return edges_[size_t(k)]; }
    int Columns() const { return int(edges_.size()) - 1; }

    // One box per column, or per column first ... last.
    void Boxes(PageCanvas& canvas, int top, int bottom) const;
    void Boxes(PageCanvas& canvas, int top, int bottom, int first, int last) const;
    // The boxes of a row and its texts at top - kTextInset in the current font.
    void Row(PageCanvas& canvas, int top, int bottom, const std::vector<Cell>& cells) const;

private:
    explicit PrintTable(std::vector<int> edges) : edges_(std::move(edges)) {}
    std::vector<int> edges_;
};

// Texts at a row's text line without boxes.
void Texts(PageCanvas& canvas, int top, const std::vector<Cell>& cells);

// Pages for `count` rows of `perPage`; one page also for no rows.
int PageCount(int count, int perPage);
// `format` with the page and the page count ("Seite %d von %d"), centred.
void PageNumber(PageCanvas& canvas, int x, int y, const char* format, int page, int pages);
// "Printed on 2024.05.17" with today's date.
QString PrintedOnText();

} // namespace printing
