/*
 * Builds the page on which the filter lists of a twin-4 card are edited, and moves them between
 * three places: the combo boxes, the card record in memory and the device. ShowLists fills the
 * controls from the record and StoreLists writes them back; setting, saving, printing and opening
 * the stream information dialog all store first, because the code behind them works on the record.
 * Loading a file and closing the dialog go the other way and end in ShowLists. An unfilled combo
 * counts as an empty list, so ShowLists has to run before the first StoreLists, or the record's
 * lists would be stored with count 0.
 */
#include "cards/digital/karte_d_twin4_tree.h"

#include "cards/digital/karte_d_twin4_si.h"
#include "cards/digital/karte_d_twin_page.h"
#include "cards/digital/kxp_filter_file.h"
#include "cards/field_binding.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/card_settings.h"
#include "project/project_state.h"
#include "widgets/ask_project_password.h"
#include "widgets/control_label.h"
#include "widgets/page_canvas.h"
#include "widgets/texteingabe_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace project;
using cards::FieldBinder;
namespace field = project::card_field;

namespace {

// Describes one of the five lists, so that a single set of fill, store, add and delete functions
// serves them all. A row's position in kKinds is the list's number and must match the order in
// combo() and the numbers passed in build().
struct ListKind {
    field::ListArea area;
    // Checked when the user adds an entry; reading and storing are bounded separately by
    // area.capacity.
    int limit;            // what the editor takes
    const char* unitText; // "IDs", "PIDs", "PID-Remappings"
    const char* prompt;   // after "New "
    bool all;             // placeholder "all" instead of "none"
    // An entry is two words, old PID and new PID, and takes four bytes in the record instead of
    // two.
    bool pairs;
    bool masked; // shown with the low 15 bits
};

// clang-format off
const ListKind kKinds[5] = {
    {field::kServiceFilterA, 64, "IDs", "New Service-ID (hex):", false, false, false},
    {field::kPidDropList, 32, "PIDs", "New Drop-PID (hex):", false, false, true},
    {field::kPidPassList, 32, "PIDs", "New Pass-PID (hex):", false, false, true},
    {field::kPidRemapBarker, 8, "PID-Remappings", "PID-Remapping f\u00fcr PID (hex):", false, true, true},
    {field::kCaSystemIdsA, 4, "IDs", "New CA_System_ID (hex):", true, false, false},
};
// clang-format on

constexpr int kCaFlags = 261;
// Byte offsets into the card record, like kCaFlags. The word at 262 fills bytes 262 and 263, so
// the next one starts at 264.
constexpr int kCaSystemId = 262;
constexpr int kOperatorId = 264;

// Looked up anew on each call, so it follows currentUnit and currentSlot. A reference kept across
// a change of the current card would still point to the earlier one.
CardRecord& TheCard() {
    return Card(currentUnit, currentSlot);
}

// Four upper-case digits with leading zeros, for example 0x1F gives "001F". Sorting, duplicate
// search and the placeholder test rely on this fixed form.
QString Hex4(unsigned v) {
    return QString::asprintf("%.4X", v & 0xFFFF);
}

// "%hx": text that does not parse gives 0.
uint16_t HexOrZero(const QString& text) {
    uint16_t v = 0;
    return FieldBinder::ParseHex16(text, v) ? v : 0;
}

// The combo shows only its placeholder ("none" or "all"): the hexadecimal
// entries are upper case and never hold an 'e' or an 'l'.
bool IsFilterListEmpty(const QComboBox* combo) {
    // A combo without items is empty too: this is its state before the first fill.
    if (combo->count() == 0) return true;
    const QString first = combo->itemText(0);
    return first.contains(u'e') || first.contains(u'l');
}

// The list is kept sorted as the user reads it.
void InsertSorted(QComboBox* combo, const QString& text) {
    // Plain text comparison gives numeric order here, because the entries have equal width and '0'
    // to '9' sort before 'A' to 'F': "00A0" lands between "0099" and "0100".
    int at = 0;
    while (at < combo->count() && combo->itemText(at) < text)
        ++at;
    combo->insertItem(at, text);
}

// An entry beginning with `text` (any case) is there already.
bool HoldsPrefix(const QComboBox* combo, const QString& text) {
    // For a single ID the four digits are the whole entry. For a remapping the text includes the
    // arrow and the new PID, so both halves take part in the comparison.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return true;
    return false;
}

// Rebuilds one combo from the record. The entries appear sorted, so their order may differ from
// that in the record, and the next StoreIdCombo writes the sorted order back.
void FillIdCombo(QComboBox* combo, const ListKind& kind) {
    combo->clear();
    const CardRecord& card = TheCard();
    // A stored count above the capacity is cut down, so the loop cannot read past the list's area
    // into other fields.
    const int n = std::min<int>(field::Word(card, kind.area.count), kind.area.capacity);
    // In the masked lists bit 15 is left out of the display: 0x8100 appears as "0100". Since
    // storing parses the displayed text, the bit is then written back as 0.
    const unsigned mask = kind.masked ? 0x7FFF : 0xFFFF;
    for (int i = 0; i < n; ++i) {
        if (kind.pairs) {
            const uint16_t from = field::Word(card, kind.area.values + 4 * i);
            const uint16_t to = field::Word(card, kind.area.values + 4 * i + 2);
            InsertSorted(combo, Hex4(from & mask) + QStringLiteral(" ==> ") + Hex4(to & mask));
        } else {
            InsertSorted(combo, Hex4(field::Word(card, kind.area.values + 2 * i) & mask));
        }
    }
    // The placeholder keeps the combo from looking blank, and IsFilterListEmpty recognises it, so
    // it is not stored as a value.
    if (combo->count() == 0) combo->addItem(kind.all ? QStringLiteral("all") : QStringLiteral("none"));
    combo->setCurrentIndex(0);
}

// Counterpart of FillIdCombo: parses the displayed texts back into words. Words beyond the new
// count keep their old content, as the count alone marks where the list ends.
void StoreIdCombo(const QComboBox* combo, const ListKind& kind) {
    CardRecord& card = TheCard();
    if (IsFilterListEmpty(combo)) {
        field::SetWord(card, kind.area.count, 0);
        return;
    }
    const int n = std::min(combo->count(), kind.area.capacity);
    field::SetWord(card, kind.area.count, uint16_t(n));
    for (int i = 0; i < n; ++i) {
        const QString text = combo->itemText(i);
        if (kind.pairs) {
            // In "0100 ==> 0200" the arrow is at index 5, so the halves are "0100 " and " 0200".
            // Each keeps one blank, which the hex parser has to accept.
            const int arrow = text.indexOf(QStringLiteral("==>"));
            field::SetWord(card, kind.area.values + 4 * i, HexOrZero(text.left(arrow)));
            field::SetWord(card, kind.area.values + 4 * i + 2, HexOrZero(text.mid(arrow + 3)));
        } else {
            field::SetWord(card, kind.area.values + 2 * i, HexOrZero(text));
        }
    }
}

// A hexadecimal entry; false for Cancel.
bool AskHex(QWidget* parent, const QString& prompt, uint16_t* value) {
    TexteingabeDlg entry(4, parent);
    entry.title = QStringLiteral("Data Input");
    entry.promptText = prompt;
    // On Cancel the caller's value stays untouched. Accepted text that does not parse counts as an
    // entry of 0.
    if (entry.exec() != QDialog::Accepted) return false;
    *value = HexOrZero(entry.enteredText);
    return true;
}

} // namespace

