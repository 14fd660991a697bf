/*
 * Shows, stores, reads and programs the record of a one-channel analog card for a range of card
 * types that use the same bytes differently. The type sets at the top decide which controls apply,
 * and ShowCardRecord and StoreDialogValues must follow the same choices, since one unpacks what
 * the other packs. Reading fills the current record and then shows it. Programming first packs the
 * controls into the record, then reads the installed card into a separate image to compare type
 * and version, and only then sends the record.
 */
#include "cards/analog/karte_a_dlg.h"

#include "cards/analog/analog_fields.h"
#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "cards/output_channel_rows.h"
#include "link/card_actions.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/channel_table.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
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
#include <cstring>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1100, 1311, 1103, 1104, 1044, 1045, 1308, 1309, 1310};

constexpr uint8_t kLncPower = 0x08;
constexpr uint8_t kOutputOff = 0x10;
constexpr uint8_t kExternal = 0x40; // video external, or RF filter off on 0x4D
constexpr uint8_t kAudioInternal = 0x08;

constexpr TypeSet kTerrestrial{{0x4A, 0x4D}};      // typed program name, no satellite input
constexpr TypeSet kInputChannel{0x4A, 0x4C, 0x4D}; // input channel from the channel table
constexpr TypeSet kWithStatus{0x4C, 0x4D};         // status byte in +39, identification 0xE6

// The input-channel combo offers these rows of the channel table, then "free".
constexpr int kInputRows[][2] = {{0, 2}, {12, 19}, {51, 99}};

using cards::current::Current;

// The subtype byte holds a character code, so '8' stands for byte 0x38, and it counts for type
// 0x4B alone; other types give false whatever the byte holds.
bool Subtype(uint8_t type, uint8_t subtype, std::initializer_list<char> subtypes) {
    if (type != 0x4B) return false;
    for (char c : subtypes)
        if (subtype == uint8_t(c)) return true;
    return false;
}

// The codes whose output can be switched off.
bool HasSwitchOff(uint8_t t, uint8_t subtype) {
    return t == 0x42 || t == 0x43 || kInputChannel.Has(t) || Subtype(t, subtype, {'8'});
}

// The codes that put out mono only.
bool MonoOnly(uint8_t t, uint8_t subtype) {
    return t == 0x44 || t == 0x45 || kInputChannel.Has(t) || Subtype(t, subtype, {'1', '2'});
}

} // namespace

Karte_A_Dlg::Karte_A_Dlg(QWidget* parent) : CardDialogBase(131, parent, kFrame) {
    build();
}

