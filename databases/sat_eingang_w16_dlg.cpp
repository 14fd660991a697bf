/*
 * Edits up to sixteen satellite inputs together with the input switch and the remote supply bits,
 * and can send the supply settings to the unit over the bus. The first show fills and loads the
 * widgets under a loading flag; after that, user edits pass through OnInputChanged, which reveals
 * the program button and marks the unit settings as changed. Switch options go into the record's
 * flag byte first, and ShowSwitchLayout then derives the visible layout from that byte. Satellite
 * names, LNC texts and supply bits reach the record only through StoreAllInputs, which both
 * closing and programming call. Leaving by Escape skips that step but does not take back flags and
 * band letters already written.
 */
#include "databases/sat_eingang_w16_dlg.h"

#include "link/unit_ident.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace project;

namespace {
constexpr int kRows = 16;
// Bit of unitOptionFlags with inverted sense: set means no switch, so a flag byte of 0 reads as
// installed.
constexpr uint8_t kNoSwitch = 0x02;
// Bit of unitOptionFlags that selects "extended"; cleared means "standard".
constexpr uint8_t kExtendedMode = 0x01;
// This and the next constant are bits of lnbPower, which holds other settings as well and so must
// be changed by masking.
constexpr uint8_t kSupplyLnc = 0x10;
constexpr uint8_t kSupplyRf = 0x20;
} // namespace

SAT_EingangW16Dlg::SAT_EingangW16Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog178"));
    setWindowTitle(QStringLiteral("Input settings"));
    auto* inputs = new QWidget(this);
    auto* grid = new QGridLayout(inputs);
    for (int r = 0; r < kRows; ++r) {
        SatInputRow row;
        // The three number ranges join without a gap: bands 61246 to 61261, satellites 61262 to
        // 61277, LNCs 61278 to 61293, followed by 61294 for the switch box. More than sixteen rows
        // would make them overlap.
        row.satellite = Numbered(new QComboBox(inputs), 61262 + r);
        row.band = Numbered(new QComboBox(inputs), 61246 + r);
        row.lnc = Numbered(new QComboBox(inputs), 61278 + r);
        KeepRoomForBands(row.band);
        row.lnc->setEditable(true);
        row.lnc->lineEdit()->setMaxLength(5);
        const QString text = QStringLiteral("%1:").arg(r + 1);
        row.label = LabelFor(text, row.satellite, inputs);
        row.satellite->setAccessibleName(QStringLiteral("Input %1 satellite").arg(r + 1));
        row.band->setAccessibleName(QStringLiteral("Input %1 polarisation / band").arg(r + 1));
        row.lnc->setAccessibleName(QStringLiteral("Input %1 LNC frequency").arg(r + 1));
        row.unit = new QLabel(QStringLiteral("MHz"), inputs);
        grid->addWidget(row.label, r, 0);
        grid->addWidget(row.satellite, r, 1);
        grid->addWidget(row.band, r, 2);
        grid->addWidget(row.lnc, r, 3);
        grid->addWidget(row.unit, r, 4);
        connect(row.band, &QComboBox::activated, this, [this, r] { OnBandChanged(r); });
        connect(row.satellite, &QComboBox::activated, this, &SAT_EingangW16Dlg::OnInputChanged);
        connect(row.lnc, &QComboBox::activated, this, &SAT_EingangW16Dlg::OnInputChanged);
        // Unlike activated, this signal also fires when code sets the text, which is why
        // OnInputChanged has to check loading_.
        connect(row.lnc, &QComboBox::editTextChanged, this, &SAT_EingangW16Dlg::OnInputChanged);
        rows_.append(row);
    }

    switchGroup_ = Numbered(new QGroupBox(QStringLiteral("SAT-Input switch (DWK 616)"), this), 1587);
    switchInstalled_ = Numbered(new QCheckBox(QStringLiteral("installed"), switchGroup_), 61294);
    switchMode_ = Numbered(new QComboBox(switchGroup_), 61295);
    // Filled when the dialog shows: room for "standard" and "extended".
    switchMode_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    switchMode_->setMinimumContentsLength(8);
    distribution_ = Numbered(new QLabel(switchGroup_), 61296);
    auto* switchLayout = new QVBoxLayout(switchGroup_);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(switchInstalled_);
    modeRow->addWidget(LabelFor(QStringLiteral("Mode:"), switchMode_, switchGroup_));
    modeRow->addWidget(switchMode_);
    switchLayout->addLayout(modeRow);
    switchLayout->addWidget(distribution_);
    switchInputs_ = Numbered(new QGroupBox(QStringLiteral("Inputs of the SAT-Input switch"), this), 1372);
    connect(switchInstalled_, &QCheckBox::clicked, this, &SAT_EingangW16Dlg::OnSwitchInstalled);
    connect(switchMode_, &QComboBox::activated, this, &SAT_EingangW16Dlg::OnSwitchModeChanged);

    supplyGroup_ = Numbered(new QGroupBox(QStringLiteral("Remote supply powering (12V)"), this), 2236);
    lncInputs_ = Numbered(new QCheckBox(QStringLiteral("LNC-Inputs"), supplyGroup_), 1773);
    rfOutput_ = Numbered(new QCheckBox(QStringLiteral("RF-Output"), supplyGroup_), 1774);
    seeHardware_ = Numbered(new QLabel(QStringLiteral("(see Hardware configuration)"), supplyGroup_), 2237);
    auto* supplyLayout = new QVBoxLayout(supplyGroup_);
    supplyLayout->addWidget(lncInputs_);
    supplyLayout->addWidget(rfOutput_);
    supplyLayout->addWidget(seeHardware_);
    connect(lncInputs_, &QCheckBox::clicked, this, &SAT_EingangW16Dlg::OnInputChanged);
    connect(rfOutput_, &QCheckBox::clicked, this, &SAT_EingangW16Dlg::OnInputChanged);

    required_ = Numbered(new QLabel(this), 2031);
    program_ = Numbered(new QPushButton(QStringLiteral("&Program changes now\nin the base-units."), this), 2);
    // Without this, the button would become the default while focused and Enter would start
    // programming instead of closing.
    program_->setAutoDefault(false);
    connect(program_, &QPushButton::clicked, this, &SAT_EingangW16Dlg::OnProgramChanges);
    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SAT_EingangW16Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(switchGroup_);
    side->addWidget(switchInputs_);
    side->addWidget(supplyGroup_);
    side->addWidget(required_);
    side->addStretch(1);
    side->addWidget(program_);
    auto* columns = new QHBoxLayout;
    columns->addWidget(inputs);
    columns->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);
}

