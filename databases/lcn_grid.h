#pragma once
// The grids of the LCN editor and of its import: two fixed header rows that
// stay in view, the wheel scrolling by whole rows, and the rows it scrolls to
// after a key.
#include <QTableWidget>
#include <vector>

class LcnGrid : public QTableWidget {
public:
    // Rows 0 and 1 are the header rows; these are the first data rows.
    static constexpr int kFirstRow = 2;

    // `twips`: the column widths.
    LcnGrid(QWidget* parent, const char* name, const std::vector<int>& twips);

    // The first data row shown below the header rows, and scrolling to one
    // (never above the first data row).
    int TopRow() const;
    void SetTopRow(int row);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int HeaderHeight() const;
    int VisibleRows() const; // data rows below the header rows
    bool RowShown(int row) const;

    QTableView* header_ = nullptr; // the header rows, drawn over the top of the rows
};
