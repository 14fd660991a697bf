/*
 * Edits a card's sound standard, its two sound carrier frequencies and the carrier levels. The
 * data lives in one of two places: decoder cards use a modulator block of the extended record,
 * other cards a run of bytes in the card record, and ShowRecord and StoreRecord both make that
 * choice through DecoderCard. DoModal prepares the fields before it starts the event loop.
 * Changing the standard, writing and closing all pass through StoreRecord, which checks the
 * entries and can refuse them. The member standard_ links the steps: it selects the carrier list,
 * the state of the second carrier and the permitted level range.
 */
#include "unit/measure/ton_norm_config_dlg.h"

#include "link/card_subcommand.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/decoder_record.h"
#include "project/level_settings.h"
#include "project/project_record.h"
#include "project/project_state.h"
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
#include <cmath>

namespace lv = project::levels;

namespace {

// The fields follow each other without gaps: one byte for the standard, three for each carrier,
// eight for the levels, up to byte 1154. Those 15 bytes are what kDefaults fills in one copy, so
// neither can be rearranged alone.
constexpr int kStandard = 1140;
constexpr int kCarrier1 = 1141;
constexpr int kCarrier2 = 1144;
constexpr int kLevels = 1147; // A1, A2, B1, B2, two bytes each
// Zero means the defaults were not copied yet. It lies outside the copied range, so OnInitDialog
// sets it separately.
constexpr int kInitialised = 1160;
// A2; 5.5 MHz; 5.7421875 MHz; -13.0 dB and -20.0 dB on channels A and B.
constexpr uint8_t kDefaults[15] = {0x00, 0xA7, 0xD8, 0xC0, 0xAF, 0x3C, 0xD7, 0xFF,
                                   0x7E, 0xFF, 0x38, 0xFF, 0x7E, 0xFF, 0x38};

// Written with a comma and seven decimals because ShowCarrier searches for exactly that form; an
// entry "5,5" would never be found for 5.5 MHz.
const char* const kFirstCarriers[] = {"4,5000000", "5,5000000", "6,0000000", "6,5000000"};
const char* const kSecondA2[] = {"4,7240000", "5,7421875", "6,2578125", "6,7421875"};
const char* const kSecondNicam[] = {"5,8500000", "6,5520000", "6,8750000"};

// Selects the list entry whose text equals the formatted value: 5.5 becomes "5,5000000" and picks
// the second first-carrier entry. A frequency not in the list is shown as free text.
void ShowCarrier(QComboBox* combo, double mhz) {
    const QString text = QString::fromStdString(lv::CommaText("%.7f", mhz));
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else {
        // Index first, text second: setting the index to -1 empties the edit line of an editable
        // combo, so the reverse order would lose the value.
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
}

} // namespace

// Unit, slot and type are fixed here, so a later change of the current card does not redirect an
// open dialog. `caption` and `output` are first used after construction and can be set until
// DoModal is called.
TonNormConfig::TonNormConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog238"));
    setWindowTitle(QStringLiteral("Settings of the sound standard"));
    unit_ = project::currentUnit;
    slot_ = project::currentSlot;
    type_ = project::Card(unit_, slot_).cardType;
    auto* layout = new QVBoxLayout(this);

    auto* standards = new QGroupBox(QStringLiteral("Sound standard"), this);
    auto* standardRow = new QHBoxLayout(standards);
    standardGroup_ = new QButtonGroup(this);
    const int radioIds[3] = {1810, 1811, 1814};
    const char* radioTexts[3] = {"A2", "NICAM", "NICAM I"};
    for (int k = 0; k < 3; ++k) {
        radios_[k] = Numbered(new QRadioButton(QString::fromLatin1(radioTexts[k]), standards), radioIds[k]);
        radios_[k]->setAccessibleName(radios_[k]->text());
        // The button id is the stored value of the standard: 0 for A2, 1 for NICAM, 2 for NICAM I.
        // StoreRecord writes checkedId() straight into the record, so the order of the buttons
        // must not change.
        standardGroup_->addButton(radios_[k], k);
        standardRow->addWidget(radios_[k]);
        // Uses clicked, which setChecked() does not emit; ShowRecord can therefore set the buttons
        // without triggering another store.
        connect(radios_[k], &QRadioButton::clicked, this, &TonNormConfig::OnStandardChanged);
    }
    layout->addWidget(standards);