// Creates and places the controls only. The lists are filled in OnInitDialog and the values come
// with ShowCardRecord, so no combo has entries yet when this returns.
void Karte_A_Dlg::build() {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);

    auto* nameRow = new QHBoxLayout;
    programName_ = Numbered(new QLabel(this), 1028);
    typedName_ = Numbered(new QLineEdit(this), 1043);
    typedName_->setMaxLength(20);
    nameRow->addWidget(LabelFor(QStringLiteral("Program name:"), programName_, this));
    nameRow->addWidget(programName_, 1);
    nameRow->addWidget(typedName_, 1);
    typedName_->setAccessibleName(QStringLiteral("Program name"));
    layout->addLayout(nameRow);

    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("Input"), this);
    auto* in = new QGridLayout(inGroup);
    input_ = Numbered(new QComboBox(inGroup), 1635);
    satFrequency_ = Numbered(new QLineEdit(inGroup), 1029);
    satFrequency_->setMaxLength(4);
    inputChannel_ = Numbered(new QComboBox(inGroup), 1042);
    channelFreq_ = Numbered(new QLineEdit(inGroup), 1036);
    channelFreq_->setMaxLength(5);
    channelFreq_->setAccessibleName(QStringLiteral("Input channel frequency"));
    inputChannel_->setAccessibleName(QStringLiteral("Input channel"));
    carrier1_ = Numbered(new QLineEdit(inGroup), 1032);
    carrier2_ = Numbered(new QLineEdit(inGroup), 1033);
    for (QLineEdit* e : {satFrequency_, channelFreq_, carrier1_, carrier2_})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000,0")) + 12);
    carrier1_->setMaxLength(5);
    carrier2_->setMaxLength(5);
    bandwidth_ = Numbered(new QComboBox(inGroup), 1034);
    deemphasis_ = Numbered(new QComboBox(inGroup), 1035);
    AddLabelledRow(in, 0, QStringLiteral("Input:"), input_, inGroup);
    inputLabel_ = Numbered(LabelFor(QStringLiteral("SAT-Frequency:"), satFrequency_, inGroup), 1106);
    in->addWidget(inputLabel_, 1, 0);
    // The satellite edit and the pair of channel combo and frequency share one grid cell;
    // ShowCardRecord shows one or the other by card type.
    auto* frequencyRow = new QHBoxLayout;
    frequencyRow->addWidget(satFrequency_);
    frequencyRow->addWidget(inputChannel_);
    frequencyRow->addWidget(channelFreq_);
    in->addLayout(frequencyRow, 1, 1);
    inputUnit_ = Numbered(new QLabel(QStringLiteral("MHz"), inGroup), 1140);
    in->addWidget(inputUnit_, 1, 2);
    AddLabelledRow(in, 2, QStringLiteral("1. Sound carrier:"), carrier1_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MHz"), inGroup), 2, 2);
    AddLabelledRow(in, 3, QStringLiteral("2. Sound carrier:"), carrier2_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MHz"), inGroup), 3, 2);
    AddLabelledRow(in, 4, QStringLiteral("Audio bandwidth:"), bandwidth_, inGroup);
    AddLabelledRow(in, 5, QStringLiteral("Deemphasis:"), deemphasis_, inGroup);
    in->setRowStretch(6, 1);
    columns->addWidget(inGroup);

    auto* outGroup = new QGroupBox(QStringLiteral("RF output"), this);
    auto* out = new QGridLayout(outGroup);
    outputChannel_ = Numbered(new QLabel(outGroup), 1046);
    active_ = Numbered(new QCheckBox(QStringLiteral("active"), outGroup), 1184);
    active_->setAccessibleName(QStringLiteral("active"));
    outputFreq_ = Numbered(new QLineEdit(outGroup), 1037);
    // Six characters hold the longest text shown here, four digits with a comma and the added 5 of
    // the service controls, as in "471,25".
    outputFreq_->setMaxLength(6);
    rfFilter_ = Numbered(new QComboBox(outGroup), 1632);
    audioMode_ = Numbered(new QComboBox(outGroup), 1038);
    deviation_ = Numbered(new QComboBox(outGroup), 1039);
    audioSource_ = Numbered(new QComboBox(outGroup), 1041);
    videoSource_ = Numbered(new QComboBox(outGroup), 1040);
    level_ = Numbered(new QPushButton(QStringLiteral("Level"), outGroup), 1633);
    level_->setAccessibleName(QStringLiteral("Level"));
    // Without this, Enter pressed in one of the dialog's edits could set off the button, as push
    // buttons in a Qt dialog are auto-default.
    level_->setAutoDefault(false);
    cards::AddOutputChannelRows(out, 0, outGroup, outputChannel_, active_, outputFreq_);
    rfFilterLabel_ = Numbered(LabelFor(QStringLiteral("RF-Filter"), rfFilter_, outGroup), 1634);
    out->addWidget(rfFilterLabel_, 2, 0);
    out->addWidget(rfFilter_, 2, 1);
    AddLabelledRow(out, 3, QStringLiteral("Audio mode:"), audioMode_, outGroup);
    AddLabelledRow(out, 4, QStringLiteral("Audio-Hub:"), deviation_, outGroup);
    AddLabelledRow(out, 5, QStringLiteral("Audio:"), audioSource_, outGroup);
    AddLabelledRow(out, 6, QStringLiteral("Video:"), videoSource_, outGroup);
    out->addWidget(level_, 7, 1);
    out->setRowStretch(8, 1);
    columns->addWidget(outGroup);
    layout->addLayout(columns);

    AddCardControls(layout);

    // Extended service controls only.
    for (QWidget* w : {static_cast<QWidget*>(satFrequency_), static_cast<QWidget*>(channelFreq_),
                       static_cast<QWidget*>(outputFreq_)})
        w->setEnabled(false);
    inputChannel_->hide();
    channelFreq_->hide();

    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // showing a record does not run the handler and overwrite the frequency just set.
    connect(inputChannel_, &QComboBox::activated, this, &Karte_A_Dlg::OnInputChannelSelected);
    connect(level_, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
}

void Karte_A_Dlg::OnInitDialog() {
    FillCardInputCombo(input_);
    // The ranges are cut off at the rows loaded, so a short channel table gives a shorter list and
    // no read past its end.
    for (const auto& range : kInputRows)
        for (int r = range[0]; r <= range[1] && r < channelRowCount && r < kChannelTableSize; ++r)
            inputChannel_->addItem(analog::RowLabel(channelTable[size_t(r)]));
    // This has to stay the last entry, because ApplyChannelChoice and ShowChannelChoice take the
    // last index as "free" without looking at its text.
    inputChannel_->addItem(QStringLiteral("free"));
    // The order of the texts in these lists is part of the encoding: the index chosen is turned
    // into record bits, so an entry added or moved changes what is stored.
    analog::AddTexts(bandwidth_, {"280 kHz", "500 kHz", "Weg. Panda"});
    analog::AddTexts(deemphasis_, {"50µs", "Weg. Panda", "J17"});
    analog::AddTexts(rfFilter_, {"No", "Yes"});
    analog::AddTexts(audioMode_, {"Mono", "Stereo", "Joint stereo", "Automatic"});
    // The deviation index is worked out from the number of entries, so this list must be filled
    // before a record is shown or stored.
    FillOutputLevelCombo(deviation_, 0);
    analog::AddTexts(audioSource_, {"Intern", "Extern"});
    analog::AddTexts(videoSource_, {"Intern", "Extern"});
    if (serviceControls) {
        satFrequency_->setEnabled(true);
        input_->setEnabled(true);
        outputFreq_->setEnabled(true);
    }
    // An output channel named "free" has its frequency typed by hand, so the edit is opened even
    // without the service controls.
    if (platform::FieldText(Current().outputChannel) == QLatin1String("free")) outputFreq_->setEnabled(true);
}

// Unpacks the current record into the controls. It may run again for another card type, so it
// first puts back the full satellite layout with everything enabled and then takes away what the
// type lacks.
void Karte_A_Dlg::ShowCardRecord() {
    const CardRecord& card = Current();
    const uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;
    const uint8_t subtype = card.cardSubtype;
    ShowCardType();

    // The satellite layout first.
    satFrequency_->show();
    inputChannel_->hide();
    channelFreq_->hide();
    inputLabel_->setText(QStringLiteral("SAT-Frequency:"));
    inputUnit_->setText(QStringLiteral("MHz"));
    for (QWidget* w : {static_cast<QWidget*>(carrier1_), static_cast<QWidget*>(carrier2_),
                       static_cast<QWidget*>(bandwidth_), static_cast<QWidget*>(deemphasis_),
                       static_cast<QWidget*>(audioMode_), static_cast<QWidget*>(deviation_),
                       static_cast<QWidget*>(audioSource_), static_cast<QWidget*>(videoSource_)})
        w->setEnabled(true);
    programName_->setText(platform::FieldText(card.programNameA));
    programName_->show();
    typedName_->hide();
    ShowVersion();
    SelectInputCombo(input_, 0);

    if (!kTerrestrial.Has(t)) {
        satFrequency_->setText(GetChannelFrequencyText(0));
        carrier1_->setText(analog::CarrierText(r + 30));
        carrier2_->setText(analog::CarrierText(r + 32));
        // For these types bit 0x40 of byte 29 means external video; on 0x4D the same bit is read
        // further down as the RF filter.
        videoSource_->setCurrentIndex((r[29] & kExternal) ? 1 : 0);
        bandwidth_->setCurrentIndex(analog::BandwidthIndex(r[34]));
        deemphasis_->setCurrentIndex(analog::DeemphasisIndex(r[34]));
        audioSource_->setCurrentIndex((r[34] & kAudioInternal) ? 0 : 1);
        deviation_->setCurrentIndex(analog::DeviationIndex(deviation_->count(), r[35]));
    } else {
        typedName_->setText(platform::FieldText(card.programNameA));
        typedName_->show();
        programName_->hide();
        satFrequency_->setEnabled(false);
        // A type in the terrestrial set without an input channel skips this block and keeps the
        // satellite edit in view, disabled.
        if (kInputChannel.Has(t)) {
            satFrequency_->hide();
            channelFreq_->show();
            inputChannel_->show();
            inputLabel_->setText(QStringLiteral("Input channel:"));
            inputUnit_->setText(QString());
            // The text is set first because ShowChannelChoice selects the entry and enables or
            // disables the edit but does not fill it. The pair lies in bytes 27 (low) and 28
            // (high).
            channelFreq_->setText(analog::TenthsText(r + 27));
            analog::ShowChannelChoice(inputChannel_, channelFreq_, r + 27);
        }
        for (QWidget* w : {static_cast<QWidget*>(carrier1_), static_cast<QWidget*>(carrier2_),
                           static_cast<QWidget*>(bandwidth_), static_cast<QWidget*>(deemphasis_)})
            w->setEnabled(false);
        // Deviation, video and audio source are fixed values for display here, not taken from the
        // record, and StoreDialogValues does not write them back for these types.
        deviation_->setCurrentIndex(9); // -6 dB
        videoSource_->setCurrentIndex(1);
        audioSource_->setCurrentIndex(1);
        for (QWidget* w : {static_cast<QWidget*>(deviation_), static_cast<QWidget*>(videoSource_),
                           static_cast<QWidget*>(audioSource_)})
            w->setEnabled(false);
    }

    outputChannel_->setText(platform::FieldText(card.outputChannel));
    // The record keeps four digits, so 471,2 is shown; with the service controls a 5 is added and
    // the edit reads 471,25.
    outputFreq_->setText(analog::TenthsText(r + 36) + (serviceControls ? QStringLiteral("5") : QString()));

    if (HasSwitchOff(t, subtype)) {
        active_->show();
        // The bit says that the output is off, so the box shows its inverse.
        active_->setChecked(!(r[29] & kOutputOff));
    } else {
        active_->hide();
    }

    const int mode = r[34] & 7;
    // The values 2 and 3 both show as joint stereo, and 4 to 7 as automatic; StoreDialogValues
    // writes 1, 2 or 4 for the last three entries.
    audioMode_->setCurrentIndex(mode == 0 ? 0 : mode == 1 ? 1 : mode <= 3 ? 2 : 3);
    // Runs after the mode was taken from the record so that it wins: these types show mono
    // whatever the bits say.
    if (MonoOnly(t, subtype)) {
        audioMode_->setCurrentIndex(0);
        audioMode_->setEnabled(false);
    }

    const bool rfFilter = t == 0x4D;
    rfFilter_->setVisible(rfFilter);
    rfFilterLabel_->setVisible(rfFilter);
    level_->setVisible(rfFilter);
    // The bit set means that the filter is off, so it selects index 0, "No".
    if (rfFilter) rfFilter_->setCurrentIndex((r[29] & kExternal) ? 0 : 1);

    if (kWithStatus.Has(t)) ShowCardStatus();
}

// Packs the controls into the current record, the reverse of ShowCardRecord. Only a refused
// carrier gives false. Bytes 29 and 34 are put together from several controls, so the clearing of
// old bits has to come before the new ones are set.
bool Karte_A_Dlg::StoreDialogValues() {
    CardRecord& card = Current();
    uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;

    // Both carriers are checked before anything is stored, so that a refusal
    // leaves the record as it was.
    QString carriers[2] = {carrier1_->text(), carrier2_->text()};
    // Terrestrial types skip the check: their carrier edits are disabled and not filled from the
    // record, so the text in them means nothing.
    if (!kTerrestrial.Has(t)) {
        for (int k = 0; k < 2; ++k) {
            if (NormaliseSoundCarrierText(carriers[k])) continue;
            platform::MessageBox(k == 0 ? QStringLiteral("The 1. sound carrier is invalid!")
                                        : QStringLiteral("The 2. sound carrier is invalid!"),
                                 QStringLiteral("Wrong input!"), platform::MB_OK);
            return false;
        }
    }

    // Only the LNC bit survives; the rest of the byte is built anew below, so 0x58 becomes 0x08
    // here.
    r[29] &= kLncPower;
    // Units with XY inputs hold the input index in byte 29, others in byte 38. The assignment
    // replaces the whole of byte 29, so it must come before the flags are added. With no entry
    // selected an XY unit gets 0, while the others keep what byte 38 held.
    if (HasXyInputs(Unit(currentUnit).unitType))
        r[29] = uint8_t(std::max(0, input_->currentIndex()));
    else if (input_->currentIndex() >= 0)
        r[38] = uint8_t(input_->currentIndex());

    // The name is taken from whichever of the two controls ShowCardRecord made visible for this
    // type, cut to 20 characters.
    platform::SetFieldText(card.programNameA,
                           (kTerrestrial.Has(t) ? typedName_->text() : programName_->text()).left(20));

    if (!kTerrestrial.Has(t)) {
        StoreFrequencyText(satFrequency_->text(), 0);
        analog::StoreCarrier(carriers[0], r + 30);
        analog::StoreCarrier(carriers[1], r + 32);
        carrier1_->setText(analog::CarrierText(r + 30));
        carrier2_->setText(analog::CarrierText(r + 32));
        if (videoSource_->currentIndex() == 1) r[29] |= kExternal;
        if (!active_->isChecked()) r[29] |= kOutputOff;
        // A plain assignment, which also drops the old audio mode and source; both are added again
        // below. 500 kHz with J17 gives 0x70, internal audio makes it 0x78 and stereo 0x79.
        r[34] = uint8_t(analog::BandwidthBits(bandwidth_->currentIndex()) |
                        analog::DeemphasisBits(deemphasis_->currentIndex()));
        if (audioSource_->currentIndex() == 0) r[34] |= kAudioInternal;
        r[35] = analog::DeviationLevel(deviation_->count(), deviation_->currentIndex(), r[35]);
    }
    // The address given is that of the high byte; ShowCardRecord reads the same pair from its low
    // byte at `r + 27`.
    if (kInputChannel.Has(t)) TextToBcd(channelFreq_->text(), r + 28, 0);

    // Decides the switch-off bit for every type, including the terrestrial ones that skipped the
    // block above.
    r[29] &= uint8_t(~kOutputOff);
    if (!active_->isChecked()) r[29] |= kOutputOff;
    // This subtype has no switch-off and its box is hidden, so the bit is cleared whatever the box
    // holds.
    if (t == 0x4B && card.cardSubtype == '2') r[29] &= uint8_t(~kOutputOff);

    TextToBcd(outputFreq_->text(), r + 37, 0);
    GetChannelName(currentUnit, currentSlot, 0, 0);

    // On this type bit 0x40 belongs to the RF filter. It is cleared first and set only for "No",
    // so a list without a selection leaves the filter on.
    if (t == 0x4D) {
        r[29] &= uint8_t(~kExternal);
        if (rfFilter_->currentIndex() == 0) r[29] |= kExternal;
    }

    // The switch below only adds bits, so the old mode has to go first; otherwise a change from
    // stereo (1) to joint stereo (2) would leave 3.
    if (t == 0x4B) r[34] &= uint8_t(~0x07);
    // Automatic is stored as 4 and not as its index 3, because 3 is read as joint stereo. Mono
    // adds nothing.
    switch (audioMode_->currentIndex()) {
    case 1:
        r[34] |= 1;
        break;
    case 2:
        r[34] |= 2;
        break;
    case 3:
        r[34] |= 4;
        break;
    default:
        break;
    }
    return true;
}

void Karte_A_Dlg::OnInputChannelSelected() {
    analog::ApplyChannelChoice(inputChannel_, channelFreq_);
}

// The answer overwrites the record from +26; the status of a card with one
// is taken from it.
bool Karte_A_Dlg::readRecord() {
    return ReadWholeCardOfferingTakeOver([this] {
        const CardRecord& card = Current();
        if (!kWithStatus.Has(card.cardType)) return;
        status::SetReadFlag(unit_, slot_, 0);
        unit_status::StatusByte(unit_, slot_, 0) = card.cardSubtype;
    });
}

// Completes the project after a read. It must run before StoreDialogValues is next called, since
// that can put the input index into byte 38, where the version is taken from here.
void Karte_A_Dlg::afterRead() {
    const CardRecord& card = Current();
    // Cards outside this set are not asked for their identification in ReadSteps, so their version
    // is derived from the record: byte 38 with 0xA2 gives 0x22.
    if (!kWithStatus.Has(card.cardType)) {
        UnitIdentSlot& ident = g_project.unitIdent[unit_].cards[slot_];
        ident.hardwareVersion = 0x10;
        ident.cardVersion = uint8_t(card.bytes()[38] - 0x80);
    }
    GetChannelName(currentUnit, currentSlot, 0, 0, project::StoreRecordBytes);
    if (!kTerrestrial.Has(card.cardType)) TakeProgramNameFromSatDatabase(0, 0, project::StoreRecordBytes);
}

cards::CardSteps Karte_A_Dlg::ReadSteps() {
    return {
        {30, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {80, {}, [this] { return readRecord(); }},
        {100,
         {},
         [this] {
             // The newer cards answer their identification.
             if (kWithStatus.Has(Current().cardType) && !IdentifyCard()) return false;
             // The versions and names are brought up to date first, as ShowCardRecord displays
             // them.
             afterRead();
             ShowCardRecord();
             return true;
         }},
    };
}

// The installed card read into a scratch image: the project keeps its record.
bool Karte_A_Dlg::readInstalledImage() {
    // Cleared so that bytes of a card read earlier cannot pass for part of this answer.
    std::memset(installed_, 0, sizeof installed_);
    if (!cards::CardBusStep(bus::SendTelegram(0xA0, unit_, slot_, installed_, Header().busAddress[unit_])))
        return false;
    const CardRecord& card = Current();
    // The answer corresponds to the record from +26 on: index 0 is the card type and 13 the
    // subtype at +39. The positions in the catalogue are compared, not the raw bytes.
    if (FindCardTypeIndex(card.cardType, card.cardSubtype) !=
        FindCardTypeIndex(installed_[0], installed_[13])) {
        platform::MessageBox(
            QStringLiteral("The selected card type and the installed card type are not equal!"),
            QString::number(slot_ + 1) + QStringLiteral(". Plug-in card"),
            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    return true;
}

// Cards before firmware 2.20 cannot switch their output off.
bool Karte_A_Dlg::checkSwitchOff() const {
    const CardRecord& card = Current();
    const uint8_t t = card.cardType;
    // Narrower than HasSwitchOff: 0x4C and 0x4D also show the box but are not held to a version
    // here.
    const bool planned = t == 0x42 || t == 0x43 || t == 0x4A || Subtype(t, card.cardSubtype, {'8'});
    // The version byte 0xA2 is the 2.20 of the message, so 0xA1 with the box cleared is refused,
    // while a ticked box passes with any version.
    if (!planned || installed_[12] >= 0xA2 || active_->isChecked()) return true;
    platform::MessageBox(QStringLiteral("The 'switch off' of the Output channel is only\nsupported on card "
                                        "version 2.20 or higher!\n\nContinue with the other cards?"),
                         QStringLiteral("Plug-in card not programmed!"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

bool Karte_A_Dlg::programRecord() {
    // The card answers nothing the dialog needs: the result is not examined.
    bus::SendTelegram(0x03, unit_, slot_, nullptr, Header().busAddress[unit_]);
    // These cards get a second to take over the parameters before their status is asked for. The
    // status is updated only when that telegram succeeds; otherwise the earlier one stays, and the
    // step still counts as done.
    if (kWithStatus.Has(installed_[0])) {
        bus::WaitInterruptible(1000);
        if (bus::SendTelegram(0x00, unit_, slot_, nullptr, Header().busAddress[unit_]) == bus::kResultOk) {
            status::SetReadFlag(unit_, slot_, 0);
            unit_status::StatusByte(unit_, slot_, 0) = Current().cardSubtype;
        }
    }
    return true;
}

// The record is changed in the first step, so a refusal by a later one, such as a different
// installed card, sends no parameters but leaves the new values in the project.
cards::CardSteps Karte_A_Dlg::ProgramSteps() {
    return {
        // A refused sound carrier stops before anything is sent, and the
        // record keeps what it held.
        {20, QStringLiteral("Programming the card parameters..."), [this] { return StoreDialogValues(); }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {50, {}, [this] { return RemoteSupply(); }},
        {70, {}, [this] { return readInstalledImage(); }},
        {80,
         {},
         [this] {
             // Relies on the image read in the step before. Cards with a status byte must answer
             // the identification telegram; for the others the version comes from byte 12 of the
             // image, the counterpart of record byte 38.
             if (kWithStatus.Has(installed_[0])) {
                 uint8_t ident[8] = {};
                 if (!cards::CardBusStep(
                         bus::SendTelegram(0xE6, unit_, slot_, ident, Header().busAddress[unit_])))
                     return false;
             } else {
                 UnitIdentSlot& slot = g_project.unitIdent[unit_].cards[slot_];
                 slot.hardwareVersion = 0x10;
                 slot.cardVersion = uint8_t(installed_[12] - 0x80);
             }
             // Shown before the check, so the version found is already on display when the message
             // about the switch-off appears.
             ShowVersion();
             return checkSwitchOff();
         }},
        {90, {}, [this] { return programRecord(); }},
        {100,
         {},
         [this] {
             ShowCardRecord();
             return true;
         }},
    };
}
