/*
 * Matches the adjustment dialog to the card type and moves its values between record bytes, entry
 * fields and card. The constructor builds the full set of controls once; OnInitDialog then picks
 * the visible ones and leaves that choice in area_ and rfCount_. ShowRecord and StoreRecord branch
 * on these two members, so OnInitDialog has to run before either. ReadFromCard and WriteToCard
 * choose by type between TLV messages per output and plain telegrams with the card info block. The
 * RF list depends on start_, which a read can change, so FillLevelLists runs again there.
 */
#include "unit/measure/pegelanpassung_dlg.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "link/unit_ident.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/project_record.h"
#include "project/router_record.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace field = project::card_field;
using project::Channel;

namespace lv = project::levels;

namespace {

bool In(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}
// Decides the transport: these types exchange their levels as TLV items, one per output, while the
// others use telegrams and the card info block.
bool TlvLevels(uint8_t t) {
    return In(t, 0xC0, 0xC3) || In(t, 0xF8, 0xFC);
}
// A subset of TlvLevels. Outputs 3 and 4 of these types live in the extended card record, not in
// the card bytes.
bool FourLevels(uint8_t t) {
    return t == 0xC0 || t == 0xC3;
}
// Tested after the calibration types in OnInitDialog, so a type matching both would get the
// calibration fields.
bool IfLevelType(uint8_t t) {
    return t == 0x71 || In(t, 0x78, 0x7C) || In(t, 0x90, 0x94) || t == 0xD0 || t == 0xF2 || t == 0xF5 ||
           t == 0xF6;
}
// One RF level and neither group box. 0x4D, 0x6C and 0x6D are caught one branch earlier in
// OnInitDialog, just to get a different label.
bool OneLevelNoArea(uint8_t t) {
    return t == 0x4D || t == 0x6C || t == 0x6D || t == 0x62 || t == 0xD1 || t == 0xD2 || In(t, 0xD4, 0xD7) ||
           t == 0xE6 || t == 0xF4 || t == 0xF7;
}
// Start value from the card's firmware (read back before the levels).
bool StartFromFirmware(uint8_t t) {
    return t == 0xD3 || t == 0xD8 || In(t, 0xE0, 0xE3) || t == 0xE7;
}

uint8_t Address(int unit) {
    return project::Header().busAddress[unit];
}

} // namespace

// Creates controls for the largest layout of every card family; nothing here depends on type_.
// Hiding, renaming and filling are left to OnInitDialog.
Pegelanpassung::Pegelanpassung(QWidget* parent) : LevelDialog(205, parent) {
    setWindowTitle(QStringLiteral("Adjustment"));
    auto* layout = new QVBoxLayout(this);
    auto* rfGrid = new QGridLayout;
    const int rfIds[4] = {1575, 1582, 1583, 1584}, rfLabelIds[4] = {1590, 1591, 1592, 1593};
    const char* rfTexts[4] = {"Channel A+B:", "Channel B:", "Channel 2A:", "Channel 2B:"};
    for (int k = 0; k < 4; ++k) {
        rf_[k] = NewCombo(rfIds[k]);
        rfLabels_[k] = Numbered(LabelFor(QString::fromLatin1(rfTexts[k]), rf_[k], this), rfLabelIds[k]);
        rfGrid->addWidget(rfLabels_[k], k, 0);
        rfGrid->addWidget(rf_[k], k, 1);
    }
    layout->addLayout(rfGrid);
    auto* areas = new QHBoxLayout;
    groupA_ = Numbered(new QGroupBox(QStringLiteral("Channel A"), this), 1644);
    groupB_ = Numbered(new QGroupBox(QStringLiteral("Channel B"), this), 1645);
    const int tIds[4] = {1576, 1577, 1578, 1579}, tLabelIds[4] = {1637, 1638, 1639, 1640};
    for (int channel = 0; channel < 2; ++channel) {
        QGroupBox* group = channel == 0 ? groupA_ : groupB_;
        auto* grid = new QGridLayout(group);
        for (int j = 0; j < 2; ++j) {
            // Even indexes are the first row of a channel and odd ones the second: channel 1, row
            // 0 gives k = 2, the T1 level of channel B. The tests on k % 2 further down rely on
            // this.
            const int k = 2 * channel + j;
            t_[k] = NewCombo(tIds[k]);
            tLabels_[k] = Numbered(
                LabelFor(j == 0 ? QStringLiteral("T1-Level:") : QStringLiteral("T2-Level:"), t_[k], group),
                tLabelIds[k]);
            grid->addWidget(tLabels_[k], j, 0);
            grid->addWidget(t_[k], j, 1);
        }
        offsets_[channel] = Numbered(new QLineEdit(group), channel == 0 ? 1883 : 1884);
        // Seven characters are just enough for the longest valid entry, "-120,00".
        offsets_[channel]->setMaxLength(7);
        kHz_[channel] = Numbered(new QLabel(QStringLiteral("kHz"), group), channel == 0 ? 1881 : 1882);
        // Shares row 0 with the first level combo. In calibration mode the combo is hidden and its
        // label is reused to name this field.
        grid->addWidget(offsets_[channel], 0, 2);
        grid->addWidget(kHz_[channel], 0, 3);
        areas->addWidget(group);
    }
    layout->addLayout(areas);
    layout->addLayout(ButtonRow());
}

