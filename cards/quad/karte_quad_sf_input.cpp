/*
 * Edits the four input channels of the card, or two for types 0x98 and 0x99, with the widgets as a
 * working copy of the record. OnInitPage fills the selection lists, OnSetActive copies the record
 * into the widgets and OnKillActive writes them back. Handlers that switch a frontend or rewire an
 * input reuse these two, storing first and then loading, so edits in other fields are kept.
 * fourChannels_ is set again on each activation and decides which channels are visited and where
 * their input choice is stored.
 */
#include "cards/quad/karte_quad_sf_input.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "cards/quad/quad_sf_fields.h"
#include "cards/quad/satellite_input_lists.h"
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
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
#include <algorithm>

using namespace project;
using namespace quad_sf;

namespace {

// Control numbers by channel index. Several of these tables follow no steady step, kGroup having
// 2099 before 2098, so the numbers are looked up and not computed.
constexpr int kGroup[4] = {2096, 2097, 2099, 2098};
constexpr int kPacket[4] = {1236, 1237, 1238, 1239};
constexpr int kFrequency[4] = {1211, 1212, 1222, 1225};
constexpr int kInput[4] = {1226, 1227, 1230, 1233};
constexpr int kSearch[4] = {1228, 1229, 1231, 1234};
constexpr int kSymbolRate[4] = {1214, 1216, 1223, 1232};
constexpr int kViterbi[4] = {1215, 1217, 1224, 1235};
constexpr int kFrontend[4] = {1761, 1764, 1768, 1771};
constexpr int kLock[4] = {1760, 1763, 1767, 1770};
constexpr int kStatus[4] = {1765, 1714, 1715, 1716};
constexpr int kQuality[4] = {1759, 1762, 1766, 1769};
constexpr int kInLabel[4] = {2306, 2307, 2308, 2309};
constexpr const char* kChannelTitle[4] = {"Channel A1", "Channel A2", "Channel B1", "Channel B2"};

// The satellite input number (1-16, 0 open) wired to card input k.
int WiredInput(int k) {
    // Five bits are needed because the highest number, 16, is 0x10; a mask of 0x0F would turn it
    // into 0, an open input.
    return EWord(ChannelBlock(k) + 22) & 0x1F;
}

QComboBox* MakeCombo(QWidget* parent, int id) {
    auto* c = Numbered(new QComboBox(parent), id);
    // Takes the width from the minimum length set next and not from the longest entry, so long
    // names cannot widen the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(5);
    return c;
}

} // namespace