// When set, it takes the place of the file dialog. It receives the direction (true for saving) and
// the remembered path, and an empty result means Cancel.
std::function<QString(bool, const QString&)> Karte_D_Twin4_Page_Tree::chooseFile;

// One path shared by loading and saving and by all instances of the page, kept until the program
// ends. It is returned by reference so that callers can assign to it.
QString& Karte_D_Twin4_Page_Tree::RememberedPath() {
    static QString path;
    return path;
}

Karte_D_Twin4_Page_Tree::Karte_D_Twin4_Page_Tree(QWidget* parent) : cards::CardPage(206, parent) {
    build();
}

// Maps a list number to its combo, in the order of kKinds. The pointers are set in build(), so it
// must not be used earlier.
QComboBox* Karte_D_Twin4_Page_Tree::combo(int kind) const {
    QComboBox* combos[5] = {services, dropPids, passPids, remapping, caIds};
    return combos[kind];
}

void Karte_D_Twin4_Page_Tree::build() {
    auto* layout = new QGridLayout(this);
    // One list with its Add and Delete buttons into `grid` at `row`.
    auto list = [&](QWidget* group, QGridLayout* grid, int row, const QString& label, int number, int add,
                    int del, const char* delText, int kind) {
        auto* c = Numbered(new QComboBox(group), number);
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance(QStringLiteral("0000 ==> 0000")) + 40);
        grid->addWidget(LabelFor(label, c, group), row, 0);
        grid->addWidget(c, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("hex"), group), row, 2);
        auto* a = Numbered(new QPushButton(QStringLiteral("&Add"), group), add);
        auto* d = Numbered(new QPushButton(QString::fromUtf8(delText), group), del);
        a->setAccessibleName(AccessibleText(label) + QStringLiteral(" Add"));
        d->setAccessibleName(AccessibleText(label) + QStringLiteral(" Delete"));
        // Within a QDialog, push buttons are auto-default, and Enter in an edit field could
        // otherwise trigger one of them.
        for (QPushButton* b : {a, d})
            b->setAutoDefault(false);
        grid->addWidget(a, row, 3);
        grid->addWidget(d, row, 4);
        // The list number is captured by value, because the parameters of this lambda are gone
        // when the button is clicked.
        connect(a, &QPushButton::clicked, this, [this, kind] { AddListEntry(kind); });
        connect(d, &QPushButton::clicked, this, [this, kind] { DeleteListEntry(kind); });
        return c;
    };
    auto* drop = new QGroupBox(QStringLiteral("Drop Service/PID-Filter Nutzkanal"), this);
    auto* dg = new QGridLayout(drop);
    services = list(drop, dg, 0, QStringLiteral("Service-IDs:"), 1498, 1499, 1500, "&Delete", 0);
    dropPids = list(drop, dg, 1, QStringLiteral("PIDs:"), 1618, 1619, 1620, "&Delete", 1);
    layout->addWidget(drop, 0, 0);
    auto* pass = new QGroupBox(QStringLiteral("Pass-Filter Barker"), this);
    auto* pg = new QGridLayout(pass);
    passPids = list(pass, pg, 0, QStringLiteral("PIDs:"), 1623, 1622, 1621, "&Delete", 2);
    layout->addWidget(pass, 1, 0);
    auto* remap = new QGroupBox(QStringLiteral("PID-Remapping Barker"), this);
    auto* rg = new QGridLayout(remap);
    remapping = list(remap, rg, 0, QStringLiteral("PIDs:"), 1501, 1502, 1503, "&Delete", 3);
    layout->addWidget(remap, 2, 0);
    auto* ca = new QGroupBox(QStringLiteral("Pass-Filter CA_system_ID (CAT)"), this);
    auto* cg = new QGridLayout(ca);
    caIds = list(ca, cg, 0, QStringLiteral("CA_system_IDs:"), 1504, 1505, 1506, "&Delete", 4);
    layout->addWidget(ca, 3, 0);
    // The drop, pass and remapping lists are all labelled "PIDs:", so two of them get names of
    // their own for screen readers.
    passPids->setAccessibleName(QStringLiteral("Barker PIDs"));
    remapping->setAccessibleName(QStringLiteral("Remapping"));

    caGroup =
        Numbered(new QGroupBox(QStringLiteral("Parameter of the processed CA_descriptor()"), this), 1382);
    auto* cd = new QGridLayout(caGroup);
    catProcessing = Numbered(new QCheckBox(QStringLiteral("CAT processing"), caGroup), 1383);
    caSystemId = Numbered(new QLineEdit(caGroup), 1384);
    operatorId = Numbered(new QLineEdit(caGroup), 1386);
    for (QLineEdit* e : {caSystemId, operatorId}) {
        e->setMaxLength(4);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 12);
    }
    cd->addWidget(catProcessing, 0, 0, 1, 3);
    cd->addWidget(Numbered(LabelFor(QStringLiteral("CA_system_ID:"), caSystemId, caGroup), 1385), 1, 0);
    cd->addWidget(caSystemId, 1, 1);
    cd->addWidget(Numbered(new QLabel(QStringLiteral("hex"), caGroup), 1388), 1, 2);
    cd->addWidget(Numbered(LabelFor(QStringLiteral("Operator_ID:"), operatorId, caGroup), 1387), 2, 0);
    cd->addWidget(operatorId, 2, 1);
    cd->addWidget(Numbered(new QLabel(QStringLiteral("hex"), caGroup), 1389), 2, 2);
    layout->addWidget(caGroup, 0, 1, 2, 1);

    auto* buttons = new QVBoxLayout;
    setFilter = Numbered(new QPushButton(QStringLiteral("&Set Service-/PID-Filter"), this), 1418);
    print = Numbered(new QPushButton(QStringLiteral("&Print Service-/PID-Filter"), this), 1420);
    load = Numbered(new QPushButton(QStringLiteral("&Load KXP-Configuration"), this), 1421);
    save = Numbered(new QPushButton(QStringLiteral("S&ave KXP-Configuration"), this), 1422);
    takeOver = Numbered(new QPushButton(QStringLiteral("&Take over in all KXP-Cards"), this), 1419);
    takeOver->hide();
    for (QPushButton* b : {setFilter, print, load, save}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons, 2, 1, 2, 1);
    layout->setRowStretch(4, 1);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer117"));
    connect(timer_, &QTimer::timeout, this, &Karte_D_Twin4_Page_Tree::OnTimer);
    connect(catProcessing, &QCheckBox::clicked, this, &Karte_D_Twin4_Page_Tree::OnCatProcessing);
    connect(setFilter, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Tree::OnSetFilter);
    connect(print, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Tree::OnPrint);
    connect(load, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Tree::OnLoadKxp);
    connect(save, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Tree::OnSaveKxp);
}

