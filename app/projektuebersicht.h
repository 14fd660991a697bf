#pragma once
// The project overview (dialog 226 "Project Overview"): the project files of
// the program directory with their customer data. A double click on a file
// leaves an open request that the frame takes at its next tick; a double click
// on a column title sorts by that column.
#include "project/project_overview.h"

#include <QDialog>
#include <QString>

class QTableWidget;

class Projektuebersicht : public QDialog {
    Q_OBJECT
public:
    explicit Projektuebersicht(QWidget* parent = nullptr);

    // Scans the program directory and fills the grid again.
    void Refill();
    // The path chosen by a double click, once; empty when there is none.
    QString TakeOpenRequest();

    QTableWidget* grid() const { return grid_; }
    void SortByColumn(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCellDoubleClicked(int row);
    void Renumber();

    QTableWidget* grid_ = nullptr;
    bool descending_ = true; // the first sort is descending
    bool openRequest_ = false;
    QString openPath_;
};