// A type 3 unit has two inputs. Filling, loading and storing share this limit, so entries beyond
// it are left untouched.
int SAT_EingangW16Dlg::handledRows() const {
    return Unit(currentUnit).unitType == 3 ? 2 : kRows;
}

void SAT_EingangW16Dlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !initialised_) {
        initialised_ = true;
        // Filling the LNC combos changes their edit text and fires editTextChanged. The flag keeps
        // merely opening the dialog from setting unitSettingsChanged.
        loading_ = true;
        OnInitDialog();
        loading_ = false;
    }
}

void SAT_EingangW16Dlg::OnInitDialog() {
    BaseUnitRecord& unit = Unit(currentUnit);
    if (unit.unitType == 3) {
        for (QWidget* w : {static_cast<QWidget*>(switchGroup_), static_cast<QWidget*>(supplyGroup_),
                           static_cast<QWidget*>(required_), static_cast<QWidget*>(switchInputs_)})
            w->hide();
        for (int r = 2; r < kRows; ++r)
            rows_[r].setVisible(false);
    }
    // The copied rows hold the same widget pointers, so filling the copies fills the real combos.
    // Rows outside the limit stay empty.
    FillSatelliteCombos(rows_.mid(0, handledRows()));
    for (int r = 0; r < handledRows(); ++r)
        LoadInputRow(rows_[r], unit.satInputs[r], true);
    // Type 3 must skip this block: ShowSwitchLayout sets the visibility of rows 7 to 9 and of the
    // switch inputs, which were hidden above.
    if (unit.unitType != 3) {
        // The items have to exist before ShowSwitchLayout selects one by its index.
        switchMode_->addItems({QStringLiteral("standard"), QStringLiteral("extended")});
        ShowSwitchLayout();
        // Read after ShowSwitchLayout, which zeroes lnbPower for type 16; both boxes then come up
        // unchecked.
        lncInputs_->setChecked(unit.lnbPower & kSupplyLnc);
        rfOutput_->setChecked(unit.lnbPower & kSupplyRf);
    }
    if (unit.unitType == 2) {
        required_->setText(QStringLiteral("required Q8-Version: > 13.xx"));
        rfOutput_->hide();
    } else {
        required_->setText(QStringLiteral("required W16-Version: > 13.xx"));
    }
    // Stays hidden until OnInputChanged reports the first edit.
    program_->hide();
    // The remote supply is set in the hardware configuration; these only show it.
    switchInstalled_->setEnabled(false);
    lncInputs_->setEnabled(false);
    rfOutput_->setEnabled(false);
}