// Rebuilds the RF list from type_ and start_, so both must be current before the call. All RF
// combos share the one rfList_, which ShowRecord and StoreRecord later use to translate between
// entry and byte.
void Pegelanpassung::FillLevelLists() {
    rfList_ = lv::RfLevelList(type_, start_);
    Fill(rf_[0], rfList_);
    // Must name the same types that get a second label in OnInitDialog. A type added only there
    // would show a second combo that was never filled.
    const bool second = type_ == 0x58 || type_ == 0xA0 || type_ == 0xA1 || In(type_, 0xC0, 0xC3) ||
                        type_ == 0xDA || type_ == 0xDB || type_ == 0xE4 || type_ == 0xE5 ||
                        In(type_, 0xF8, 0xFC);
    if (second) Fill(rf_[1], rfList_);
    if (FourLevels(type_)) {
        Fill(rf_[2], rfList_);
        Fill(rf_[3], rfList_);
    }
}

void Pegelanpassung::OnInitDialog() {
    write_->setEnabled(true);
    rf_[0]->setEnabled(true);
    offsets_[0]->setEnabled(true);
    offsets_[1]->setEnabled(true);
    // Has to precede FillLevelLists, which builds the entries from start_.
    start_ = lv::LevelStart(type_);
    FillLevelLists();

    // A name left null hides its row. The first matching branch decides both the labels and area_,
    // so the order of the tests counts: 0xE4 and 0xE5 come before the general calibration test
    // because they have two RF levels, not one.
    const char* names[4] = {nullptr, nullptr, nullptr, nullptr};
    area_ = Area::None;
    if (FourLevels(type_)) {
        names[0] = "Channel A1:", names[1] = "Channel A2:", names[2] = "Channel B1:",
        names[3] = "Channel B2:";
    } else if (type_ == 0xC1 || type_ == 0xC2 || In(type_, 0xF8, 0xFC) || type_ == 0xDA || type_ == 0xDB ||
               type_ == 0xA0 || type_ == 0xA1) {
        names[0] = "Channel A:", names[1] = "Channel B:";
    } else if (type_ == 0x58) {
        names[0] = "Channel pair 1:", names[1] = "Channel pair 2:";
    } else if (type_ == 0xE4 || type_ == 0xE5) {
        names[0] = "Kanal A:", names[1] = "Channel B:";
        area_ = Area::Calibration;
    } else if (lv::CalibrationType(type_)) {
        names[0] = "Channel A+B:";
        area_ = Area::Calibration;
    } else if (IfLevelType(type_)) {
        names[0] = "Channel A+B:";
        area_ = Area::IfLevels;
    } else if (type_ == 0x4D || type_ == 0x6C || type_ == 0x6D) {
        names[0] = "Channel:";
    } else if (OneLevelNoArea(type_)) {
        names[0] = type_ == 0x62 || type_ == 0xF4 || type_ == 0xF7 ? "Channel A:" : "Channel A+B:";
    } else {
        // Fallback for every type not named above: one RF level plus T1 and T2 for both channels.
        names[0] = "Channel A+B:";
        area_ = Area::SoundLevels;
    }
    // Names are filled from index 0 without gaps, so the count also tells which rows are in use;
    // ShowRecord and StoreRecord test it for a second output.
    rfCount_ = 0;
    for (int k = 0; k < 4; ++k) {
        const bool shown = names[k] != nullptr;
        if (shown) {
            ++rfCount_;
            rfLabels_[k]->setText(QString::fromLatin1(names[k]));
            rf_[k]->setAccessibleName(AccessibleText(rfLabels_[k]->text()));
        }
        rfLabels_[k]->setVisible(shown);
        rf_[k]->setVisible(shown);
    }

    tList_ = area_ == Area::IfLevels ? lv::IfLevelList() : lv::SoundLevelList();
    const bool areaShown = area_ != Area::None;
    groupA_->setVisible(areaShown);
    groupB_->setVisible(areaShown);
    for (int k = 0; k < 4; ++k) {
        const bool t2 = k % 2 == 1;
        // Sound levels use all four combos, IF levels just k = 0 and 2, calibration none. A combo
        // that is not used gets an empty list.
        bool combo = area_ == Area::SoundLevels || (area_ == Area::IfLevels && !t2);
        Fill(t_[k], combo ? tList_ : lv::LevelList());
        t_[k]->setVisible(combo);
        // The first-row label stays visible in calibration mode although its combo is hidden,
        // because it then describes the offset field.
        tLabels_[k]->setVisible(combo || (area_ == Area::Calibration && !t2));
        if (area_ == Area::IfLevels && !t2) tLabels_[k]->setText(QStringLiteral("IF-Level:"));
        if (area_ == Area::Calibration && !t2) tLabels_[k]->setText(QStringLiteral("RF-Offset:"));
        const QString channel = k < 2 ? QStringLiteral("Channel A ") : QStringLiteral("Channel B ");
        // Taken from the label after its text was changed, so the spoken name says "IF-Level"
        // where the label does.
        t_[k]->setAccessibleName(channel + AccessibleText(tLabels_[k]->text()));
    }
    const bool calibration = area_ == Area::Calibration;
    if (calibration) {
        groupA_->setTitle(QStringLiteral("Channel A  (Calibration)"));
        groupB_->setTitle(QStringLiteral("Channel B  (Calibration)"));
    }
    for (int channel = 0; channel < 2; ++channel) {
        offsets_[channel]->setVisible(calibration);
        kHz_[channel]->setVisible(calibration);
        offsets_[channel]->setAccessibleName(
            (channel == 0 ? QStringLiteral("Channel A ") : QStringLiteral("Channel B ")) +
            QStringLiteral("RF-Offset"));
    }
    // Comes last because selecting entries needs the filled lists, area_ and rfCount_.
    ShowRecord();
}