    auto* offsets = new QGroupBox(QStringLiteral("Sound carrier offset"), this);
    auto* offsetGrid = new QGridLayout(offsets);
    for (int k = 0; k < 2; ++k) {
        carriers_[k] = Numbered(new QComboBox(offsets), 1808 + k);
        carriers_[k]->setEditable(true);
        offsetGrid->addWidget(LabelFor(QStringLiteral("%1. Carrier:").arg(k + 1), carriers_[k], offsets), k,
                              0);
        offsetGrid->addWidget(carriers_[k], k, 1);
        offsetGrid->addWidget(new QLabel(QStringLiteral("MHz"), offsets), k, 2);
        carriers_[k]->setAccessibleName(QStringLiteral("%1. Carrier offset").arg(k + 1));
    }
    layout->addWidget(offsets);

    auto* levelRow = new QHBoxLayout;
    groupA_ = Numbered(new QGroupBox(QStringLiteral("Sound carrier level - Channel A"), this), 2292);
    groupB_ = Numbered(new QGroupBox(QStringLiteral("Sound carrier level - Channel B"), this), 2291);
    const int editIds[4] = {1806, 1807, 1816, 1817};
    const int labelIdsB[2] = {2287, 2288};
    for (int k = 0; k < 4; ++k) {
        QGroupBox* group = k < 2 ? groupA_ : groupB_;
        // The grid is created on the first pass for a group (k = 0 and 2) and found again on the
        // second. The cast holds because no other layout type is ever set on these groups.
        auto* grid = group->layout() ? static_cast<QGridLayout*>(group->layout()) : new QGridLayout(group);
        levels_[k] = Numbered(new QLineEdit(group), editIds[k]);
        levels_[k]->setMaxLength(5);
        QLabel* label = LabelFor(QStringLiteral("%1. Carrier:").arg(k % 2 + 1), levels_[k], group);
        QLabel* unit = new QLabel(QStringLiteral("dB"), group);
        // Only the channel B texts get control numbers: k = 2 gives 2287 for the label and 2289
        // for the unit, k = 3 gives 2288 and 2290.
        if (k >= 2) {
            Numbered(label, labelIdsB[k - 2]);
            Numbered(unit, labelIdsB[k - 2] + 2);
        }
        levels_[k]->setAccessibleName(
            QStringLiteral("%1. Carrier level channel %2").arg(k % 2 + 1).arg(k < 2 ? 'A' : 'B'));
        grid->addWidget(label, k % 2, 0);
        grid->addWidget(levels_[k], k % 2, 1);
        grid->addWidget(unit, k % 2, 2);
    }
    levelRow->addWidget(groupA_);
    levelRow->addWidget(groupB_);
    layout->addLayout(levelRow);

