/*
 * Builds the parts that the twin pages have in common and fills their satellite rows.
 * BuildTwinPageFrame lets the two binders create the table rows, puts the fixed rows around them
 * and returns pointers to the controls it made itself. The row number passes from the binder to
 * AddSpectrumAndLevelRows, so the fixed rows follow however many rows the table has.
 * ShowSatelliteRows runs later, on controls that already exist.
 */
#include "cards/digital/twin_output_rows.h"

#include "cards/field_binding.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace digital {

// The QButtonGroup makes the two buttons exclude each other apart from other radio buttons in the
// same box. It is a child of `page` and goes away with it.
void MakeSpectrumButtons(QGroupBox* group, QWidget* page, int normalId, int invertedId, QRadioButton*& normal,
                         QRadioButton*& inverted) {
    normal = Numbered(new QRadioButton(QStringLiteral("&norm"), group), normalId);
    inverted = Numbered(new QRadioButton(QStringLiteral("&inv"), group), invertedId);
    normal->setAccessibleName(QStringLiteral("Spectrum norm"));
    inverted->setAccessibleName(QStringLiteral("Spectrum inv"));
    auto* spectrum = new QButtonGroup(page);
    spectrum->addButton(normal);
    spectrum->addButton(inverted);
}

QPushButton* AddSpectrumAndLevelRows(QGridLayout* grid, int& row, QGroupBox* group, QWidget* page,
                                     QRadioButton*& normal, QRadioButton*& inverted, const QString& levelText,
                                     const QString& levelName) {
    MakeSpectrumButtons(group, page, 1219, 1220, normal, inverted);
    auto* spectrumRow = new QHBoxLayout;
    spectrumRow->addWidget(normal);
    spectrumRow->addWidget(inverted);
    grid->addWidget(new QLabel(QStringLiteral("Spectrum:"), group), row, 0);
    // The label above uses the same row; `row` moves on only after both are placed.
    grid->addLayout(spectrumRow, row++, 1, 1, 2);
    auto* level = Numbered(new QPushButton(levelText, group), 1631);
    if (!levelName.isEmpty()) level->setAccessibleName(levelName);
    // Qt makes push buttons in a dialog auto-default, and then Enter pressed in an edit field
    // could click this one.
    level->setAutoDefault(false);
    grid->addWidget(level, row++, 1);
    // `row` is now two further than on entry and names the empty row that takes the spare height,
    // which keeps the controls together at the top.
    grid->setRowStretch(row, 1);
    return level;
}

void ShowSatelliteRows(int channel, bool searchByMode, uint8_t codeRateByte, QLineEdit* frequency,
                       QComboBox* input, QLineEdit* rate, QComboBox* viterbi, QComboBox* searchMode) {
    frequency->setText(project::GetChannelFrequencyText(channel));
    SelectInputCombo(input, channel);
    rate->setText(project::FormatInputSymbolRate(channel, 0));
    // Starts from the first entry. In the search-by-mode case this is what stays visible in the
    // disabled list; otherwise SelectCodeRateCombo makes the choice.
    viterbi->setCurrentIndex(0);
    if (searchByMode) {
        viterbi->setEnabled(false);
        // The code-rate byte doubles as the mode here: 0x00 gives index 1, 0xFF index 2, and a
        // real rate such as 0x03 index 0.
        searchMode->setCurrentIndex(codeRateByte == 0x00 ? 1 : codeRateByte == 0xFF ? 2 : 0);
        searchMode->setEnabled(true);
    } else {
        SelectCodeRateCombo(viterbi, channel, 0);
        searchMode->setCurrentIndex(1);
        searchMode->setEnabled(false);
    }
}

// The binders must be built here before their Control() can find anything, so TakeTwinPageControls
// has to come after this call.
TwinPageFrame BuildTwinPageFrame(QWidget* page, cards::FieldBinder& inputs, cards::FieldBinder& outputs,
                                 int nameColumns, const QString& outputTitle, int outputNumber, int state,
                                 int advice, const QString& levelText, const QString& levelName) {
    TwinPageFrame f;
    auto* layout = new QVBoxLayout(page);
    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("Input"), page);
    auto* in = new QGridLayout(inGroup);
    f.programName = Numbered(new QLabel(inGroup), 1210);
    in->addWidget(LabelFor(QStringLiteral("Program packet:"), f.programName, inGroup), 0, 0);
    in->addWidget(f.programName, 0, 1, 1, nameColumns);
    // Row 0 holds the program name, so the table starts at 1. Build returns the first free row,
    // and that one gets the stretch.
    in->setRowStretch(inputs.Build(inGroup, in, 1), 1);
    columns->addWidget(inGroup);

    f.output = new QGroupBox(outputTitle, page);
    if (outputNumber) Numbered(f.output, outputNumber);
    auto* out = new QGridLayout(f.output);
    int row = outputs.Build(f.output, out, 0);
    f.level = AddSpectrumAndLevelRows(out, row, f.output, page, f.normal, f.inverted, levelText, levelName);
    columns->addWidget(f.output);
    layout->addLayout(columns);
    layout->addWidget(cards::BuildStatusGroup(page, 1223, state, advice, f.status, 1636));

    // Unit and slot are read at the click, not when the page is built. With `page` as context the
    // connection ends when the page is destroyed.
    QObject::connect(f.status.errorInfo, &QPushButton::clicked, page, [] {
        using namespace project;
        ShowCardErrorFlags(unit_status::SecondRowByte(currentUnit, currentSlot, 0),
                           unit_status::SecondRowByte(currentUnit, currentSlot, 1));
    });
    QObject::connect(f.level, &QPushButton::clicked, page, [] { cards::OpenLevelDialog(); });
    return f;
}

} // namespace digital
