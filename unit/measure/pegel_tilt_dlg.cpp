/*
 * Edits level and tilt for the outputs of one card, with both lists kept in step by output number.
 * OnInitDialog fills the combos, words the labels by card type and hides the unused ones;
 * ShowRecord and StoreRecord then work on the first Outputs() pairs. Levels lie in two places,
 * which LevelByte conceals, while the tilts lie together in the card information. Reads and writes
 * go output by output, and writes keep the base's pause. The tilt group starts hidden and opens
 * with a click on the first level label.
 */
#include "unit/measure/pegel_tilt_dlg.h"

#include "link/tlv_transfer.h"
#include "link/unit_ident.h"
#include "project/card_record_fields.h"
#include "project/project_record.h"
#include "project/router_record.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace field = project::card_field;
using project::Channel;

namespace lv = project::levels;

namespace {

bool OneOutput(uint8_t t) {
    return t == 0x6E || t == 0x6F;
}

} // namespace

Pegel_Tilt::Pegel_Tilt(QWidget* parent) : LevelDialog(280, parent) {
    setWindowTitle(QStringLiteral("Adjustment"));
    levelList_ = lv::TenthLevelList();
    tiltList_ = lv::TiltList();
    auto* layout = new QVBoxLayout(this);
    auto* levelGroup = Numbered(new QGroupBox(QStringLiteral("RF-Level"), this), 2333);
    tiltGroup_ = Numbered(new QGroupBox(QStringLiteral("Tilt"), this), 2328);
    auto* levelGrid = new QGridLayout(levelGroup);
    auto* tiltGrid = new QGridLayout(tiltGroup_);
    const int levelIds[4] = {1575, 1582, 1583, 1584}, levelLabelIds[4] = {1590, 1591, 1592, 1593};
    const int tiltIds[4] = {2324, 2325, 2326, 2327}, tiltLabelIds[4] = {2329, 2330, 2331, 2332};
    for (int k = 0; k < 4; ++k) {
        levels_[k] = NewCombo(levelIds[k]);
        levelLabels_[k] =
            Numbered(LabelFor(QStringLiteral("Kanal A + B:"), levels_[k], levelGroup), levelLabelIds[k]);
        levelGrid->addWidget(levelLabels_[k], k, 0);
        levelGrid->addWidget(levels_[k], k, 1);
        tilts_[k] = NewCombo(tiltIds[k]);
        tiltLabels_[k] = Numbered(LabelFor(QString(), tilts_[k], tiltGroup_), tiltLabelIds[k]);
        tiltGrid->addWidget(tiltLabels_[k], k, 0);
        tiltGrid->addWidget(tilts_[k], k, 1);
    }
    // A QLabel has no clicked signal, so the dialog filters its events; the hand cursor is the
    // only hint that it can be pressed.
    levelLabels_[0]->installEventFilter(this);
    levelLabels_[0]->setCursor(Qt::PointingHandCursor);
    layout->addWidget(levelGroup);
    layout->addWidget(tiltGroup_);
    layout->addLayout(ButtonRow());
}

int Pegel_Tilt::Outputs() const {
    return lv::TiltOutputs(type_);
}

// Returns a reference into the project's records, so assigning through it changes the stored
// level. Outputs 1 and 2 are bytes 0 and 1 of the card information; higher numbers go to the
// extended record's output table.
uint8_t& Pegel_Tilt::LevelByte(int output) {
    project::CardRecord& card = project::Card(unit_, slot_);
    if (output == 1) return card.byte(field::kCardInfo, Channel::A, 0);
    if (output == 2) return card.byte(field::kCardInfo, Channel::A, 1);
    return project::ExtOutput(project::Extended(unit_, slot_), output).rfLevel;
}

