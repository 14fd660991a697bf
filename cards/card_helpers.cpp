/*
 * Shared pieces for the card dialogs: hooks that the program fills in at run time, small modal
 * dialogs and the card status display. The hooks are plain function pointers that do nothing while
 * null. The error box fetches fresh status bytes from the card before it decodes them, whereas the
 * status labels and edits show what was read earlier and keep their text when nothing was.
 */
#include "cards/card_helpers.h"
#include "cards/card_dialogs.h"

#include "link/tlv_transfer.h"
#include "platform/messagebox.h"
#include "project/card_texts.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/measure/bitfehlermessung_dlg.h"
#include "unit/measure/pegelanpassung_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

using namespace project;

namespace cards {

// Rounds to tenths before comparing: 999.94 becomes 9999 and fits, 999.96 becomes 10000 and does
// not. A NaN fails the first comparison and is refused.
bool FitsFrequencyDigits(double mhz) {
    return mhz >= 0 && std::lround(mhz * 10) <= 9999;
}

void RefuseOutputFrequency(const QString& channel) {
    platform::MessageBox(QStringLiteral("The output frequency of channel %1 is invalid!").arg(channel),
                         QStringLiteral("Wrong input!"), platform::MB_OK);
}

namespace {
LogBookOpener logBookOpener = nullptr;
}

void SetLogBookOpener(LogBookOpener opener) {
    logBookOpener = opener;
}

bool CanOpenLogBook() {
    return logBookOpener != nullptr;
}

void OpenLogBook(QWidget* parent) {
    if (logBookOpener) logBookOpener(parent);
}

namespace {
ReplacedCardTransmitter replacedCardTransmitter = nullptr;
}

void SetReplacedCardTransmitter(ReplacedCardTransmitter transmitter) {
    replacedCardTransmitter = transmitter;
}

void TransmitToReplacedCard() {
    if (replacedCardTransmitter) replacedCardTransmitter();
}

namespace {

// One error bit: `byte` picks one of the two error bytes, `bit` counts from 0 as the lowest.
struct ErrorLine {
    int byte;
    int bit;
    const char* text;
};

// In the order the lines are shown.
constexpr ErrorLine kOutputErrors[] = {
    {0, 7, "SRAM Interface 1"},
    {0, 6, "SRAM Interface 2"},
    {0, 3, "Processor-TSP Interface"},
    {0, 2, "TSP Software version"},
    {0, 1, "TSP Software"},
    {0, 0, "TSP Hardware"},
    {1, 7, "Temperature sensor"},
    {1, 6, "Prozessor-Flash Interface"},
    {1, 5, "Oszillator frequency"},
    {1, 3, "I2C-Bus Expander B"},
    {1, 2, "I2C-Bus Expander A"},
    {1, 1, "RF-Converter B"},
    {1, 0, "RF-Converter A"},
};
// These use byte 0 and kInputErrors uses byte 1, so both tables can be applied to the same pair of
// bytes.
constexpr ErrorLine kAsiInputErrors[] = {
    {0, 2, "ASI Software version"}, {0, 1, "ASI Software"}, {0, 0, "ASI Hardware"}};
constexpr ErrorLine kInputErrors[] = {
    {1, 6, "Expander"}, {1, 5, "Tuner 4"},       {1, 4, "Tuner 3"},       {1, 3, "Tuner 2"},
    {1, 2, "Tuner 1"},  {1, 1, "Demodulator 2"}, {1, 0, "Demodulator 1"},
};

// Appends the text of each set bit in table order, not bit order across the bytes. With
// kOutputErrors, a first byte of 0x81 gives "SRAM Interface 1" and then "TSP Hardware".
template <std::size_t N> void AddLines(QString& text, const ErrorLine (&lines)[N], const uint8_t* b) {
    for (const ErrorLine& line : lines) {
        if (!(b[line.byte] & (1 << line.bit))) continue;
        text += QString::fromLatin1(line.text);
        const QLatin1String last(line.text);
        // These two texts end their tables and get no line break. They are recognised by wording,
        // so a changed text or a new last row needs a change here too.
        if (last != QLatin1String("RF-Converter A") && last != QLatin1String("Demodulator 1"))
            text += QLatin1Char('\n');
    }
}

} // namespace

void OpenLevelDialog() {
    Pegelanpassung dialog(nullptr);
    dialog.DoModal();
}

int ShowCardErrorInfo(QWidget*, int unit, int slot, bool outputs) {
    // The read must come first, as the bytes decoded below are taken from the status block
    // afterwards. On failure no box opens.
    if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, 2, 2, 0, 0) != 0) return 2;
    const uint8_t* s = status::StatusBytes(unit);
    const uint8_t* b = s + (outputs ? status::ModuleErrors(slot) : status::InputErrors(slot));
    QString text;
    if (outputs) {
        AddLines(text, kOutputErrors, b);
    } else {
        // Card type 0x9C gets its additional lines ahead of the common input lines.
        if (Card(unit, slot).cardType == 0x9C) AddLines(text, kAsiInputErrors, b);
        AddLines(text, kInputErrors, b);
    }
    // The title carries the raw bytes: 0x01 and 0x80 for outputs give "Error info (0x01/0x80)"
    // above "TSP Hardware" and "Temperature sensor". The box appears even when no listed bit is
    // set.
    platform::MessageBox(text, QString::asprintf("Error info (0x%.2X/0x%.2X)", b[0], b[1]),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    return 0;
}