Karte_Quad_SF_Input::Karte_Quad_SF_Input(QWidget* parent) : CardPage(259, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* inputs = new QHBoxLayout;
    const char* inTexts[4] = {"In1:", "In2:", "In3:", "In4:"};
    for (int k = 0; k < 4; ++k) {
        in_[k] = MakeCombo(this, 1218 + k);
        in_[k]->setMinimumContentsLength(10); // the page fits a 1024 pixel screen
        inLabel_[k] = Numbered(LabelFor(QString::fromLatin1(inTexts[k]), in_[k], this), kInLabel[k]);
        inputs->addWidget(inLabel_[k]);
        inputs->addWidget(in_[k], 1);
        // activated is emitted for a user's choice and not for setCurrentIndex, so filling the
        // page does not start this handler.
        connect(in_[k], &QComboBox::activated, this, [this] { OnInputSelectionChanged(); });
    }
    layout->addLayout(inputs);

    auto* grid = new QGridLayout;
    for (int c = 0; c < 4; ++c) {
        Channel& ch = ch_[c];
        ch.group = Numbered(new QGroupBox(QString::fromLatin1(kChannelTitle[c]), this), kGroup[c]);
        auto* g = new QGridLayout(ch.group);
        g->setVerticalSpacing(2);
        g->setHorizontalSpacing(4); // two channels side by side within a 1024 pixel screen
        ch.packet = MakeCombo(ch.group, kPacket[c]);
        ch.packet->setMinimumContentsLength(12);
        ch.frequency = Numbered(new QLineEdit(ch.group), kFrequency[c]);
        ch.frequency->setMaxLength(5);
        ch.input = MakeCombo(ch.group, kInput[c]);
        ch.search = MakeCombo(ch.group, kSearch[c]);
        ch.symbolRate = Numbered(new QLineEdit(ch.group), kSymbolRate[c]);
        ch.symbolRate->setMaxLength(6);
        ch.viterbi = MakeCombo(ch.group, kViterbi[c]);
        ch.tsId = Numbered(new QLineEdit(ch.group), 1300 + 2 * c);
        ch.onId = Numbered(new QLineEdit(ch.group), 1301 + 2 * c);
        ch.tsId->setMaxLength(5);
        ch.onId->setMaxLength(5);
        ch.idFormat = Numbered(new QPushButton(QStringLiteral("hex."), ch.group), 1690 + c);
        ch.idFormat->setAccessibleName(QStringLiteral("ID format ") + QString::fromLatin1(kChannelTitle[c]));
        ch.frontend = Numbered(new QCheckBox(QStringLiteral("Frontend active"), ch.group), kFrontend[c]);
        ch.lock = Numbered(new QCheckBox(QStringLiteral("Lock on TS-/ ON-ID"), ch.group), kLock[c]);
        ch.quality = Numbered(new QPushButton(QStringLiteral("Check signal quality"), ch.group), kQuality[c]);
        status_[c] = Numbered(new CLabel(ch.group), kStatus[c]);
        status_[c]->setAccessibleName(QStringLiteral("Status ") + QString::fromLatin1(kChannelTitle[c]));
        int row = 0;
        AddLabelledRow(g, row++, QStringLiteral("Program packet:"), ch.packet, ch.group, 3);
        AddLabelledRow(g, row, QStringLiteral("SAT-Frequency:"), ch.frequency, ch.group);
        g->addWidget(LabelFor(QStringLiteral("Input:"), ch.input, ch.group), row, 2);
        g->addWidget(ch.input, row++, 3);
        AddLabelledRow(g, row, QStringLiteral("Search mode:"), ch.search, ch.group);
        g->addWidget(LabelFor(QStringLiteral("Symbol rate:"), ch.symbolRate, ch.group), row, 2);
        g->addWidget(ch.symbolRate, row++, 3);
        AddLabelledRow(g, row++, QStringLiteral("Viterbi rate:"), ch.viterbi, ch.group);
        AddLabelledRow(g, row, QStringLiteral("TS-ID:"), ch.tsId, ch.group);
        g->addWidget(LabelFor(QStringLiteral("ON-ID:"), ch.onId, ch.group), row, 2);
        g->addWidget(ch.onId, row, 3);
        g->addWidget(ch.idFormat, row++, 4);
        g->addWidget(ch.frontend, row, 0, 1, 2);
        g->addWidget(ch.lock, row++, 2, 1, 2);
        g->addWidget(status_[c], row, 0, 1, 3);
        g->addWidget(ch.quality, row++, 3, 1, 2);
        grid->addWidget(ch.group, c / 2, c % 2);

        connect(ch.packet, &QComboBox::activated, this, [this, c] { OnProgramPacketChosen(c); });
        connect(ch.frontend, &QCheckBox::clicked, this, [this, c] { OnFrontendSwitched(c); });
        connect(ch.idFormat, &QPushButton::clicked, this, &Karte_Quad_SF_Input::OnToggleIdFormat);
        connect(ch.quality, &QPushButton::clicked, this,
                [this, c] { cards::OpenSignalQualityDialog(this, c, &refreshPending); });
    }
    layout->addLayout(grid);
    errorInfo_ = AddErrorInfoRow(this, layout, false);
}

QString Karte_Quad_SF_Input::channelName(int c) const {
    return platform::FieldText(quad_inputs::PacketNameField(c), 21);
}

void Karte_Quad_SF_Input::OnInitPage() {
    refreshPending = false;
    const uint8_t t = Type();
    // Has to be set before the lists are filled: two-channel types get no packet list, and
    // showProgramPacket puts in the one name instead.
    fourChannels_ = t != 0x98 && t != 0x99;
    // Element n of inputNumbers_[k] is the satellite input number behind entry n of box k;
    // selectSatInput depends on that match.
    quad_inputs::FillSatInputCombos(in_, inputNumbers_, 4, false);
    if (fourChannels_) FillProgramPacketLists();
    for (Channel& ch : ch_) {
        ch.input->clear();
        FillCardInputCombo(ch.input);
        ch.viterbi->clear();
        FillCodeRateCombo(ch.viterbi, 1);
        ch.search->clear();
        FillSearchModeCombo(ch.search);
    }
}

void Karte_Quad_SF_Input::FillProgramPacketLists() {
    QComboBox* combos[4] = {ch_[0].packet, ch_[1].packet, ch_[2].packet, ch_[3].packet};
    quad_inputs::FillProgramPacketCombos(combos, 4, E());
}

void Karte_Quad_SF_Input::showProgramPacket(int c) {
    QComboBox* combo = ch_[c].packet;
    const QString name = channelName(c);
    if (!fourChannels_) {
        combo->clear();
        combo->addItem(name);
        combo->setCurrentIndex(0);
        return;
    }
    quad_inputs::SelectProgramPacket(combo, name);
}

void Karte_Quad_SF_Input::storeProgramPacket(int c, char* destination) {
    quad_inputs::StoreProgramPacket(ch_[c].packet, destination);
}

