/*
 * Edits two lists of LCN services side by side: a selection read from a database file and the
 * table planned for the project. Both are loaded when the dialog is first shown and kept as lists;
 * the grids only display them, are rebuilt after a change, and have their rows turned back into
 * list indexes before use. Services are copied from the selection into the table. Close saves both
 * files and leaves the dialog open when that fails. For a file read incompletely a copy of what
 * was read is kept, so that an unchanged list does not overwrite it.
 */
#include "databases/lcn_dlg.h"

#include "databases/lcn_import_dlg.h"
#include "databases/lcn_input_dlg.h"
#include "databases/unread_file.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/import_folder.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/texteingabe_dlg.h"

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using platform::MessageBox;
using project::LcnService;

namespace {

const QColor kHighlight(208, 208, 208);

// setItem() takes ownership and deletes the item that was in the cell. The new items start white,
// so a grid that is refilled needs Highlight() afterwards.
void SetRow(QTableWidget* grid, int row, const QStringList& texts) {
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setBackground(Qt::white);
        grid->setItem(row, c, item);
    }
}

QStringList ServiceTexts(const LcnService& s) {
    const bool hex = project::idFormatHex;
    return {s.name, project::LcnTypeText(s.type), project::FormatLcnId(s.serviceId, hex),
            project::FormatLcnId(s.tsid, hex), project::FormatLcnId(s.onid, hex)};
}

void HeaderRows(QTableWidget* grid, const QStringList& names) {
    const QString base = project::idFormatHex ? QStringLiteral("[hex]") : QStringLiteral("[dec]");
    QStringList second;
    for (const QString& name : names)
        second << (name.endsWith(QLatin1String("ID")) ? base : QString());
    SetRow(grid, 0, names);
    SetRow(grid, 1, second);
}

const QStringList kSelectionHeader = {QStringLiteral("Program"), QStringLiteral("Type"),
                                      QStringLiteral("Serv-ID"), QStringLiteral("TS-ID"),
                                      QStringLiteral("ON-ID")};
// Built from kSelectionHeader, so it must stay below it: constants of one source file are
// initialised in the order of their definition.
const QStringList kPlannedHeader = QStringList{QStringLiteral("LCN")} + kSelectionHeader;

// The message that names a file the editor could not read whole; such a
// file is kept as it is unless its table is changed.
QString NotReadWhole(const QString& what, const QString& path, const QString& table, bool tooLarge,
                     const project::LcnFileContents& contents) {
    const QString kept = QStringLiteral("The file is kept as it is unless the %1 is changed.").arg(table);
    const QString shown = QDir::toNativeSeparators(path);
    // The texts go in through one arg() call, which replaces all markers in a single pass; chained
    // calls would also replace a %2 that happens to stand in the path.
    if (tooLarge) return QStringLiteral("The %1 is too large to be read!\n\n%2\n\n%3").arg(what, shown, kept);
    QString reasons;
    if (contents.cut)
        reasons += QStringLiteral("Only the first %1 programs and %2 characters of each name are used.\n")
                       .arg(project::kLcnMaxServices)
                       .arg(project::kLcnNameLength);
    if (contents.unread) reasons += QStringLiteral("Lines that could not be read are left out.\n");
    if (contents.partly)
        reasons += QStringLiteral("Lines read only in part are kept with what could be read: each number up "
                                  "to the first character that is not part of it (a type within its first "
                                  "four characters), each ID as its last 16 bits (a TS-ID of 70000 as 4464), "
                                  "each name up to a zero byte.\n");
    return QStringLiteral("The %1 could not be read whole:\n\n%2\n\n%3\n%4").arg(what, shown, reasons, kept);
}