void OpenSignalQualityDialog(QWidget* parent, int channel, bool* refreshPending) {
    BitfehlermessungDlg dialog(parent);
    dialog.input = channel;
    dialog.DoModal();
    // Set however the dialog was closed, and only after it has returned.
    if (refreshPending) *refreshPending = true;
}

void ShowTunerStatus(CLabel* input1, CLabel* input2) {
    CLabel* labels[2] = {input1, input2};
    // A null label is skipped, and an input whose status was not read keeps its old text. The mask
    // drops bits 0, 2 and 3, so 0x9D is looked up as 0x90.
    for (int k = 0; k < 2; ++k)
        if (labels[k] && status::IsRead(currentUnit, currentSlot, k))
            ShowStatusText(uint8_t(unit_status::StatusByte(currentUnit, currentSlot, k) & 0xF2), labels[k]);
}

// The three edits are used without a null check once the channel's status was read; only the
// button is optional.
void ShowChannelStatus(int unit, int slot, int channel, QLineEdit* code, QLineEdit* state, QLineEdit* advice,
                       QPushButton* errorInfo) {
    if (status::IsRead(unit, slot, channel)) {
        QString codeText, adviceText, stateText;
        DescribeCardStatus(unit_status::StatusByte(unit, slot, channel), Card(unit, slot).cardType, 0,
                           codeText, adviceText, stateText);
        code->setText(codeText);
        state->setText(stateText);
        advice->setText(adviceText);
    }
    if (!errorInfo) return;
    // The button depends on the card as a whole: the status byte of channel 0 and the error bytes
    // of both channels count, whichever channel is displayed.
    const uint8_t first = unit_status::StatusByte(unit, slot, 0);
    const bool errors =
        unit_status::SecondRowByte(unit, slot, 0) || unit_status::SecondRowByte(unit, slot, 1);
    // There are three outcomes. 0x10 with an error byte shows the button and 0x02 hides it, while
    // 0x80 without an error byte leaves it as it was.
    if ((first & 0x90) && errors)
        errorInfo->setVisible(true);
    else if (!(first & 0x90))
        errorInfo->setVisible(false);
}

// The group owns the widgets and goes with `parent`; `edits` only receives pointers to them. When
// `errorInfo` is 0 no button is made and edits.errorInfo is left untouched.
QGroupBox* BuildStatusGroup(QWidget* parent, int code, int state, int advice, StatusEdits& edits,
                            int errorInfo) {
    auto* group = new QGroupBox(QStringLiteral("Card status"), parent);
    auto* grid = new QGridLayout(group);
    edits.code = Numbered(new QLineEdit(group), code);
    edits.state = Numbered(new QLineEdit(group), state);
    edits.advice = Numbered(new QLineEdit(group), advice);
    for (QLineEdit* e : {edits.code, edits.state, edits.advice})
        e->setReadOnly(true);
    edits.code->setMaximumWidth(60);
    // State and advice have no visible label, so these names are what a screen reader can
    // announce.
    edits.state->setAccessibleName(QStringLiteral("Card state"));
    edits.advice->setAccessibleName(QStringLiteral("Advice"));
    AddLabelledRow(grid, 0, QStringLiteral("Error code"), edits.code, group);
    grid->addWidget(edits.state, 0, 2);
    if (errorInfo) {
        edits.errorInfo = Numbered(new QPushButton(QStringLiteral("Error info"), group), errorInfo);
        // In a dialog, Qt makes push buttons auto-default, and Enter could then trigger this one.
        edits.errorInfo->setAutoDefault(false);
        grid->addWidget(edits.errorInfo, 0, 3);
    }
    // Spans the full width of the first line, which has a fourth column only when the button
    // exists.
    grid->addWidget(edits.advice, 1, 0, 1, errorInfo ? 4 : 3);
    return group;
}

// The local StatusEdits may go out of scope, since the group owns the widgets it points to.
QGroupBox* BuildStatusGroup(QWidget* parent, int code, int state, int advice, QLineEdit*& codeEdit,
                            QLineEdit*& stateEdit, QLineEdit*& adviceEdit) {
    StatusEdits edits;
    QGroupBox* group = BuildStatusGroup(parent, code, state, advice, edits);
    codeEdit = edits.code;
    stateEdit = edits.state;
    adviceEdit = edits.advice;
    return group;
}

} // namespace cards
