/*
 * Lists, prints, saves and clears the log book of the card at currentUnit and currentSlot.
 * OnReadLogbook fills one table in memory, and the list, the printout and the .log file are each
 * built from that table, so a read has to come before the other two outputs. List and printout go
 * through EntryOfRow, which puts the newest entry first. The card type, which decides the event
 * texts, is looked up afresh whenever one of the three outputs is made. Deleting empties the card
 * and the list but not the table.
 */
#include "services/logbuch_dlg.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"
#include "widgets/page_canvas.h"
#include "widgets/print_table.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace log_book;
using project::currentSlot;
using project::currentUnit;
using project::programDirectory;

namespace {

// Tied to the row loop in PrintPages: from y = -400 down to -2650 in steps of 50 there is room for
// 2250 / 50 = 45 rows. Change both together, or rows are lost between two pages.
constexpr int kRowsPerPage = 45;

// For these three card types PrintPages leaves out the heading line with the program name and the
// output channel.
bool NamesItsChannel(uint8_t cardType) {
    return cardType != 0xC1 && cardType != 0xC2 && cardType != 0xF8;
}

} // namespace

LogbuchDlg::LogbuchDlg(QWidget* parent) : QDialog(parent), table_(std::make_unique<log_book::LogTable>()) {
    // A count of 0 is what OnPrint tests, so printing before the first read gives a message
    // instead of a page.
    std::memset(table_.get(), 0, sizeof *table_);
    setObjectName(QStringLiteral("dialog208"));
    setWindowTitle(QStringLiteral("Logbook"));
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("1143"));
    list_->setAccessibleName(QStringLiteral("Logbook"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(460, 320);

    // The order here is the order in the column from top to bottom, and the id becomes the object
    // name of the button.
    const struct {
        int id;
        const char* text;
        void (LogbuchDlg::*slot)();
    } buttons[] = {{1612, "&Print", &LogbuchDlg::OnPrint},
                   {1613, "S&ave", &LogbuchDlg::OnSave},
                   {1615, "&Read logbook", &LogbuchDlg::OnReadLogbook},
                   {1614, "&Delete logbook", &LogbuchDlg::OnDeleteLogbook}};
    auto* column = new QVBoxLayout;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text));
        button->setObjectName(QString::number(b.id));
        button->setAccessibleName(AccessibleText(button->text()));
        // Buttons in a QDialog are auto-default unless told otherwise and would then take the
        // Enter key when focused; this way Enter stays with Close.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.slot);
        column->addWidget(button);
    }
    column->addStretch();
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("1"));
    close->setAccessibleName(AccessibleText(close->text()));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close);

    progressText_ = new QLabel;
    progressText_->setObjectName(QStringLiteral("1616"));
    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    left->addWidget(progressText_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(column);
}

LogbuchDlg::~LogbuchDlg() = default;

void LogbuchDlg::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once. The flag keeps a second show from setting up the
    // columns again and from forgetting the last save path.
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

int LogbuchDlg::OnInitDialog() {
    initialised_ = true;
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("No."), QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Event")});
    const int widths[4] = {46, 66, 66, 230};
    for (int c = 0; c < 4; ++c) {
        list_->setColumnWidth(c, widths[c]);
        list_->headerItem()->setTextAlignment(c, c < 3 ? Qt::AlignCenter : Qt::AlignLeft);
    }
    // An empty path makes the first save propose *.log in the program directory; later saves
    // propose the path chosen last.
    savePath.clear();
    return 1;
}

