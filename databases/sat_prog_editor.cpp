/*
 * Runs the part shared by the satellite program editors: the satellite list, the program list, and
 * the reading and writing of one database at a time. satellite_ and path_ name the loaded file,
 * tables_ holds its contents and program_ is the index of the program in the form, or -1. Leaving
 * a program stores the form through the virtual StoreProgram; leaving a satellite also writes the
 * file before the next one is read. A derived constructor calls CreateListControls, makes its
 * fields and ends with layOutWith. Selection changes made by code run under a QSignalBlocker, so
 * the slots react to the user alone.
 */
#include "databases/sat_prog_editor.h"

#include "databases/unread_file.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace project;

namespace {

const QString kError = QStringLiteral("Error!");
const QString kLossOfData = QStringLiteral("Possible loss of data!");
// Twenty characters and the terminator; AskName is therefore given kNameField - 1 as the limit.
constexpr int kNameField = 21;

// Finds a line of a list by its text, ignoring case as file names do.
int FindLine(const QListWidget* list, const QString& text) {
    // The first match wins. The result -1 can go straight to setCurrentRow, which then selects
    // nothing.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().compare(text, Qt::CaseInsensitive) == 0) return row;
    }
    return -1;
}

} // namespace

// Refuses '#', the codes below 0x20 and 0x7F: "Sat 1" passes, "Sat#1" does not. An empty name
// passes too, so a caller that needs one must test for it.
bool SatProgEditor::IsStorableName(const QString& name) {
    for (QChar c : name) {
        if (c == u'#' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

// Makes no controls and reads no file, because the derived class's overrides and widgets do not
// exist yet at this point.
SatProgEditor::SatProgEditor(const QString& objectName, const QString& title, const Texts& texts,
                             QWidget* parent)
    : QDialog(parent), tables_(std::make_unique<SatDatabaseTables>()), texts_(texts) {
    setObjectName(objectName);
    setWindowTitle(title);
    tables_->clear();
}

SatProgEditor::~SatProgEditor() = default;

void SatProgEditor::CreateListControls(const Ids& ids) {
    listPanel_ = new QWidget(this);
    satelliteList_ = Numbered(new QListWidget(listPanel_), ids.satellites);
    satelliteList_->setAccessibleName(QStringLiteral("Satellites"));
    auto* newSatellite = Numbered(new QPushButton(QStringLiteral("New"), listPanel_), ids.newSatellite);
    auto* rename = Numbered(new QPushButton(QStringLiteral("Rename"), listPanel_), ids.renameSatellite);
    auto* remove = Numbered(new QPushButton(QStringLiteral("Delete"), listPanel_), ids.deleteSatellite);
    for (QPushButton* b : {newSatellite, rename, remove})
        b->setAccessibleName(b->text() + QStringLiteral(" satellite"));
    programList_ = Numbered(new QListWidget(listPanel_), ids.programs);
    programList_->setAccessibleName(QStringLiteral("Programs"));
    newProgramButton_ = Numbered(new QPushButton(QStringLiteral("&New"), listPanel_), ids.newProgram);
    auto* deleteProgram = Numbered(new QPushButton(QStringLiteral("&Delete"), listPanel_), ids.deleteProgram);
    newProgramButton_->setAccessibleName(QStringLiteral("New program"));
    deleteProgram->setAccessibleName(QStringLiteral("Delete program"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger one of these
    // instead of the default button.
    for (QPushButton* b : {newSatellite, rename, remove, newProgramButton_, deleteProgram})
        b->setAutoDefault(false);

    auto* satellites = new QGroupBox(QStringLiteral("Satellites"), listPanel_);
    auto* satelliteButtons = new QHBoxLayout;
    satelliteButtons->addWidget(newSatellite);
    satelliteButtons->addWidget(rename);
    satelliteButtons->addWidget(remove);
    auto* satelliteLayout = new QVBoxLayout(satellites);
    satelliteLayout->addWidget(satelliteList_);
    satelliteLayout->addLayout(satelliteButtons);

    auto* programs = new QGroupBox(QStringLiteral("Programs"), listPanel_);
    auto* programButtons = new QHBoxLayout;
    programButtons->addWidget(newProgramButton_);
    programButtons->addWidget(deleteProgram);
    auto* programLayout = new QVBoxLayout(programs);
    programLayout->addWidget(programList_);
    programLayout->addLayout(programButtons);

    auto* layout = new QVBoxLayout(listPanel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(satellites);
    layout->addWidget(programs, 1);

    connect(newSatellite, &QPushButton::clicked, this, &SatProgEditor::OnNewSatellite);
    connect(rename, &QPushButton::clicked, this, &SatProgEditor::OnRenameSatellite);
    connect(remove, &QPushButton::clicked, this, &SatProgEditor::OnDeleteSatellite);
    connect(newProgramButton_, &QPushButton::clicked, this, &SatProgEditor::OnNewProgram);
    connect(deleteProgram, &QPushButton::clicked, this, &SatProgEditor::OnDeleteProgram);
    // currentRowChanged also fires when code moves the row, which is why such changes elsewhere
    // block the list's signals.
    connect(satelliteList_, &QListWidget::currentRowChanged, this, &SatProgEditor::OnSelchangeSatellite);
    connect(programList_, &QListWidget::currentRowChanged, this, &SatProgEditor::OnSelchangeProgram);
}

// Writes the field only after the text has passed; a refusal leaves it untouched and puts the
// focus on the edit.
bool SatProgEditor::StoreName(char* field, std::size_t size, QLineEdit* edit, bool programName) {
    const QString text = edit->text();
    if (!IsStorableName(text)) {
        platform::MessageBox(QStringLiteral("The name must not contain '#' or control characters!"), kError,
                             platform::MB_ICONWARNING);
        edit->setFocus();
        return false;
    }
    // A program cannot be renamed to nothing: the record keeps its name, and the caller sees
    // success.
    if (programName && text.isEmpty()) return true;
    platform::SetFieldText(field, size, text);
    return true;
}

// The databases are read at the first show, when the derived constructor has finished and the
// overrides can be called. Spontaneous events, such as the window being restored, do not read
// again.
void SatProgEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !initialised_) {
        // Set before the call, as a message box inside it runs its own event loop and another show
        // event could arrive.
        initialised_ = true;
        OnInitDialog();
    }
}

void SatProgEditor::OnInitDialog() {
    tables_->clear();
    satellite_.clear();
    path_.clear();
    program_ = 0;
    {
        const QSignalBlocker block(satelliteList_);
        satelliteList_->clear();
        for (const QString& name : ListSatDatabases(imported != 0))
            AddSatelliteLine(name);
    }
    // Without a satellite path_ stays empty, which makes WriteDatabase refuse, and the form is
    // shown cleared.
    if (satelliteList_->count() == 0) {
        program_ = -1;
        ShowProgram(-1);
        return;
    }
    SelectSatellite(satelliteList_->item(0)->text());
    LoadSelected();
}

// Sets both together; a path_ of another satellite would send the next write into the wrong file.
void SatProgEditor::SetPath(const QString& name) {
    satellite_ = name;
    path_ = SatDatabasePath(name, imported != 0);
}

// The list is sorted as the user reads it: without regard to case.
void SatProgEditor::AddSatelliteLine(const QString& name) {
    // Equal names are passed over, so "beta" goes into Alpha, Beta, Gamma at row 2, behind Beta.
    // Callers block the list's signals.
    int row = 0;
    while (row < satelliteList_->count() &&
           satelliteList_->item(row)->text().compare(name, Qt::CaseInsensitive) <= 0)
        ++row;
    satelliteList_->insertItem(row, name);
}

void SatProgEditor::SelectSatellite(const QString& name) {
    const QSignalBlocker block(satelliteList_);
    const int row = FindLine(satelliteList_, name);
    satelliteList_->setCurrentRow(row);
    // Takes the spelling from the list rather than from the argument. If the name is not found,
    // satellite_ and path_ keep their values.
    if (row >= 0) SetPath(satelliteList_->item(row)->text());
}

// Row i shows record i. The slots use rows as record indices, so the list must be filled again
// after records have been sorted or moved.
void SatProgEditor::FillProgramList() {
    const QSignalBlocker block(programList_);
    programList_->clear();
    const int count = ProgramCount();
    for (int i = 0; i < count; ++i)
        programList_->addItem(platform::FieldText(ProgramName(i), kNameField));
}

void SatProgEditor::SelectProgramRow(int row) {
    const QSignalBlocker block(programList_);
    programList_->setCurrentRow(row);
}

// Expects path_ to be set and the previous program to be stored or given up already, because the
// tables and the form are overwritten without asking.
void SatProgEditor::LoadSelected() {
    ReadDatabase();
    FillProgramList();
    program_ = ProgramCount() > 0 ? 0 : -1;
    SelectProgramRow(program_);
    ShowProgram(program_);
}

// Reads the selected file and sorts its programs; sorting is no change of
// the user's.
bool SatProgEditor::ReadDatabase() {
    // Mode 0 reads and mode 1, in WriteDatabase, writes. known_ goes along in both, and
    // StillAsKnown later compares the file with the stamp kept there.
    const SatFileResult result = SerializeSatDatabase(0, path_, *tables_, &known_);
    SortPrograms();
    readFailed_ = result != SatFileResult::Ok;
    changed_ = false;
    return !readFailed_;
}

// True does not always mean that something was written: it is also returned when the user changed
// nothing and the file has changed on disk. A successful write leaves changed_ set; ReadDatabase
// is what resets it.
bool SatProgEditor::WriteDatabase() {
    if (satellite_.isEmpty() || path_.isEmpty()) return false;
    if (readFailed_) {
        // Never replace a file we could not read by tables the user did not
        // change: a store may write what was read in another form.
        if (!changed_) return false;
        if (!ConfirmOverwriteUnreadFile(QStringLiteral("SAT-File"), path_, QStringLiteral("programs")))
            return false;
    }
    // Nothing of the user's to write: a file another copy of the program
    // changed since stays as that copy left it.
    if (!changed_ && !StillAsKnown()) return true;
    // Below BC_Import the writer makes what is missing, never through a link.
    if (!project::InImportFolder(path_)) QDir().mkpath(SatDatabaseFolder(imported != 0));
    if (SerializeSatDatabase(1, path_, *tables_, &known_) != SatFileResult::Ok) return false;
    // The file now holds these tables, so later writes need no further confirmation.
    readFailed_ = false;
    return true;
}

// Answers true when in doubt: with no stamp on record, or none to be had from the file, the write
// goes ahead. Two stamps that differ are the one case that gives false.
bool SatProgEditor::StillAsKnown() const {
    const platform::FileStamp* known = known_.At(path_);
    platform::FileStamp now;
    return !known || !platform::StampOfFile(path_, now) || now == *known;
}

bool SatProgEditor::ConfirmOverwrite() {
    return platform::MessageBox(QStringLiteral("File already exist!\n\nOverwriting?"),
                                QStringLiteral("File Error!"),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

void SatProgEditor::SortPrograms() {
    const int count = ProgramCount();
    for (int i = 0; i < count; ++i) {
        // Brings the smallest remaining name to position i by exchanging. C, a, B becomes a, C, B
        // in the first pass and a, B, C in the second. The names are read anew for each comparison
        // because a swap changes record i. For 150 programs that makes 150 * 149 / 2 = 11175
        // comparisons.
        for (int j = i + 1; j < count; ++j) {
            const QString a = platform::FieldText(ProgramName(i), kNameField);
            const QString b = platform::FieldText(ProgramName(j), kNameField);
            if (a.compare(b, Qt::CaseInsensitive) > 0) SwapPrograms(i, j);
        }
    }
}

// Asks until the name is usable or the user cancels. An empty result covers both cancelling and an
// empty entry, and callers take it as giving up. Each retry starts again from the initial text,
// not from the refused one.
QString SatProgEditor::AskName(const QString& prompt, const QString& initial, int maxLength, bool satellite) {
    for (;;) {
        TexteingabeDlg entry(255, this);
        entry.promptText = prompt;
        entry.enteredText = initial;
        if (entry.exec() != QDialog::Accepted) return QString();
        const QString name = entry.enteredText;
        // The input box takes up to 255 characters, so a name that is too long is reported here
        // instead of being cut silently.
        if (name.size() > maxLength) {
            platform::MessageBox(QStringLiteral("Length invalid!"), kError, platform::MB_ICONWARNING);
            continue;
        }
        if (name.isEmpty()) return name;
        // A satellite name becomes part of a file name and has to pass the stricter test as well.
        if (!IsStorableName(name) || (satellite && !IsValidSatelliteName(name))) {
            platform::MessageBox(satellite
                                     ? QStringLiteral("The satellite name must not contain '#', '/', '\\', "
                                                      "\"..\" or control characters!")
                                     : QStringLiteral("The name must not contain '#' or control characters!"),
                                 kError, platform::MB_ICONWARNING);
            continue;
        }
        // Duplicates are refused for programs only; for satellites the callers ask whether to
        // overwrite the file.
        if (!satellite) {
            bool exists = false;
            for (int i = 0; i < ProgramCount() && !exists; ++i)
                exists =
                    platform::FieldText(ProgramName(i), kNameField).compare(name, Qt::CaseInsensitive) == 0;
            if (exists) {
                platform::MessageBox(QStringLiteral("The program name already exists!"), kError,
                                     platform::MB_ICONWARNING);
                continue;
            }
        }
        return name;
    }
}

// The list already stands on the new row, while satellite_, path_ and program_ still name the old
// entry. Storing and writing must therefore come before SetPath.
void SatProgEditor::OnSelchangeSatellite() {
    const int row = satelliteList_->currentRow();
    if (row < 0) return;
    if (!satellite_.isEmpty()) {
        if (!StoreProgram(program_)) {
            SelectSatellite(satellite_); // the refused value stays to be mended
            return;
        }
        WriteDatabase();
    }
    SetPath(satelliteList_->item(row)->text());
    LoadSelected();
}

void SatProgEditor::OnSelchangeProgram() {
    if (!StoreProgram(program_)) {
        SelectProgramRow(program_);
        return;
    }
    // The name may have been edited in the form. The row gets the new text but the records are not
    // sorted again, so the row the user has just clicked still matches its record.
    if (program_ >= 0 && program_ < programList_->count())
        programList_->item(program_)->setText(platform::FieldText(ProgramName(program_), kNameField));
    const int row = programList_->currentRow();
    // A row of -1 keeps the current program, and the next line puts the selection back on it.
    if (row >= 0) program_ = row;
    SelectProgramRow(program_);
    ShowProgram(program_);
}

// Writes the current satellite first, because its tables are cleared to make the new file. The
// empty file is written, read back, and then given a first program in memory, which reaches the
// disk with the next WriteDatabase.
void SatProgEditor::OnNewSatellite() {
    if (!satellite_.isEmpty()) {
        if (!StoreProgram(program_)) return;
        WriteDatabase();
    }
    QString name = AskName(texts_.newSatellitePrompt, QString(), kSatNameLength, true);
    if (name.isEmpty()) return;
    const QString path = SatDatabasePath(name, imported != 0);
    if (QFile::exists(path) && !ConfirmOverwrite()) return;

    const int existing = FindLine(satelliteList_, name);
    // The name may differ from a listed one in case alone; the list's spelling then wins and no
    // second line is added.
    if (existing >= 0) name = satelliteList_->item(existing)->text();
    tables_->clear();
    satellite_ = name;
    path_ = path;
    // Clears a failure left over from the previous satellite, which would otherwise make
    // WriteDatabase refuse or ask about this file.
    readFailed_ = false;
    WriteDatabase();
    if (existing < 0) {
        const QSignalBlocker block(satelliteList_);
        AddSatelliteLine(name);
    }
    SelectSatellite(name);
    ReadDatabase();
    FillProgramList();
    // No program is listed yet; index 0 is the record that FillFirstProgram and StoreProgram are
    // about to fill.
    program_ = 0;

    FillFirstProgram();
    if (StoreProgram(0)) {
        FillProgramList();
        SelectProgramRow(0);
        ShowProgram(0);
    }
}

// Either moves the file as it is or writes the tables under the new name, then exchanges the line
// in the list. The tables and the form stay, since the programs are the same.
void SatProgEditor::OnRenameSatellite() {
    if (satellite_.isEmpty() || !StoreProgram(program_)) return;
    const QString name = AskName(texts_.renamePrompt, satellite_, kSatNameLength, true);
    if (name.isEmpty() || name == satellite_) return;

    // A change of case alone names the same file: file names are matched
    // without regard to case.
    const bool sameFile = name.compare(satellite_, Qt::CaseInsensitive) == 0;
    // For a change of case, such as "alpha" to "Alpha", the path is built directly so that it
    // carries the new spelling.
    const QString newPath =
        sameFile ? QDir(SatDatabaseFolder(imported != 0)).filePath(name + QStringLiteral(".sat"))
                 : SatDatabasePath(name, imported != 0);
    if (!sameFile && QFile::exists(newPath) && !ConfirmOverwrite()) return;

    const QString oldPath = path_;
    // Both names lie in one folder: a refusal has told the user, and nothing moves.
    if (!project::ImportWayIsClear(newPath)) return;
    if (readFailed_ && !changed_) {
        // The user changed nothing, so the file moves as it is.
        if (!sameFile) project::RemoveImportFile(newPath);
        // WriteDatabase would refuse an unread file without changes, so the file itself is
        // renamed. If that fails, nothing in the editor has changed yet.
        if (!project::RenameImportFile(oldPath, newPath)) {
            platform::MessageBox(
                QStringLiteral("Unable to open file!\n\n%1\n\n").arg(QDir::toNativeSeparators(newPath)),
                QStringLiteral("File Error!"), platform::MB_ICONWARNING);
            return;
        }
    } else {
        // WriteDatabase writes to path_, so it must point to the new file first. On failure the
        // old path returns and still fits satellite_.
        path_ = newPath;
        if (!WriteDatabase()) {
            path_ = oldPath;
            return;
        }
        if (oldPath != newPath) project::RemoveImportFile(oldPath);
    }
    {
        const QSignalBlocker block(satelliteList_);
        const int oldRow = FindLine(satelliteList_, satellite_);
        // takeItem hands the item over to the caller, hence the delete. The old line goes first,
        // then that of an overwritten satellite, so the new name is listed once.
        delete satelliteList_->takeItem(oldRow);
        const int existing = FindLine(satelliteList_, name);
        if (existing >= 0) delete satelliteList_->takeItem(existing);
        AddSatelliteLine(name);
    }
    SelectSatellite(name);
    // SelectSatellite has derived the path from the name again; this keeps the one the file now
    // has.
    path_ = newPath;
}

// Removes the whole file, so the question warns first when it also holds programs of the kind this
// editor does not show.
void SatProgEditor::OnDeleteSatellite() {
    if (satellite_.isEmpty()) return;
    const QString question = (HasOtherKind() ? texts_.otherKindWarning : QString()) +
                             QStringLiteral("Delete the satellite '") + satellite_ + QStringLiteral("' ?");
    if (platform::MessageBox(question, kLossOfData, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    // A refusal has told the user; the satellite stays listed.
    if (!project::ImportWayIsClear(path_)) return;
    project::RemoveImportFile(path_);
    {
        const QSignalBlocker block(satelliteList_);
        delete satelliteList_->takeItem(FindLine(satelliteList_, satellite_));
    }
    if (satelliteList_->count() > 0) {
        // The form still shows the deleted satellite's program. It is not stored, which would put
        // those values into a record that is about to be replaced.
        SelectSatellite(satelliteList_->item(0)->text());
        LoadSelected();
        return;
    }
    // No satellite left: nothing to show or write.
    satellite_.clear();
    path_.clear();
    tables_->clear();
    readFailed_ = false;
    FillProgramList();
    program_ = -1;
    ShowProgram(-1);
}

void SatProgEditor::OnNewProgram() {
    if (satellite_.isEmpty()) return;
    if (program_ >= 0) {
        if (!StoreProgram(program_)) return;
        programList_->item(program_)->setText(platform::FieldText(ProgramName(program_), kNameField));
    }
    // Records are used without gaps from 0, so the count is also the index of the next free one.
    const int count = ProgramCount();
    if (count >= texts_.programLimit) {
        platform::MessageBox(texts_.limitMessage, kError, platform::MB_ICONWARNING);
        return;
    }
    // With three programs the suggestion is "Program4". If that name is taken already, AskName
    // refuses it when confirmed.
    const QString name =
        AskName(texts_.newProgramPrompt, QStringLiteral("Program%1").arg(programList_->count() + 1),
                kNameField - 1, false);
    if (name.isEmpty()) return;
    changed_ = true;
    // Clears the record before naming it, so that nothing left from earlier use shows up in the
    // new program.
    ClearProgram(count);
    platform::SetFieldText(ProgramName(count), kNameField, name);
    SortPrograms();
    FillProgramList();
    // Sorting may have moved the record, so it is found again by its name, which AskName has
    // checked to be unique.
    program_ = FindLine(programList_, name);
    SelectProgramRow(program_);
    ShowProgram(program_);
    // Must follow ShowProgram: the presets go into empty edits only, and the previous program's
    // values would otherwise stay.
    PresetNewProgram();
    if (QWidget* frequency = FrequencyEdit()) {
        frequency->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(frequency)) edit->selectAll();
    }
}

void SatProgEditor::OnDeleteProgram() {
    if (program_ < 0 || program_ >= ProgramCount()) return;
    const QString name = platform::FieldText(ProgramName(program_), kNameField);
    if (platform::MessageBox(QStringLiteral("Delete the program '") + name + QStringLiteral("' ?"),
                             kLossOfData, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    changed_ = true;
    const int count = ProgramCount();
    // The cleared record is swapped step by step to the end, which keeps the order of the others.
    // Deleting index 1 of A, B, C, D gives A, C, D and an empty record. The count was taken
    // before, while the record still had its name.
    ClearProgram(program_);
    for (int i = program_; i + 1 < count; ++i)
        SwapPrograms(i, i + 1);
    FillProgramList();
    // The program before the deleted one is selected. After deleting the first there is none, and
    // the editor's texts_ decide between the new first program and no selection.
    int next = program_ - 1;
    if (next < 0 && texts_.selectFirstAfterDeletingFirst && ProgramCount() > 0) next = 0;
    program_ = next;
    SelectProgramRow(program_);
    ShowProgram(program_);
}

void SatProgEditor::accept() {
    if (!StoreProgram(program_)) {
        // Close is the only way out, so after a refused value has been named
        // it leaves without writing; what the user changed in this satellite
        // would be lost with it, so he is asked first, No by default, and No
        // keeps him at the refused field.
        QWidget* refused = focusWidget();
        // Without changes by the user there is nothing to lose, so the dialog closes at once.
        if (changed_ &&
            platform::MessageBox(
                QStringLiteral("Leave without saving the changes to the satellite '%1'?").arg(satellite_),
                kLossOfData, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
                platform::IDYES) {
            if (refused) refused->setFocus();
            return;
        }
        QDialog::accept();
        return;
    }
    if (!satellite_.isEmpty()) WriteDatabase();
    QDialog::accept();
}

// QDialog calls this for Esc; doing nothing keeps the dialog open, so leaving goes through accept,
// where the form is stored.
void SatProgEditor::reject() {}

// The title bar's close button is ignored for the same reason.
void SatProgEditor::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// Call it last in the derived constructor: it ends with a single search for the fields to watch,
// and a field made later would not set changed_.
void SatProgEditor::layOutWith(QHBoxLayout* columns) {
    auto* management =
        Numbered(new QPushButton(QStringLiteral("Management of satellite databases"), this), 1121);
    management->setEnabled(false); // no action
    management->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    // As the default button it is what Enter triggers.
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SatProgEditor::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(management);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(bottom);
    WatchFieldEdits();
}

// What the user does in a program's fields changes the tables; what the
// editor shows, and stores again in its own form, does not.
void SatProgEditor::WatchFieldEdits() {
    // textEdited, clicked and activated come from the user's input and not from setText,
    // setChecked or setCurrentIndex, so filling the form leaves changed_ alone.
    const auto changed = [this] { changed_ = true; };
    // The search is recursive and finds edits inside group boxes too. The name entry boxes are
    // made later and are not watched.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, changed);
    for (QRadioButton* button : findChildren<QRadioButton*>())
        connect(button, &QRadioButton::clicked, this, changed);
    for (QComboBox* list : findChildren<QComboBox*>())
        connect(list, &QComboBox::activated, this, changed);
}

void SatProgEditor::setVisible(bool visible) {
    // Sized before its window is made: the first database is read as the
    // window is shown, and the window system may show it, while a box about
    // that file is open, at the size it was made with.
    if (visible && !testAttribute(Qt::WA_Resized) && !testAttribute(Qt::WA_WState_Created)) {
        // Applies the style and fonts first, as the size hint depends on them.
        ensurePolished();
        resize(sizeHint());
    }
    QDialog::setVisible(visible);
}
