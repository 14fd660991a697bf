/*
 * Builds the tabs of the analog modulator sheet and keeps their lists and fields consistent while
 * the user works. A channel page lets two field tables create its numbered controls, then picks
 * them out by number into public pointers through which the sheet shows and stores values.
 * FillCombos has to run before a record is shown, because the sheet selects entries by position.
 * The handlers hang on signals that follow user action, so values set by the sheet do not set them
 * off. The options page adds the switch times and a button that raises a flag for the sheet to
 * take.
 */
#include "cards/analog/karte_a_twin_page.h"

#include "cards/analog/analog_fields.h"
#include "cards/card_helpers.h"
#include "project/channel_table.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using cards::Codec;
using cards::ControlKind;

namespace {

// The controls are built from these tables; the sheet moves the record in
// and out (the channel layouts differ too much by card type for one field
// per row).
// clang-format off
const cards::FieldTable kInputTable = {
    {1254, ControlKind::Static, "Program name:", -1, -1, Codec::Text},
    {1270, ControlKind::Edit, "Program name:", -1, -1, Codec::Text, 0, 21, 4, 0, false, 20},
    {1255, ControlKind::Edit, "SAT-Frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 4, "MHz"},
    {1423, ControlKind::Combo, "Input channel:", -1, -1, Codec::ListIndex},
    {1421, ControlKind::Edit, nullptr, -1, -1, Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {1256, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
    {1257, ControlKind::Edit, "1. Sound carrier:", -1, -1, Codec::Bcd, 0, 1, 4, 1, false, 5, "MHz"},
    {1258, ControlKind::Edit, "2. Sound carrier:", -1, -1, Codec::Bcd, 0, 1, 4, 1, false, 5, "MHz"},
    {1259, ControlKind::Combo, "Audio bandwidth:", -1, -1, Codec::ListIndex},
    {1260, ControlKind::Combo, "Deemphasis:", -1, -1, Codec::ListIndex},
};
// Rows 1266 and 1424 carry the same caption because the sheet shows just one of them per channel:
// the list where the channel can be chosen, the plain text where it cannot.
const cards::FieldTable kOutputTable = {
    {1266, ControlKind::Static, "Output channel:", -1, -1, Codec::Text},
    {1424, ControlKind::Combo, "Output channel:", -1, -1, Codec::ListIndex},
    {1262, ControlKind::Edit, "Output frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 3, false, 6, "MHz"},
    {1261, ControlKind::Check, "active", -1, -1, Codec::Bit},
    {1265, ControlKind::Combo, "RF-Filter", -1, -1, Codec::ListIndex},
    {1263, ControlKind::Combo, "Audio mode:", -1, -1, Codec::ListIndex},
    {1264, ControlKind::Combo, "Audio-Hub:", -1, -1, Codec::ListIndex},
    {1271, ControlKind::Combo, "1. Sound carrier:", -1, -1, Codec::ListIndex},
    {1272, ControlKind::Combo, "2. Sound carrier:", -1, -1, Codec::ListIndex},
};
// clang-format on

} // namespace

Karte_A_Twin_Page::Karte_A_Twin_Page(QWidget* parent)
    : cards::CardPage(169, parent), fields_(kInputTable, 0), outputs_(kOutputTable, 0) {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("Input"), this);
    auto* in = new QGridLayout(inGroup);
    in->setRowStretch(fields_.Build(inGroup, in), 1);
    columns->addWidget(inGroup);
    auto* outGroup = new QGroupBox(QStringLiteral("RF output"), this);
    auto* out = new QGridLayout(outGroup);
    // Build hands back the next free grid row. The Level button, which is not in the table, goes
    // there, and the row after it takes the spare height.
    int row = outputs_.Build(outGroup, out);
    level = Numbered(new QPushButton(QStringLiteral("Level"), outGroup), 1574);
    level->setAccessibleName(QStringLiteral("Level"));
    // Without this, Qt could make the button the dialog's default, and Enter in a field would open
    // the level dialog.
    level->setAutoDefault(false);
    out->addWidget(level, row++, 1);
    out->setRowStretch(row, 1);
    columns->addWidget(outGroup);
    layout->addLayout(columns);

    layout->addWidget(cards::BuildStatusGroup(this, 1267, 1268, 1269, statusCode, statusState, statusAdvice));

    // The pointers can be looked up only after both Build calls, as the controls do not exist
    // before. Numbers from 1254 on the input side come from fields_, those of the output side from
    // outputs_; asking the wrong binder would miss the control.
    programName = cards::ControlAs<QLabel>(fields_, 1254);
    typedName = cards::ControlAs<QLineEdit>(fields_, 1270);
    satFrequency = cards::ControlAs<QLineEdit>(fields_, 1255);
    inputChannel = cards::ControlAs<QComboBox>(fields_, 1423);
    channelFrequency = cards::ControlAs<QLineEdit>(fields_, 1421);
    // The table gives this field no caption, so its accessible name is set by hand.
    channelFrequency->setAccessibleName(QStringLiteral("Input channel frequency"));
    input = cards::ControlAs<QComboBox>(fields_, 1256);
    carrier1 = cards::ControlAs<QLineEdit>(fields_, 1257);
    carrier2 = cards::ControlAs<QLineEdit>(fields_, 1258);
    bandwidth = cards::ControlAs<QComboBox>(fields_, 1259);
    deemphasis = cards::ControlAs<QComboBox>(fields_, 1260);
    outputLabel = cards::ControlAs<QLabel>(outputs_, 1266);
    outputChannel = cards::ControlAs<QComboBox>(outputs_, 1424);
    outputFrequency = cards::ControlAs<QLineEdit>(outputs_, 1262);
    active = cards::ControlAs<QCheckBox>(outputs_, 1261);
    rfFilter = cards::ControlAs<QComboBox>(outputs_, 1265);
    audioMode = cards::ControlAs<QComboBox>(outputs_, 1263);
    deviation = cards::ControlAs<QComboBox>(outputs_, 1264);
    pairFirst = cards::ControlAs<QComboBox>(outputs_, 1271);
    pairSecond = cards::ControlAs<QComboBox>(outputs_, 1272);

    // QComboBox::activated fires on a choice by the user, not on setCurrentIndex. With
    // currentIndexChanged, showing a record would run these handlers and could replace the stored
    // frequency.
    connect(inputChannel, &QComboBox::activated, this, &Karte_A_Twin_Page::OnInputChannelSelected);
    connect(outputChannel, &QComboBox::activated, this, &Karte_A_Twin_Page::OnOutputChannelSelected);
    connect(pairFirst, &QComboBox::activated, this, &Karte_A_Twin_Page::OnFirstSoundCarrierSelected);
    connect(level, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
}

// Controls made outside the tables, such as the Level button, are found last, by an object name
// equal to their number.
QWidget* Karte_A_Twin_Page::Control(int number) const {
    if (QWidget* w = fields_.Control(number)) return w;
    if (QWidget* w = outputs_.Control(number)) return w;
    return findChild<QWidget*>(QString::number(number));
}

// A control number stands in just one of the two tables, so both binders are asked and the caller
// need not know which side it is on.
void Karte_A_Twin_Page::SetRowVisible(int control, bool visible) const {
    fields_.SetRowVisible(control, visible);
    outputs_.SetRowVisible(control, visible);
}

// Entries are appended, so a second call would double the channel lists. The current unit and slot
// must already point at this card, since its type decides the audio modes.
void Karte_A_Twin_Page::FillCombos() {
    using project::channelTable;
    FillCardInputCombo(input);
    for (QComboBox* combo : {inputChannel, outputChannel}) {
        // Bounded by the row count and by the table size, so a count larger than the table cannot
        // read past its end.
        for (int r = 0; r < project::channelRowCount && r < project::kChannelTableSize; ++r)
            combo->addItem(analog::RowLabel(channelTable[size_t(r)]));
        // "free" has to stay the last entry: the sheet recognises and selects it as count() - 1,
        // and takes the entry before it as the last table row.
        combo->addItem(QStringLiteral("free"));
    }
    analog::AddTexts(bandwidth, {"280 kHz", "500 kHz", "Weg. Panda"});
    analog::AddTexts(deemphasis, {"50µs", "Weg. Panda", "J17"});
    analog::AddTexts(rfFilter, {"No", "Yes"});
    analog::AddTexts(audioMode, {"Mono", "Stereo", "Joint stereo"});
    // "Automatic" becomes index 3 and is stored as mode bits 4. Type 0x58 keeps its mode in two
    // bits, which cannot hold that value.
    if (project::Card(project::currentUnit, project::currentSlot).cardType != 0x58)
        audioMode->addItem(QStringLiteral("Automatic"));
    FillOutputLevelCombo(deviation, 0);
    // The sheet turns these positions into record bytes, so a new order here needs the same change
    // in showSoundCarrierPair and storeSoundCarrierPair.
    analog::AddTexts(pairFirst, {"5,500 MHz", "6,500 MHz"});
    analog::AddTexts(pairSecond, {"5,742 MHz", "6,258 MHz", "6,742 MHz"});
}

void Karte_A_Twin_Page::ShowSoundCarrierChoice(bool show) {
    SetRowVisible(1271, show);
    SetRowVisible(1272, show);
}

void Karte_A_Twin_Page::OnInputChannelSelected() {
    analog::ApplyChannelChoice(inputChannel, channelFrequency);
}

void Karte_A_Twin_Page::OnOutputChannelSelected() {
    analog::ApplyChannelChoice(outputChannel, outputFrequency);
}

// Keeps the second carrier in the band of the first. 5,500 goes with 5,742; on a change to 6,500 a
// second carrier still at 5,742 moves to 6,258, while 6,742 is kept.
void Karte_A_Twin_Page::OnFirstSoundCarrierSelected() {
    if (pairFirst->currentIndex() == 0)
        pairSecond->setCurrentIndex(0);
    else if (pairSecond->currentIndex() == 0)
        pairSecond->setCurrentIndex(1);
}

Karte_A_Twin_Page_opt::Karte_A_Twin_Page_opt(QWidget* parent) : cards::CardPage(181, parent) {
    auto* layout = new QVBoxLayout(this);
    switching = Numbered(
        new QCheckBox(QStringLiteral("Time controlled switching of SAT-Input parameters"), this), 1376);
    switching->setAccessibleName(switching->text());
    layout->addWidget(switching);
    auto* grid = new QGridLayout;
    time1 = Numbered(new QLineEdit(this), 1377);
    time2 = Numbered(new QLineEdit(this), 1378);
    satFrequency = Numbered(new QLineEdit(this), 1379);
    // Five characters hold "hh:mm"; the frequency gets four digits.
    time1->setMaxLength(5);
    time2->setMaxLength(5);
    satFrequency->setMaxLength(4);
    vpsTime = Numbered(new QLabel(this), 1380);
    update = Numbered(new QPushButton(QStringLiteral("Update"), this), 1381);
    update->setAccessibleName(QStringLiteral("Update"));
    update->setAutoDefault(false);
    AddLabelledRow(grid, 0, QStringLiteral("Parameters of channel A from (hh:mm):"), time1, this);
    AddLabelledRow(grid, 1, QStringLiteral("Parameters of channel B from (hh:mm):"), time2, this);
    grid->addWidget(
        LabelFor(QStringLiteral("SAT-Frequency of the VPS signal (tuner B):"), satFrequency, this), 2, 0);
    grid->addWidget(satFrequency, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("MHz"), this), 2, 2);
    AddLabelledRow(grid, 3, QStringLiteral("Time of the VPS signal (tuner B):"), vpsTime, this);
    grid->addWidget(update, 3, 2);
    layout->addLayout(grid);
    layout->addStretch(1);
    // clicked is not emitted by setChecked, so the sheet calls EnableSwitchTimes itself after it
    // has shown the record.
    connect(switching, &QCheckBox::clicked, this, &Karte_A_Twin_Page_opt::EnableSwitchTimes);
    // The page has no access to the bus; the sheet takes this flag in ServeRequests and asks the
    // card there.
    connect(update, &QPushButton::clicked, this, [this] { Raise(kUpdateTime); });
}

// Locks the two times and the VPS frequency while switching is off. The Update button stays usable
// either way.
void Karte_A_Twin_Page_opt::EnableSwitchTimes() {
    const bool on = switching->isChecked();
    for (QLineEdit* e : {time1, time2, satFrequency})
        e->setEnabled(on);
}