void LogbuchDlg::OnReadLogbook() {
    progressText_->setText(QStringLiteral("Reading of the logbook.."));
    // The callback runs while ReadLogBook is still working, so the label counts up during the
    // transfer.
    const ReadResult result = ReadLogBook(currentUnit, currentSlot, *table_, [this](int count) {
        progressText_->setText(
            QStringLiteral("%1 Logbook entries were read! (max. 1000 entries)").arg(count));
    });
    // The boxes for a failed transfer have already been shown, so no further message follows.
    // NotReady, in contrast, goes on to the end and just clears the progress text, without
    // touching the list.
    if (result == ReadResult::Failed) return;
    if (result == ReadResult::Done) {
        if (table_->count == 0) {
            platform::MessageBox(QStringLiteral("No entries present!"), QStringLiteral("Logbook!"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        } else {
            fillList();
        }
    }
    progressText_->clear();
}

// Rebuilds the whole list from the table; the rows hold finished texts and no link back to their
// entries.
void LogbuchDlg::fillList() {
    const uint8_t type = project::Card(currentUnit, currentSlot).cardType;
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (int row = 0; row < table_->count; ++row) {
        // With three entries, row 0 shows entry 2 as "0001" and row 2 shows entry 0 as "0003".
        const LogEntry& e = table_->entries[EntryOfRow(*table_, row)];
        auto* item = new QTreeWidgetItem(
            {QString::asprintf("%04d", row + 1), DateText(e.day), TimeText(e.time), EventText(type, e)});
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        items.append(item);
    }
    // Adding the finished rows in one call spares the view an update per row. From here on the
    // tree owns the items, and list_->clear() deletes them.
    list_->addTopLevelItems(items);
    // The given widths are too narrow for a date in today's fonts: widen, never narrow.
    const int widths[3] = {46, 66, 66};
    // Has to follow the adding of the rows, because the width is measured from their contents. A
    // date needing 80 pixels gives 80 + 12 = 92, while one needing 30 gives 42 and is raised to
    // the minimum of 66.
    for (int c = 0; c < 3; ++c) {
        list_->resizeColumnToContents(c);
        list_->setColumnWidth(c, std::max(widths[c], list_->columnWidth(c) + 12));
    }
    // The newest entry is at the top, so this brings the oldest ones into view.
    list_->scrollToBottom();
}

void LogbuchDlg::OnSave() {
    // savePath is both the proposal and the target: it keeps the last choice while the dialog
    // object lives.
    if (savePath.isEmpty()) savePath = QDir(programDirectory).filePath(QStringLiteral("*.log"));
    QString chosen;
    // When set, this function replaces the file dialog completely, so its path is used as
    // returned, without the default suffix.
    if (chooseSaveFile) {
        chosen = chooseSaveFile(savePath);
    } else {
        QFileDialog dialog(this, QString(), savePath, QStringLiteral("Logbook (*.log)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("log"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // Cancelling leaves savePath as it was, so the next proposal is unchanged.
    if (chosen.isEmpty()) return;
    savePath = chosen;
    // Through a temporary renamed over the old file: a failed save keeps it,
    // and a FIFO or device under the name is refused rather than waited on.
    const uint8_t type = project::Card(currentUnit, currentSlot).cardType;
    const platform::WriteResult written = project::WriteImportFile(savePath, LogFileBytes(*table_, type));
    // The box appears just for a failure that the write result does not mark as reported, so the
    // user is not told twice.
    if (!written && !written.Reported()) {
        platform::MessageBox(
            QStringLiteral("The file can not be saved!\n\nPerhaps the file is write protected!"),
            QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
    }
}

void LogbuchDlg::OnDeleteLogbook() {
    // Any answer other than Yes leaves before the card is addressed.
    if (platform::MessageBox(QStringLiteral("Delete really the logbook of the card?"),
                             QStringLiteral("Information"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The table keeps what was read, so that it can still be printed and saved.
    if (DeleteLogBook(currentUnit, currentSlot)) list_->clear();
}

void LogbuchDlg::OnPrint() {
    if (table_->count == 0) {
        platform::MessageBox(QStringLiteral("No items in logbook!"), QStringLiteral("Information"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The canvas is supplied by PrintDocument; PrintPages reads the table when it is called, so
    // the table must stay unchanged until then.
    printing::PrintDocument(this, [this](PageCanvas& canvas) { PrintPages(canvas); });
}

// Draws on a canvas whose y values become more negative towards the foot of the page: heading from
// -100, table from -350, footer at -2700 and below.
void LogbuchDlg::PrintPages(PageCanvas& canvas) {
    const project::CardRecord& card = project::Card(currentUnit, currentSlot);
    const uint8_t type = card.cardType;
    const int count = table_->count;
    const int pages = printing::PageCount(count, kRowsPerPage);
    const QString city = platform::FieldText(project::Header().customerCity);
    // Five x positions bound four columns. The heading cells sit at the midpoints, for example
    // (380 + 480) / 2 = 430, while row numbers end at 475 and event texts begin at 885, each 5
    // units inside a border. Moving a border means moving these values too.
    const printing::PrintTable table{380, 480, 680, 880, 1680};
    using printing::Cell;
    for (int page = 0; page < pages; ++page) {
        canvas.StartPage();
        canvas.SetFont(60, 900);
        canvas.Text(1000, -100, QStringLiteral("Logbook"), PageCanvas::Centre);
        canvas.SetFont(40, 900);
        canvas.Text(1000, -200,
                    QStringLiteral("%1. Unit / %2. Card / Channel").arg(currentUnit + 1).arg(currentSlot + 1),
                    PageCanvas::Centre);
        if (NamesItsChannel(type))
            canvas.Text(
                1000, -275,
                QStringLiteral("%1 / Channel: %2")
                    .arg(platform::FieldText(card.programNameA), platform::FieldText(card.outputChannel)),
                PageCanvas::Centre);
        table.Row(canvas, -350, -400,
                  {Cell{430, QStringLiteral("No."), PageCanvas::Centre},
                   Cell{580, QStringLiteral("Date"), PageCanvas::Centre},
                   Cell{780, QStringLiteral("Time"), PageCanvas::Centre},
                   Cell{1280, QStringLiteral("Event"), PageCanvas::Centre}});
        canvas.SetFont(40, 400);
        // Pages start at rows 0, 45, 90 and so on; with 100 entries the third page holds rows 90
        // to 99.
        int row = page * kRowsPerPage;
        // Ends at the foot of the page or after the last entry, whichever comes first, so the last
        // page may be shorter.
        for (int y = -400; y > -2650 && row < count; y -= 50, ++row) {
            const LogEntry& e = table_->entries[EntryOfRow(*table_, row)];
            table.Row(canvas, y, y - 50,
                      {Cell{475, QStringLiteral("%1.").arg(row + 1), PageCanvas::Right},
                       Cell{580, DateText(e.day), PageCanvas::Centre},
                       Cell{780, TimeText(e.time), PageCanvas::Centre}, Cell{885, EventText(type, e)}});
        }
        if (!city.isEmpty()) canvas.Text(150, -2800, QStringLiteral("Head End: ") + city, PageCanvas::Left);
        printing::PageNumber(canvas, 1000, -2700, "Page %d of %d", page + 1, pages);
        canvas.Text(1880, -2700, printing::PrintedOnText(), PageCanvas::Right);
    }
}