void Pegelanpassung::ShowRecord() {
    project::CardRecord& card = project::Card(unit_, slot_);
    const bool calibration = lv::CalibrationType(type_);
    // Calibration types store the RF level as a signed byte: 0xFB is looked up as -5 for them and
    // as 251 for the others.
    auto level = [&](uint8_t b) { return calibration ? int(int8_t(b)) : int(b); };
    Show(rf_[0], rfList_, level(card.byte(field::kLevels)));
    if (FourLevels(type_)) {
        project::ExtendedCardRecord& ext = project::Extended(unit_, slot_);
        // Output 2 of a four-level type sits in the channel A byte that other types use for T1 or
        // the IF level. That is why this case is separate from the two-output case, which reads
        // the channel B byte.
        Show(rf_[1], rfList_, card.byte(field::kLevels, Channel::A, 1));
        Show(rf_[2], rfList_, project::ExtOutput(ext, 3).rfLevel);
        Show(rf_[3], rfList_, project::ExtOutput(ext, 4).rfLevel);
    } else if (rfCount_ > 1) {
        Show(rf_[1], rfList_, level(card.byte(field::kLevels, Channel::B)));
    }
    if (area_ == Area::SoundLevels) {
        // Same order as t_: T1 A, T2 A, T1 B, T2 B. StoreRecord repeats the order and must stay in
        // step with it.
        uint8_t* const bytes[4] = {
            &card.byte(field::kLevels, Channel::A, 1), &card.byte(field::kLevels, Channel::A, 2),
            &card.byte(field::kLevels, Channel::B, 1), &card.byte(field::kLevels, Channel::B, 2)};
        for (int k = 0; k < 4; ++k)
            Show(t_[k], tList_, *bytes[k]);
    } else if (area_ == Area::IfLevels) {
        Show(t_[0], tList_, card.byte(field::kLevels, Channel::A, 1));
        Show(t_[2], tList_, card.byte(field::kLevels, Channel::B, 1));
    } else if (area_ == Area::Calibration) {
        // The offset is a signed 16-bit number, high byte first. Bytes 0xFF and 0x38 join to
        // 0xFF38, and the cast to int16_t turns that into -200; without it the value would read
        // 65336.
        offsets_[0]->setText(QString::fromStdString(lv::FormatRfOffset(int16_t(uint16_t(
            card.byte(field::kLevels, Channel::A, 1) << 8 | card.byte(field::kLevels, Channel::A, 2))))));
        offsets_[1]->setText(QString::fromStdString(lv::FormatRfOffset(int16_t(uint16_t(
            card.byte(field::kLevels, Channel::B, 1) << 8 | card.byte(field::kLevels, Channel::B, 2))))));
    }
}