// Reads one of the two files: false when it is missing or over the read
// limit. The message for a file that could not be read whole goes to `said`.
bool ReadLcnFile(const QString& path, bool projectFile, project::LcnFileContents& contents, bool& whole,
                 QStringList& said, platform::KnownFile& known) {
    // `contents` is assigned only after an Ok read, otherwise it stays as the caller passed it.
    // `whole` and the result answer different questions: a file with lines left out gives true
    // with `whole` false, one over the limit gives false with `whole` false.
    QByteArray bytes;
    const platform::FileRead read = platform::ReadRegularFile(path, platform::kMaxSettingsFileSize, bytes);
    known.RememberRead(path, read == platform::FileRead::Ok ? &bytes : nullptr);
    if (read == platform::FileRead::Ok) contents = project::ParseLcnFile(bytes, projectFile);
    const bool tooLarge = read == platform::FileRead::TooLarge;
    whole = !tooLarge && !contents.cut && !contents.unread && !contents.partly;
    if (!whole)
        said << (projectFile ? NotReadWhole(QStringLiteral("LCN-Table"), path, QStringLiteral("LCN-Table"),
                                            tooLarge, contents)
                             : NotReadWhole(QStringLiteral("LCN-Database for LCN-Selection"), path,
                                            QStringLiteral("LCN-Selection"), tooLarge, contents));
    return read == platform::FileRead::Ok;
}

void SelectPrompt() {
    MessageBox(QStringLiteral("Please select a program!"), QStringLiteral("Information!"),
               platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool ReadService(const LCN_InputDlg& input, LcnService& service) {
    const bool hex = project::idFormatHex;
    service.name = input.name;
    // Choice 1 is type 2, choice 2 is type 10 and everything else type 1. OnEditProgram() holds
    // the reverse mapping, so the two must be changed together.
    service.type = input.typeIndex == 1 ? 2 : input.typeIndex == 2 ? 10 : 1;
    return project::ParseLcnId(input.serviceId, hex, service.serviceId) &&
           project::ParseLcnId(input.tsid, hex, service.tsid) &&
           project::ParseLcnId(input.onid, hex, service.onid);
}

} // namespace

LCN_Dlg::LCN_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog275"));
    setWindowTitle(QStringLiteral("LCN-Editing"));

    selectionGrid_ = new LcnGrid(this, "2275", {1900, 1000, 1000, 1000, 1000});
    plannedGrid_ = new LcnGrid(this, "2274", {500, 1900, 1000, 1000, 1000, 1000});
    // A null slot leaves the button unconnected; Pos++ and Pos-- use this because their slot takes
    // a step. Without setAutoDefault(false) Enter could press one of these buttons, as push
    // buttons in a QDialog are auto-default.
    auto button = [this](int id, const QString& text, void (LCN_Dlg::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        if (slot) connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("LCN-Selection"), this));
    databaseLabel_ = new QLabel(this);
    databaseLabel_->setObjectName(QStringLiteral("2283"));
    left->addWidget(databaseLabel_);
    left->addWidget(selectionGrid_);
    auto* selectionButtons = new QHBoxLayout;
    selectionButtons->addWidget(button(2278, QStringLiteral("&Add program"), &LCN_Dlg::OnAddProgram));
    selectionButtons->addWidget(button(2280, QStringLiteral("&Edit program"), &LCN_Dlg::OnEditProgram));
    selectionButtons->addWidget(button(2279, QStringLiteral("&Delete program"), &LCN_Dlg::OnDeleteProgram));
    selectionButtons->addWidget(button(2281, QStringLiteral("&Import programs"), &LCN_Dlg::OnImportPrograms));
    left->addLayout(selectionButtons);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(button(1771, QStringLiteral("&>> assume >>"), &LCN_Dlg::OnAssume));
    middle->addStretch();

    auto* right = new QVBoxLayout;
    plannedLabel_ = new QLabel(this);
    plannedLabel_->setObjectName(QStringLiteral("1676"));
    right->addWidget(plannedLabel_);
    right->addWidget(plannedGrid_);
    auto* plannedButtons = new QHBoxLayout;
    plannedButtons->addWidget(button(2277, QStringLiteral("Edit &LCN"), &LCN_Dlg::OnEditLcn));
    plannedButtons->addWidget(button(2276, QStringLiteral("Delete &program"), &LCN_Dlg::OnDeletePlanned));
    QPushButton* up = button(1667, QStringLiteral("Pos++"), nullptr);
    connect(up, &QPushButton::clicked, this, [this] { MovePlanned(-1); });
    QPushButton* down = button(1668, QStringLiteral("Pos--"), nullptr);
    connect(down, &QPushButton::clicked, this, [this] { MovePlanned(1); });
    plannedButtons->addWidget(up);
    plannedButtons->addWidget(down);
    right->addLayout(plannedButtons);

    auto* mode = new QGroupBox(QStringLiteral("LCN-Mode"), this);
    nordig_ = new QRadioButton(QStringLiteral("NorDig v1"), mode);
    nordig_->setObjectName(QStringLiteral("2464"));
    iec_ = new QRadioButton(QStringLiteral("IEC 62216-1"), mode);
    iec_->setObjectName(QStringLiteral("2465"));
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(nordig_);
    modeLayout->addWidget(iec_);
    right->addWidget(mode);
    hex_ = new QCheckBox(QStringLiteral("hexadecimal format"), this);
    hex_->setObjectName(QStringLiteral("1773"));
    connect(hex_, &QCheckBox::clicked, this, &LCN_Dlg::OnToggleHex);
    right->addWidget(hex_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // The pointer names QDialog::accept, but the call is virtual and reaches LCN_Dlg::accept(),
    // which saves before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grids = new QHBoxLayout;
    grids->addLayout(left, 5);
    grids->addLayout(middle);
    grids->addLayout(right, 6);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids);
    layout->addWidget(buttons);

    // The headings are ordinary cells in rows 0 and 1, so a double click on them arrives here too
    // and must be left out.
    connect(selectionGrid_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= kFirstRow) OnAssume();
    });
    connect(plannedGrid_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= kFirstRow) OnEditLcn();
    });
    connect(selectionGrid_, &QTableWidget::currentCellChanged, this,
            [this] { Highlight(selectionGrid_, 0, 4); });
    connect(plannedGrid_, &QTableWidget::currentCellChanged, this, [this] { Highlight(plannedGrid_, 1, 5); });
}