// Derives the layout from the record's flags rather than from the widgets, so callers must write
// the flags first. For types 2 and 16 it also changes the record itself.
void SAT_EingangW16Dlg::ShowSwitchLayout() {
    BaseUnitRecord& unit = Unit(currentUnit);
    if (unit.unitType == 2 || unit.unitType == 16) {
        switchInstalled_->setEnabled(false);
        // These types are forced to "no switch" whatever the record held, and the layout below
        // then follows the corrected flag.
        unit.unitOptionFlags |= kNoSwitch;
    }
    if (unit.unitType == 16) {
        required_->hide();
        lncInputs_->setEnabled(false);
        rfOutput_->setEnabled(false);
        // Clears the whole byte, not just the two supply bits.
        unit.lnbPower = 0;
    }
    const bool installed = !(unit.unitOptionFlags & kNoSwitch);
    switchInstalled_->setChecked(installed);
    distribution_->setVisible(installed);
    switchInputs_->setVisible(installed);
    switchMode_->setEnabled(installed);
    // Indexes 7 to 9 are the inputs labelled 8 to 10. With a switch installed they disappear from
    // view but are still loaded and stored with the other rows.
    for (int r = 7; r <= 9; ++r)
        rows_[r].setVisible(!installed);
    if (!installed) {
        distribution_->clear();
        lncInputs_->setText(QStringLiteral("LNC-Inputs"));
        // Undoes the disabling that the standard mode may have applied before; inputs 15 and 16
        // are ordinary inputs when there is no switch.
        rows_[14].setEnabled(true);
        rows_[15].setEnabled(true);
        return;
    }
    lncInputs_->setText(QStringLiteral("LNC-Inputs (11,13,15,16)"));
    const bool extended = unit.unitOptionFlags & kExtendedMode;
    switchMode_->setCurrentIndex(extended ? 1 : 0);
    // Standard mode does not distribute inputs 15 and 16, so their rows are locked. Their contents
    // remain and are still stored.
    rows_[14].setEnabled(extended);
    rows_[15].setEnabled(extended);
    distribution_->setText(
        extended ? QStringLiteral("Plug-in cards 1+2 can access inputs 11+12 and 15+16.\nPlug-in "
                                  "cards 3 to 8 can access inputs 11+12+13+14.")
                 : QStringLiteral("Inputs 11+12+13+14 are distributed to all plug-in cards.\n"
                                  "Inputs 15+16 are not distributed."));
}

void SAT_EingangW16Dlg::OnInputChanged() {
    // Drops the signals caused by the initial fill; only later changes count.
    if (loading_) return;
    program_->show();
    unitSettingsChanged = 1;
}

void SAT_EingangW16Dlg::OnBandChanged(int row) {
    // Swaps in the LNC frequency that suits the new band when low and high change places. The edit
    // is reported even if only the polarisation changed and nothing was written yet.
    ApplyBandChange(rows_[row], Unit(currentUnit).satInputs[row]);
    OnInputChanged();
}

void SAT_EingangW16Dlg::OnSwitchInstalled() {
    BaseUnitRecord& unit = Unit(currentUnit);
    if (switchInstalled_->isChecked())
        unit.unitOptionFlags &= uint8_t(~kNoSwitch);
    else
        unit.unitOptionFlags |= kNoSwitch;
    ShowSwitchLayout();
    OnInputChanged();
}

void SAT_EingangW16Dlg::OnSwitchModeChanged() {
    BaseUnitRecord& unit = Unit(currentUnit);
    if (switchMode_->currentIndex() == 1)
        unit.unitOptionFlags |= kExtendedMode;
    else
        unit.unitOptionFlags &= uint8_t(~kExtendedMode);
    // Must follow the flag change, because the layout and the combo's index are read back from the
    // flag.
    ShowSwitchLayout();
    OnInputChanged();
}

bool SAT_EingangW16Dlg::StoreAllInputs() {
    BaseUnitRecord& unit = Unit(currentUnit);
    // Only the two supply bits are this dialog's; the fan mode and the rest stay.
    uint8_t power = unit.lnbPower & uint8_t(~(kSupplyLnc | kSupplyRf));
    // Both supply bits start out cleared and are added back from the boxes. With 0x31 stored and
    // only the LNC box checked, 0x31 becomes 0x01 and then 0x11.
    if (lncInputs_->isChecked()) power |= kSupplyLnc;
    // On type 2 the RF box is hidden but may have been checked from the record, so the type test
    // is what keeps the bit cleared.
    if (unit.unitType != 2 && rfOutput_->isChecked()) power |= kSupplyRf;
    unit.lnbPower = power;
    for (int r = 0; r < handledRows(); ++r) {
        // Stops at the first invalid row. The supply bits and the rows before it are in the record
        // by then, and the message counts from 1, so row 0 is reported as input 1.
        if (!StoreInputRow(rows_[r], unit.satInputs[r])) {
            platform::MessageBox(
                QStringLiteral("The entered LNC-Frequency of the %1. input is invalid!\n\nValid "
                               "inputs: 1000 bis 13000 MHz")
                    .arg(r + 1),
                QStringLiteral("Invalid input!"));
            return false;
        }
    }
    return true;
}

void SAT_EingangW16Dlg::accept() {
    if (StoreAllInputs()) QDialog::accept();
}

// Stores first so that the record matches the screen before the bus is used, then identifies the
// unit, then transfers. If a step returns false the rest is skipped and the button stays visible
// for another attempt.
void SAT_EingangW16Dlg::OnProgramChanges() {
    if (!StoreAllInputs()) return;
    if (!bus::IdentifyBaseUnit()) return;
    if (!bus::TransferRemoteSupply(0x51, currentUnit, true)) return;
    platform::MessageBox(QStringLiteral("Parameters programmed successfully!"), QStringLiteral("Information"),
                         platform::MB_ICONINFORMATION);
    // Hidden again until the next edit; unitSettingsChanged keeps its value of 1.
    program_->hide();
}