// Call it for channel A first with checkB false, then for B with checkB true, since the second
// call compares with the A value remembered by the first. `value` is set even when the entry is
// refused, so use it only after a return of 1.
int Pegelanpassung::CheckRfOffset(const QString& text, bool checkB, int& value) {
    value = lv::ParseRfOffset(text.toStdString());
    if (value < -lv::kRfOffsetLimit || value > lv::kRfOffsetLimit) {
        platform::MessageBox(
            QStringLiteral("One entered RF-Offset is invalid!\n\nValid inputs: -120,00 to 120,00 kHz"),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    // One-sided rule: A = -60 and B = 70 kHz differ by 130 and are refused, while A = 70 and B =
    // -60 give -130 and pass.
    if (checkB && value - lastOffsetA_ > lv::kRfOffsetLimit) {
        platform::MessageBox(
            QStringLiteral("The setting range of the RF-Offset values is invalid!\n\nValid setting "
                           "range: (HF-Offset B - HF-Offset A) <= 120 kHz"),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    // Remembered only after A has passed its own range check.
    if (!checkB) lastOffsetA_ = value;
    return 1;
}

// Mirror image of ShowRecord: each field goes back to the byte it was shown from, under the same
// type and area tests. A change of layout in one needs the same change in the other.
bool Pegelanpassung::StoreRecord() {
    project::CardRecord& card = project::Card(unit_, slot_);
    Store(rf_[0], rfList_, card.byte(field::kLevels));
    if (FourLevels(type_)) {
        project::ExtendedCardRecord& ext = project::Extended(unit_, slot_);
        Store(rf_[1], rfList_, card.byte(field::kLevels, Channel::A, 1));
        Store(rf_[2], rfList_, project::ExtOutput(ext, 3).rfLevel);
        Store(rf_[3], rfList_, project::ExtOutput(ext, 4).rfLevel);
    } else if (rfCount_ > 1) {
        Store(rf_[1], rfList_, card.byte(field::kLevels, Channel::B));
    }
    // Only the fields this type shows: bytes 397-403 mean other things elsewhere.
    if (area_ == Area::SoundLevels) {
        uint8_t* const bytes[4] = {
            &card.byte(field::kLevels, Channel::A, 1), &card.byte(field::kLevels, Channel::A, 2),
            &card.byte(field::kLevels, Channel::B, 1), &card.byte(field::kLevels, Channel::B, 2)};
        for (int k = 0; k < 4; ++k)
            Store(t_[k], tList_, *bytes[k]);
    } else if (area_ == Area::IfLevels) {
        Store(t_[0], tList_, card.byte(field::kLevels, Channel::A, 1));
        Store(t_[2], tList_, card.byte(field::kLevels, Channel::B, 1));
    } else if (area_ == Area::Calibration) {
        int a = 0, b = 0;
        // B is not checked once A is refused, so at most one box appears, and the four offset
        // bytes change together or not at all.
        if (CheckRfOffset(offsets_[0]->text(), false, a) && CheckRfOffset(offsets_[1]->text(), true, b)) {
            // High byte first, as ShowRecord expects: -200 becomes 0xFF38 and is stored as 0xFF,
            // then 0x38.
            card.byte(field::kLevels, Channel::A, 1) = uint8_t(uint16_t(a) >> 8);
            card.byte(field::kLevels, Channel::A, 2) = uint8_t(a);
            card.byte(field::kLevels, Channel::B, 1) = uint8_t(uint16_t(b) >> 8);
            card.byte(field::kLevels, Channel::B, 2) = uint8_t(b);
        }
    }
    return true; // a refused offset keeps its bytes; the rest is stored and may be written
}

// Uses the same test that selects TLV transfer in ReadFromCard and WriteToCard, so the three agree
// on the types concerned.
bool Pegelanpassung::PausesWrites() const {
    return TlvLevels(type_);
}

// Stops with false at the first step that fails; the base unit has to be identified before
// anything is asked of the card.
bool Pegelanpassung::ReadFromCard() {
    if (!bus::IdentifyBaseUnit()) return false;
    if (TlvLevels(type_)) {
        // 0xFB and 0xFC use tag 77, the other TLV types 69. WriteToCard makes the same choice, and
        // the two must match.
        const int tag = type_ == 0xFB || type_ == 0xFC ? 77 : 69;
        const int outputs = FourLevels(type_) ? 4 : 2;
        for (int output = 1; output <= outputs; ++output)
            if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 3, tag, output, 0) != 0) return false;
        return true;
    }
    if (bus::SendTelegram(0x00, unit_, slot_, nullptr, Address(unit_)) != bus::kResultOk) return false;
    if (StartFromFirmware(type_)) {
        if (bus::SendTelegram(230, unit_, slot_, &project::g_project.unitIdent[unit_].cards[slot_].cardType,
                              Address(unit_)) != bus::kResultOk)
            return false;
        // Versions from 35 up start the list at 5.0, version 34 and below at 0.0. This replaces
        // the value OnInitDialog took from the type alone, so the list has to be rebuilt at once.
        start_ = bus::CardVersion(unit_, slot_) > 34 ? 5.0 : 0.0;
        FillLevelLists();
    }
    // The block and TLV functions report success as 0, whereas SendTelegram is compared with
    // kResultOk.
    return bus::ReadCardInfoBlock(unit_, slot_) == 0;
}

void Pegelanpassung::AfterRead() {
    write_->setEnabled(true);
    rf_[0]->setEnabled(true);
    offsets_[0]->setEnabled(true);
    offsets_[1]->setEnabled(true);
}

// Sends what the record holds, not what the fields show, so StoreRecord has to run first.
bool Pegelanpassung::WriteToCard() {
    if (TlvLevels(type_)) {
        const int tag = type_ == 0xFB || type_ == 0xFC ? 77 : 69;
        const int outputs = FourLevels(type_) ? 4 : 2;
        // One message with an item per output.
        for (int output = 1; output <= outputs; ++output) {
            // Two outputs give start, append-write; four give start, append, append, append-write.
            // There are at least two outputs, so the first item is never also the last.
            const int mode = output == 1         ? bus::kTlvStart
                             : output == outputs ? bus::kTlvAppendWrite
                                                 : bus::kTlvAppend;
            if (bus::TransferTlvMessage(unit_, slot_, mode, 4, tag, output, 0) != 0) return false;
        }
        return true;
    }
    // The block goes out first; if that fails, the closing telegram is not sent.
    if (bus::WriteCardInfoBlock(unit_, slot_) != 0) return false;
    // These types need telegram 0x03 after the block, and the write counts as successful only if
    // that is accepted too.
    if (type_ == 0x4D || type_ == 0x57 || type_ == 0x58 || type_ == 0x6D || type_ == 0xA0 || type_ == 0xA1)
        return bus::SendTelegram(0x03, unit_, slot_, nullptr, Address(unit_)) == bus::kResultOk;
    return true;
}