// Shows which satellite input feeds card input k. Four-channel types keep the number, counted from
// 1, in the channel block; the others keep it counted from 0 in a single byte, so a stored 2
// becomes number 3.
void Karte_Quad_SF_Input::selectSatInput(int k) {
    int number;
    if (fourChannels_) {
        number = WiredInput(k);
    } else {
        const bool xy = HasXyInputs(Unit(currentUnit).unitType);
        const int stored = xy ? (R()[k ? 835 : 29] & 0x03) : R()[k ? 850 : 38];
        number = stored + 1;
    }
    // Without a match the index stays -1 and the box shows no selection.
    int index = -1;
    for (std::size_t n = 0; n < inputNumbers_[k].size(); ++n)
        if (inputNumbers_[k][n] == number) index = int(n);
    in_[k]->setCurrentIndex(index);
}

void Karte_Quad_SF_Input::showIds() {
    for (int c = 0; c < (fourChannels_ ? 4 : 2); ++c)
        ShowChannelIds(c, ch_[c].tsId, ch_[c].onId);
}

void Karte_Quad_SF_Input::storeIds() {
    for (int c = 0; c < (fourChannels_ ? 4 : 2); ++c)
        StoreChannelIds(c, ch_[c].tsId, ch_[c].onId, true);
}

// The frontend box itself is left out, so a channel switched off can be switched on again. The
// packet list also needs a four-channel type, and the Viterbi box is locked in either state.
void Karte_Quad_SF_Input::enableChannel(int c) {
    Channel& ch = ch_[c];
    const bool on = ch.frontend->isChecked();
    ch.packet->setEnabled(on && fourChannels_);
    for (QWidget* w : std::initializer_list<QWidget*>{ch.tsId, ch.onId, ch.idFormat, ch.frequency, ch.input,
                                                      ch.search, ch.symbolRate, ch.lock, ch.quality})
        w->setEnabled(on);
    ch.viterbi->setEnabled(false);
}

void Karte_Quad_SF_Input::OnSetActive() {
    loading_ = true;
    const uint8_t t = Type();
    fourChannels_ = t != 0x98 && t != 0x99;
    for (Channel& ch : ch_)
        ch.lock->setVisible(OnlineType(t));
    ch_[2].group->setTitle(t == 0x97 ? QStringLiteral("Channel A3") : QStringLiteral("Channel B1"));
    ch_[3].group->setTitle(t == 0x97 ? QStringLiteral("Channel A4") : QStringLiteral("Channel B2"));
    if (!fourChannels_) {
        inLabel_[0]->setText(QStringLiteral("A:"));
        inLabel_[1]->setText(QStringLiteral("B:"));
        ch_[0].group->setTitle(QStringLiteral("Channel A"));
        ch_[1].group->setTitle(QStringLiteral("Channel B"));
    } else {
        inLabel_[0]->setText(QStringLiteral("In1:"));
        inLabel_[1]->setText(QStringLiteral("In2:"));
        ch_[0].group->setTitle(QStringLiteral("Channel A1"));
        ch_[1].group->setTitle(QStringLiteral("Channel A2"));
    }
    // Two-channel types show the wiring but do not let it be changed here; OnKillActive skips it
    // for them as well.
    in_[0]->setEnabled(fourChannels_);
    in_[1]->setEnabled(fourChannels_);
    for (int k = 2; k < 4; ++k) {
        in_[k]->setVisible(fourChannels_);
        inLabel_[k]->setVisible(fourChannels_);
        ch_[k].group->setVisible(fourChannels_);
    }
    UpdateIdFormatButtons(this);
    showIds();
    for (int k = 0; k < (fourChannels_ ? 4 : 2); ++k)
        selectSatInput(k);
    for (int c = 0; c < (fourChannels_ ? 4 : 2); ++c) {
        Channel& ch = ch_[c];
        // The word holds the frontend in bit 0, the lock in bit 1, the search mode in bits 2 and 3
        // and, for four-channel types, the input in bits 8 and 9. 0x0205 reads as input index 2,
        // search mode 1, frontend on. OnKillActive builds the same layout.
        const uint16_t mode = EWord(ModeWord(c));
        showProgramPacket(c);
        ch.frequency->setText(GetChannelFrequencyText(c));
        if (fourChannels_)
            ch.input->setCurrentIndex((mode >> 8) & 0x03);
        else
            SelectInputCombo(ch.input, c);
        // Two bits can hold 3, which is shown as entry 2.
        ch.search->setCurrentIndex(std::min((mode >> 2) & 0x03, 2));
        ch.symbolRate->setText(FormatInputSymbolRate(c, 0));
        ch.viterbi->setCurrentIndex(0);
        ch.frontend->setChecked(mode & 0x01);
        ch.lock->setChecked(OnlineType(t) && (mode & 0x02));
        enableChannel(c);
    }
    loading_ = false;
}