// Starts the polling only; the controls are not filled here. OnTimer opens the dialog once the
// page has been activated.
void Karte_D_Twin4_Page_Tree::OnInitPage() {
    changed = 0;
    open = 0;
    timer_->start(50);
}

void Karte_D_Twin4_Page_Tree::ShowLists() {
    for (int k = 0; k < 5; ++k)
        FillIdCombo(combo(k), kKinds[k]);
    ShowCaDescriptorControls(this, 0);
    const CardRecord& card = TheCard();
    caSystemId->setText(Hex4(field::Word(card, kCaSystemId)));
    operatorId->setText(Hex4(field::Word(card, kOperatorId)));
    cat_ = card.bytes()[kCaFlags] & 0x80;
    // setChecked does not emit clicked, so filling the box does not run OnCatProcessing and flip
    // cat_ again.
    catProcessing->setChecked(cat_);
    caSystemId->setEnabled(cat_);
    operatorId->setEnabled(cat_);
}

// Writes the controls into the record in memory; nothing is sent to the device. OnSetFilter does
// that afterwards.
void Karte_D_Twin4_Page_Tree::StoreLists() {
    for (int k = 0; k < 5; ++k)
        StoreIdCombo(combo(k), kKinds[k]);
    CardRecord& card = TheCard();
    // The whole byte is replaced, not just bit 7: it becomes 0x80 or 0. Without the option
    // kSetupOpIdProcessing it is 0 even if the box is ticked.
    card.bytes()[kCaFlags] = (cardSetupOptions & kSetupOpIdProcessing) && cat_ ? 0x80 : 0;
    uint16_t v = field::Word(card, kCaSystemId);
    // Text that does not parse leaves the stored word as it was, unlike the list entries, where it
    // becomes 0.
    if (FieldBinder::ParseHex16(caSystemId->text(), v)) field::SetWord(card, kCaSystemId, v);
    v = field::Word(card, kOperatorId);
    if (FieldBinder::ParseHex16(operatorId->text(), v)) field::SetWord(card, kOperatorId, v);
}

