/*
 * Runs the dialog for one base unit's hardware settings: description, SAT switch, supplies, fan,
 * power supplies and bus address. The constructor fills the controls from the project record and
 * hides or disables what the unit type lacks. Edits stay in the controls until StoreSettings
 * writes them to the record, on OK or before a transfer to the unit; the SAT switch flag alone is
 * written at the click. The bus address and the power supply count have their own buttons, which
 * talk to the unit directly.
 */
#include "unit/base_unit_configuration.h"

#include "link/send_telegram.h"
#include "link/unit_ident.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "unit/bus_address_ops.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

using namespace platform;
using namespace project;

namespace {

constexpr uint8_t kNoSatSwitch = 0x02; // unitOptionFlags: no SAT input switch installed
// These three bits share the lnbPower byte: LNC supply with a constant fan is 0x10 | 0x40 = 0x50.
constexpr uint8_t kLncSupply = 0x10;
constexpr uint8_t kRfSupply = 0x20;
constexpr uint8_t kFanConstant = 0x40;

// The record is looked up anew on each call, so currentUnit must not change while the dialog is
// open, or the handlers would write to another unit. It counts from 0; the window title shows it
// plus 1.
BaseUnitRecord& CurrentRecord() {
    return Unit(currentUnit);
}

} // namespace