// Writes the widgets to the record. The handlers below also call it in the middle of editing, each
// time with OnSetActive after it.
int Karte_Quad_SF_Input::OnKillActive() {
    const uint8_t t = Type();
    if (fourChannels_) {
        for (int k = 0; k < 4; ++k)
            SetEWord(ChannelBlock(k) + 22, uint16_t(quad_inputs::ChosenSatInput(in_[k], inputNumbers_[k])));
        // These two bytes count from 0 and are derived from the blocks written just above, so the
        // loop must run first. Input 5 is stored as 4, and an open input, 0, wraps to 255.
        R()[38] = uint8_t(E()[ChannelBlock(0) + 22] - 1);
        R()[850] = uint8_t(E()[ChannelBlock(1) + 22] - 1);
    }
    storeIds();
    for (int c = 0; c < (fourChannels_ ? 4 : 2); ++c) {
        Channel& ch = ch_[c];
        storeProgramPacket(c, quad_inputs::PacketNameField(c));
        StoreFrequencyText(ch.frequency->text(), c);
        uint16_t mode;
        if (fourChannels_) {
            // currentIndex() is -1 without a selection, which would set all upper bits; it is
            // stored as 0.
            mode = uint16_t(std::max(ch.input->currentIndex(), 0) << 8);
        } else {
            // Bits 8 and 9 stay 0 here, as the choice is stored through StoreInputCombo.
            mode = 0;
            StoreInputCombo(ch.input, c);
        }
        mode |= uint16_t(std::max(ch.search->currentIndex(), 0) << 2);
        if (ch.frontend->isChecked()) mode |= 0x01;
        if (OnlineType(t) && ch.lock->isChecked()) mode |= 0x02;
        SetEWord(ModeWord(c), mode);
        QString rate = ch.symbolRate->text();
        // A text that cannot be normalised is not stored, and the earlier symbol rate remains.
        if (NormaliseSymbolRateText(rate)) StoreInputSymbolRate(rate, c, 0);
        if (c < 2) StoreCodeRateFromCombo(ch.viterbi, c);
    }
    return 1;
}

// Copies the settings of the chosen packet into the channel's fields, which reach the record with
// OnKillActive. An empty list or a name that is not found changes nothing.
void Karte_Quad_SF_Input::OnProgramPacketChosen(int c) {
    Channel& ch = ch_[c];
    if (ch.packet->count() == 0) return;
    const UnitProgramEntry* found = quad_inputs::FindProgramPacket(ch.packet->currentText(), E());
    if (!found) return;
    // The RF input: the last card input wired to the packet's satellite input.
    const int input = found->bytes[0] + 1;
    // Card input 0 is the result when no other matches, so the loop can start at 1. A byte of 4
    // means satellite input 5; if card inputs 1 and 3 are both wired to it, 3 is taken.
    int rf = 0;
    for (int k = 1; k < 4; ++k)
        if (WiredInput(k) == input) rf = k;
    ch.input->setCurrentIndex(rf);
    cards::ShowIdField(ch.tsId, uint16_t(quad_inputs::PacketNumber(*found, 244, 6)));
    cards::ShowIdField(ch.onId, uint16_t(quad_inputs::PacketNumber(*found, 250, 6)));
    ch.frequency->setText(quad_inputs::PacketText(*found, 24, 5).left(4));
    ch.search->setCurrentIndex(found->bytes[1]);
    ch.symbolRate->setText(quad_inputs::PacketSymbolRateText(*found, 6));
    quad_inputs::CopyStreamNames(*found, c);
}

// Only switching off asks for confirmation. Setting the box back emits no clicked, so the handler
// does not run again. Otherwise the store and reload lets enableChannel adjust the fields.
void Karte_Quad_SF_Input::OnFrontendSwitched(int c) {
    if (!ch_[c].frontend->isChecked() && !ConfirmFrontendOff(c, fourChannels_ ? 4 : 2)) {
        ch_[c].frontend->setChecked(true);
        return;
    }
    OnKillActive();
    OnSetActive();
}

void Karte_Quad_SF_Input::OnInputSelectionChanged() {
    // The order matters: the new wiring must be in the record before the packet lists are filled
    // from it, and the lists must be filled before OnSetActive selects a name in them.
    OnKillActive();
    FillProgramPacketLists();
    OnSetActive();
}

void Karte_Quad_SF_Input::OnToggleIdFormat() {
    // The texts have to be read in the base they were typed in, so storing comes before the
    // switch; showIds then writes the IDs in the other base.
    storeIds();
    idFormatHex = idFormatHex ? 0 : 1;
    showIds();
    UpdateIdFormatButtons(this);
}