// Asks for one value, or for two in the remapping list, and inserts the entry in sorted order.
// Cancel at either prompt leaves the lists unchanged. Remapping 0100 to 0200 adds "0100 ==> 0200"
// here and also "0100" to the pass list if it is not there yet.
void Karte_D_Twin4_Page_Tree::AddListEntry(int k) {
    const ListKind& kind = kKinds[k];
    QComboBox* target = combo(k);
    if (target->count() >= kind.limit) {
        platform::MessageBox(
            QStringLiteral("Max. %1 %2 possible!").arg(kind.limit).arg(QLatin1String(kind.unitText)),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        target->showPopup();
        return;
    }
    uint16_t value = 0;
    if (!AskHex(this, QString::fromUtf8(kind.prompt), &value)) return;
    QString text = Hex4(value);
    if (kind.pairs) {
        uint16_t newPid = 0;
        if (!AskHex(this, QString::asprintf("New PID value for PID (0x%.4X):", unsigned(value)), &newPid))
            return;
        // The old PID must pass the barker's filter.
        if (IsFilterListEmpty(passPids)) passPids->clear();
        // A full pass list ends the whole entry before the remapping is added, so no remapping is
        // entered whose old PID the filter would block. If the placeholder was just cleared, the
        // list has room and receives this PID, so it does not stay blank.
        if (passPids->findText(text) < 0) {
            if (passPids->count() >= 32) {
                platform::MessageBox(
                    QString::fromUtf8("Der Pass-Filter für das Remapping kann nicht gesetzt werden!"
                                      "\n\nBitte löschen Sie einen Pass-Filter und wiederholen "
                                      "die Eingabe."),
                    QString::fromUtf8("Max. 32 Pass-Filter möglich!"),
                    platform::MB_OK | platform::MB_ICONWARNING);
                return;
            }
            InsertSorted(passPids, text);
        }
        passPids->setCurrentIndex(0);
        text += QStringLiteral(" ==> ") + Hex4(newPid);
    }
    // The placeholder must go before the insertion. Digits sort ahead of "none", so it would end
    // up behind the new entry, where IsFilterListEmpty no longer sees it and storing would turn it
    // into a value of 0.
    if (IsFilterListEmpty(target)) target->clear();
    if (!HoldsPrefix(target, text)) InsertSorted(target, text);
    target->setCurrentIndex(0);
    changed = 1;
}

// Removes the entry currently shown in the combo and restores the placeholder after the last one.
// Deleting a remapping leaves its old PID in the pass list.
void Karte_D_Twin4_Page_Tree::DeleteListEntry(int k) {
    QComboBox* target = combo(k);
    if (!IsFilterListEmpty(target)) {
        target->removeItem(target->currentIndex());
        if (target->count() == 0)
            target->addItem(kKinds[k].all ? QStringLiteral("all") : QStringLiteral("none"));
    }
    changed = 1;
    target->setCurrentIndex(0);
}

// cat_ is the leading state and the box is set to follow it; ShowLists starts both with the same
// value. The record changes only with the next StoreLists.
void Karte_D_Twin4_Page_Tree::OnCatProcessing() {
    cat_ = !cat_;
    catProcessing->setChecked(cat_);
    caSystemId->setEnabled(cat_);
    operatorId->setEnabled(cat_);
}

void Karte_D_Twin4_Page_Tree::OnSetFilter() {
    if (!AskProjectPassword(this)) return;
    StoreLists();
    // Copied once, so that the check and all steps address the same card even if the current
    // selection changes meanwhile.
    const int unit = currentUnit, slot = currentSlot;
    // A failed check ends here without a message from this function, and before anything is sent
    // by the steps below. The edits are already in the record.
    if (!bus::CheckPidFilterConfiguration(unit, slot, nullptr)) return;
    // The lambdas bring different result conventions to one bool: SendTelegram reports success as
    // kResultOk, the other calls as a nonzero value.
    const std::function<bool()> steps[] = {
        [&] {
            return bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                                     bus::UnitAddress(unit)) == bus::kResultOk;
        },
        [&] { return bus::WriteServiceFilterList(unit, slot, 0) != 0; },
        [&] { return bus::WritePidFilterList(unit, slot, 0) != 0; },
        [&] { return bus::WritePidFilterList(unit, slot, 1) != 0; },
        [&] { return bus::WritePidRemapList(unit, slot, 1) != 0; },
        [&] { return bus::WriteCaSystemIdList(unit, slot, 0) != 0; },
        [&] { return bus::WriteBarkerSiSettings(unit, slot) != 0; },
        [&] { return bus::SendCardSubCommand(0x43, unit, slot) != 0; },
    };
    // The steps run in order and stop at the first failure. Those already done are not undone, and
    // changed keeps its value, so the card may hold part of the new lists until the sequence is
    // run again.
    for (const auto& step : steps)
        if (!step()) {
            platform::MessageBox(QStringLiteral("Service-/PID-Filter nicht gesetzt!"),
                                 QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    platform::MessageBox(QStringLiteral("Service-/PID-Filter erfolgreich programmiert!"),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    changed = 0;
}

QString Karte_D_Twin4_Page_Tree::choose(bool forSaving) {
    QString& remembered = RememberedPath();
    // Before the first choice the dialog starts in the program directory with a pattern for the
    // file type. The callers replace this with the chosen path, but not after Cancel.
    if (remembered.isEmpty()) remembered = programDirectory + QStringLiteral("/*.kxp");
    if (chooseFile) return chooseFile(forSaving, remembered);
    QFileDialog dialog(this, QString(), remembered,
                       forSaving ? QStringLiteral("KXP-Configuration (*.kxp *.KXP)")
                                 : QStringLiteral("GVL-Configuration (*.kxp *.KXP)"));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("kxp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void Karte_D_Twin4_Page_Tree::OnSaveKxp() {
    // Stored before the file is chosen, so the edits are in the record even if the user then
    // cancels.
    StoreLists();
    const QString path = choose(true);
    if (path.isEmpty()) return;
    RememberedPath() = path;
    const platform::WriteResult written = kxp::Save(path, TheCard());
    if (!written) {
        // A name refused as no regular file has had the writer's message.
        if (!written.Reported())
            platform::MessageBox(QStringLiteral("KXP-Konfiguration could not be saved!"),
                                 QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    platform::MessageBox(QStringLiteral("KXP-Konfiguration saved successful!"), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void Karte_D_Twin4_Page_Tree::OnLoadKxp() {
    const QString path = choose(false);
    if (path.isEmpty()) return;
    RememberedPath() = path;
    // A file that cannot be read as one (gone, a FIFO, a device, anything
    // larger than a full filter file) is refused like a damaged one.
    const bool opId = cardSetupOptions & kSetupOpIdProcessing;
    // Loading goes directly into the current card's record. The device keeps its filters until
    // OnSetFilter sends the new ones.
    if (kxp::LoadFile(path, TheCard(), opId) != kxp::LoadResult::Loaded) {
        platform::MessageBox(QStringLiteral("No valid KXP-configuration file!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    ShowLists();
    platform::MessageBox(QStringLiteral("KXP-Konfiguration loaded successful!"),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}

void Karte_D_Twin4_Page_Tree::OnPrint() {
    // The print function receives only unit and slot, not the controls, so the edits have to be in
    // the record first.
    StoreLists();
    const int unit = currentUnit, slot = currentSlot;
    printing::PrintDocument(this, [&](PageCanvas& canvas) {
        canvas.StartPage();
        kxp::PrintFilterPage(canvas, unit, slot);
    });
}

// Opens the stream information dialog once the page is activated and no other work is running;
// otherwise the next tick tries again. After the dialog, acknowledged blocks another opening until
// it is cleared.
void Karte_D_Twin4_Page_Tree::OnTimer() {
    if (busy && busy()) return;
    if (!activated || open || acknowledged) return;
    // exec() runs its own event loop, in which this timer would go on firing. Stopping it,
    // together with open, prevents a second dialog on top of the first.
    timer_->stop();
    // The dialog merges its ticks into the card's filter lists, so the page's edits must be there
    // beforehand. ShowLists then brings the merged lists back into the combos.
    StoreLists();
    {
        Karte_D_Twin4_SI dialog(this);
        open = 1;
        dialog.exec();
        changed = dialog.changed;
    }
    open = 0;
    acknowledged = 1;
    ShowLists();
    timer_->start(100);
}
