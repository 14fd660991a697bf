#include "databases/lcn_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int kTwipsPerInch = 1440;
// A row scrolled to by Down or PageDown ends up this far below the top row.
constexpr int kRowsAboveAfterDown = 21;

} // namespace

LcnGrid::LcnGrid(QWidget* parent, const char* name, const std::vector<int>& twips) : QTableWidget(parent) {
    setObjectName(QString::fromLatin1(name));
    setColumnCount(int(twips.size()));
    setRowCount(kFirstRow);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The current row is scrolled to by the rules below, not on every change.
    setAutoScroll(false);

    // The header rows are the grid's own rows 0 and 1, shown a second time in
    // a view laid over the top, which scrolls sideways only.
    header_ = new QTableView(this);
    header_->setModel(model());
    header_->horizontalHeader()->hide();
    header_->verticalHeader()->hide();
    header_->setFrameShape(QFrame::NoFrame);
    header_->setFocusPolicy(Qt::NoFocus);
    header_->setSelectionMode(QAbstractItemView::NoSelection);
    header_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    header_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header_->viewport()->installEventFilter(this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(header_->verticalScrollBar(), &QScrollBar::valueChanged, header_->verticalScrollBar(),
            [this](int value) {
                if (value != 0) header_->verticalScrollBar()->setValue(0);
            });
    connect(horizontalHeader(), &QHeaderView::sectionResized, header_,
            [this](int column, int, int size) { header_->setColumnWidth(column, size); });

    const int dpi = logicalDpiX();
    for (int c = 0; c < int(twips.size()); ++c)
        setColumnWidth(c, twips[size_t(c)] * dpi / kTwipsPerInch);
}

int LcnGrid::HeaderHeight() const {
    return rowHeight(0) + rowHeight(1);
}

void LcnGrid::updateGeometries() {
    QTableWidget::updateGeometries();
    if (!header_) return; // still being built
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top(), area.width(), std::min(HeaderHeight(), area.height()));
    header_->raise();
}

int LcnGrid::TopRow() const {
    // Per row scrolling: the rows at the scroll value and after it lie under the header rows.
    return verticalScrollBar()->value() + kFirstRow;
}

void LcnGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(std::max(row, int(kFirstRow)) - kFirstRow);
}

int LcnGrid::VisibleRows() const {
    return std::max(1, (viewport()->height() - HeaderHeight()) / std::max(1, rowHeight(kFirstRow)));
}

bool LcnGrid::RowShown(int row) const {
    const int top = rowViewportPosition(row);
    return top >= HeaderHeight() && top + rowHeight(row) <= viewport()->height();
}

void LcnGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.row() < kFirstRow) return; // the header rows are always shown
    QTableWidget::scrollTo(index, hint);
    if (rowViewportPosition(index.row()) < HeaderHeight()) SetTopRow(index.row());
}

QModelIndex LcnGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex moved = QTableWidget::moveCursor(action, modifiers);
    // The header rows are never current.
    if (moved.isValid() && moved.row() < kFirstRow)
        return rowCount() > kFirstRow ? model()->index(kFirstRow, moved.column()) : currentIndex();
    return moved;
}

void LcnGrid::wheelEvent(QWheelEvent* event) {
    // One row per 100 of the wheel's delta; a notch (120) is one row.
    const int rows = event->angleDelta().y() / 100;
    if (rows != 0) SetTopRow(TopRow() - rows);
    event->accept();
}

void LcnGrid::keyReleaseEvent(QKeyEvent* event) {
    const int row = currentRow();
    if (row >= kFirstRow && !RowShown(row)) {
        switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            // A grid shorter than that shows the row as its last.
            SetTopRow(std::max(row - kRowsAboveAfterDown, row - VisibleRows() + 1));
            break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            SetTopRow(row);
            break;
        default:
            scrollTo(currentIndex()); // Home, End and the others: into view as Qt would
            break;
        }
    }
    QTableWidget::keyReleaseEvent(event);
}

bool LcnGrid::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the header rows scrolls the grid.
    if (header_ && watched == header_->viewport() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}