void LCN_Dlg::showEvent(QShowEvent* event) {
    // Loading happens once, at the first show that does not come from the window system; repeating
    // it would replace edits that are not saved yet.
    if (!initialised_ && !event->spontaneous()) {
        initialised_ = true;
        databaseLabel_->setText(project::importedSatDatabaseActive
                                    ? QStringLiteral("(..\\BC_Import\\Satelliten\\lcn_database.dat)")
                                    : QStringLiteral("(..\\Satelliten\\lcn_database.dat)"));
        hex_->setChecked(project::idFormatHex);
        LoadSelection();
        LoadPlannedTable();
        UpdateLcnLabels();
        for (const QString& text : notReadWhole_)
            MessageBox(text, QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
        // A file over the read limit also sets noDatabase_, but it fills readSelection_ and has
        // had its own message above, so the hint is left out. The timer is tied to the dialog: if
        // that is destroyed within the 400 ms, the hint does not come.
        if (noDatabase_ && !readSelection_) {
            // Shown once the dialog stands, as a hint over it.
            QTimer::singleShot(400, this, [] {
                MessageBox(
                    QStringLiteral("No LCN-Database for LCN-Selection found!\n\nPlease add programs manually "
                                   "or copy a valid\nLCN-Database to the subdirectory 'Satelliten'!"),
                    QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
            });
        }
    }
    QDialog::showEvent(event);
}

void LCN_Dlg::LoadSelection() {
    databasePath_ = project::LcnDatabasePath(project::importedSatDatabaseActive);
    project::LcnFileContents contents;
    bool whole = true;
    noDatabase_ = !ReadLcnFile(databasePath_, false, contents, whole, notReadWhole_, selectionKnown_);
    selection_ = std::move(contents.services);
    // Sorted before the copy for readSelection_ is taken: SaveLcnFiles() compares the two lists in
    // order, and a copy in file order would make an untouched selection look changed.
    SortSelection();
    // What could not be read whole is written back only when changed.
    if (!whole) readSelection_ = selection_;
    ShowSelection(-1);
}

void LCN_Dlg::LoadPlannedTable() {
    project::LcnFileContents contents;
    bool whole = true;
    // Without a project path there is no file to read, and `contents` stays as constructed. The
    // result of the read is ignored: a missing table brings no hint, unlike a missing database.
    if (!project::projectPath.isEmpty())
        ReadLcnFile(project::LcnSidecarPath(project::projectPath), true, contents, whole, notReadWhole_,
                    plannedKnown_);
    (contents.mode == 1 ? iec_ : nordig_)->setChecked(true);
    planned_ = std::move(contents.services);
    if (!whole) {
        readPlanned_ = planned_;
        // Reduced to 0 or 1 like the mode in SaveLcnFiles(): a mode of 3 in the file, shown as
        // NorDig, is remembered as 0 and so does not count as a change.
        readMode_ = contents.mode == 1 ? 1 : 0;
    }
    ShowPlanned(-1);
}

void LCN_Dlg::SortSelection() {
    project::SortLcnSelection(selection_);
}

void LCN_Dlg::ShowSelection(int current) {
    selectionGrid_->setRowCount(kFirstRow + int(selection_.size()));
    HeaderRows(selectionGrid_, kSelectionHeader);
    for (size_t i = 0; i < selection_.size(); ++i)
        SetRow(selectionGrid_, kFirstRow + int(i), ServiceTexts(selection_[i]));
    if (current >= 0 && current < int(selection_.size())) {
        selectionGrid_->setCurrentCell(kFirstRow + current, 0);
        selectionGrid_->scrollToItem(selectionGrid_->item(kFirstRow + current, 0));
    }
    // The refilled cells are white, and setCurrentCell() sends currentCellChanged only when the
    // cell really changes; without this call a refresh at the same row would lose its shading.
    Highlight(selectionGrid_, 0, 4);
}

void LCN_Dlg::ShowPlanned(int current) {
    // One empty row at the end is where new services are appended.
    plannedGrid_->setRowCount(kFirstRow + int(planned_.size()) + 1);
    HeaderRows(plannedGrid_, kPlannedHeader);
    for (size_t i = 0; i < planned_.size(); ++i)
        SetRow(plannedGrid_, kFirstRow + int(i),
               QStringList{QString::number(planned_[i].lcn)} + ServiceTexts(planned_[i]));
    // The last row needs real items as well: Highlight() skips cells without one, so the empty row
    // could not be shaded when it is current.
    SetRow(plannedGrid_, plannedGrid_->rowCount() - 1, QStringList(6, QString()));
    // Unlike in ShowSelection() the index may equal the size: with 3 services, 3 is the empty row,
    // which becomes current after an append or when the last service is deleted.
    if (current >= 0 && current <= int(planned_.size())) {
        plannedGrid_->setCurrentCell(kFirstRow + current, 0);
        plannedGrid_->scrollToItem(plannedGrid_->item(kFirstRow + current, 0));
    }
    Highlight(plannedGrid_, 1, 5);
}

void LCN_Dlg::UpdateLcnLabels() {
    HeaderRows(selectionGrid_, kSelectionHeader);
    HeaderRows(plannedGrid_, kPlannedHeader);
    plannedLabel_->setText(QStringLiteral("Planned LCN-Table: (%1 Programs)").arg(planned_.size()));
}

// Shades the current row and whitens the others from kFirstRow on, so the headings keep their
// colour. Callers pass 0 to 4 for the selection and 1 to 5 for the planned table: the same five
// service columns, with the LCN in column 0 left white.
void LCN_Dlg::Highlight(QTableWidget* grid, int firstColumn, int lastColumn) {
    const int current = grid->currentRow();
    for (int row = kFirstRow; row < grid->rowCount(); ++row)
        for (int c = firstColumn; c <= lastColumn; ++c)
            if (QTableWidgetItem* item = grid->item(row, c))
                item->setBackground(row == current ? kHighlight : QColor(Qt::white));
}

int LCN_Dlg::SelectionIndex() const {
    // A heading row gives a negative value, and so does a grid without a current cell, where
    // currentRow() is -1; both end as -1.
    const int row = selectionGrid_->currentRow() - kFirstRow;
    return row >= 0 && row < int(selection_.size()) ? row : -1;
}

int LCN_Dlg::PlannedIndex() const {
    // With 3 services the empty last row gives 3 and so becomes -1. The functions that edit,
    // delete or move take -1 as nothing chosen, OnAssume() as append at the end.
    const int row = plannedGrid_->currentRow() - kFirstRow;
    return row >= 0 && row < int(planned_.size()) ? row : -1;
}

void LCN_Dlg::OnAssume() {
    const int chosen = SelectionIndex();
    if (chosen < 0) return SelectPrompt();
    const uint8_t controller = project::BusController().controllerType;
    // Counted before the insert: for controller type 2 a table of 199 still takes one more, one of
    // 200 is refused. Other types only meet the limit of the table itself.
    const int count = int(planned_.size());
    // A ZL 3 takes 200 services over the bus; the table holds 1000.
    if (controller == 2 && count >= 200) {
        MessageBox(QStringLiteral("Max. 200 programs can be selected!"), QStringLiteral("Information!"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (count >= project::kLcnMaxServices) {
        MessageBox(QStringLiteral("Max. 1000 programs can be selected!"), QStringLiteral("Information!"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    const LcnService& service = selection_[size_t(chosen)];
    // A service is recognised by its three IDs together; name and type do not matter. Each
    // matching row asks again, and any answer but Yes ends the step before anything is changed.
    for (const LcnService& row : planned_) {
        if (row.serviceId != service.serviceId || row.tsid != service.tsid || row.onid != service.onid)
            continue;
        const QString text = QStringLiteral("This service is already position %1 assigned!\n\n"
                                            "Take over the service in the LCN-Table?")
                                 .arg(row.lcn);
        if (MessageBox(text, QStringLiteral("LCN-Info - %1").arg(service.name),
                       platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
    }
    const int current = PlannedIndex();
    // The service goes in at the chosen planned row, otherwise at the end. The cursor then moves
    // one row further: with 3 services and index 1 current, the new one is inserted at 1 and 2
    // becomes current, so that repeated assuming keeps the order. The selection moves on too,
    // except at its last entry.
    const int at = current >= 0 ? current : count;
    project::InsertPlannedService(planned_, at, service);
    ShowPlanned(at + 1);
    ShowSelection(chosen + 1 < int(selection_.size()) ? chosen + 1 : chosen);
    UpdateLcnLabels();
}

void LCN_Dlg::OnEditLcn() {
    const int at = PlannedIndex();
    if (at < 0) return SelectPrompt();
    TexteingabeDlg input(4, this);
    input.title = QStringLiteral("Data Input");
    input.promptText = QStringLiteral("New LCN:");
    input.enteredText = QString::number(planned_[size_t(at)].lcn);
    if (input.exec() != QDialog::Accepted) return;
    // At most four characters count: a text of 12345 is taken as 1234.
    const QByteArray digits = input.enteredText.left(4).toLatin1();
    unsigned short ignored = 0;
    // A text without a number would give the row an arbitrary LCN.
    if (!platform::ScanC16(std::string_view(digits.constData(), size_t(digits.size())), 10, ignored)) {
        MessageBox(QStringLiteral("Please enter a valid LCN!"), QStringLiteral("Information!"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    project::RenumberPlannedRun(
        planned_, at, int(platform::AtoiC(std::string_view(digits.constData(), size_t(digits.size())))));
    // The whole grid is rebuilt, since the renumbering is given the whole table and not just the
    // edited row.
    ShowPlanned(at);
}

void LCN_Dlg::OnDeletePlanned() {
    const int at = PlannedIndex();
    if (at < 0) return SelectPrompt();
    project::DeletePlannedService(planned_, at);
    // The same index is now the service that followed, or the empty row when the last one was
    // deleted.
    ShowPlanned(at);
    UpdateLcnLabels();
}

void LCN_Dlg::MovePlanned(int step) {
    const int at = PlannedIndex();
    const int target = at + step;
    // `at` is checked by itself: with nothing chosen it is -1, and Pos-- would make the target 0,
    // a valid index. At either end of the table the move simply stops here.
    if (at < 0 || target < 0 || target >= int(planned_.size())) return;
    project::SwapPlannedServices(planned_, at, target);
    ShowPlanned(target);
}

void LCN_Dlg::OnAddProgram() {
    LCN_InputDlg input(this);
    input.caption = QStringLiteral("LCN-Selection: Add program");
    if (input.exec() != QDialog::Accepted) return;
    LcnService service;
    if (!ReadService(input, service)) return;
    selection_.push_back(service);
    SortSelection();
    // Sorting moves the new service, so it is found again by its value; of several equal ones the
    // first becomes current.
    const auto it = std::find(selection_.begin(), selection_.end(), service);
    ShowSelection(int(it - selection_.begin()));
    const int row = kFirstRow + int(it - selection_.begin());
    // From row 8 on, the row passed lies five above the new service, so that some of its
    // predecessors stay in view: row 12 gives 7. A smaller row is passed as it is.
    selectionGrid_->SetTopRow(row < 8 ? row : row - 5);
}

void LCN_Dlg::OnEditProgram() {
    const int at = SelectionIndex();
    if (at < 0) return SelectPrompt();
    LcnService& row = selection_[size_t(at)];
    LCN_InputDlg input(this);
    input.caption = QStringLiteral("LCN-Selection: Edit program");
    input.name = row.name;
    input.typeIndex = row.type == 2 ? 1 : row.type == 10 ? 2 : 0;
    const bool hex = project::idFormatHex;
    input.serviceId = project::FormatLcnId(row.serviceId, hex);
    input.tsid = project::FormatLcnId(row.tsid, hex);
    input.onid = project::FormatLcnId(row.onid, hex);
    if (input.exec() != QDialog::Accepted) return;
    LcnService service;
    if (!ReadService(input, service)) return;
    // `row` refers to a place in selection_, not to a service: after the sort another one may lie
    // there. The edited service is therefore looked up by its value.
    row = service;
    SortSelection();
    const auto it = std::find(selection_.begin(), selection_.end(), service);
    ShowSelection(int(it - selection_.begin()));
}

void LCN_Dlg::OnDeleteProgram() {
    const int at = SelectionIndex();
    if (at < 0) return;
    selection_.erase(selection_.begin() + at);
    // The next service moves up into this index. After deleting the last one its predecessor is
    // chosen, and an emptied list gives -1, so that no cell is set.
    ShowSelection(std::min(at, int(selection_.size()) - 1));
}

void LCN_Dlg::OnImportPrograms() {
    LCN_ImportDlg import(this);
    import.selection = &selection_;
    import.exec();
    // The import dialog was given a pointer to selection_ itself, so the list may have changed.
    // The index is taken only now and is thus checked against the present size.
    ShowSelection(SelectionIndex());
}

void LCN_Dlg::OnToggleHex() {
    // The IDs are kept as numbers; only their display changes base.
    project::idFormatHex = project::idFormatHex ? 0 : 1;
    // The check box follows the shared setting. setChecked() does not emit clicked, so this call
    // does not run the slot again.
    hex_->setChecked(project::idFormatHex);
    ShowSelection(SelectionIndex());
    ShowPlanned(PlannedIndex());
    UpdateLcnLabels();
}

// A file that could not be read whole is overwritten only when its table
// changed and the user agrees; No keeps it and the dialog still closes.
// Every file to be written is checked before the first is: a way refused
// leaves both as they were.
bool LCN_Dlg::SaveLcnFiles() {
    project::LcnFileContents contents;
    contents.mode = iec_->isChecked() ? 1 : 0;
    contents.hex = project::idFormatHex;
    contents.services = planned_;
    const QString lcnPath =
        project::projectPath.isEmpty() ? QString() : project::LcnSidecarPath(project::projectPath);
    // A table without a readPlanned_ copy counts as changed at every Close. Only one that was read
    // incompletely is compared, by its services and the mode; the ID base is left out, so
    // switching to hexadecimal alone does not count as a change.
    const bool plannedChanged = !readPlanned_ || *readPlanned_ != planned_ || readMode_ != contents.mode;
    const bool writeTable =
        plannedChanged && (!readPlanned_ || ConfirmOverwriteUnreadFile(QStringLiteral("LCN-Table"), lcnPath,
                                                                       QStringLiteral("LCN-Table")));
    // An unchanged selection is kept without a question, as the conditions stop early; a changed
    // one is kept when the user refuses the overwrite. Without a copy in readSelection_ nothing is
    // held back here.
    const bool keepSelection =
        readSelection_ && (*readSelection_ == selection_ ||
                           !ConfirmOverwriteUnreadFile(QStringLiteral("LCN-Database for LCN-Selection"),
                                                       databasePath_, QStringLiteral("LCN-Selection")));
    // An empty selection is written only after a Yes. With any other answer the function can still
    // return true, and the dialog closes with the database file left alone.
    const bool writeSelection =
        !keepSelection &&
        (!selection_.empty() ||
         MessageBox(QStringLiteral("Delete whole LCN-Selection?"), QStringLiteral("LCN-Editing!"),
                    platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES);
    if ((writeTable && !project::ImportWayIsClear(lcnPath)) ||
        (writeSelection && !project::ImportWayIsClear(databasePath_)))
        return false;
    if (writeTable) {
        const platform::WriteResult written =
            lcnPath.isEmpty() ? platform::WriteResult(platform::WriteResult::Outcome::Failed)
                              : project::RewriteImportFile(lcnPath, project::FormatLcnProjectFile(contents),
                                                           plannedKnown_, QStringLiteral("The LCN-Table"));
        if (!written) {
            // A failure that already counts as reported gets no second message.
            if (!written.Reported())
                MessageBox(QStringLiteral("The LCN-Table could not be saved!\n\n%1").arg(lcnPath),
                           QStringLiteral("Error!"), platform::MB_OK | platform::MB_ICONERROR);
            return false;
        }
        // If saving the selection fails after this, the dialog stays open; the next Close then
        // writes the table again without asking about an overwrite.
        readPlanned_.reset(); // the file now holds what the dialog shows
    }
    if (!writeSelection) return true;
    const platform::WriteResult written =
        project::WriteWithOldCopy(databasePath_, project::FormatLcnDatabase(selection_, project::idFormatHex),
                                  &selectionKnown_, QStringLiteral("The LCN-Database for LCN-Selection"));
    if (!written) {
        if (!written.Reported())
            MessageBox(QStringLiteral("The LCN-Selection could not be saved!\n\n%1").arg(databasePath_),
                       QStringLiteral("Error!"), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    readSelection_.reset();
    return true;
}

void LCN_Dlg::accept() {
    // False keeps the dialog and its edits, so the user can change something and press Close
    // again.
    if (SaveLcnFiles()) QDialog::accept();
}
