/*
 * Runs the two-page dialog for card types 0x51, 0x52 and 0x54, moving values between the controls
 * and the byte record of the current card. Both channels share one page class and one field table;
 * a table of byte positions tells the sheet where each channel's values lie. Showing a record
 * fills the controls by card type, and storing checks and writes them back, channel A first. Which
 * controls are enabled also depends on the input modulation: pages only raise a request for that,
 * and the sheet serves it later. Reading and programming are handed over as step lists, and the
 * end of a sequence refreshes the display.
 */
#include "cards/analog/karte_adr_twin_sheet.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "link/card_chains_analog.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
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

using namespace project;
using cards::Codec;
using cards::ControlKind;

namespace {

constexpr CardFrameControls kFrame{1292, 1291, 1103, 1104, 1290, 1289, 0, 0, 0};

// Positions in the card record where one channel's values start. showChannel and storeChannel both
// go through this table, so a changed position takes effect in both directions.
struct ChannelBytes {
    int name, input, flags, carrier1, carrier2, audio, deviation, output, inputIndex, rdsName;
};
// Channel B is not channel A moved by one fixed distance, so the positions can't be computed from
// the channel number. The entries from name to deviation lie 806 bytes higher, output and
// inputIndex 812, rdsName only 21.
constexpr ChannelBytes kChannels[2] = {{0, 27, 29, 30, 32, 34, 35, 36, 38, 915},
                                       {806, 833, 835, 836, 838, 840, 841, 848, 850, 936}};

// clang-format off
const cards::FieldTable kPageTable = {
    {1293, ControlKind::Static, "Program name:", -1, -1, Codec::Text},
    {1308, ControlKind::Edit, "Program name:", -1, -1, Codec::Text, 0, 21, 4, 0, false, 20},
    {1294, ControlKind::Edit, "SAT-Frequecy:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 6, "MHz"},
    {1295, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
    {1298, ControlKind::Combo, "Input modulation:", -1, -1, Codec::ListIndex},
    {1296, ControlKind::Edit, "1. Sound carrier:", -1, -1, Codec::Bcd, 0, 1, 4, 1, false, 5, "MHz"},
    {1297, ControlKind::Edit, "2. Sound carrier:", -1, -1, Codec::Bcd, 0, 1, 4, 1, false, 5, "MHz"},
    {1299, ControlKind::Combo, "Audio bandwidth:", -1, -1, Codec::ListIndex},
    {1300, ControlKind::Combo, "Deemphasis:", -1, -1, Codec::ListIndex},
    {1301, ControlKind::Edit, "Output frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 2, false, 6, "MHz"},
    {1307, ControlKind::Check, "active", -1, -1, Codec::Bit},
    {1302, ControlKind::Combo, "Audio mode:", -1, -1, Codec::ListIndex},
    {1303, ControlKind::Combo, "Audio-Hub:", -1, -1, Codec::ListIndex},
    {1309, ControlKind::Edit, "RDS service name:", -1, -1, Codec::Text, 0, 21},
};
// clang-format on

using cards::current::Bytes;
using cards::current::Current;
using cards::current::Type;

// Reads a 21-byte text field straight from the current card's record, so the result follows
// whatever record is current at the time of the call.
QString Text(int at) {
    return platform::FieldText(reinterpret_cast<const char*>(Bytes() + at), 21);
}

} // namespace

Karte_ADR_Twin_Page::Karte_ADR_Twin_Page(int channel, QWidget* parent)
    : cards::CardPage(174, parent), channel_(channel), fields_(kPageTable, channel) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = fields_.Build(this, grid);
    rds = Numbered(new QPushButton(QStringLiteral("Edit RDS-Data"), this), 1506);
    rds->setAccessibleName(QStringLiteral("Edit RDS-Data"));
    rds->setAutoDefault(false);
    grid->addWidget(rds, row++, 1);
    layout->addLayout(grid);

    layout->addWidget(cards::BuildStatusGroup(this, 1306, 1304, 1305, statusCode, statusState, statusAdvice));
    layout->addStretch(1);

    // These pointers are shortcuts to the controls that fields_.Build has just made, so they can
    // only be fetched after it. The numbers must match kPageTable.
    programName = cards::ControlAs<QLabel>(fields_, 1293);
    typedName = cards::ControlAs<QLineEdit>(fields_, 1308);
    inputFrequency = cards::ControlAs<QLineEdit>(fields_, 1294);
    input = cards::ControlAs<QComboBox>(fields_, 1295);
    modulation = cards::ControlAs<QComboBox>(fields_, 1298);
    carrier1 = cards::ControlAs<QLineEdit>(fields_, 1296);
    carrier2 = cards::ControlAs<QLineEdit>(fields_, 1297);
    bandwidth = cards::ControlAs<QComboBox>(fields_, 1299);
    deemphasis = cards::ControlAs<QComboBox>(fields_, 1300);
    outputFrequency = cards::ControlAs<QLineEdit>(fields_, 1301);
    active = cards::ControlAs<QCheckBox>(fields_, 1307);
    audioMode = cards::ControlAs<QComboBox>(fields_, 1302);
    deviation = cards::ControlAs<QComboBox>(fields_, 1303);
    rdsName = cards::ControlAs<QLineEdit>(fields_, 1309);
    // The name can only be changed through the RDS dialog; the field itself just displays it and
    // carries it to storeChannel.
    rdsName->setReadOnly(true);

    // Qt emits activated only for a choice by the user, not for setCurrentIndex. Code that sets
    // the modulation itself therefore has to raise the request on its own, as OnInitDialog and
    // EndSequence do.
    connect(modulation, &QComboBox::activated, this, [this] { Raise(kModulationChanged); });
    connect(rds, &QPushButton::clicked, this, &Karte_ADR_Twin_Page::OnEditRdsData);
}

// Controls outside the field table are found by their object name, which is the control number in
// decimal.
QWidget* Karte_ADR_Twin_Page::Control(int number) const {
    if (QWidget* w = fields_.Control(number)) return w;
    return findChild<QWidget*>(QString::number(number));
}

// The order of the entries is part of the record format: modulation index 1 is tested as ADR, and
// the audio mode index is the value kept in the low two bits of the audio byte. New entries can't
// simply be put in between.
void Karte_ADR_Twin_Page::FillCombos() {
    FillCardInputCombo(input);
    analog::AddTexts(modulation, {"analog", "ADR"});
    analog::AddTexts(bandwidth, {"280 kHz", "500 kHz", "Weg. Panda"});
    analog::AddTexts(deemphasis, {"50µs", "Weg. Panda", "J17"});
    analog::AddTexts(audioMode, {"Sound 1", "Sound 2", "Stereo"});
    FillOutputLevelCombo(deviation, 0);
}

// The name is read again from the record after the dialog closes, because storeChannel writes this
// field's text back and a stale text would overwrite a name changed in the dialog.
void Karte_ADR_Twin_Page::OnEditRdsData() {
    RDS_InfomationenDlg dialog;
    dialog.programmingFlag = 1;
    dialog.channel = channel_;
    dialog.DoModal();
    rdsName->setText(Text(kChannels[channel_].rdsName));
}

Karte_ADR_Twin_Sheet::Karte_ADR_Twin_Sheet(QWidget* parent) : AnalogTwinSheet(173, parent, kFrame) {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    AddCardControls(layout);
    SetTimerInterval(200);
    pageA_ = new Karte_ADR_Twin_Page(0);
    pageB_ = new Karte_ADR_Twin_Page(1);
    // The page order has to match the channel numbers, since storeChannel calls SetActivePage with
    // the channel and EndSequence takes page 1 for channel B.
    AddPage(pageA_, QStringLiteral("Channel A"));
    AddPage(pageB_, QStringLiteral("Channel B"));
}

// The combos are filled first because selecting an entry by index has no effect on an empty list.
void Karte_ADR_Twin_Sheet::OnInitDialog() {
    pageA_->FillCombos();
    pageB_->FillCombos();
    CreatePages(0);
    ShowVersion();
    // The first tick applies the input-modulation rules.
    pageA_->Raise(Karte_ADR_Twin_Page::kModulationChanged);
    pageB_->Raise(Karte_ADR_Twin_Page::kModulationChanged);
}

void Karte_ADR_Twin_Sheet::ShowCardRecord() {
    showStatus(pageA_);
    showStatus(pageB_);
    showChannel(pageA_);
    showChannel(pageB_);
}

void Karte_ADR_Twin_Sheet::showStatus(Karte_ADR_Twin_Page* p) {
    cards::ShowChannelStatus(unit_, slot_, p->channel(), p->statusCode, p->statusState, p->statusAdvice);
}

// Fills one page from the record. Name, output frequency and the active box apply to all three
// types; 0x54 adds its input, 0x51 the input and all sound settings, while 0x52 passes both
// branches untouched.
void Karte_ADR_Twin_Sheet::showChannel(Karte_ADR_Twin_Page* p) {
    const uint8_t t = Type();
    uint8_t* r = Bytes();
    const int c = p->channel();
    const ChannelBytes& ch = kChannels[c];
    const bool typed = t == 0x52 || t == 0x54;
    p->SetRowVisible(1308, typed);
    p->SetRowVisible(1293, !typed);
    p->rds->setVisible(t == 0x51);
    (typed ? static_cast<QWidget*>(p->typedName) : p->programName)->setProperty("text", Text(ch.name));
    p->SetLabel(1294, t == 0x54 ? QStringLiteral("Input frequency:") : QStringLiteral("SAT-Frequecy:"));
    p->inputFrequency->setEnabled(serviceControls);
    p->outputFrequency->setEnabled(serviceControls ||
                                   platform::FieldText(Current().outputChannel) == QLatin1String("FM"));
    if (c == 1) p->input->setEnabled(serviceControls);

    if (t == 0x54) {
        p->inputFrequency->setText(analog::FmText(r + ch.input));
        SelectInputCombo(p->input, c);
    } else if (t == 0x51) {
        p->inputFrequency->setText(GetChannelFrequencyText(c));
        SelectInputCombo(p->input, c);
        p->modulation->setCurrentIndex((r[ch.flags] & 0x40) ? 1 : 0);
        p->carrier1->setText(analog::CarrierText(r + ch.carrier1));
        p->carrier2->setText(analog::CarrierText(r + ch.carrier2));
        p->bandwidth->setCurrentIndex(analog::BandwidthIndex(r[ch.audio]));
        p->deemphasis->setCurrentIndex(analog::DeemphasisIndex(r[ch.audio]));
        // The two bits can also hold 3, which has no entry; the combo then shows no selection, and
        // storing it that way writes 0.
        const int mode = r[ch.audio] & 0x03;
        p->audioMode->setCurrentIndex(mode < 3 ? mode : -1);
        p->deviation->setCurrentIndex(analog::DeviationIndex(p->deviation->count(), r[ch.deviation]));
        // The card keeps eight characters, the program name's while no RDS
        // name was set; shown here, stored with the page.
        const QString rds = Text(r[ch.rdsName] != 0 ? ch.rdsName : ch.name);
        p->rdsName->setText(rds.left(8));
    }
    p->outputFrequency->setText(analog::FmText(r + ch.output));
    // The flag bit 0x10 means switched off, so the box shows its inverse.
    p->active->setChecked(!(r[ch.flags] & 0x10));
}

// With ADR on 0x51 the second carrier, bandwidth and deemphasis are locked while the first carrier
// stays usable. A combo without a selection counts as analog, because only index 1 is tested.
void Karte_ADR_Twin_Sheet::applyModulation(Karte_ADR_Twin_Page* p) {
    const uint8_t t = Type();
    const QList<QWidget*> inputs{p->inputFrequency, p->input};
    const QList<QWidget*> others{p->carrier1,   p->carrier2,  p->bandwidth, p->deemphasis,
                                 p->modulation, p->deviation, p->audioMode};
    if (t == 0x52 || t == 0x54) {
        for (QWidget* w : inputs)
            w->setEnabled(t == 0x54);
        for (QWidget* w : others)
            w->setEnabled(false);
    } else if (t == 0x51) {
        const bool analogSound = p->modulation->currentIndex() != 1;
        for (QWidget* w : {static_cast<QWidget*>(p->carrier2), static_cast<QWidget*>(p->bandwidth),
                           static_cast<QWidget*>(p->deemphasis)})
            w->setEnabled(analogSound);
    }
}

void Karte_ADR_Twin_Sheet::ServeRequests() {
    for (Karte_ADR_Twin_Page* p : {pageA_, pageB_})
        if (p->Take(Karte_ADR_Twin_Page::kModulationChanged)) applyModulation(p);
}

// Values are written as soon as they pass their check, so after a refusal the record already holds
// those stored before the refused one. The returns for 0x52 and 0x54 end the work where the card
// has no further settings.
bool Karte_ADR_Twin_Sheet::storeChannel(Karte_ADR_Twin_Page* p) {
    const uint8_t t = Type();
    uint8_t* r = Bytes();
    const int c = p->channel();
    const ChannelBytes& ch = kChannels[c];
    const QString name = c == 0 ? QStringLiteral("A") : QStringLiteral("B");
    const bool typed = t == 0x52 || t == 0x54;
    platform::SetFieldText(reinterpret_cast<char*>(r + ch.name), 21,
                           (typed ? p->typedName->text() : p->programName->text()).left(20));
    const auto refuse = [&](const QString& text) {
        platform::MessageBox(text, QStringLiteral("Wrong input!"), platform::MB_OK);
        SetActivePage(c);
        return false;
    };
    if (!analog::FmInBand(p->outputFrequency->text()))
        return refuse(QStringLiteral("The output frequency of channel %1 is invalid!").arg(name));
    analog::StoreFm(p->outputFrequency->text(), r + ch.output);
    if (t == 0x51) StoreFrequencyText(p->inputFrequency->text(), c);
    if (t == 0x54) {
        if (!analog::FmInBand(p->inputFrequency->text()))
            return refuse(QStringLiteral("The input frequency of channel %1 is invalid!").arg(name));
        analog::StoreFm(p->inputFrequency->text(), r + ch.input);
    }
    // Only bit 0x08 survives; the others are rebuilt from the controls. For example 0x5B becomes
    // 0x08, an unchecked active box makes it 0x18, ADR 0x58, and input index 2 on a unit with XY
    // inputs 0x5A.
    r[ch.flags] &= 0x08;
    if (!p->active->isChecked()) r[ch.flags] |= 0x10;
    if (t == 0x52) return true;
    if (t == 0x51 && p->modulation->currentIndex() == 1) r[ch.flags] |= 0x40;
    // The terrestrial card keeps its input too.
    const int input = std::max(0, p->input->currentIndex());
    // On such units the input index shares the flags byte, so it must stay below 8 to keep clear
    // of bit 0x08 and those above it. Other units have a byte of their own for it.
    if (HasXyInputs(Unit(unit_).unitType))
        r[ch.flags] |= uint8_t(input);
    else
        r[ch.inputIndex] = uint8_t(input);
    if (t == 0x54) return true;
    if (!analog::StoreChannelCarriers(p->carrier1, p->carrier2, r + ch.carrier1, r + ch.carrier2, c)) {
        SetActivePage(c);
        return false;
    }
    if (t == 0x51) platform::SetFieldText(reinterpret_cast<char*>(r + ch.rdsName), 21, p->rdsName->text());
    const int mode = p->audioMode->currentIndex();
    // Three settings share this byte, so it is composed anew from all three combos. Stereo, index
    // 2, contributes 2; Sound 1 and no selection both contribute 0.
    r[ch.audio] = uint8_t(analog::BandwidthBits(p->bandwidth->currentIndex()) |
                          analog::DeemphasisBits(p->deemphasis->currentIndex()) |
                          (mode == 1   ? 1
                           : mode == 2 ? 2
                                       : 0));
    r[ch.deviation] =
        analog::DeviationLevel(p->deviation->count(), p->deviation->currentIndex(), r[ch.deviation]);
    return true;
}

// If channel A is refused, channel B is not stored at all, so the user deals with one refusal at a
// time and stays on the page concerned.
int Karte_ADR_Twin_Sheet::StorePages() {
    return storeChannel(pageA_) && storeChannel(pageB_) ? 1 : 0;
}

cards::CardSteps Karte_ADR_Twin_Sheet::ReadSteps() {
    return TwinReadSteps([this] { return bus::ReadAnalogChain(unit_, slot_) != 0; },
                         [this] {
                             // 0x52 has no input to look a program up by, so its typed names are
                             // left alone. The step reports success whatever the lookups find.
                             if (Type() != 0x52) {
                                 TakeProgramNameFromSatDatabase(0, 0, project::StoreRecordBytes);
                                 TakeProgramNameFromSatDatabase(1, 0, project::StoreRecordBytes);
                             }
                             return true;
                         });
}

cards::CardSteps Karte_ADR_Twin_Sheet::ProgramSteps() {
    return TwinProgramSteps({}, -1, 2000);
}

void Karte_ADR_Twin_Sheet::EndSequence(bool program, bool completed) {
    // This branch also runs after a read that did not complete. The requests are needed because
    // showChannel sets the modulation by code, which emits no activated signal, and sets some
    // enabled states that depend on the card type.
    if (!program) {
        if (showAfterRead_) ShowCardRecord();
        pageA_->Raise(Karte_ADR_Twin_Page::kModulationChanged);
        pageB_->Raise(Karte_ADR_Twin_Page::kModulationChanged);
        return;
    }
    if (completed) {
        SetProgressText(QStringLiteral("The card is restarted!"));
        SetProgress(100);
        showStatus(pageA_);
        return;
    }
    // After programming that did not complete, the status of the channel the user is looking at is
    // refreshed.
    showStatus(ActivePage() == 1 ? pageB_ : pageA_);
}