// Builds the controls, loads them from the record, adapts them to the unit type and connects the
// signals last. The type steps come after the loading because they override loaded values, such as
// the supply boxes of a P1.
BaseUnitConfiguration::BaseUnitConfiguration(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog266"));
    BaseUnitRecord& unit = CurrentRecord();
    const uint8_t type = unit.unitType;

    description_ = Numbered(new QLineEdit(this), 2113);
    description_->setMaxLength(16);

    satGroup_ = new QGroupBox(QStringLiteral("SAT-Input switch (DWK 616)"), this);
    satInstalled_ = Numbered(new QCheckBox(QStringLiteral("installed"), satGroup_), 2120);
    satInstalled_->setAccessibleName(QStringLiteral("SAT-Input switch installed"));
    (new QVBoxLayout(satGroup_))->addWidget(satInstalled_);

    supplyGroup_ = Numbered(new QGroupBox(this), 2124);
    lnc_ = Numbered(new QCheckBox(QStringLiteral("LNC-Inputs"), supplyGroup_), 2117);
    rf_ = Numbered(new QCheckBox(QStringLiteral("RF-Output"), supplyGroup_), 2118);
    auto* supplyLayout = new QVBoxLayout(supplyGroup_);
    supplyLayout->addWidget(lnc_);
    supplyLayout->addWidget(rf_);

    fanGroup_ = new QGroupBox(this);
    fan_ = Numbered(new QComboBox(fanGroup_), 2129);
    fan_->setAccessibleName(QStringLiteral("Fan speed"));
    (new QVBoxLayout(fanGroup_))->addWidget(fan_);

    auto* supplies = new QGroupBox(QStringLiteral("Power supply configuration"), this);
    oneSupply_ = Numbered(new QRadioButton(QStringLiteral("1 Power supply"), supplies), 2114);
    twoSupplies_ = Numbered(new QRadioButton(QStringLiteral("2 Power supplies"), supplies), 2111);
    readConfig_ = Numbered(new QPushButton(QStringLiteral("&Read configuration"), supplies), 2115);
    programConfig_ = Numbered(new QPushButton(QStringLiteral("&Program configuration"), supplies), 2116);
    auto* suppliesLayout = new QGridLayout(supplies);
    suppliesLayout->addWidget(oneSupply_, 0, 0);
    suppliesLayout->addWidget(twoSupplies_, 1, 0);
    suppliesLayout->addWidget(readConfig_, 0, 1);
    suppliesLayout->addWidget(programConfig_, 1, 1);

    auto* address = new QGroupBox(QStringLiteral("Bus address"), this);
    busAddress_ = Numbered(new QLineEdit(address), 2125);
    // Three characters are enough for the highest address accepted, 241.
    busAddress_->setMaxLength(3);
    busAddress_->setMaximumWidth(60);
    programAddress_ = Numbered(new QPushButton(QStringLiteral("&Program bus address"), address), 2126);
    readUnknown_ = Numbered(new QPushButton(QStringLiteral("&Read unknown bus address"), address), 2127);
    auto* addressLayout = new QGridLayout(address);
    AddLabelledRow(addressLayout, 0, QStringLiteral("Bus address:"), busAddress_, address);
    addressLayout->addWidget(programAddress_, 1, 0, 1, 2);
    addressLayout->addWidget(readUnknown_, 2, 0, 1, 2);

    changesNow_ =
        Numbered(new QPushButton(QStringLiteral("&Program changes now\nin the base-units."), this), 2123);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(
        LabelFor(QStringLiteral("Description of the base-unit (max. 16 characters)"), description_, this), 0,
        0, 1, 2);
    layout->addWidget(description_, 1, 0, 1, 2);
    layout->addWidget(satGroup_, 2, 0);
    layout->addWidget(supplyGroup_, 2, 1);
    layout->addWidget(fanGroup_, 3, 0);
    layout->addWidget(supplies, 3, 1);
    layout->addWidget(address, 4, 0);
    layout->addWidget(changesNow_, 4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);

    // OnInitDialog
    setWindowTitle(QStringLiteral("Hardware configuration of the %1. Base-Unit").arg(currentUnit + 1));
    fan_->addItem(QStringLiteral(" temperature controlled"));
    fan_->addItem(QStringLiteral(" constant"));
    description = platform::FieldText(unit.unitDescription);
    description_->setText(description);
    // Must run before the supply boxes are loaded: for an external unit it sets lnbPower to 0, and
    // the lines below read that byte. It can therefore change the record as soon as the dialog
    // opens.
    UpdateSatSwitchControls();
    lnc_->setChecked(unit.lnbPower & kLncSupply);
    rf_->setChecked(unit.lnbPower & kRfSupply);
    fan_->setCurrentIndex((unit.lnbPower & kFanConstant) ? 1 : 0);
    if (type == kUnitTypeQ8) {
        supplyGroup_->setTitle(QStringLiteral("Remote supply power (12V) / required Q-8: > 13.xx"));
        fanGroup_->setTitle(QStringLiteral("Fan speed / required Q-8: > xx.34"));
        // The casts give the list one element type; a braced list of different pointer types would
        // not compile in this loop.
        for (QWidget* w : {static_cast<QWidget*>(rf_), static_cast<QWidget*>(readConfig_),
                           static_cast<QWidget*>(programConfig_), static_cast<QWidget*>(twoSupplies_)})
            w->hide();
        oneSupply_->setChecked(true);
    } else {
        supplyGroup_->setTitle(QStringLiteral("Remote supply power (12V) / required W16: > 13.xx"));
        fanGroup_->setTitle(QStringLiteral("Fan speed / required W16: > xx.34"));
    }
    // Clearing the two boxes matters although they are hidden, because StoreSettings reads them
    // regardless. The hidden fan box keeps its loaded value, so the fan bit survives OK.
    if (type == kUnitTypeP1) {
        lnc_->setChecked(false);
        rf_->setChecked(false);
        for (QWidget* w : {static_cast<QWidget*>(satGroup_), static_cast<QWidget*>(supplyGroup_),
                           static_cast<QWidget*>(fanGroup_), static_cast<QWidget*>(readConfig_),
                           static_cast<QWidget*>(programConfig_), static_cast<QWidget*>(twoSupplies_)})
            w->hide();
        oneSupply_->setChecked(true);
    }
    busAddressValue = Header().busAddress[currentUnit];
    busAddress_->setText(QString::number(busAddressValue));
    // Appears with the first change, through MarkChanged.
    changesNow_->hide();
    // The supply count is not known from the project. These controls stay locked until
    // OnReadConfiguration has read it from the unit, so that programming starts from the real
    // state.
    oneSupply_->setEnabled(false);
    twoSupplies_->setEnabled(false);
    programConfig_->setEnabled(false);
    // An external unit gets no bus access from this dialog: the address and read buttons are off,
    // and programConfig_ stays off because only a read enables it.
    if (type == kUnitTypeExternal)
        for (QWidget* w : {static_cast<QWidget*>(busAddress_), static_cast<QWidget*>(programAddress_),
                           static_cast<QWidget*>(readUnknown_), static_cast<QWidget*>(readConfig_)})
            w->setEnabled(false);

    connect(buttons, &QDialogButtonBox::accepted, this, &BaseUnitConfiguration::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(programAddress_, &QPushButton::clicked, this, &BaseUnitConfiguration::OnProgramBusAddress);
    connect(readUnknown_, &QPushButton::clicked, this, &BaseUnitConfiguration::OnReadUnknownBusAddress);
    connect(readConfig_, &QPushButton::clicked, this, &BaseUnitConfiguration::OnReadConfiguration);
    connect(programConfig_, &QPushButton::clicked, this, &BaseUnitConfiguration::OnProgramConfiguration);
    connect(changesNow_, &QPushButton::clicked, this, &BaseUnitConfiguration::OnProgramChangesNow);
    connect(satInstalled_, &QCheckBox::clicked, this, &BaseUnitConfiguration::OnSatSwitchInstalled);
    connect(lnc_, &QCheckBox::clicked, this, &BaseUnitConfiguration::OnSettingChanged);
    connect(rf_, &QCheckBox::clicked, this, &BaseUnitConfiguration::OnSettingChanged);
    connect(description_, &QLineEdit::textEdited, this, &BaseUnitConfiguration::OnSettingChanged);
    connect(fan_, &QComboBox::activated, this, &BaseUnitConfiguration::OnSettingChanged);
    // From here on OnSettingChanged reacts. The connected signals clicked, textEdited and
    // activated are not sent by setChecked, setText or setCurrentIndex either, so refreshing a
    // control from code does not count as a change.
    loading_ = false;
}

// Copies the two text fields into the members. Text that is not a number gives the address 0,
// which OnProgramBusAddress refuses.
void BaseUnitConfiguration::DoDataExchange() {
    description = description_->text().left(16);
    busAddressValue = busAddress_->text().trimmed().toInt();
}

// Forces the record to what the unit type permits and then shows the result. A Q-8 and an external
// unit are marked as having no SAT switch; an external unit also loses all supply and fan bits.
void BaseUnitConfiguration::UpdateSatSwitchControls() {
    BaseUnitRecord& unit = CurrentRecord();
    if (unit.unitType == kUnitTypeQ8 || unit.unitType == kUnitTypeExternal) {
        satInstalled_->setEnabled(false);
        unit.unitOptionFlags |= kNoSatSwitch;
    }
    if (unit.unitType == kUnitTypeExternal) {
        lnc_->setEnabled(false);
        rf_->setEnabled(false);
        unit.lnbPower = 0;
    }
    // The flag is inverted: a set bit means that no switch is installed.
    satInstalled_->setChecked(!(unit.unitOptionFlags & kNoSatSwitch));
}

// Offers the transfer button and raises the project's change flag. An external unit is left out,
// since there is nothing to program.
void BaseUnitConfiguration::MarkChanged() {
    if (CurrentRecord().unitType == kUnitTypeExternal) return;
    changesNow_->show();
    unitSettingsChanged = 1;
}

void BaseUnitConfiguration::OnSettingChanged() {
    if (!loading_) MarkChanged();
}

// Writes the flag into the record at once, unlike the other settings, which wait for
// StoreSettings. The update afterwards takes the box back from the record, so that both agree.
void BaseUnitConfiguration::OnSatSwitchInstalled() {
    BaseUnitRecord& unit = CurrentRecord();
    if (satInstalled_->isChecked())
        unit.unitOptionFlags &= uint8_t(~kNoSatSwitch);
    else
        unit.unitOptionFlags |= kNoSatSwitch;
    UpdateSatSwitchControls();
    MarkChanged();
}

// Builds lnbPower from nothing rather than changing single bits, so a bit without a control here
// does not survive. The address is stored as one byte.
void BaseUnitConfiguration::StoreSettings() {
    DoDataExchange();
    BaseUnitRecord& unit = CurrentRecord();
    platform::SetFieldText(unit.unitDescription, description);
    uint8_t power = 0;
    if (lnc_->isChecked()) power |= kLncSupply;
    // The RF box of a Q-8 is hidden but may still be checked from the loaded record, so its bit is
    // masked out here.
    if (rf_->isChecked() && unit.unitType != kUnitTypeQ8) power |= kRfSupply;
    if (fan_->currentIndex() == 1) power |= kFanConstant;
    unit.lnbPower = unit.unitType == kUnitTypeExternal ? 0 : power; // no unit, no supply to switch
    Header().busAddress[currentUnit] = uint8_t(busAddressValue);
}

// OK writes to the project record only; nothing is sent to the unit.
void BaseUnitConfiguration::accept() {
    StoreSettings();
    QDialog::accept();
}

// Stores first because the unit is to receive what the record holds. The record keeps the new
// settings even if the unit is not identified or the transfer fails.
void BaseUnitConfiguration::OnProgramChangesNow() {
    StoreSettings();
    if (!bus::IdentifyBaseUnit()) return;
    const int done = bus::TransferRemoteSupply(0x51, currentUnit, true);
    // A unit without the supply switch takes the word without the supply
    // bits, and the record with it: the boxes show what was sent, so that
    // OK does not store them again.
    const uint8_t power = CurrentRecord().lnbPower;
    lnc_->setChecked(power & kLncSupply);
    rf_->setChecked(power & kRfSupply);
    // This test stands after the boxes are refreshed, so they match the record after a failure
    // too. The button then stays visible for another try.
    if (!done) return;
    MessageBox(QStringLiteral("Parameters programmed successfully!"), QStringLiteral("Information"),
               MB_OK | MB_ICONINFORMATION);
    changesNow_->hide();
}

// Gives the connected unit a new address: checks the range, asks the user to leave one unit on the
// bus, makes sure that nobody answers at the new address, then reads from the unit and moves it.
// Each step can end the method, and the move comes last, so an early exit leaves the address
// unchanged.
void BaseUnitConfiguration::OnProgramBusAddress() {
    DoDataExchange();
    const uint8_t to = uint8_t(busAddressValue);
    if (!((to >= 1 && to <= 20) || to == kNoOwnBusAddress)) {
        MessageBox(QStringLiteral("The new bus address is invalid!") +
                       QStringLiteral("\n\n Valid address range: 1-20, 241 !"),
                   QStringLiteral("Invalid bus address!"), MB_OK | MB_ICONWARNING);
        busAddress_->setFocus();
        return;
    }
    if (MessageBox(QStringLiteral("Only one base unit may be connected!"), QStringLiteral("Read bus address"),
                   MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (BusAddressAnswers(to)) {
        MessageBox(QStringLiteral("The new bus address '%1' is already in use!").arg(to),
                   QStringLiteral("Program bus address!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    bus::WaitInterruptible(1000);
    uint8_t data[4] = {};
    // The last argument is 0 where the configuration telegrams pass the unit's stored address, so
    // this does not depend on the project knowing the present one. Any result but 0 stops before
    // the move.
    if (bus::SendTelegram(0x10, 0, 0, data, 0) != 0) return;
    MoveBusAddress(data[0], to);
}

void BaseUnitConfiguration::OnReadUnknownBusAddress() {
    ReadUnknownBusAddress(QStringLiteral("Only one device may be connected!"),
                          QStringLiteral("The bus address of the connected device: '%1'"));
}

// Reads the number of power supplies from the unit and unlocks the controls for changing it. If
// the unit is not identified or the telegram fails, the controls stay as they were.
void BaseUnitConfiguration::OnReadConfiguration() {
    if (!bus::IdentifyBaseUnit()) return;
    uint8_t data[4] = {};
    if (bus::SendTelegram(0xF0, currentUnit, 0, data, Header().busAddress[currentUnit]) != 0) return;
    // Bit 7 of the first byte tells two supplies from one: 0xC0 means two, 0x40 one.
    const bool two = data[0] & 0x80;
    // The two buttons exclude each other, so the call that passes true settles the state; Qt
    // ignores unchecking the button that is currently checked.
    oneSupply_->setChecked(!two);
    twoSupplies_->setChecked(two);
    oneSupply_->setEnabled(true);
    twoSupplies_->setEnabled(true);
    programConfig_->setEnabled(true);
}

void BaseUnitConfiguration::OnProgramConfiguration() {
    // Bit 6 is always sent and bit 7 carries the choice: 0x40 for one supply, 0xC0 for two.
    // OnReadConfiguration tests the same bit 7.
    uint8_t data[4] = {uint8_t(0x40 | (twoSupplies_->isChecked() ? 0x80 : 0)), 0x00};
    if (bus::SendTelegram(0xF1, currentUnit, 0, data, Header().busAddress[currentUnit]) != 0) return;
    MessageBox(QStringLiteral("Power supply configuration programmed successfully!"),
               QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
}
