/*
 * Builds the widgets for one channel of the twin decoder and for the ASI routing page, and fills
 * the lists that depend on the card type. Three field tables describe the rows; their binders
 * create the controls, and build() then looks them up by number and keeps pointers for the sheet.
 * Apart from one check box that greys controls at once, the connected actions raise request flags
 * that the sheet takes up later. FillCombos has to run before a record is shown, because the sheet
 * selects entries by index. The ASI page moves a single record byte to and from its radio buttons.
 */
#include "cards/digital/karte_dvb_pal_twin_page.h"

#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "link/card_chains_dvb_pal.h"
#include "project/card_type_set.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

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
#include <QVBoxLayout>

using namespace project;
using cards::Codec;
using cards::ControlKind;

namespace {

using cards::current::Type;

// The sheet turns list indexes into record bits and back, so the texts passed here must keep their
// places.
void AddTexts(QComboBox* combo, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        combo->addItem(QString::fromLatin1(t));
}

// clang-format off
// Rows whose label changes with the card type are retitled by the sheet.
const cards::FieldTable kInputTable = {
    {1556, ControlKind::Static, "Program packet:", 0, 806, Codec::Text, 0, 21},
    {1507, ControlKind::Edit, "Program packet:", 0, 806, Codec::Text, 0, 21, 4, 0, false, 20},
    {1560, ControlKind::Edit, "SAT-Frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 4},
    {1042, ControlKind::Combo, "Input channel:", -1, -1, Codec::ListIndex},
    {1036, ControlKind::Edit, nullptr, -1, -1, Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {1562, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
    {1563, ControlKind::Edit, "Symbol rate:", 40, 842, Codec::Bcd, 0, 1, 4, 0, false, 4, "kS/s"},
    {1506, ControlKind::Combo, "Bandwidth:", -1, -1, Codec::BitField},
    {1567, ControlKind::Edit, "Symbol rate:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 6, "MS/s"},
    {1508, ControlKind::Combo, "Modulation:", -1, -1, Codec::ListIndex},
    {1505, ControlKind::Combo, "Mode:", -1, -1, Codec::BitField},
    {1569, ControlKind::Combo, "Viterbi rate:", -1, -1, Codec::ListIndex},
    {1504, ControlKind::Combo, "Guardinterval:", -1, -1, Codec::BitField},
    {1814, ControlKind::Combo, "Search mode:", -1, -1, Codec::ListIndex},
};
// Rows with -1, -1 have no record position here; ShowChannel and storeChannel in the sheet move
// them by hand. The output channel does have one, 21 for channel A and 827 for channel B.
const cards::FieldTable kOutputTable = {
    {1285, ControlKind::Check, "active", -1, -1, Codec::Bit},
    {1284, ControlKind::Static, "Output channel", 21, 827, Codec::Text, 0, 5},
    {1286, ControlKind::Edit, "Ouput frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 6, "MHz"},
    {1625, ControlKind::Combo, "RF-Filter:", -1, -1, Codec::ListIndex},
    {1316, ControlKind::Combo, "Audio-Mode:", -1, -1, Codec::ListIndex},
    {1312, ControlKind::Combo, "Audio-Hub:", -1, -1, Codec::ListIndex},
    {1323, ControlKind::Combo, "TV-Norm:", -1, -1, Codec::ListIndex},
    {1317, ControlKind::Combo, "Operation mode:", -1, -1, Codec::ListIndex},
};
// None of these rows has a record position. The sheet's storeSelection writes their current texts,
// not their indexes, into the record.
const cards::FieldTable kSelectionTable = {
    {1313, ControlKind::Combo, "Program:", -1, -1, Codec::ListIndex},
    {1319, ControlKind::Combo, "Audio:", -1, -1, Codec::ListIndex},
    {1320, ControlKind::Combo, "2. Audio:", -1, -1, Codec::ListIndex},
    {1315, ControlKind::Combo, "Subtitle:", -1, -1, Codec::ListIndex},
};
// clang-format on

QPushButton* Button(const QString& text, int number, QWidget* parent) {
    auto* b = Numbered(new QPushButton(text, parent), number);
    b->setAccessibleName(AccessibleText(text));
    // Inside a dialog Qt makes push buttons auto-default, so Enter in a line edit could press one
    // of them and start, say, a channel search.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The channel is 0 for A and 1 for B and picks the record position in the tables. The binders are
// initialised before build() runs, which needs them to create the rows.
Karte_DVB_PAL_Twin_Page::Karte_DVB_PAL_Twin_Page(int channel, QWidget* parent)
    : cards::CardPage(213, parent), channel_(channel), inputFields_(kInputTable, channel),
      outputFields_(kOutputTable, channel), selectionFields_(kSelectionTable, channel) {
    build();
}

// Asks the binders first and then searches the children by object name, which finds the hand-made
// controls such as 1720 or 1314. The result is null when neither knows the number.
QWidget* Karte_DVB_PAL_Twin_Page::Control(int number) const {
    for (const cards::FieldBinder* b : {&inputFields_, &outputFields_, &selectionFields_})
        if (QWidget* w = b->Control(number)) return w;
    return findChild<QWidget*>(QString::number(number));
}

// Places input and selection on the left, output on the right and the status box below. The
// binders' Build() calls must come before the pointer lookups further down, which fetch the
// controls they create. A number used in a lookup has to stand in the matching table with the
// matching control kind, since several of the pointers are used straight away.
void Karte_DVB_PAL_Twin_Page::build() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    inputGroup = Numbered(new QGroupBox(QStringLiteral("Input parameters"), this), 1992);
    auto* in = new QGridLayout(inputGroup);
    // Build() gives back the next free grid row, which the check box below the fields takes.
    int row = inputFields_.Build(inputGroup, in, 0);
    // The satellite frequency's unit, hidden where the row shows the input kind.
    satUnit = Numbered(new QLabel(QStringLiteral("MHz"), inputGroup), 1558);
    // Grid row 2 belongs to 1560, the third entry of the input table. Putting another entry in
    // front of it means moving this label too.
    in->addWidget(satUnit, 2, 2);
    useChannelA = Numbered(
        new QCheckBox(QStringLiteral("Use transport stream of channel A\n(only with CI-Extension available)"),
                      inputGroup),
        1720);
    useChannelA->setAccessibleName(QStringLiteral("Use transport stream of channel A"));
    in->addWidget(useChannelA, row++, 0, 1, 3);
    left->addWidget(inputGroup);

    selectionGroup = Numbered(new QGroupBox(QStringLiteral("Program stream selection"), this), 1991);
    auto* sel = new QGridLayout(selectionGroup);
    search = Button(QStringLiteral("&Start channel search"), 1314, selectionGroup);
    sel->addWidget(search, 0, 0, 1, 2);
    // Row 0 holds the search button, so the bound rows start at 1.
    row = selectionFields_.Build(selectionGroup, sel, 1);
    auto* flags = new QHBoxLayout;
    tv = Numbered(new QCheckBox(QStringLiteral("TV"), selectionGroup), 1308);
    radio = Numbered(new QCheckBox(QStringLiteral("Radio"), selectionGroup), 1309);
    scrambled = Numbered(new QCheckBox(QStringLiteral("Scrambled"), selectionGroup), 1307);
    for (QCheckBox* b : {tv, radio, scrambled}) {
        // These boxes only display the service flags that ShowChannel reads from the record, so
        // the user cannot change them.
        b->setEnabled(false);
        b->setAccessibleName(b->text());
        flags->addWidget(b);
    }
    sel->addLayout(flags, row, 0, 1, 3);
    left->addWidget(selectionGroup);
    left->addStretch(1);
    columns->addLayout(left, 3);

    auto* outGroup = new QGroupBox(QStringLiteral("Output parameters"), this);
    auto* out = new QGridLayout(outGroup);
    row = outputFields_.Build(outGroup, out, 0);
    levelFrequency = Button(QStringLiteral("&Level / Frequency"), 1626, outGroup);
    options = Button(QStringLiteral("&Options"), 1559, outGroup);
    soundStandard = Button(QStringLiteral("Soun&d standard"), 1628, outGroup);
    rds = Button(QStringLiteral("&Edit RDS-Data"), 1318, outGroup);
    for (QPushButton* b : {levelFrequency, options, soundStandard, rds})
        out->addWidget(b, row++, 1, 1, 2);
    // The row is now one past the last button; this empty row takes the spare height and keeps the
    // others together at the top.
    out->setRowStretch(row, 1);
    columns->addWidget(outGroup, 2);
    layout->addLayout(columns);

    auto* status = new QGroupBox(QStringLiteral("Error code"), this);
    auto* statusGrid = new QGridLayout(status);
    statusCode = Numbered(new QLineEdit(status), 1283);
    statusState = Numbered(new QLineEdit(status), 1281);
    statusAdvice = Numbered(new QLineEdit(status), 1282);
    for (QLineEdit* e : {statusCode, statusState, statusAdvice})
        e->setReadOnly(true);
    statusCode->setMaximumWidth(60);
    statusCode->setAccessibleName(QStringLiteral("Error code"));
    statusState->setAccessibleName(QStringLiteral("Card state"));
    statusAdvice->setAccessibleName(QStringLiteral("Advice"));
    statusGrid->addWidget(statusCode, 0, 0);
    statusGrid->addWidget(statusState, 0, 1);
    statusGrid->addWidget(statusAdvice, 1, 0, 1, 2);
    layout->addWidget(status);

    satName = cards::ControlAs<QLabel>(inputFields_, 1556);
    name = cards::ControlAs<QLineEdit>(inputFields_, 1507);
    satFrequency = cards::ControlAs<QLineEdit>(inputFields_, 1560);
    inputChannel = cards::ControlAs<QComboBox>(inputFields_, 1042);
    inputFrequency = cards::ControlAs<QLineEdit>(inputFields_, 1036);
    inputFrequency->setAccessibleName(QStringLiteral("Input frequency"));
    input = cards::ControlAs<QComboBox>(inputFields_, 1562);
    cableRate = cards::ControlAs<QLineEdit>(inputFields_, 1563);
    bandwidth = cards::ControlAs<QComboBox>(inputFields_, 1506);
    satRate = cards::ControlAs<QLineEdit>(inputFields_, 1567);
    modulation = cards::ControlAs<QComboBox>(inputFields_, 1508);
    mode = cards::ControlAs<QComboBox>(inputFields_, 1505);
    viterbi = cards::ControlAs<QComboBox>(inputFields_, 1569);
    guard = cards::ControlAs<QComboBox>(inputFields_, 1504);
    searchMode = cards::ControlAs<QComboBox>(inputFields_, 1814);
    active = cards::ControlAs<QCheckBox>(outputFields_, 1285);
    outputChannel = cards::ControlAs<QLabel>(outputFields_, 1284);
    outputFrequency = cards::ControlAs<QLineEdit>(outputFields_, 1286);
    // Locked until the sheet's showOutputFrequency() has decided from the card type and the stored
    // output channel whether it may be edited.
    outputFrequency->setEnabled(false);
    rfFilter = cards::ControlAs<QComboBox>(outputFields_, 1625);
    audioMode = cards::ControlAs<QComboBox>(outputFields_, 1316);
    level = cards::ControlAs<QComboBox>(outputFields_, 1312);
    tvNorm = cards::ControlAs<QComboBox>(outputFields_, 1323);
    operation = cards::ControlAs<QComboBox>(outputFields_, 1317);
    program = cards::ControlAs<QComboBox>(selectionFields_, 1313);
    program->setEnabled(false);
    // storeSelection keeps up to 20 characters of the program name, so the list reserves room for
    // as many.
    program->setMinimumContentsLength(20);
    audio = cards::ControlAs<QComboBox>(selectionFields_, 1319);
    audio2 = cards::ControlAs<QComboBox>(selectionFields_, 1320);
    subtitle = cards::ControlAs<QComboBox>(selectionFields_, 1315);

    // A control only raises its page's flag; the sheet's timer does the work.
    connect(search, &QPushButton::clicked, this, [this] { Raise(kChannelSearch); });
    // The activated signal is sent for a choice by the user, not for setCurrentIndex(). With
    // currentIndexChanged, merely showing a record would raise these requests.
    connect(program, &QComboBox::activated, this, [this] { Raise(kProgram); });
    connect(audio, &QComboBox::activated, this, [this] { Raise(kAudio); });
    // Both audio lists share one flag, so a change in either leads to the same SelectAudio call.
    connect(audio2, &QComboBox::activated, this, [this] { Raise(kAudio); });
    connect(subtitle, &QComboBox::activated, this, [this] { Raise(kSubtitle); });
    connect(inputChannel, &QComboBox::activated, this, [this] { Raise(kInputChannel); });
    connect(audioMode, &QComboBox::activated, this, [this] { Raise(kAudioMode); });
    connect(operation, &QComboBox::activated, this, [this] { Raise(kOperationMode); });
    connect(rds, &QPushButton::clicked, this, [this] { Raise(kRds); });
    // Takes effect at once because it merely greys controls on this page. The clicked signal,
    // unlike toggled, stays quiet when ShowChannel sets the box.
    connect(useChannelA, &QCheckBox::clicked, this,
            [this] { EnableInputControls(!useChannelA->isChecked()); });
}

// Drops operation mode and audio mode requests raised before the page was initialised, so the
// timer does not act on them. The return values are not needed.
void Karte_DVB_PAL_Twin_Page::OnInitPage() {
    Take(kOperationMode);
    Take(kAudioMode);
    programList = false;
}

// Needs the current unit and slot to point at the card, because its type decides what two of the
// lists mean. Several lists are appended to without being cleared, so this runs once per page, as
// OnInitDialog does.
void Karte_DVB_PAL_Twin_Page::FillCombos() {
    const uint8_t t = Type();
    const uint8_t* r = Card(currentUnit, currentSlot).bytes();
    FillOutputChannelCombo(inputChannel, r[channel_ ? 835 : 29]);
    if (bus::dvb_pal::Baseband(t)) {
        // On baseband cards the input list is the video level: entry 0 is 80%, entry 20 is 100%
        // and entry 70 is 150%. The sheet subtracts 80 to select and adds 80 to store.
        for (int v = 80; v <= 150; ++v)
            input->addItem(QString::asprintf("%d%%", v));
        // The modulation list likewise holds the audio level on baseband cards; ShowChannel
        // relabels row 1508 to match.
        FillOutputLevelCombo(modulation, 1);
    } else {
        FillCardInputCombo(input);
        FillModulationCombo(modulation);
    }
    FillBandwidthCombo(bandwidth, 0);
    // The index goes into bits 7 and 6 of the terrestrial byte, so 8k (index 1) is stored as 0x40.
    AddTexts(mode, {"2k", "8k", "auto"});
    AddTexts(viterbi, {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"});
    FillGuardIntervalCombo(guard);
    // The three places match kModes in storeChannel, which turns them into 0x80, 0x00 and 0xFF.
    AddTexts(searchMode, {"auto", "DVB-S", "DVB-S2"});
    // Entry 0 (No) stands for a set flag bit 0x40, so the list runs opposite to the bit.
    AddTexts(rfFilter, {"No", "Yes"});
    FillOutputLevelCombo(level, 1);
    FillAudioModeCombo(audioMode);
    AddTexts(operation, {"normal operation", "Redundancy for channel A"});
    // This is entry 2, stored as flag 0x20 of channel A. FM types do not get it, and the sheet
    // hides the whole row for them.
    if (!bus::dvb_pal::FmOutput(t)) operation->addItem(QStringLiteral("Time-shared (data line 16)"));
}

// Called with false when channel B takes its transport stream from channel A. The input frequency
// and the search mode are not switched here; ShowChannel sets their state.
void Karte_DVB_PAL_Twin_Page::EnableInputControls(bool enable) {
    const uint8_t t = Type();
    for (QWidget* w : std::initializer_list<QWidget*>{satName, name, inputChannel, bandwidth, input,
                                                      cableRate, mode, satRate, modulation, guard})
        w->setEnabled(enable);
    // Baseband cards and type 0xD8 show a fixed AV or ASI text in this field, which must stay
    // locked even when the other rows are enabled.
    satFrequency->setEnabled(enable && !bus::dvb_pal::Baseband(t) && t != 0xD8);
    // ShowChannel locks the Viterbi list for type 0x81 and calls this method afterwards, so
    // without the test the lock would be undone on page B.
    if (t != 0x81) viterbi->setEnabled(enable);
}

// For 0xE7 flag 0x20 decides: flags 0x10 select the second column, 0x30 the first. The types in
// the set ignore the flags.
bool InputChannelSecondColumn(uint8_t t, uint8_t flags) {
    return TypeSet{{0xD4, 0xD7}, 0xE0, 0xE1}.Has(t) || (t == 0xE7 && !(flags & 0x20));
}

// Creates eight two-way choices in buttons_: rows 0 to 5 are the ASI outputs, row 6 the TS format
// and row 7 the packet length. The row number is also the bit number in the routing byte, so the
// order must not change.
Karte_DVB_PAL_Twin_ASI::Karte_DVB_PAL_Twin_ASI(QWidget* parent) : cards::CardPage(229, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* routing = new QGroupBox(QStringLiteral("Routing of the input channels to the ASI-Outputs"), this);
    auto* grid = new QGridLayout(routing);
    grid->addWidget(new QLabel(QStringLiteral("Input signal Channel A"), routing), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Input signal Channel B"), routing), 0, 2);
    for (int i = 0; i < 6; ++i) {
        const QString output = QStringLiteral("ASI-Output %1").arg(i + 1);
        grid->addWidget(new QLabel(output + QLatin1Char(':'), routing), i + 1, 0);
        // All twelve routing buttons share one parent, and Qt would treat them as a single
        // exclusive set. A group per output limits the exclusion to its A/B pair.
        auto* group = new QButtonGroup(this);
        for (int v = 0; v < 2; ++v) {
            // Numbers run in pairs: output 1 has 1750 and 1751, output 6 has 1760 and 1761, and
            // the two choices below continue from 1762 to 1765.
            auto* b = Numbered(new QRadioButton(routing), 1750 + 2 * i + v);
            b->setAccessibleName(output + (v ? QStringLiteral(" channel B") : QStringLiteral(" channel A")));
            group->addButton(b);
            grid->addWidget(b, i + 1, 1 + v, Qt::AlignHCenter);
            buttons_[i][v] = b;
        }
    }
    layout->addWidget(routing);
    const struct {
        const char* title;
        const char* texts[2];
    } choices[2] = {{"TS-Format", {"Continuous", "Packet (burst)"}},
                    {"Packet Length", {"188 Bytes", "204 Bytes"}}};
    auto* row = new QHBoxLayout;
    for (int k = 0; k < 2; ++k) {
        auto* box = new QGroupBox(QString::fromLatin1(choices[k].title), this);
        auto* v = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < 2; ++i) {
            auto* b =
                Numbered(new QRadioButton(QString::fromLatin1(choices[k].texts[i]), box), 1762 + 2 * k + i);
            group->addButton(b);
            v->addWidget(b);
            buttons_[6 + k][i] = b;
        }
        row->addWidget(box);
    }
    layout->addLayout(row);
    layout->addStretch(1);
}

// There is no range check: row must be 0 to 7 and value 0 or 1.
QRadioButton* Karte_DVB_PAL_Twin_ASI::Button(int row, int value) const {
    return buttons_[row][value];
}

// The result can be -1 until ShowRouting has run, because the constructor checks no button.
int Karte_DVB_PAL_Twin_ASI::Choice(int row) const {
    if (buttons_[row][0]->isChecked()) return 0;
    if (buttons_[row][1]->isChecked()) return 1;
    return -1;
}

// Bit n of byte 34 picks the button in row n. The value 0x41 puts output 1 on channel B and
// chooses Packet (burst), with the first choice in the other rows; the button groups clear the
// opposite buttons.
void Karte_DVB_PAL_Twin_ASI::ShowRouting() {
    const uint8_t routing = Card(currentUnit, currentSlot).bytes()[34];
    for (int row = 0; row < 8; ++row)
        buttons_[row][(routing >> row) & 1]->setChecked(true);
}

// Builds the byte from zero, so a row without a choice is stored like its first choice. Output 2
// on channel B with 204 Bytes gives 0x02 | 0x80 = 0x82. The sheet also uses byte 34 as channel A's
// audio mode, so this has to run after storeChannel(0).
void Karte_DVB_PAL_Twin_ASI::StoreRouting() {
    uint8_t routing = 0;
    for (int row = 0; row < 8; ++row)
        if (Choice(row) == 1) routing |= uint8_t(1 << row);
    Card(currentUnit, currentSlot).bytes()[34] = routing;
}