    auto* buttons = new QHBoxLayout;
    read_ = Numbered(new QPushButton(QStringLiteral("Parameter &read"), this), 1812);
    write_ = Numbered(new QPushButton(QStringLiteral("Parameter &write"), this), 1813);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {read_, write_, close})
        b->setAccessibleName(AccessibleText(b->text()));
    read_->hide();
    write_->hide();
    write_->setEnabled(false);
    close->setDefault(true);
    connect(read_, &QPushButton::clicked, this, &TonNormConfig::OnReadParameters);
    connect(write_, &QPushButton::clicked, this, &TonNormConfig::OnWriteParameters);
    // Close runs accept(), so it stores the entries first and keeps the dialog open when one is
    // refused.
    connect(close, &QPushButton::clicked, this, &TonNormConfig::accept);
    buttons->addStretch();
    buttons->addWidget(read_);
    buttons->addWidget(write_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Besides the place of the data, this decides the level limits, the title of the level warning and
// whether channel B is shown.
bool TonNormConfig::DecoderCard() const {
    return type_ >= 0xC6 && type_ <= 0xCE;
}

int TonNormConfig::DoModal() {
    OnInitDialog();
    return exec();
}

void TonNormConfig::OnInitDialog() {
    uint8_t* r = project::Card(unit_, slot_).bytes();
    // Defaults are copied once per card record; the flag then keeps later openings from
    // overwriting values the user has entered.
    if (r[kInitialised] == 0) {
        std::copy(std::begin(kDefaults), std::end(kDefaults), r + kStandard);
        r[kInitialised] = 1;
    }
    if (!caption.isEmpty()) setWindowTitle(caption);
    // These types offer A2 only, and ShowRecord sets standard_ to 0 for them whatever the record
    // byte says.
    if (type_ >= 0xE4 && type_ <= 0xE6) {
        radios_[1]->hide();
        radios_[2]->hide();
    }
    // A decoder output has one pair of levels, so the channel B fields are hidden, and ShowRecord
    // and StoreRecord skip them.
    if (DecoderCard()) {
        groupA_->setTitle(QStringLiteral("Sound carrier level"));
        groupB_->hide();
    }
    ShowRecord();
}

// Needs the current standard_, which picks the second list. Clearing also drops the shown
// frequencies, so the caller has to set them again afterwards, as ShowRecord does.
void TonNormConfig::FillCarrierLists() {
    carriers_[0]->clear();
    carriers_[1]->clear();
    for (const char* text : kFirstCarriers)
        carriers_[0]->addItem(QString::fromLatin1(text));
    if (standard_ == 0)
        for (const char* text : kSecondA2)
            carriers_[1]->addItem(QString::fromLatin1(text));
    else
        for (const char* text : kSecondNicam)
            carriers_[1]->addItem(QString::fromLatin1(text));
}

// The second carrier can be changed for A2 only. With NICAM the disabled field still shows the
// stored frequency, and StoreRecord still reads it back.
void TonNormConfig::EnableSecondCarrier() {
    carriers_[1]->setEnabled(standard_ == 0);
}

void TonNormConfig::ShowRecord() {
    const uint8_t* r = project::Card(unit_, slot_).bytes();
    // A null block stands for "use the card bytes" throughout this method and StoreRecord. The
    // mask keeps the block index within 0 to 3, so output 5 would select block 1.
    project::ModulatorBlock* block =
        DecoderCard() ? &project::Modulator(project::Extended(unit_, slot_), output & 3) : nullptr;
    if (block)
        standard_ = block->audioModulation;
    else if (type_ >= 0xE4 && type_ <= 0xE6)
        standard_ = 0;
    else
        standard_ = r[kStandard] & 3;
    // standard_ must be settled before this point, and the lists must be filled before the
    // carriers are shown, since ShowCarrier searches them.
    EnableSecondCarrier();
    FillCarrierLists();
    ShowCarrier(carriers_[0], block ? block->audio1Carrier : lv::CarrierMhz(r + kCarrier1));
    ShowCarrier(carriers_[1], block ? block->audio2Carrier : lv::CarrierMhz(r + kCarrier2));
    // Levels are kept in tenths of a dB: -130 is shown as "-13,0".
    auto levelText = [](int tenths) { return QString::fromStdString(lv::CommaText("%.1f", tenths / 10.0)); };
    levels_[0]->setText(levelText(block ? block->audio1Level : lv::CarrierLevel(r + kLevels)));
    levels_[1]->setText(levelText(block ? block->audio2Level : lv::CarrierLevel(r + kLevels + 2)));
    if (!block) {
        levels_[2]->setText(levelText(lv::CarrierLevel(r + kLevels + 4)));
        levels_[3]->setText(levelText(lv::CarrierLevel(r + kLevels + 6)));
    }
    for (int k = 0; k < 3; ++k)
        radios_[k]->setChecked(k == standard_);
}

// Both limits are themselves valid. Returns 1 for a valid level; otherwise it shows the warning
// and returns 0.
int TonNormConfig::CheckCarrierLevel(double value, double lowest, double highest, int carrier, int channel) {
    if (value >= lowest && value <= highest) return 1;
    const QString text = QString::fromStdString(platform::FormatC(
        "The %d. Sound carrier is invalid!\n\nValid range: %2.1f... %2.1f dB", carrier, lowest, highest));
    // Channel 0 becomes 10, which is "A" in hexadecimal, and channel 1 becomes "B".
    const QString title = DecoderCard()
                              ? QStringLiteral("Information")
                              : QStringLiteral("Channel %1").arg(QString::number(10 + channel, 16).toUpper());
    platform::MessageBox(text, title, platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

int TonNormConfig::CheckCarrier(double mhz, int carrier, int channel) {
    // Zero is excluded as well. The upper figure in the message is the largest three-byte count:
    // 16777215 steps of 0.5 Hz are 8388607.5 Hz, or 8.3886075 MHz.
    if (mhz > 0 && mhz < lv::kCarrierLimitMhz) return 1;
    // Three bytes of 0.5 Hz hold no more; a wrapped value would tune elsewhere.
    const QString text =
        QStringLiteral("The %1. Sound carrier is invalid!\n\nValid range: 0,0000005... 8,3886075 MHz")
            .arg(carrier);
    platform::MessageBox(text, QStringLiteral("Channel %1").arg(QString::number(10 + channel, 16).toUpper()),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

// Writes to exactly one target: `field` in tenths of a dB for decoder cards, otherwise the two
// bytes at `two`. The tenths are cut toward zero, so "-9,55" is stored as -95. Nothing is written
// when the level is out of range.
int TonNormConfig::StoreLevel(QLineEdit* edit, int carrier, int channel, uint8_t* two, int32_t* field) {
    const double value = lv::ReadCommaNumber(edit->text().toStdString());
    // The limits depend on the standard, so StoreRecord updates standard_ before it stores the
    // levels.
    const lv::LevelRange range = lv::CarrierLevelRange(DecoderCard(), carrier, standard_);
    if (!CheckCarrierLevel(value, range.lowest, range.highest, carrier, channel)) return 0;
    if (field)
        *field = int32_t(std::trunc(value * 10));
    else
        lv::StoreCarrierLevel(value, two);
    return 1;
}

// Stores field by field and returns 0 at the first refusal; what came before is already in the
// record. A bad first level on channel B, for example, leaves the standard, both carriers and the
// channel A levels stored.
int TonNormConfig::StoreRecord() {
    uint8_t* r = project::Card(unit_, slot_).bytes();
    project::ModulatorBlock* block =
        DecoderCard() ? &project::Modulator(project::Extended(unit_, slot_), output & 3) : nullptr;
    const int checked = standardGroup_->checkedId();
    // checkedId() is -1 when no button is checked; the standard loaded last is then kept.
    standard_ = checked < 0 ? standard_ : checked;
    if (block)
        block->audioModulation = uint8_t(standard_);
    else
        r[kStandard] = uint8_t(standard_);
    for (int k = 0; k < 2; ++k) {
        const double mhz = lv::ReadCommaNumber(carriers_[k]->currentText().toStdString());
        // The frequency limit comes from the three-byte form, so it is checked for the card bytes
        // only; the block takes the number in MHz directly.
        if (block) {
            (k == 0 ? block->audio1Carrier : block->audio2Carrier) = mhz;
        } else {
            // Both channels share the carriers, so the warning is always given for channel 0,
            // titled "Channel A".
            if (!CheckCarrier(mhz, k + 1, 0)) return 0;
            lv::StoreCarrier(mhz, r + (k == 0 ? kCarrier1 : kCarrier2));
        }
    }
    if (!StoreLevel(levels_[0], 1, 0, r + kLevels, block ? &block->audio1Level : nullptr)) return 0;
    if (!StoreLevel(levels_[1], 2, 0, r + kLevels + 2, block ? &block->audio2Level : nullptr)) return 0;
    if (!block) {
        if (!StoreLevel(levels_[2], 1, 1, r + kLevels + 4, nullptr)) return 0;
        if (!StoreLevel(levels_[3], 2, 1, r + kLevels + 6, nullptr)) return 0;
    }
    return 1;
}

// Storing first saves typed values before ShowRecord reloads the fields. The new standard is
// written ahead of all checks, so the lists switch even if a later entry is refused; a refused
// entry is then replaced by the stored value.
void TonNormConfig::OnStandardChanged() {
    StoreRecord();
    ShowRecord();
}

void TonNormConfig::OnReadParameters() {
    // The fields are reloaded only if the subcommand succeeds; otherwise the typed entries stay as
    // they are.
    if (bus::SendCardSubCommand(0xAA, unit_, slot_)) ShowRecord();
}

void TonNormConfig::OnWriteParameters() {
    // A refused entry stops the write, so the card is sent nothing until all fields pass.
    if (StoreRecord() == 1) bus::SendCardSubCommand(0xAB, unit_, slot_);
}

// The dialog closes only once everything is stored; after a refusal it stays open with the typed
// text so the user can correct it.
void TonNormConfig::accept() {
    if (StoreRecord() == 1) QDialog::accept();
}