void Pegel_Tilt::OnInitDialog() {
    write_->setEnabled(true);
    levels_[0]->setEnabled(true);
    for (int k = 0; k < 4; ++k) {
        // An empty list for unused outputs. The first two combos are filled for any type, because
        // the condition groups as (k < Outputs() || k < 2) before the choice is made.
        lv::LevelList none;
        Fill(levels_[k], k < Outputs() || k < 2 ? levelList_ : none);
        Fill(tilts_[k], k < Outputs() || k < 2 ? tiltList_ : none);
    }
    struct Labels {
        const char *level1, *level2, *tilt1, *tilt2, *level3, *level4, *tilt3, *tilt4;
    };
    // A null text means that the label and its combo are hidden. Types not named below keep these
    // two-output texts.
    Labels l{"Channel A1:", "Channel A2:", "Kanal A1:", "Kanal B2:", nullptr, nullptr, nullptr, nullptr};
    if (type_ == 0x98 || type_ == 0x99)
        l = {"Channel A:", "Channel B:", "Kanal A:", "Kanal B:", nullptr, nullptr, nullptr, nullptr};
    else if (type_ == 0x95 || type_ == 0x96)
        l.level3 = "Channel B1:", l.level4 = "Channel B2:", l.tilt3 = "Kanal B1:", l.tilt4 = "Kanal B2:";
    else if (type_ == 0x97)
        l.level3 = "Channel A3:", l.level4 = "Channel A4:", l.tilt3 = "Kanal A3:", l.tilt4 = "Kanal A4:";
    else if (OneOutput(type_))
        l = {"Channel:", nullptr, "Channel:", nullptr, nullptr, nullptr, nullptr, nullptr};
    // Reorders the texts by output, so that index k matches levels_[k] and tilts_[k].
    const char* levelTexts[4] = {l.level1, l.level2, l.level3, l.level4};
    const char* tiltTexts[4] = {l.tilt1, l.tilt2, l.tilt3, l.tilt4};
    for (int k = 0; k < 4; ++k) {
        const bool shown = levelTexts[k] != nullptr;
        if (shown) {
            levelLabels_[k]->setText(QString::fromLatin1(levelTexts[k]));
            levels_[k]->setAccessibleName(AccessibleText(levelLabels_[k]->text()));
        }
        if (tiltTexts[k]) {
            tiltLabels_[k]->setText(QString::fromLatin1(tiltTexts[k]));
            // Level and tilt may carry the same label, such as "Channel:" on one-output cards; the
            // prefix keeps their accessible names apart.
            tilts_[k]->setAccessibleName(QStringLiteral("Tilt ") + AccessibleText(tiltLabels_[k]->text()));
        }
        levelLabels_[k]->setVisible(shown);
        levels_[k]->setVisible(shown);
        tiltLabels_[k]->setVisible(tiltTexts[k] != nullptr);
        tilts_[k]->setVisible(tiltTexts[k] != nullptr);
    }
    // Flag and group must start equal, or the first click would seem to do nothing.
    tiltShown_ = false;
    tiltGroup_->hide();
    ShowRecord();
}

void Pegel_Tilt::OnToggleTilt() {
    tiltShown_ = !tiltShown_;
    tiltGroup_->setVisible(tiltShown_);
}

bool Pegel_Tilt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == levelLabels_[0] && event->type() == QEvent::MouseButtonPress) {
        OnToggleTilt();
        // The press is consumed, so the label does not handle it as well.
        return true;
    }
    return LevelDialog::eventFilter(watched, event);
}

void Pegel_Tilt::ShowRecord() {
    const project::CardRecord& card = project::Card(unit_, slot_);
    for (int output = 1; output <= Outputs(); ++output) {
        Show(levels_[output - 1], levelList_, LevelByte(output));
        // Tilts start at byte 4 of the card information: output 1 uses byte 4 and output 4 byte 7.
        // They are signed, so 0xFF shows as -1, whereas the level above is passed unsigned.
        Show(tilts_[output - 1], tiltList_, int8_t(card.byte(field::kCardInfo, Channel::A, 3 + output)));
    }
}

bool Pegel_Tilt::StoreRecord() {
    project::CardRecord& card = project::Card(unit_, slot_);
    for (int output = 1; output <= Outputs(); ++output) {
        Store(levels_[output - 1], levelList_, LevelByte(output));
        // This runs even while the tilt group is hidden. The combo still holds what ShowRecord
        // selected, so an untouched tilt is stored back unchanged.
        Store(tilts_[output - 1], tiltList_, card.byte(field::kCardInfo, Channel::A, 3 + output));
    }
    return true;
}

bool Pegel_Tilt::ReadFromCard() {
    // The base unit is identified once, before the messages for the outputs.
    if (!bus::IdentifyBaseUnit()) return false;
    for (int output = 1; output <= Outputs(); ++output)
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 3, 69, output, 0) != 0) return false;
    // Reached only when each output has answered. After a failure the later outputs are not asked,
    // and OnReadParameters leaves the controls as they were.
    return true;
}

void Pegel_Tilt::AfterRead() {
    write_->setEnabled(true);
    levels_[0]->setEnabled(true);
}

// A failure ends the loop, so outputs before it have already been sent and those after it have
// not. The false return also keeps the write pause from starting, so the user can try again at
// once.
bool Pegel_Tilt::WriteToCard() {
    // Each output travels as its own message.
    for (int output = 1; output <= Outputs(); ++output)
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvWrite, 4, 69, output, 0) != 0) return false;
    return true;
}
