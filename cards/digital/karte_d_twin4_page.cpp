/*
 * Moves the current card's record into the controls of the two channel tabs and edits the PID
 * lists and the FIFO readout on the options tab. ShowChannel goes from record to controls; the way
 * back for the channel tabs is the sheet's StorePages, while the options tab writes its PID lists
 * itself. The tabs find their card through currentUnit and currentSlot, so these must name the
 * right card before anything is shown or stored. FillCombos has to run before ShowChannel, which
 * selects combo entries by index. The measurement repeats through a one-shot timer until the
 * button, a failed request or leaving the tab stops it.
 */
#include "cards/digital/karte_d_twin4_page.h"

#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "cards/digital/twin_output_rows.h"
#include "link/card_subcommand.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/ask_project_password.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace project;
using cards::Codec;
using cards::ControlKind;
using cards::FieldBinder;
namespace field = project::card_field;

namespace {

// Record offsets, indexed by channel (0 is A, 1 is B). The distance between the channels is not
// constant: it is 806 for the name, frequency and flags, 802 for the code rate and 796 for the PID
// lists, so an offset for B can't be computed from A with one stride.
constexpr int kName[2] = {0, 806};
constexpr int kInputFrequency[2] = {27, 833};
// In the flags byte 0x20 means inverted spectrum, 0x10 means the output is switched off, and on
// 0xF7 a set 0x40 means RF filter "No".
constexpr int kFlags[2] = {29, 835};
constexpr int kCodeRate[2] = {42, 844};
// Start of ten 16-bit words per channel, so A's list covers bytes 266 to 285 and B's 1062 to 1081.
constexpr int kOptionList[2] = {266, 1062};

using cards::current::Bytes;
using cards::current::Type;

// On these types the code-rate byte holds a search mode instead of a Viterbi rate. The sheet has
// its own copy of this test for storing; both must name the same types, or a byte would be written
// in one meaning and shown in the other.
bool SearchModeTypes(uint8_t t) {
    return t == 0xF4 || t == 0xF7;
}

void AddTexts(QComboBox* combo, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        combo->addItem(QString::fromLatin1(t));
}

// The rows are built by the tables; what they show and store is the pages'
// own work (the sheet's ShowChannel / StorePages), because most of it depends
// on the card type and the channel.
// clang-format off
const cards::FieldTable kInputTable = {
    {1211, ControlKind::Edit, "SAT-Frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 5, "MHz"},
    {1226, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
    {1214, ControlKind::Edit, "Symbol rate:", -1, -1, Codec::Bcd, 0, 1, 4, 2, false, 6, "MS/s"},
    {1215, ControlKind::Combo, "Viterbi rate:", -1, -1, Codec::ListIndex},
    {1228, ControlKind::Combo, "Search mode:", -1, -1, Codec::ListIndex},
    {1300, ControlKind::Edit, "TS-ID:", -1, -1, Codec::Text},
    {1301, ControlKind::Edit, "ON-ID:", -1, -1, Codec::Text},
};
const cards::FieldTable kOutputTable = {
    {1216, ControlKind::Static, "Output channel:", -1, -1, Codec::Text, 0, 5},
    {1218, ControlKind::Edit, "Ouput frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {1227, ControlKind::Combo, "Channel grid:", -1, -1, Codec::ListIndex, 0, 1, 4, 0, false, 0, "MHz"},
    {1630, ControlKind::Combo, "RF-Filter:", -1, -1, Codec::ListIndex},
    {1217, ControlKind::Check, "activ", -1, -1, Codec::Bit},
    {1221, ControlKind::EditCombo, "Symbol rate:", -1, -1, Codec::ListIndex, 0, 1, 4, 0, false, 0, "MS/s"},
    {1222, ControlKind::Combo, "Modulation:", -1, -1, Codec::ListIndex},
};
// clang-format on

// "%hx" of a PID entry; text that does not parse gives 0.
uint16_t HexOrZero(const QString& text) {
    uint16_t v = 0;
    return FieldBinder::ParseHex16(text, v) ? v : 0;
}

} // namespace

// Lets the shared display fill all fields first and then replaces its text in one case, so the
// order of the two parts matters. The status byte is read with index 0 for both channels, but the
// frequency tested is the channel's own.
void ShowTwin4Status(int unit, int slot, int channel, QLineEdit* code, QLineEdit* state, QLineEdit* advice,
                     QPushButton* errorInfo) {
    cards::ShowChannelStatus(unit, slot, channel, code, state, advice, errorInfo);
    const uint8_t first = unit_status::StatusByte(unit, slot, 0);
    // With 0x80 or 0x10 set the text of the shared display stays.
    if (first & 0x90) return;
    const CardRecord& card = Card(unit, slot);
    const int at = kInputFrequency[channel];
    // The mask above still lets values such as 0x25 through, so the upper bound limits the hint to
    // 0x00 to 0x0F. Two zero bytes are a BCD frequency of 0, taken as no program chosen.
    if (first <= 15 && card.bytes()[at] == 0 && card.bytes()[at + 1] == 0) {
        code->clear();
        state->clear();
        advice->setText(QStringLiteral("no SAT-Program selected!"));
    }
}

Karte_D_Twin4_Page::Karte_D_Twin4_Page(int channel, QWidget* parent)
    : cards::CardPage(190, parent), channel_(channel), inputFields_(kInputTable, channel),
      outputFields_(kOutputTable, channel) {
    build();
}

// Only creates and wires the controls. The member pointers are filled by TakeTwinPageControls, so
// everything that uses them has to come after that call; combo entries and values follow later
// from FillCombos and ShowChannel.
void Karte_D_Twin4_Page::build() {
    const digital::TwinPageFrame f = digital::BuildTwinPageFrame(
        this, inputFields_, outputFields_, 2, QStringLiteral("RF-Output parameters"), 1416, 1225, 1224,
        QStringLiteral("Level control"), QString());
    digital::TakeTwinPageControls(*this, f, inputFields_, outputFields_);
    programName->setMinimumWidth(programName->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 12);
    outputGroup = f.output;
    // These casts are unchecked and rely on rows 1300 and 1301 being of kind Edit in kInputTable.
    tsId = static_cast<QLineEdit*>(inputFields_.Control(1300));
    onId = static_cast<QLineEdit*>(inputFields_.Control(1301));
    for (QLineEdit* e : {tsId, onId})
        e->setReadOnly(true);
    // Extended service controls only.
    for (QWidget* w :
         {static_cast<QWidget*>(satFrequency), static_cast<QWidget*>(input), static_cast<QWidget*>(satRate),
          static_cast<QWidget*>(viterbi), static_cast<QWidget*>(outputFrequency)})
        w->setEnabled(false);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // ShowChannel can select an entry without raising the flag. The sheet's ServeRequests reads
    // the flag and clears it.
    connect(rfFilter, &QComboBox::activated, this, [this] { rfFilterChanged = true; });
}

// The order of the entries is part of the record format, because showing and storing work with the
// index. New entries can't be inserted without changing both sides.
void Karte_D_Twin4_Page::FillCombos() {
    FillCardInputCombo(input);
    AddTexts(viterbi, {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"});
    // StoreSearchMode in the sheet turns index 0, 1 and 2 into 0x80, 0x00 and 0xFF in this order.
    AddTexts(searchMode, {"auto", "DVB-S", "DVB-S2"});
    AddTexts(grid, {"8,00", "8,25", "8,50", "8,75", "9,00", "9,25", "9,50", "9,75", "10,00"});
    AddTexts(outputRate, {"1,725", "3,450", "5,175", "6,900"});
    // Index 0, "No", is the state in which bit 0x40 of the flags is set, not clear.
    AddTexts(rfFilter, {"No", "Yes"});
    FillModulationCombo(modulation);
}

void Karte_D_Twin4_Page::OnInitPage() {
    errorInfo->hide();
}

// Shows one channel from the record. The card type decides which rows are visible, and the channel
// decides whether the RF output part is filled or disabled.
void Karte_D_Twin4_Page::ShowChannel() {
    const uint8_t t = Type();
    const int c = channel_;
    const uint8_t* r = Bytes();
    // build() has disabled these controls; the service switch opens them again. The satellite
    // frequency is opened on channel A only.
    if (serviceControls)
        for (QWidget* w : {static_cast<QWidget*>(input), static_cast<QWidget*>(satRate),
                           static_cast<QWidget*>(viterbi), static_cast<QWidget*>(outputFrequency)})
            w->setEnabled(true);
    if (c == 0) {
        if (serviceControls) satFrequency->setEnabled(true);
        // The output channel name is the five bytes from 21. If it reads "free", the output
        // frequency can be edited even without the service controls.
        if (platform::FieldText(reinterpret_cast<const char*>(r + 21), 5) == QLatin1String("free"))
            outputFrequency->setEnabled(true);
    }
    programName->setText(platform::FieldText(reinterpret_cast<const char*>(r + kName[c]), 21));
    // The raw code-rate byte is passed along with the type test, since the byte alone does not
    // tell whether it is a Viterbi rate or a search mode.
    digital::ShowSatelliteRows(c, SearchModeTypes(t), r[kCodeRate[c]], satFrequency, input, satRate, viterbi,
                               searchMode);
    outputFields_.SetRowVisible(1227, false);
    grid->setCurrentIndex(0);
    outputFields_.SetRowVisible(1630, t == 0xF7);
    level->setVisible(SearchModeTypes(t));
    if (c == 0) {
        // Both radio buttons are set from the same bit, and "activ" is the negation of 0x10. A
        // flags byte of 0x30 therefore shows inverted and not active, 0x00 normal and active.
        inverted->setChecked(r[kFlags[0]] & 0x20);
        normal->setChecked(!(r[kFlags[0]] & 0x20));
        active->setChecked(!(r[kFlags[0]] & 0x10));
        inputFields_.SetRowVisible(1300, false);
        inputFields_.SetRowVisible(1301, false);
        outputChannel->setText(platform::FieldText(reinterpret_cast<const char*>(r + 21), 5));
        // Four BCD digits, high byte first, with a comma before the last.
        outputFrequency->setText(FieldBinder::BcdText(r + 36, 4, 3));
        if (t == 0xF7) rfFilter->setCurrentIndex((r[kFlags[0]] & 0x40) ? 0 : 1);
        SelectSymbolRateCombo(outputRate, 0);
        setEnabled(true);
        // The modulation index is the high nibble: 0x30 selects entry 3. StorePages shifts it back
        // by four.
        modulation->setCurrentIndex(r[43] >> 4);
    } else {
        const uint16_t ts = field::Word(Card(currentUnit, currentSlot), field::kLockTsIdB);
        const uint16_t on = field::Word(Card(currentUnit, currentSlot), field::kLockOnIdB);
        // The precision pads both forms to four digits: 1051 gives "1051  (041B hex)", 5 gives
        // "0005  (0005 hex)".
        tsId->setText(QString::asprintf("%.4d  (%.4X hex)", unsigned(ts), unsigned(ts)));
        onId->setText(QString::asprintf("%.4d  (%.4X hex)", unsigned(on), unsigned(on)));
        // No RF output of its own.
        for (QWidget* w :
             {static_cast<QWidget*>(active), static_cast<QWidget*>(normal), static_cast<QWidget*>(inverted),
              static_cast<QWidget*>(outputRate), static_cast<QWidget*>(modulation)})
            w->setEnabled(false);
        // Channel B shows the filter bit of channel A's flags byte, read-only. For this reason the
        // sheet redraws B after the filter was changed on A.
        if (t == 0xF7) {
            rfFilter->setEnabled(false);
            rfFilter->setCurrentIndex((r[kFlags[0]] & 0x40) ? 0 : 1);
        }
        outputGroup->setTitle(QStringLiteral("No RF-Output paramters!"));
    }
    ShowStatus();
}

void Karte_D_Twin4_Page::ShowStatus() {
    ShowTwin4Status(currentUnit, currentSlot, channel_, statusCode, statusState, statusAdvice, errorInfo);
}

// The options page of 0x75.

Karte_D_Twin4_Page_Opt::Karte_D_Twin4_Page_Opt(QWidget* parent) : cards::CardPage(191, parent) {
    build();
}

// Builds the two PID groups, the FIFO group and the command buttons, and connects them. The list
// contents are not set here but by ShowLists.
void Karte_D_Twin4_Page_Opt::build() {
    auto* layout = new QGridLayout(this);
    // Makes one PID group. The combo goes out through the pointer, while the group and its two
    // buttons are returned as nested pairs, so first is the group, second.first is Add and
    // second.second is Delete.
    auto listGroup = [&](const QString& title, int combo, int add, int del, const char* addText,
                         const char* delText, QComboBox** out) {
        auto* group = new QGroupBox(title, this);
        auto* g = new QGridLayout(group);
        auto* list = Numbered(new QComboBox(group), combo);
        list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 40);
        AddLabelledRow(g, 0, QStringLiteral("PIDs:"), list, group);
        g->addWidget(new QLabel(QStringLiteral("hex"), group), 0, 2);
        auto* a = Numbered(new QPushButton(QString::fromLatin1(addText), group), add);
        auto* d = Numbered(new QPushButton(QString::fromLatin1(delText), group), del);
        // Both groups have an Add and a Delete button, so the accessible names carry the group
        // title to tell them apart.
        a->setAccessibleName(title + QStringLiteral(" Add"));
        d->setAccessibleName(title + QStringLiteral(" Delete"));
        // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
        // could press Add or Delete.
        for (QPushButton* b : {a, d})
            b->setAutoDefault(false);
        g->addWidget(a, 1, 1);
        g->addWidget(d, 2, 1);
        *out = list;
        return std::make_pair(group, std::make_pair(a, d));
    };
    auto drop = listGroup(QStringLiteral("Drop-Filter for Channel A"), 1492, 1493, 1494, "&Add", "&Delete",
                          &dropList);
    auto pass = listGroup(QStringLiteral("Pass-Filter for Channel B"), 1497, 1495, 1496, "&Add", "D&elete",
                          &passList);
    layout->addWidget(drop.first, 0, 0);
    layout->addWidget(pass.first, 0, 1);

    program = Numbered(new QPushButton(QStringLiteral("&Program PID-Filter"), this), 1418);
    takeOver = Numbered(
        new QPushButton(QStringLiteral("&Take over the PID-Filter in all ") + CardTypeName(0x75, 0), this),
        1419);
    auto* fifo = new QGroupBox(QStringLiteral("FIFO-Informations"), this);
    auto* f = new QGridLayout(fifo);
    fillMax = Numbered(new QLineEdit(fifo), 1237);
    fillNow = Numbered(new QLineEdit(fifo), 1238);
    lost = Numbered(new QLineEdit(fifo), 1239);
    const char* labels[3] = {"Fill level max.", "Fill level actual:", "Lost packets:"};
    QLineEdit* edits[3] = {fillMax, fillNow, lost};
    for (int i = 0; i < 3; ++i) {
        edits[i]->setReadOnly(true);
        f->addWidget(LabelFor(QString::fromLatin1(labels[i]), edits[i], fifo), i, 0);
        f->addWidget(edits[i], i, 1);
    }
    measure = Numbered(new QPushButton(QStringLiteral("&Start measurement"), fifo), 1417);
    f->addWidget(measure, 3, 1);
    layout->addWidget(fifo, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(program);
    buttons->addWidget(takeOver);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);
    layout->setRowStretch(2, 1);
    for (QPushButton* b : {program, takeOver, measure})
        b->setAutoDefault(false);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer114"));
    // Single shot, because OnTimer arms it again only after a reply has been handled. A slow link
    // then can't pile up requests.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &Karte_D_Twin4_Page_Opt::OnTimer);
    connect(drop.second.first, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnAddDropPid);
    connect(drop.second.second, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnDeleteDropPid);
    connect(pass.second.first, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnAddPassPid);
    connect(pass.second.second, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnDeletePassPid);
    connect(program, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnProgramPidFilter);
    connect(takeOver, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnTakeOverAll);
    connect(measure, &QPushButton::clicked, this, &Karte_D_Twin4_Page_Opt::OnMeasure);
}

// An entry is in use when bit 0x8000 is set, and its low 15 bits are the PID: 0x8064 appears as
// "0064". The first word without the bit ends the list, so entries must be stored without gaps.
void Karte_D_Twin4_Page_Opt::showPidList(QComboBox* combo, int channel) {
    combo->clear();
    const CardRecord& card = Card(currentUnit, currentSlot);
    for (int i = 0; i < 10; ++i) {
        const uint16_t v = field::Word(card, kOptionList[channel] + 2 * i);
        if (!(v & 0x8000)) break;
        combo->addItem(QString::asprintf("%.4X", unsigned(v & 0x7FFF)));
    }
    // The placeholder keeps the combo from being empty. storePidList and addPid recognise it by
    // this text at index 0, so it must be changed in all three places together.
    if (combo->count() == 0) combo->addItem(QStringLiteral("none"));
    combo->setCurrentIndex(0);
}

// The FIFO figures come from the device and not from the record, so older ones are dropped here.
// This also happens after each added or deleted PID, as both end in this call.
void Karte_D_Twin4_Page_Opt::ShowLists() {
    showPidList(dropList, 0);
    showPidList(passList, 1);
    for (QLineEdit* e : {fillMax, fillNow, lost})
        e->clear();
}

// Writes all ten words, not only those in the combo, so that a shortened list leaves no old
// entries behind. "none" or an empty combo gives ten zero words.
void Karte_D_Twin4_Page_Opt::storePidList(QComboBox* combo, int channel) {
    CardRecord& card = Card(currentUnit, currentSlot);
    const bool none = combo->count() > 0 && combo->itemText(0) == QLatin1String("none");
    for (int i = 0; i < 10; ++i) {
        const uint16_t v = !none && i < combo->count() ? uint16_t(HexOrZero(combo->itemText(i)) | 0x8000) : 0;
        field::SetWord(card, kOptionList[channel] + 2 * i, v);
    }
}

// Writes the new PID straight into the record and rebuilds the combos from there. The free place
// is derived from the combo's count, so combo and record must agree when this is called.
void Karte_D_Twin4_Page_Opt::addPid(QComboBox* combo, int channel, const QString& prompt) {
    // Checked before the input dialog opens, since an eleventh word would land beyond the list's
    // 20 bytes.
    if (combo->count() >= 10) {
        platform::MessageBox(QStringLiteral("Max. 10 PIDs possible!"), QStringLiteral("Information"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        combo->showPopup();
        return;
    }
    TexteingabeDlg entry(4, this);
    entry.title = QStringLiteral("Data Input");
    entry.promptText = prompt;
    if (entry.exec() != QDialog::Accepted) return;
    const uint16_t value = HexOrZero(entry.enteredText);
    const bool none = combo->itemText(0) == QLatin1String("none");
    // "none" counts as an entry of the combo but takes no word in the record. With three PIDs
    // shown, the new one goes to index 3, six bytes after the start of the list, which keeps the
    // list free of gaps.
    const int index = none ? 0 : combo->count();
    field::SetWord(Card(currentUnit, currentSlot), kOptionList[channel] + 2 * index,
                   uint16_t(value | 0x8000));
    ShowLists();
    combo->showPopup();
}

void Karte_D_Twin4_Page_Opt::OnAddDropPid() {
    addPid(dropList, 0, QStringLiteral("New Drop-PID (hex):"));
}

void Karte_D_Twin4_Page_Opt::OnAddPassPid() {
    addPid(passList, 1, QStringLiteral("New Pass-PID (hex):"));
}

// Takes the entry out of the combo and rewrites the record from what is left, so later PIDs move
// up and no gap arises. ShowLists then puts "none" back if the last one has gone.
void Karte_D_Twin4_Page_Opt::deletePid(QComboBox* combo, int channel) {
    combo->removeItem(combo->currentIndex());
    storePidList(combo, channel);
    ShowLists();
    combo->showPopup();
}

void Karte_D_Twin4_Page_Opt::OnDeleteDropPid() {
    deletePid(dropList, 0);
}

void Karte_D_Twin4_Page_Opt::OnDeletePassPid() {
    deletePid(passList, 1);
}

// Stores both lists first and then looks for each pass PID of channel B in the drop list of
// channel A. The record therefore already holds the new lists when the question appears, and "No"
// does not take them back.
int Karte_D_Twin4_Page_Opt::StoreAndCheckLists() {
    storePidList(dropList, 0);
    storePidList(passList, 1);
    const CardRecord& card = Card(currentUnit, currentSlot);
    for (int i = 0; i < 10; ++i) {
        const uint16_t pass = field::Word(card, kOptionList[1] + 2 * i);
        if (!(pass & 0x8000)) continue;
        bool dropped = false;
        // The words are compared with their 0x8000 marker, so an unused zero word in the drop list
        // never matches.
        for (int k = 0; k < 10 && !dropped; ++k)
            dropped = field::Word(card, kOptionList[0] + 2 * k) == pass;
        // The first pass PID without a partner asks and returns, so the question comes at most
        // once however many are missing.
        if (!dropped)
            return platform::MessageBox(QStringLiteral("All Pass-Filters are not drop!\n\nContinue?"),
                                        QStringLiteral("PID-Filter Warning!"),
                                        platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES
                       ? 1
                       : 0;
    }
    return 1;
}

// Password and list check come before anything is sent. The second subcommand, 0x80, goes out only
// if the first, 0x00, succeeded, and the message needs both.
void Karte_D_Twin4_Page_Opt::OnProgramPidFilter() {
    if (!AskProjectPassword(this)) return;
    if (!StoreAndCheckLists()) return;
    if (bus::SendCardSubCommand(0x13, currentUnit, currentSlot, 0x00) &&
        bus::SendCardSubCommand(0x13, currentUnit, currentSlot, 0x80)) {
        platform::MessageBox(QStringLiteral("PID-Filter erfolgreich programmiert!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

// Copies between the records of the project only; nothing is sent to a card here. The source is
// the record, which adding and deleting keep in step with the combos.
void Karte_D_Twin4_Page_Opt::OnTakeOverAll() {
    if (platform::MessageBox(QStringLiteral("Shall the Drop- and Pass-Filter be taken over\nin all ") +
                                 CardTypeName(0x75, 0) + QStringLiteral(" cards?"),
                             QStringLiteral("PID-Filter!"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    const CardRecord& from = Card(currentUnit, currentSlot);
    for (int u = 0; u < kMaxUnits; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& to = Card(u, s);
            // Only cards of type 0x75 are written. The current card is left out because its source
            // and target would be the same bytes.
            if (to.cardType != 0x75 || (u == currentUnit && s == currentSlot)) continue;
            for (int c = 0; c < 2; ++c)
                std::copy_n(from.bytes() + kOptionList[c], 20, to.bytes() + kOptionList[c]);
        }
}

// One button both starts and stops. measuring_ is set before OnTimer is called, so that a first
// request that fails can reset flag and caption through StopMeasurement. The direct call gives the
// first reading at once instead of after a second.
void Karte_D_Twin4_Page_Opt::OnMeasure() {
    if (measuring_) {
        StopMeasurement();
        return;
    }
    measuring_ = true;
    measure->setText(QStringLiteral("Messung stoppen!"));
    OnTimer();
}

// May also be called when no measurement runs, as OnKillActive does; stopping an idle QTimer has
// no effect.
void Karte_D_Twin4_Page_Opt::StopMeasurement() {
    measuring_ = false;
    measure->setText(QStringLiteral("Messung starten"));
    timer_->stop();
}

// One round of the measurement: ask the card, show the three figures, arm the timer for the next
// second.
void Karte_D_Twin4_Page_Opt::OnTimer() {
    timer_->stop();
    // While the sheet runs a sequence nothing is sent and the round is tried again a second later.
    // busy may be unset, and calling an empty std::function would throw.
    if (busy && busy()) {
        timer_->start(1000);
        return;
    }
    // The frame is a shared buffer; clearing it keeps bytes of an earlier exchange from being
    // shown as readings.
    std::fill(std::begin(bus::CardSubFrame), std::end(bus::CardSubFrame), uint8_t(0));
    if (bus::SendCardSubCommand(0x48, currentUnit, currentSlot) != 1) {
        StopMeasurement();
        return;
    }
    // Three bytes, high byte first: 01 02 03 gives 66051. The values start at 2, 5 and 8 and so
    // lie side by side.
    const auto value = [](int at) {
        return long(bus::CardSubFrame[at]) << 16 | long(bus::CardSubFrame[at + 1]) << 8 |
               bus::CardSubFrame[at + 2];
    };
    // A transport stream packet has 188 bytes. One packet is taken off and the result is held at
    // zero: 1880 bytes give 9, 100 bytes give 0 instead of -1. The lost count below is shown
    // unconverted.
    const auto packets = [](long bytes) { return std::max(bytes / 188 - 1, 0L); };
    fillMax->setText(QString::number(packets(value(2))));
    fillNow->setText(QString::number(packets(value(8))));
    lost->setText(QString::number(value(5)));
    timer_->start(1000);
}

// Leaving the tab ends the measurement, so the timer does not go on asking the card behind another
// tab.
int Karte_D_Twin4_Page_Opt::OnKillActive() {
    StopMeasurement();
    return 1;
}
