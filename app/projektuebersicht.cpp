/*
 * Lists the project files of the program directory in a table, one row per file, with customer and
 * address data or a red mark for a file that could not be read. Refill scans the directory and
 * rebuilds the rows; until it is called the table is empty. A double click on a header sorts the
 * rows, and one on a row only notes the file's path, which the owner of the window collects with
 * TakeOpenRequest. The full file name travels as hidden data on the name cell, so sorting has to
 * move the cells themselves and not just their texts.
 */
#include "app/projektuebersicht.h"

#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

using project::ProjectOverviewEntry;

namespace {

// A twip is 1/1440 inch, so 15 make a pixel at 96 dpi: a column of 2200 twips becomes 146 pixels
// wide.
constexpr int kTwipsPerPixel = 15;
// Where the found file name is kept: the shown name has no extension, and
// the extension may be written in capitals.
constexpr int kFileNameRole = Qt::UserRole + 1;

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    // Leaving out the editable flag keeps the cell read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

Projektuebersicht::Projektuebersicht(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog226"));
    setWindowTitle(QStringLiteral("Project Overview"));
    setModal(false);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("1724"));
    grid_->setAccessibleName(QStringLiteral("Project files"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The chosen row is painted light grey, the others white.
    grid_->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"
                                        "QTableWidget::item:selected { background: rgb(208, 208, 208);"
                                        " color: black; }"));
    const struct {
        const char* title;
        int twips;
    } columns[] = {{"Pos", 450},         {"Projects-Files (*.w16)", 2200},
                   {"IP-Address", 1400}, {"City\t", 2200},
                   {"Street", 2200},     {"Name 1", 2100},
                   {"Name 2", 2100}};
    grid_->setColumnCount(7);
    for (int c = 0; c < 7; ++c) {
        auto* title = new QTableWidgetItem(QString::fromLatin1(columns[c].title));
        title->setTextAlignment(Qt::AlignCenter);
        grid_->setHorizontalHeaderItem(c, title);
        grid_->setColumnWidth(c, columns[c].twips / kTwipsPerPixel);
    }
    grid_->horizontalHeader()->setSectionsClickable(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &Projektuebersicht::SortByColumn);
    // Wheel events of a scroll area arrive at its viewport, so a filter on the table itself would
    // not see them.
    grid_->viewport()->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OnCellDoubleClicked(row); });

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("1"));
    // Hiding keeps the rows and their order for the next time the window is shown.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(close, 0, Qt::AlignRight);
    // 12650 is the sum of the seven column widths in twips. It gives 843 pixels, and 40 are added.
    resize(12650 / kTwipsPerPixel + 40, 420);
}

bool Projektuebersicht::eventFilter(QObject* watched, QEvent* event) {
    // One row per wheel step.
    if (watched == grid_->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0) {
            QScrollBar* bar = grid_->verticalScrollBar();
            // With per-item scrolling one unit of the bar is one row, and setValue keeps the
            // result within the bar's range.
            bar->setValue(bar->value() + (delta < 0 ? 1 : -1));
        }
        // The event ends here, also for a purely horizontal turn; passed on, it would make the
        // table scroll a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Projektuebersicht::Refill() {
    const QList<ProjectOverviewEntry> entries = project::ScanProjectFiles(project::programDirectory);
    // Deletes the old cells but keeps the headers. The new rows come in the order of the scan; an
    // earlier sort is not repeated.
    grid_->clearContents();
    grid_->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        const ProjectOverviewEntry& e = entries[r];
        grid_->setItem(r, 0, Cell(QString::number(r + 1)));
        QTableWidgetItem* name = Cell(e.name);
        name->setData(kFileNameRole, e.fileName);
        grid_->setItem(r, 1, name);
        if (e.state == ProjectOverviewEntry::State::Ok) {
            grid_->setItem(r, 2, Cell(e.controllerIp));
            grid_->setItem(r, 3, Cell(e.city));
            grid_->setItem(r, 4, Cell(e.street));
            grid_->setItem(r, 5, Cell(e.name1));
            grid_->setItem(r, 6, Cell(e.name2, Qt::AlignCenter));
        } else {
            // The file stays in the list so that the user sees it is there.
            QTableWidgetItem* mark =
                Cell(e.state == ProjectOverviewEntry::State::Unreadable ? QStringLiteral("cannot be opened")
                                                                        : QStringLiteral("damaged file"));
            mark->setForeground(Qt::red);
            grid_->setItem(r, 2, mark);
            for (int c = 3; c < 7; ++c)
                grid_->setItem(r, c,
                               Cell(QString(), c == 6 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter));
        }
    }
    // Asked for after the table is complete, so that the list is filled while the messages are up.
    // There is one message per file that cannot be opened; damaged files get just their mark.
    for (const ProjectOverviewEntry& e : entries)
        if (e.state == ProjectOverviewEntry::State::Unreadable)
            platform::MessageBox(QStringLiteral("Cannot open file!"), QStringLiteral("File Error!"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
}

void Projektuebersicht::OnCellDoubleClicked(int row) {
    const QTableWidgetItem* name = grid_->item(row, 1);
    // A row without a name cell leaves an earlier request untouched.
    if (!name) return;
    // A second double click before the request is collected replaces the path.
    openPath_ = QDir(project::programDirectory).filePath(name->data(kFileNameRole).toString());
    openRequest_ = true;
}

// Hands out a path once: the flag is cleared, and further calls return an empty string until the
// next double click.
QString Projektuebersicht::TakeOpenRequest() {
    if (!openRequest_) return {};
    openRequest_ = false;
    return openPath_;
}

void Projektuebersicht::SortByColumn(int column) {
    QList<QList<QTableWidgetItem*>> rows;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QList<QTableWidgetItem*> cells;
        // takeItem passes ownership of the cell to this function, so each one taken has to be
        // given back by setItem below. Colour and hidden file name stay with it.
        for (int c = 0; c < grid_->columnCount(); ++c)
            cells << grid_->takeItem(r, c);
        rows << cells;
    }
    const bool descending = descending_;
    // Rows that compare equal keep their order, so sorting by street and then by city leaves the
    // streets ordered within a city, provided both runs go in the same direction. Case is ignored
    // and a missing cell counts as empty text.
    std::stable_sort(rows.begin(), rows.end(), [column, descending](const auto& a, const auto& b) {
        const QString left = a[column] ? a[column]->text() : QString();
        const QString right = b[column] ? b[column]->text() : QString();
        const int order = left.compare(right, Qt::CaseInsensitive);
        return descending ? order > 0 : order < 0;
    });
    // The direction is shared by all columns and turns with each sort, whichever header was
    // double-clicked.
    descending_ = !descending_;
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c)
            grid_->setItem(r, c, rows[r][c]);
    // The position numbers moved along with their rows, so the first column is counted from 1
    // again.
    Renumber();
}

void Projektuebersicht::Renumber() {
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (QTableWidgetItem* pos = grid_->item(r, 0)) pos->setText(QString::number(r + 1));
}
