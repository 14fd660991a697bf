/*
 * Builds, fills, shows and stores the rows of one input. The two Add functions fill the control
 * structs and have to run before the functions that use those controls, and the lists must be
 * filled before a value is shown, because selecting an index in an empty combo has no effect.
 * Values travel between the controls and the card record through project and combo helpers. The
 * search mode is the exception: it comes in as part of a setting word and goes back as bits for
 * the caller to merge.
 */
#include "cards/routing/input_page_rows.h"

#include "project/bcd_conversions.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace routing {

std::pair<QLabel*, QLabel*> AddInputRow(QGridLayout* grid, int& row, QGroupBox* group, QWidget* control,
                                        const QString& text, const char* unit, bool widen) {
    QLabel* l = LabelFor(text, control, group);
    grid->addWidget(l, row, 0);
    grid->addWidget(control, row, 1);
    // The cast gives null for a combo, so just line edits are widened.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && widen)
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 9);
    QLabel* u = nullptr;
    if (unit) {
        u = new QLabel(QString::fromLatin1(unit), group);
        grid->addWidget(u, row, 2);
    }
    ++row;
    return {l, u};
}

void AddInputTunerRows(InputTunerControls& c, QGroupBox* group, const InputNumbers& n, bool numberLabels,
                       int symbolRateLength,
                       const std::function<void(QWidget* control, const char* label, int labelNumber,
                                                const char* unit)>& addRow) {
    const auto number = [numberLabels](int id) { return numberLabels ? id : 0; };
    c.frequency = Numbered(new QLineEdit(group), n.frequency);
    c.frequency->setMaxLength(5);
    addRow(c.frequency, "SAT-Frequency:", number(2066), "MHz");
    c.input = Numbered(new QComboBox(group), n.input);
    addRow(c.input, "Input:", number(2067), nullptr);
    c.searchMode = Numbered(new QComboBox(group), n.search);
    addRow(c.searchMode, "Search mode:", number(2068), nullptr);
    c.symbolRate = Numbered(new QLineEdit(group), n.rate);
    c.symbolRate->setMaxLength(symbolRateLength);
    addRow(c.symbolRate, "Symbol rate:", number(2070), "MS/s");
    c.viterbi = Numbered(new QComboBox(group), n.viterbi);
    addRow(c.viterbi, "Viterbi rate:", number(2071), nullptr);
}

CLabel* AddInputIdRows(InputIdControls& c, QGridLayout* grid, int& row, QGroupBox* group,
                       const InputNumbers& n, int input, bool widenIds) {
    c.tsId = Numbered(new QLineEdit(group), n.tsId);
    c.tsId->setMaxLength(5);
    c.onId = Numbered(new QLineEdit(group), n.onId);
    c.onId->setMaxLength(5);
    AddInputRow(grid, row, group, c.tsId, QStringLiteral("TS-ID:"), nullptr, widenIds);
    AddInputRow(grid, row, group, c.onId, QStringLiteral("ON-ID:"), nullptr, widenIds);
    c.idFormat = Numbered(new QPushButton(group), n.format);
    c.idFormat->setAccessibleName(QStringLiteral("Number base of input %1").arg(QChar('A' + input)));
    // AddInputRow has already moved row on twice, so row - 2 is the TS-ID row and the button spans
    // it and the ON-ID row. If the block starts at row 5, row is 7 here and the button covers 5
    // and 6.
    grid->addWidget(c.idFormat, row - 2, 2, 2, 1);
    c.active = Numbered(new QCheckBox(QStringLiteral("Frontend active"), group), n.active);
    c.lock = Numbered(new QCheckBox(QStringLiteral("Lock on TS-/ ON-ID"), group), n.lock);
    grid->addWidget(c.active, row++, 0, 1, 2);
    grid->addWidget(c.lock, row++, 0, 1, 2);
    c.signal = Numbered(new QPushButton(QStringLiteral("Check signal quality"), group), n.signal);
    grid->addWidget(c.signal, row++, 0, 1, 2);
    auto* status = Numbered(new CLabel(group), n.status);
    status->setAccessibleName(QStringLiteral("Status of input %1").arg(QChar('A' + input)));
    grid->addWidget(status, row++, 0, 1, 3);
    // row now points past the status line; the stretch there takes up spare height and keeps the
    // rows above together.
    grid->setRowStretch(row, 1);
    return status;
}

void FillInputTunerLists(const InputTunerControls& c) {
    // Clearing first lets the lists be filled again without keeping old entries.
    c.input->clear();
    FillCardInputCombo(c.input);
    c.viterbi->clear();
    FillCodeRateCombo(c.viterbi, 1);
    c.searchMode->clear();
    FillSearchModeCombo(c.searchMode);
}

void ShowInputTunerRows(const InputTunerControls& c, int input, uint16_t settings) {
    c.frequency->setText(project::GetChannelFrequencyText(input));
    SelectInputCombo(c.input, input);
    c.symbolRate->setText(project::FormatInputSymbolRate(input, 0));
    c.viterbi->setCurrentIndex(0);
    c.viterbi->setEnabled(false);
    // With settings 0x0009 the shift gives 2 and the mask leaves 2; the two lowest bits play no
    // part.
    c.searchMode->setCurrentIndex((settings >> 2) & 3);
}

uint16_t StoreInputTunerRows(const InputTunerControls& c, int input) {
    project::StoreFrequencyText(c.frequency->text(), input);
    StoreInputCombo(c.input, input);
    QString rate = c.symbolRate->text();
    project::NormaliseSymbolRateText(rate);
    project::StoreInputSymbolRate(rate, input, 0);
    // The lower bound of 0 covers a combo with nothing selected, whose index -1 would otherwise
    // set nearly all bits of the result. Index 2 gives 8, which ShowInputTunerRows reads back as
    // 2.
    const uint16_t search = uint16_t(std::max(c.searchMode->currentIndex(), 0) << 2);
    StoreCodeRateFromCombo(c.viterbi, input);
    return search;
}

void EnableInputControls(const InputIdControls& c, std::initializer_list<QWidget*> rows, bool on) {
    for (QWidget* w : rows)
        if (w) w->setEnabled(on);
    // These pointers aren't checked for null, so AddInputIdRows must have run. The active box is
    // left out so that an input that is off can be switched on again.
    for (QWidget* w :
         {static_cast<QWidget*>(c.tsId), static_cast<QWidget*>(c.onId), static_cast<QWidget*>(c.idFormat),
          static_cast<QWidget*>(c.lock), static_cast<QWidget*>(c.signal)})
        w->setEnabled(on);
}

} // namespace routing
