#pragma once
// The LCN grids (the editor's two and the import's) as a user sees them: the
// text shown at a height of the cell area, by the rows or by the header rows
// drawn over them, the first data row below the header rows, and the wheel
// turned over either.
#include <QAbstractItemView>
#include <QApplication>
#include <QTableWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

struct LcnGridView {
    QTableWidget* grid;
    int idColumn; // the column of the first ID ("Serv-ID" over the number base)
    QString base; // "[hex]" or "[dec]"

    int HeaderHeight() const { return grid->rowHeight(0) + grid->rowHeight(1); }
    QString TextAt(int y) const {
        const QPoint at =
            grid->viewport()->mapTo(grid, QPoint(grid->columnViewportPosition(idColumn) + 4, y));
        QWidget* shown = grid->childAt(at);
        auto* view = qobject_cast<QAbstractItemView*>(shown ? shown->parentWidget() : nullptr);
        return view ? view->indexAt(shown->mapFrom(grid, at)).data().toString() : QString();
    }
    bool HeaderShown() const {
        return TextAt(2) == QStringLiteral("Serv-ID") && TextAt(HeaderHeight() - 2) == base;
    }
    int TopRow() const { return grid->rowAt(HeaderHeight() + 1); }
    void Wheel(bool overHeader, int delta) const {
        QWidget* target = overHeader
                              ? grid->childAt(grid->viewport()->mapTo(grid, QPoint(10, HeaderHeight() / 2)))
                              : grid->viewport();
        const QPoint at(10, target->height() / 2);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // From the first data row on top: the wheel scrolls by whole rows (a
    // delta of 100 per row, so a notch of 120 is one) and never above the
    // first data row, over the rows and over the header rows alike, and the
    // header rows stay in view. The grid needs 10 rows more than it shows.
    void ExpectWheelScrollsByWholeRows() const {
        EXPECT_TRUE(HeaderShown());
        EXPECT_EQ(TopRow(), 2);
        const struct {
            bool overHeader;
            int delta;
            int top;
        } steps[] = {{false, -120, 3}, {false, -360, 6}, {true, -240, 8},   {false, -99, 8},
                     {false, 250, 6},  {true, 1200, 2},  {false, -1000, 12}};
        for (const auto& step : steps) {
            Wheel(step.overHeader, step.delta);
            EXPECT_EQ(TopRow(), step.top) << step.delta;
            EXPECT_TRUE(HeaderShown()) << step.delta;
        }
    }
};
