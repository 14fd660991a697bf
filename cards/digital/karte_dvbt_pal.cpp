/*
 * Edits, reads and programs a PAL decoder card whose input is terrestrial, cable or satellite, the
 * card type in the record deciding which set of input controls is shown. ShowCardRecord copies the
 * record of the current unit and slot into the controls and StoreControls copies them back; the
 * read and program sequences put bus traffic between the two. The channel search fills the program
 * list, after which choosing a program, audio or subtitle entry talks to the card at once. Card
 * actions run as steps of one runner, and a step that returns false ends its sequence. Answers to
 * sub-commands arrive in the shared buffer bus::CardSubFrame, so a value has to be taken out
 * before the next exchange.
 */
#include "cards/digital/karte_dvbt_pal.h"

#include "cards/card_exchange.h"
#include "cards/card_helpers.h"
#include "cards/digital/karte_dvbt_pal_optionen.h"
#include "cards/field_binding.h"
#include "cards/output_channel_rows.h"
#include "link/card_actions.h"
#include "link/card_chains_dvbt_pal.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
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
#include <algorithm>
#include <cstring>

using namespace project;

namespace {

namespace field = project::card_field;

constexpr CardFrameControls kFrame{1273, 1274, 1103, 1104, 1288, 1287, 0, 0, 0};
// Bit of channelFlagsA with inverted sense: set means the output is off, so the "active" box shows
// its complement.
constexpr uint8_t kOutputOff = 0x10;
// Also a negative flag in channelFlagsA: set means no RF filter. It is shown and stored for card
// type 0x6C alone.
constexpr uint8_t kNoRfFilter = 0x40;
// This bit and the next belong to the card's status byte, not to channelFlagsA. After an image
// read that byte is found in the record's cardSubtype.
constexpr uint8_t kNoSignal = 0x02;
constexpr uint8_t kNotDecoded = 0x04;
constexpr int kDvbtParameters = 41; // 0x69: bandwidth, FFT mode, guard interval
// Upper bound for reading and listing names. A search may report more programs; programsFound_
// keeps the full number while the loops stop at entry 99.
constexpr int kMaxPrograms = 99;
// Limit in characters for names and stream texts. The name buffers filled by the search are read
// as 21 bytes, which leaves room for a terminator.
constexpr int kTextLength = 20;

// The record is looked up on each call instead of being kept, so the reference belongs to the unit
// and slot that are current at that moment.
CardRecord& CurrentCard() {
    return Card(currentUnit, currentSlot);
}

// Expects the low byte first, the order in which PackTypedDigits stores a value.
QString FourDigitsWithComma(const uint8_t* lowHigh) {
    return cards::FieldBinder::BcdText(lowHigh, 4, 3);
}

// The field's size goes along as the limit, so the text is bounded by the field and not by a
// terminator alone.
QString RecordText(project::TextField f) {
    return platform::FieldText(CurrentCard().text(f), size_t(f.size));
}

// Cuts the text to 20 characters before the field's own size is applied.
void SetRecordText(project::TextField f, const QString& text) {
    platform::SetFieldText(CurrentCard().text(f), size_t(f.size), text.left(kTextLength));
}

// Selects the entry with this text; adds it first when the list has none.
void SelectOrAdd(QComboBox* combo, const QString& text) {
    // MatchFixedString alone would ignore case; together with MatchCaseSensitive the whole text
    // has to agree exactly, so names differing in case stay separate entries.
    int at = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at < 0) {
        combo->addItem(text);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

} // namespace

// Turns a typed number into four BCD digits with one implied decimal, low byte first. "474,5"
// becomes the digits 4745 and is stored as 0x45, 0x47; "474" becomes 4740 and is stored as 0x40,
// 0x47. Empty input counts as 0 and gives 0000.
void PackTypedDigits(const QString& text, uint8_t* lowHigh) {
    QByteArray t = platform::ToCp1252(text);
    // Both decimal signs are accepted: the comma becomes a point first, since the number parser
    // and the removal of the sign further down look for a point.
    t.replace(',', '.');
    const double value = platform::AtofC(std::string_view(t.constData(), size_t(t.size())));
    // Small values need leading zeros to keep their digits in place: 50,5 is formatted as "50.5",
    // padded to "050.5" and becomes 0505. Without the padding it would give 505 and then 5050, ten
    // times the value.
    if (value < 100) {
        t = QByteArray::fromStdString(platform::FormatC("%.1f", value));
        while (t.size() < 5)
            t.prepend('0');
    }
    t.replace(".", "");
    // A three-digit number typed without a decimal still lacks its tenths digit; one zero
    // completes it.
    if (t.size() < 4) t.append('0');
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    // DigitsToBcd delivers the leading digits first, while the record wants the low byte first,
    // hence the swap.
    lowHigh[0] = packed[1];
    lowHigh[1] = packed[0];
}

// Builds the layout only. The lists are still empty afterwards and are filled in OnInitDialog,
// which has to run before a record is shown.
Karte_DVBT_PAL::Karte_DVBT_PAL(QWidget* parent) : CardDialogBase(196, parent, kFrame) {
    buildControls();
}

// Tells the two satellite types from the terrestrial type 0x69 and the cable type 0x6A. The type
// is read from the record each time, so a type changed during a sequence takes effect at the next
// call.
bool Karte_DVBT_PAL::satellite() const {
    const uint8_t t = CurrentCard().cardType;
    return t == 0x6B || t == 0x6C;
}

// Creates the controls for all input kinds at once. Alternatives share grid cells, and
// ShowCardRecord makes the ones that fit the card type visible; a control added to a shared cell
// therefore needs its visibility set there too.
void Karte_DVBT_PAL::buildControls() {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);

    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("Input"), this);
    auto* in = new QGridLayout(inGroup);
    programName_ = Numbered(new QLineEdit(inGroup), 1507);
    programName_->setMaxLength(kTextLength);
    programNameText_ = Numbered(new QLabel(inGroup), 1556);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(programName_);
    nameRow->addWidget(programNameText_);
    in->addWidget(LabelFor(QStringLiteral("Program packet:"), programName_, inGroup), 0, 0);
    programNameText_->setAccessibleName(QStringLiteral("Program packet"));
    in->addLayout(nameRow, 0, 1, 1, 3);

    inputChannel_ = Numbered(new QComboBox(inGroup), 1042);
    inputFrequency_ = Numbered(new QLineEdit(inGroup), 1036);
    inputFrequency_->setMaxLength(5);
    satFrequency_ = Numbered(new QLineEdit(inGroup), 1560);
    satFrequency_->setMaxLength(4);
    satMhz_ = Numbered(new QLabel(QStringLiteral("MHz"), inGroup), 1558);
    inputLabel_ = Numbered(LabelFor(QStringLiteral("Input channel:"), inputChannel_, inGroup), 1557);
    inputFrequency_->setAccessibleName(QStringLiteral("Input frequency"));
    satFrequency_->setAccessibleName(QStringLiteral("SAT-Frequency"));
    in->addWidget(inputLabel_, 1, 0);
    in->addWidget(inputChannel_, 1, 1);
    in->addWidget(inputFrequency_, 1, 2);
    // Lies in the same cell as the typed input frequency; satellite cards show this one, the
    // others the former.
    in->addWidget(satFrequency_, 1, 2);
    in->addWidget(satMhz_, 1, 3);

    bandwidth_ = Numbered(new QComboBox(inGroup), 1506);
    cableRate_ = Numbered(new QLineEdit(inGroup), 1563);
    cableRate_->setMaxLength(4);
    cableRateUnit_ = Numbered(new QLabel(QStringLiteral("kS/s"), inGroup), 1564);
    input_ = Numbered(new QComboBox(inGroup), 1562);
    row2Label_ = Numbered(LabelFor(QStringLiteral("Bandwidth:"), bandwidth_, inGroup), 1561);
    cableRate_->setAccessibleName(QStringLiteral("Symbol rate"));
    input_->setAccessibleName(QStringLiteral("Input"));
    in->addWidget(row2Label_, 2, 0);
    // The bandwidth, the cable symbol rate and the satellite input take turns in this cell, and
    // row2Label_ is reworded to suit.
    in->addWidget(bandwidth_, 2, 1);
    in->addWidget(cableRate_, 2, 1);
    in->addWidget(input_, 2, 1);
    in->addWidget(cableRateUnit_, 2, 2);

    fftMode_ = Numbered(new QComboBox(inGroup), 1505);
    constellation_ = Numbered(new QComboBox(inGroup), 1508);
    satRate_ = Numbered(new QLineEdit(inGroup), 1567);
    satRate_->setMaxLength(6);
    satRateUnit_ = Numbered(new QLabel(QStringLiteral("MS/s"), inGroup), 1566);
    row3Label_ = Numbered(LabelFor(QStringLiteral("Mode:"), fftMode_, inGroup), 1565);
    constellation_->setAccessibleName(QStringLiteral("Modulation"));
    satRate_->setAccessibleName(QStringLiteral("Symbol rate"));
    in->addWidget(row3Label_, 3, 0);
    in->addWidget(fftMode_, 3, 1);
    in->addWidget(constellation_, 3, 1);
    in->addWidget(satRate_, 3, 1);
    in->addWidget(satRateUnit_, 3, 2);

    guardInterval_ = Numbered(new QComboBox(inGroup), 1504);
    viterbi_ = Numbered(new QComboBox(inGroup), 1569);
    row4Label_ = Numbered(LabelFor(QStringLiteral("Guardinterval:"), guardInterval_, inGroup), 1568);
    viterbi_->setAccessibleName(QStringLiteral("Viterbi rate"));
    in->addWidget(row4Label_, 4, 0);
    in->addWidget(guardInterval_, 4, 1);
    in->addWidget(viterbi_, 4, 1);
    in->setColumnStretch(1, 1);
    in->setRowStretch(5, 1);
    columns->addWidget(inGroup);

    auto* outGroup = new QGroupBox(QStringLiteral("Output"), this);
    auto* out = new QGridLayout(outGroup);
    outputChannel_ = Numbered(new QLabel(outGroup), 1284);
    active_ = Numbered(new QCheckBox(QStringLiteral("active"), outGroup), 1285);
    active_->setAccessibleName(QStringLiteral("active"));
    outputFrequency_ = Numbered(new QLineEdit(outGroup), 1286);
    outputFrequency_->setMaxLength(5);
    // Stays locked until OnInitDialog finds the output channel text "free" in the record.
    outputFrequency_->setEnabled(false);
    audioMode_ = Numbered(new QComboBox(outGroup), 1316);
    audioHub_ = Numbered(new QComboBox(outGroup), 1312);
    tvNorm_ = Numbered(new QComboBox(outGroup), 1323);
    rfFilter_ = Numbered(new QComboBox(outGroup), 1625);
    rfFilterLabel_ = Numbered(LabelFor(QStringLiteral("RF-Filter:"), rfFilter_, outGroup), 1627);
    cards::AddOutputChannelRows(out, 0, outGroup, outputChannel_, active_, outputFrequency_);
    AddLabelledRow(out, 2, QStringLiteral("Audio mode:"), audioMode_, outGroup, 2);
    AddLabelledRow(out, 3, QStringLiteral("Audio-Hub:"), audioHub_, outGroup, 2);
    AddLabelledRow(out, 4, QStringLiteral("TV norm:"), tvNorm_, outGroup, 2);
    out->addWidget(rfFilterLabel_, 5, 0);
    out->addWidget(rfFilter_, 5, 1, 1, 2);
    out->setColumnStretch(1, 1);
    out->setRowStretch(6, 1);
    columns->addWidget(outGroup);
    layout->addLayout(columns);

    auto* streamGroup = new QGroupBox(QStringLiteral("Program stream"), this);
    auto* stream = new QGridLayout(streamGroup);
    program_ = Numbered(new QComboBox(streamGroup), 1313);
    audio_ = Numbered(new QComboBox(streamGroup), 1319);
    subtitle_ = Numbered(new QComboBox(streamGroup), 1315);
    tv_ = Numbered(new QCheckBox(QStringLiteral("TV"), streamGroup), 1308);
    radio_ = Numbered(new QCheckBox(QStringLiteral("Radio"), streamGroup), 1309);
    scrambled_ = Numbered(new QCheckBox(QStringLiteral("Scrambled"), streamGroup), 1307);
    AddLabelledRow(stream, 0, QStringLiteral("Program:"), program_, streamGroup);
    AddLabelledRow(stream, 1, QStringLiteral("Audio:"), audio_, streamGroup);
    AddLabelledRow(stream, 2, QStringLiteral("Subtitle:"), subtitle_, streamGroup);
    auto* kinds = new QHBoxLayout;
    // These boxes are indicators, set from the record by showServiceFlags, and cannot be clicked.
    for (QCheckBox* c : {tv_, radio_, scrambled_}) {
        c->setEnabled(false);
        c->setAccessibleName(c->text());
        kinds->addWidget(c);
    }
    stream->addLayout(kinds, 3, 1);
    stream->setColumnStretch(1, 1);
    // There is nothing to choose from until a search has read the program names, and the search
    // enables the three lists once it has.
    for (QComboBox* c : {program_, audio_, subtitle_}) {
        c->setEnabled(false);
        c->setMinimumContentsLength(20);
    }
    layout->addWidget(streamGroup);

    layout->addWidget(
        cards::BuildStatusGroup(this, 1283, 1281, 1282, statusCode_, statusState_, statusAdvice_));

    auto* tools = new QHBoxLayout;
    auto button = [&](const char* text, int number) {
        auto* b = Numbered(new QPushButton(QString::fromLatin1(text), this), number);
        b->setAccessibleName(AccessibleText(b->text()));
        // Keeps the Enter key in an input field from pressing one of these buttons and so starting
        // an action on the card.
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    QPushButton* search = button("&Start channel search", 1314);
    QPushButton* restart = button("R&estart cards", 1310);
    QPushButton* quality = button("Check signal &quality", 1375);
    QPushButton* options = button("&Options", 1559);
    levelControl_ = button("&Level control", 1626);
    layout->addLayout(tools);
    AddCardControls(layout);
    // Room for "9999,9" in the frequency and rate fields.
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("99999,9")) + 12;
    for (QLineEdit* e : {inputFrequency_, satFrequency_, cableRate_, satRate_, outputFrequency_})
        e->setMinimumWidth(digits);

    connect(search, &QPushButton::clicked, this, &Karte_DVBT_PAL::OnStartChannelSearch);
    connect(restart, &QPushButton::clicked, this, [] { RestartCards(); });
    connect(quality, &QPushButton::clicked, this, [this] { cards::OpenSignalQualityDialog(this, 0); });
    connect(options, &QPushButton::clicked, this, &Karte_DVBT_PAL::OnOptions);
    connect(levelControl_, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
    // The lists are connected through activated, which Qt emits for a choice by the user but not
    // for setCurrentIndex. Filling or selecting entries from code therefore sends no commands to
    // the card.
    connect(program_, &QComboBox::activated, this, &Karte_DVBT_PAL::OnProgramSelected);
    connect(audio_, &QComboBox::activated, this, &Karte_DVBT_PAL::OnAudioSelected);
    connect(subtitle_, &QComboBox::activated, this, &Karte_DVBT_PAL::OnSubtitleSelected);
    connect(inputChannel_, &QComboBox::activated, this, &Karte_DVBT_PAL::OnInputChannelSelected);
}

// Fills the lists whose positions are written to the record, so the order of their entries is part
// of the stored format and must not be changed.
void Karte_DVBT_PAL::OnInitDialog() {
    FillOutputChannelCombo(inputChannel_, 0);
    FillBandwidthCombo(bandwidth_, 0);
    FillCardInputCombo(input_);
    // The position is the stored value: 2k is 0, 8k is 1 and auto is 2, kept in the top two bits
    // of the DVB-T parameter byte.
    fftMode_->addItems({QStringLiteral("2k"), QStringLiteral("8k"), QStringLiteral("auto")});
    FillModulationCombo(constellation_);
    FillGuardIntervalCombo(guardInterval_);
    // "auto" has to stay first, because ShowCardRecord falls back to entry 0 when the stored code
    // rate yields no positive index.
    for (const char* rate : {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"})
        viterbi_->addItem(QString::fromLatin1(rate));
    FillAudioModeCombo(audioMode_);
    FillOutputLevelCombo(audioHub_, 1);
    FillTvNormCombo(tvNorm_);
    FillNoYesCombo(rfFilter_);
    // A frequency off the channel raster can be typed.
    outputFrequency_->setEnabled(RecordText(field::kOutputChannel) == QLatin1String("free"));
    // Zero means that no search has filled the program list yet; ShowCardRecord then selects the
    // record's own service or nothing.
    programsFound_ = 0;
    // Arms the hint to start a channel search. Starting a search or finishing a programming run
    // disarms it.
    searchAdvicePending_ = true;
}

// Brings the record into the controls and shows the parts that fit the card type. It relies on the
// lists being filled and sends nothing to the card. Besides the display of a record, the program
// sequence calls it after reading the card back.
void Karte_DVBT_PAL::ShowCardRecord() {
    const CardRecord& card = CurrentCard();
    const uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;
    const bool sat = satellite();
    ShowCardType();
    ShowVersion();

    // The satellite name is a label, the other one an input field. Both widget classes have a
    // "text" property, so one setProperty call can serve whichever is shown.
    programNameText_->setVisible(sat);
    programName_->setVisible(!sat);
    (sat ? static_cast<QWidget*>(programNameText_) : programName_)
        ->setProperty("text", platform::FieldText(card.programNameA));

    // Input frequency.
    inputChannel_->setVisible(!sat);
    inputFrequency_->setVisible(!sat);
    satFrequency_->setVisible(sat);
    satMhz_->setVisible(sat);
    if (sat) {
        inputLabel_->setText(QStringLiteral("SAT-Frequency:"));
        satFrequency_->setText(GetChannelFrequencyText(0));
    } else {
        inputLabel_->setText(QStringLiteral("Input channel:"));
        inputFrequency_->setText(FourDigitsWithComma(card.inputFrequencyA));
        // Starts from the last entry, "free", with the frequency open for typing; a row of the
        // channel table with the same frequency then replaces this choice and locks the field.
        inputChannel_->setCurrentIndex(inputChannel_->count() - 1);
        inputFrequency_->setEnabled(true);
        // Both limits are needed: the row count for the loaded table and the array size for its
        // storage.
        for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
            const ChannelTableRow& row = channelTable[size_t(i)];
            // The table holds the high byte first and the record the low byte first, so the
            // comparison is crosswise: a row with 0x47, 0x40 matches a record with 0x40, 0x47. The
            // loop goes on after a match, so the last matching row decides.
            if (row.centreBcd[0] != card.inputFrequencyA[1] || row.centreBcd[1] != card.inputFrequencyA[0])
                continue;
            const int at = inputChannel_->findText(platform::FieldText(row.label2, sizeof row.label2),
                                                   Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (at >= 0) inputChannel_->setCurrentIndex(at);
            inputFrequency_->setEnabled(false);
        }
    }

    // Second row.
    bandwidth_->setVisible(t == 0x69);
    cableRate_->setVisible(t == 0x6A);
    cableRateUnit_->setVisible(t == 0x6A);
    input_->setVisible(sat);
    if (t == 0x6A) {
        row2Label_->setText(QStringLiteral("Symbol rate:"));
        cableRate_->setText(cards::FieldBinder::BcdText(card.inputSymbolRateA, 4, 0));
    } else if (sat) {
        row2Label_->setText(QStringLiteral("Input:"));
        SelectInputCombo(input_, 0);
    } else {
        row2Label_->setText(QStringLiteral("Bandwidth:"));
        // Bits 4 and 5 hold the bandwidth; the mode and the guard interval are taken from the same
        // byte further down.
        bandwidth_->setCurrentIndex((r[kDvbtParameters] >> 4) & 0x03);
    }

    // Third row.
    fftMode_->setVisible(t == 0x69);
    constellation_->setVisible(t == 0x6A);
    satRate_->setVisible(sat);
    satRateUnit_->setVisible(sat);
    if (t == 0x6A) {
        row3Label_->setText(QStringLiteral("Modulation:"));
        // Three bits can hold values up to 7; 6 and 7 are skipped and leave the list as it was.
        if ((card.area43 & 0x07) < 6) constellation_->setCurrentIndex(card.area43 & 0x07);
    } else if (sat) {
        row3Label_->setText(QStringLiteral("Symbol rate:"));
        satRate_->setText(FormatInputSymbolRate(0, 1));
    } else {
        row3Label_->setText(QStringLiteral("Mode:"));
        fftMode_->setCurrentIndex((r[kDvbtParameters] >> 6) & 0x03);
    }

    // Fourth row.
    guardInterval_->setVisible(t == 0x69);
    viterbi_->setVisible(sat);
    if (t == 0x6A) {
        row4Label_->setText(QString());
    } else if (sat) {
        row4Label_->setText(QStringLiteral("Viterbi rate:"));
        // Entry 0 is set first, so an unknown code rate, or one with index 0, shows as "auto"
        // instead of keeping the choice of the record shown before.
        viterbi_->setCurrentIndex(0);
        if (const int index = CodeRateIndex(card.codeRateA); index > 0) viterbi_->setCurrentIndex(index);
    } else {
        row4Label_->setText(QStringLiteral("Guardinterval:"));
        guardInterval_->setCurrentIndex(r[kDvbtParameters] & 0x07);
    }

    active_->setChecked(!(card.channelFlagsA & kOutputOff));
    outputFrequency_->setText(FourDigitsWithComma(card.outputFrequencyA));
    outputChannel_->setText(platform::FieldText(card.outputChannel));

    rfFilterLabel_->setVisible(t == 0x6C);
    rfFilter_->setVisible(t == 0x6C);
    levelControl_->setVisible(t == 0x6C);
    // The flag says "no filter", so a set bit selects entry 0 and a clear bit entry 1.
    if (t == 0x6C) rfFilter_->setCurrentIndex((card.channelFlagsA & kNoRfFilter) ? 0 : 1);

    const uint8_t deviation = card.byte(field::kAudioDeviation);
    // The list runs opposite to the stored value: deviation 0 is the last entry. With 24 entries,
    // for example, a deviation of 5 selects index 18, and StoreControls gets back 24 - 1 - 18 = 5.
    // Values above 23 select index 3.
    audioHub_->setCurrentIndex(deviation > 23 ? 3 : audioHub_->count() - 1 - deviation);
    audioMode_->setCurrentIndex(card.byte(field::kAudioMode) & 0x07);
    tvNorm_->setCurrentIndex(r[bus::kDvbtPalTvNorm] & 0x01);

    // Without a service name in the record, the flags and the contents of the three stream lists
    // are left alone.
    const QString service = RecordText(field::kCurrentService);
    if (!service.isEmpty()) {
        showServiceFlags();
        // Adds the name to the list if needed, so that the result of an earlier search is kept.
        SelectOrAdd(program_, service);
        const QString subtitle = RecordText(field::kSubtitleText);
        // Unlike the program list, the subtitle and audio lists are emptied when they lack the
        // record's text, as their entries come from another program; the stored text then stands
        // alone.
        if (!subtitle.isEmpty() && subtitle_->findText(subtitle) < 0) {
            subtitle_->clear();
            subtitle_->addItem(subtitle);
        }
        if (!subtitle.isEmpty()) subtitle_->setCurrentIndex(subtitle_->findText(subtitle));
        const QString audio = RecordText(field::kAudioText);
        if (!audio.isEmpty() && audio_->findText(audio) < 0) {
            audio_->clear();
            audio_->addItem(audio);
        }
        if (!audio.isEmpty()) audio_->setCurrentIndex(audio_->findText(audio));
    }
    // Before a search the list follows the record strictly: a service that is not found gives -1
    // and clears the selection. After a search the user's place in the found programs is kept.
    if (programsFound_ == 0) program_->setCurrentIndex(program_->findText(service));
    showCardStatus();
}

// Bit 0 separates radio from TV, so exactly one of those two boxes is ticked; bit 1 stands for
// scrambled. A value of 0x00 shows TV, 0x03 shows radio and scrambled.
void Karte_DVBT_PAL::showServiceFlags() {
    const uint8_t flags = CurrentCard().byte(field::kServiceFlags);
    tv_->setChecked(!(flags & 0x01));
    radio_->setChecked(flags & 0x01);
    scrambled_->setChecked(flags & 0x02);
}

// Writes the visible settings back to the record, the counterpart of ShowCardRecord. It changes
// the record alone; the program sequence sends it to the card afterwards. A list without a
// selection has index -1, which is either stored as 0 or leaves the old value, as noted at the
// lines concerned.
int Karte_DVBT_PAL::StoreControls() {
    CardRecord& card = CurrentCard();
    uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;
    if (satellite()) {
        StoreFrequencyText(satFrequency_->text(), 0);
        QString rate = satRate_->text();
        NormaliseSymbolRateText(rate); // a rate outside 1 ... 99 MS/s is stored as typed
        StoreInputSymbolRate(rate, 0, 1);
        // With no rate selected the code rate already in the record stays.
        if (viterbi_->currentIndex() >= 0) card.codeRateA = CodeRateFromIndex(viterbi_->currentIndex());
    } else {
        platform::SetFieldText(card.programNameA, programName_->text().left(kTextLength));
        PackTypedDigits(inputFrequency_->text(), card.inputFrequencyA);
        if (t == 0x6A) {
            PackTypedDigits(cableRate_->text(), card.inputSymbolRateA);
            card.area43 = uint8_t(std::max(0, constellation_->currentIndex()));
        } else {
            // Packs three choices into one byte, with a missing choice counted as 0. Bandwidth 2,
            // mode 1 and guard interval 3 give 2 * 16 + 1 * 64 + 3 = 99, or 0x63; ShowCardRecord
            // takes the same bits apart again.
            r[kDvbtParameters] = uint8_t(std::max(0, bandwidth_->currentIndex()) * 16 +
                                         std::max(0, fftMode_->currentIndex()) * 64 +
                                         std::max(0, guardInterval_->currentIndex()));
        }
    }
    // This assignment resets the whole flag byte, so the filter flag has to be added after it. An
    // inactive 0x6C card without filter ends with 0x10 | 0x40 = 0x50.
    card.channelFlagsA = active_->isChecked() ? 0 : kOutputOff;
    if (satellite()) StoreInputCombo(input_, 0);
    if (t == 0x6C && rfFilter_->currentIndex() == 0) card.channelFlagsA |= kNoRfFilter;

    TextToBcd(outputFrequency_->text(), &card.outputFrequencyA[1], 0);
    GetChannelName(unit_, slot_, 0, 0);

    // Reverses the index the same way as ShowCardRecord; the clamp keeps the result within a byte.
    card.byte(field::kAudioDeviation) =
        uint8_t(std::clamp(audioHub_->count() - 1 - audioHub_->currentIndex(), 0, 255));
    card.byte(field::kAudioMode) = uint8_t(std::max(0, audioMode_->currentIndex()));
    bus::SetDvbtPalTvNorm(unit_, slot_, uint8_t(std::max(0, tvNorm_->currentIndex())));

    // The texts are stored, not the list positions, since the lists are rebuilt by a search. With
    // nothing selected the text is empty and the field is cleared.
    SetRecordText(field::kCurrentService, program_->currentText());
    SetRecordText(field::kSubtitleText, subtitle_->currentText());
    SetRecordText(field::kAudioText, audio_->currentText());
    return 1;
}

// Shows the stored status of the slot without asking the card, and does nothing while the slot has
// not been read. The order of the tests sets the priority: 0x06 reports the missing signal and not
// the undecoded service, which would only be a consequence.
void Karte_DVBT_PAL::showCardStatus() {
    if (!unit_status::ReadState(unit_, slot_)) return;
    const uint8_t s = unit_status::StatusByte(unit_, slot_, 0);
    statusCode_->setText(QString::asprintf("%.2X", s));
    QString state, advice;
    if (s > 15) {
        state = QStringLiteral("Hardware error!");
        advice = QStringLiteral("There is a device error!");
    } else if (s == 0) {
        state = QStringLiteral("OK");
    } else if (s & 0x02) {
        state = QStringLiteral("No Input-Signal!");
        advice = QStringLiteral("Please check the parameters and the Inputs!");
    } else if (s & 0x04) {
        state = QStringLiteral("Scrambled Signal or service not present!");
        advice = QStringLiteral("The selected service could not be decoded!");
    } else if (s & 0x01) {
        state = QStringLiteral("Channel filter not installed!");
        advice = QStringLiteral("Please disable the channel filter or install a channel filter!");
    } else {
        // Reached when bit 3 alone is set, 0x08: the code is already on display, while the state
        // and advice texts stay as they were.
        return;
    }
    statusState_->setText(state);
    statusAdvice_->setText(advice);
}

// Success means the result code was kResultOk. The card's answer is then in bus::CardSubFrame and
// lasts until the next exchange.
bool Karte_DVBT_PAL::subCommand(uint8_t sub, const uint8_t* data, int length) {
    return bus::ExchangeCardSubFrame(unit_, slot_, sub, data, length) == bus::kResultOk;
}

bool Karte_DVBT_PAL::readCardIdent() {
    return IdentifyCard();
}

// The whole parameter image; the slot's status is the image's status byte.
bool Karte_DVBT_PAL::readImage() {
    // Telegram 0x00 fetches the image into the record. On failure the slot's read state and status
    // are left untouched.
    if (!cards::CardBusStep(bus::SendTelegram(0x00, unit_, slot_, nullptr, bus::UnitAddress(unit_))))
        return false;
    // Marks the slot as read and files its status, which showCardStatus needs before it displays
    // anything.
    unit_status::SetSlotRead(unit_, slot_, true, CurrentCard().cardSubtype);
    return true;
}

// The unit and the card are identified, and a differing card type is dealt with, before the image
// is read, because the later steps choose by card type. The names are looked up once the image is
// in the record.
cards::CardSteps Karte_DVBT_PAL::ReadSteps() {
    return {
        {30, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {60, {}, [this] { return IdentifyCard() && TakeOverOtherType(); }},
        {-1, {}, [this] { return readImage(); }},
        {70, {}, [this] { return readCardIdent(); }},
        {-1,
         {},
         [this] {
             GetChannelName(unit_, slot_, 0, 0, project::StoreRecordBytes);
             // Satellite cards have no input field for the program name; it is taken from the
             // satellite database instead.
             if (satellite()) TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
             Runner().SetStepSize(5);
             return bus::ReadDvbtPalChain(unit_, slot_, &Runner(), 95) != 0;
         }},
        {100, {}, [] { return true; }},
    };
}

// Up to four reads while the card has not yet decoded its service.
bool Karte_DVBT_PAL::readBack() {
    // Waits before each read, so a card that does not decode costs about six seconds. Running out
    // of attempts still counts as success, because a missing service is reported later by a hint;
    // a failed read ends the sequence.
    for (int i = 0; i < 4; ++i) {
        bus::WaitInterruptible(1500);
        if (!readImage()) return false;
        if (!(CurrentCard().cardSubtype & kNotDecoded)) break;
    }
    return true;
}

// The controls are stored before the installed type is checked, so the entries are in the record
// even if programming is then refused. Writing, restart and reading back follow in that order, and
// the display is refreshed from what the card returned.
cards::CardSteps Karte_DVBT_PAL::ProgramSteps() {
    return {
        {20, QStringLiteral("Programming the card parameters..."), [this] { return IdentifyUnit(); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {-1,
         {},
         [this] {
             StoreControls();
             return true;
         }},
        {45, {}, [this] { return RefuseOtherInstalledType(installed_); }},
        {50,
         {},
         [this] {
             if (!readCardIdent()) return false;
             // An older version brings up a notice but does not stop the sequence, which goes on
             // after the box is closed.
             if (bus::CardVersion(unit_, slot_) < 0x19)
                 platform::MessageBox(
                     QString::fromUtf8(
                         "Bitte führen Sie ein Softwareupdate dieser Karte durch!\nDie installierte "
                         "Version unterstützt nicht alle Betriebsparameter!"),
                     QStringLiteral("Hinweis"), platform::MB_OK | platform::MB_ICONINFORMATION);
             return true;
         }},
        {-1,
         {},
         [this] {
             Runner().SetStepSize(5);
             return bus::WriteDvbtPalChain(unit_, slot_, &Runner(), 60) != 0;
         }},
        {-1, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             // The card restarts with its new parameters and has to be given that time before
             // readBack asks for its image.
             ShowCardRestart(3000, 2000, 85, false);
             return readBack();
         }},
        {-1,
         {},
         [this] {
             ShowCardRecord();
             // The result is kept instead of returned at once, so that the status is displayed
             // even when this read fails.
             const bool read = bus::ReadDvbtStreamBlock(unit_, slot_) == bus::kResultOk;
             showCardStatus();
             return read;
         }},
        {-1,
         {},
         [this] {
             const uint8_t status = unit_status::StatusByte(unit_, slot_, 0);
             // The hint needs three things: the service is not decoded, the output is switched on,
             // and the hint is still pending. A channel that is switched off on purpose brings up
             // no message.
             if ((status & kNotDecoded) && !(CurrentCard().channelFlagsA & kOutputOff) &&
                 searchAdvicePending_)
                 platform::MessageBox(
                     QStringLiteral("Please start the channel search to select a program stream!"),
                     QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
             // Cleared whether or not the message appeared, so later programming runs of the same
             // dialog stay quiet.
             searchAdvicePending_ = false;
             return true;
         }},
    };
}

// Sub-command 0x10 starts the search, then 0x02 is polled until it reports at least one program. A
// link failure returns false without a message of its own; a search that finds nothing ends with
// the warning at the bottom.
bool Karte_DVBT_PAL::runCardSearch() {
    if (!subCommand(0x10)) return false;
    Runner().SetStepSize(1);
    Runner().StepProgressUpTo(40);
    bus::WaitInterruptible(1000);
    // A busy poll counts as one without programs; a refused or failed one,
    // told by the link, ends the search. The waits between the polls hold
    // neither.
    bool failed = false;
    const auto foundPrograms = [&] {
        const cards::BusyIsAnswer busy;
        const int r = bus::ExchangeCardSubFrame(unit_, slot_, 0x02, nullptr, 0);
        failed = bus::RefusedOrFailed(r);
        // The count is looked at after a good result only, since the shared buffer may otherwise
        // still hold an earlier answer.
        return r == bus::kResultOk && bus::CardSubFrame[2] > 0;
    };
    int limit = 20;
    for (int counter = 0; counter <= limit; ++counter) {
        bus::WaitInterruptible(1000);
        // Reaching the tenth count raises the limit from 20 to 30, so a search without result
        // makes 31 polls, counts 0 to 30. With a second before each and two pauses of five
        // seconds, the waits in the loop add up to 41 seconds.
        if (counter == 10 || counter == 20) {
            // The card is given its parameters again and more time.
            limit = 30;
            {
                // The braces end this object's life before the long wait that follows.
                const cards::BusyIsAnswer busy;
                if (!ProgramWholeCard()) return false;
            }
            bus::WaitInterruptible(5000);
        }
        Runner().StepProgressUpTo(40);
        if (foundPrograms()) {
            // Gives the card another second, after which the caller asks for the number of
            // programs again.
            bus::WaitInterruptible(1000);
            return true;
        }
        if (failed) return false;
    }
    platform::MessageBox(
        QStringLiteral("No program streams!\n\nPlease check the Input-Signal and the parameters of "
                       "the transponder!"),
        QStringLiteral("Channel search failed!"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

// Runs the whole search as one sequence: check the signal, remember the current program, search,
// read the names, then select a program. Nothing happens while another sequence is running.
void Karte_DVBT_PAL::OnStartChannelSearch() {
    if (SequenceRunning()) return;
    // Whoever starts a search no longer needs the hint to do so.
    searchAdvicePending_ = false;
    const cards::CardSteps steps = {
        {-1,
         {},
         [this] {
             if (!readCardIdent()) return false;
             return cards::CardBusStep(
                 bus::SendTelegram(0x00, unit_, slot_, nullptr, bus::UnitAddress(unit_)));
         }},
        {-1,
         {},
         [this] {
             // Taken straight from the image read one step earlier, as the slot's filed status has
             // not been updated yet.
             const uint8_t status = CurrentCard().cardSubtype;
             if (!(status & kNoSignal)) return true;
             platform::MessageBox(QStringLiteral("The channel search stopped!"),
                                  QStringLiteral("No Input-Signal!"),
                                  platform::MB_OK | platform::MB_ICONWARNING);
             // Files the fresh status first, so that the dialog shows the missing signal as the
             // reason for stopping.
             unit_status::SetSlotRead(unit_, slot_, true, status);
             showCardStatus();
             return false;
         }},
        {5, QStringLiteral("Channel searching..."),
         [this] {
             // Entry 0 gives the program the card is set to. It has to be read before the search
             // so that the same program can be selected again afterwards.
             previousProgram_.fill(0);
             return bus::ReadDvbtProgramName(unit_, slot_, 0, previousProgram_.data()) == bus::kResultOk;
         }},
        {-1, {}, [this] { return runCardSearch(); }},
        {40,
         {},
         [this] {
             // Asks again instead of using the poll's answer, because more programs may have
             // turned up during the pause.
             if (!subCommand(0x02)) return false;
             const int found = bus::CardSubFrame[2];
             bus::WaitInterruptible(1000);
             programsFound_ = found;
             return true;
         }},
        {-1, QStringLiteral("Reading of program names..."),
         [this] {
             // Emptied first, so that names from an earlier, longer search cannot remain.
             for (auto& name : programNames_)
                 name.fill(0);
             Runner().SetStepSize(1);
             // The card counts its programs from 1, and the array uses the same numbers.
             for (int n = 1; n <= programsFound_ && n <= kMaxPrograms; ++n) {
                 if (bus::ReadDvbtProgramName(unit_, slot_, n, programNames_[size_t(n)].data()) !=
                     bus::kResultOk)
                     return false;
                 Runner().StepProgressUpTo(90);
             }
             program_->clear();
             for (int n = 1; n <= std::min(programsFound_, kMaxPrograms); ++n)
                 if (programNames_[size_t(n)][0])
                     program_->addItem(platform::FieldText(programNames_[size_t(n)].data(), 21));
             for (QComboBox* c : {program_, audio_, subtitle_})
                 c->setEnabled(true);
             return true;
         }},
        {95,
         {},
         [this] {
             const int at = program_->findText(platform::FieldText(previousProgram_.data(), 21),
                                               Qt::MatchFixedString | Qt::MatchCaseSensitive);
             if (at >= 0) program_->setCurrentIndex(at);
             // If the former program is gone, -1 becomes 0 and the first program is taken, which
             // Qt has already made current on filling the emptied list.
             selectedProgram_ = std::max(0, at);
             bus::WaitInterruptible(1000);
             // A single program gets five seconds more before the status is read.
             if (programsFound_ == 1) bus::WaitInterruptible(5000);
             for (int i = 0; i < 4; ++i) {
                 bus::WaitInterruptible(1000);
                 // A failed read is tolerated here: the loop just tries again, up to four times,
                 // and the step succeeds either way.
                 if (bus::SendTelegram(0x00, unit_, slot_, nullptr, bus::UnitAddress(unit_)) ==
                     bus::kResultOk) {
                     unit_status::SetSlotRead(unit_, slot_, true, CurrentCard().cardSubtype);
                 }
                 // Only the signal counts while the card settles.
                 uint8_t& status = unit_status::StatusByte(unit_, slot_, 0);
                 // The status is held by reference, so the masked value is also what
                 // showCardStatus displays at the end. A status of 0x04 becomes 0 and ends the
                 // wait; 0x06 becomes 0x02 and leads to another read.
                 status &= kNoSignal;
                 if (!status) break;
             }
             return true;
         }},
        {-1,
         {},
         [this] {
             // List positions start at 0 and the card's program numbers at 1.
             if (!subCommand(0x01, uint8_t(selectedProgram_ + 1))) return false;
             // The card now plays the program the list shows.
             storePlayed(field::kCurrentService, program_);
             showCardStatus();
             return true;
         }},
    };
    const bool done = Runner().Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
    // Opens the list so that the user can choose straight away; a search that was stopped leaves
    // it closed.
    if (done) program_->showPopup();
}

// Repeats the request until the answer's byte 2 is not zero. The pauses grow from 500 to 1000 ms,
// 4.5 seconds in total over the six of them. A failed exchange gives up at once.
bool Karte_DVBT_PAL::switchProgram(int n) {
    for (int attempt = 0; attempt < 7; ++attempt) {
        if (!subCommand(0x01, uint8_t(n))) return false;
        if (bus::CardSubFrame[2] != 0) return true;
        if (attempt < 6) bus::WaitInterruptible(500 + 100 * attempt);
    }
    return true; // the card is taken to have switched after the seventh request
}

// Asks for the number of audio streams until it is not zero, at most ten times with pauses growing
// from 500 to 1300 ms, then reads the streams one by one. If there are none, the list stays empty
// and the call still succeeds.
bool Karte_DVBT_PAL::fillAudioList(int select) {
    int count = 0;
    for (int attempt = 0; attempt < 10 && count == 0; ++attempt) {
        if (attempt) bus::WaitInterruptible(400 + 100 * attempt);
        if (!subCommand(0x08)) return false;
        count = bus::CardSubFrame[2];
    }
    audio_->clear();
    bus::WaitInterruptible(200);
    for (int i = 1; i <= count; ++i) {
        bus::WaitInterruptible(200);
        if (!subCommand(0x09, uint8_t(i))) return false;
        // Byte 0 gives the number of bytes that follow. The stream number and the PID take up
        // indexes 1 to 4, so n - 4 bytes of name remain from index 5: a length of 7 means three
        // characters. The clamp covers short answers and limits long ones.
        const int n = bus::CardSubFrame[0];
        // The PID comes low byte first: 0x01, 0x02 gives 0x0201 = 513.
        const int pid = bus::CardSubFrame[3] | bus::CardSubFrame[4] << 8;
        QByteArray name(reinterpret_cast<const char*>(bus::CardSubFrame + 5), std::clamp(n - 4, 0, 140));
        // A name may end before its field does, so it is cut at the first zero byte.
        name.truncate(qsizetype(qstrnlen(name.constData(), size_t(name.size()))));
        if (name.isEmpty()) name = "???";
        // PID 513 with the name "deu" reads "PID 513 - deu". The cut at 19 characters keeps the
        // entry within the 20 that the record texts are limited to, so the stored text can be
        // found in the list again.
        const QByteArray entry = ("PID " + QByteArray::number(pid) + " - " + name).left(19);
        audio_->addItem(platform::FieldText(entry.constData(), size_t(entry.size())));
        audioCount_ = i;
    }
    // A position beyond the end of the list clears the selection.
    audio_->setCurrentIndex(select < audio_->count() ? select : -1);
    return true;
}

// Rebuilds the list with the "no subtitle" entry first. That entry moves the others up by one, so
// a list position equals the card's subtitle number and needs no + 1.
bool Karte_DVBT_PAL::fillSubtitleList() {
    if (!subCommand(0x0B)) return false;
    subtitleCount_ = bus::CardSubFrame[2];
    subtitle_->clear();
    subtitle_->addItem(QStringLiteral("keine / no"));
    for (int i = 1; i <= subtitleCount_; ++i) {
        if (!subCommand(0x0C, uint8_t(i))) return false;
        // The text starts at index 3, so two of the counted bytes come before it; at most three
        // characters are used.
        const int n = std::clamp(bus::CardSubFrame[0] - 2, 0, 3);
        const char* text = reinterpret_cast<const char*>(bus::CardSubFrame + 3);
        subtitle_->addItem(platform::FieldText(text, qstrnlen(text, size_t(n))));
    }
    subtitle_->setCurrentIndex(0);
    return true;
}

// Stores a text through cards::StoreAnswerText, as something the card reported, whereas
// StoreControls writes the same fields as the user's entries.
void Karte_DVBT_PAL::storePlayed(project::TextField f, const QComboBox* combo) {
    cards::StoreAnswerText(unit_, slot_, CurrentCard().text(f), f.size,
                           combo->currentText().left(kTextLength));
}

// Belongs after both lists have been refilled; before that the audio and subtitle texts would
// still be those of the previous program.
void Karte_DVBT_PAL::storePlayedProgram() {
    storePlayed(field::kCurrentService, program_);
    storePlayed(field::kSubtitleText, subtitle_);
    storePlayed(field::kAudioText, audio_);
}

// Switches the card, then reads the streams of the new program. The pauses give the card time
// between the commands. The record's texts are written last, so a failure on the way leaves them
// as they were.
void Karte_DVBT_PAL::OnProgramSelected(int index) {
    if (SequenceRunning()) return;
    selectedProgram_ = index;
    const cards::CardSteps steps = {{-1, {}, [this, index] {
                                         if (!switchProgram(index + 1)) return false;
                                         bus::WaitInterruptible(1000);
                                         if (!fillAudioList(0)) return false;
                                         bus::WaitInterruptible(200);
                                         if (!fillSubtitleList()) return false;
                                         bus::WaitInterruptible(500);
                                         if (bus::ReadDvbtServiceFlags(unit_, slot_) != bus::kResultOk)
                                             return false;
                                         bus::WaitInterruptible(200);
                                         // Selects the first audio stream, in step with the entry
                                         // 0 that fillAudioList has just made current.
                                         if (!subCommand(0x0A, uint8_t(1))) return false;
                                         bus::WaitInterruptible(500);
                                         if (bus::ReadDvbtStreamBlock(unit_, slot_) != bus::kResultOk)
                                             return false;
                                         showServiceFlags();
                                         storePlayedProgram();
                                         return true;
                                     }}};
    Runner().Run(steps);
}

// Audio streams are numbered from 1 on the card, hence index + 1. The stream block is read again
// after half a second, so that it reflects the new choice.
void Karte_DVBT_PAL::OnAudioSelected(int index) {
    if (SequenceRunning()) return;
    Runner().Run({{-1, {}, [this, index] {
                       if (!subCommand(0x0A, uint8_t(index + 1))) return false;
                       bus::WaitInterruptible(500);
                       return bus::ReadDvbtStreamBlock(unit_, slot_) == bus::kResultOk;
                   }}});
}

void Karte_DVBT_PAL::OnSubtitleSelected(int index) {
    if (SequenceRunning()) return;
    Runner().Run({{-1, {}, [this, index] {
                       // A subtitle takes two commands: 0x0D chooses the number and 0x0E with 1
                       // switches it on, which is skipped if the first one fails. Position 0 just
                       // sends 0x0E with 0.
                       if (index > 0) {
                           if (!subCommand(0x0D, uint8_t(index)) || !subCommand(0x0E, uint8_t(1)))
                               return false;
                       } else if (!subCommand(0x0E, uint8_t(0))) {
                           return false;
                       }
                       bus::WaitInterruptible(250);
                       return bus::ReadDvbtStreamBlock(unit_, slot_) == bus::kResultOk;
                   }}});
}

// Puts the frequency of the chosen channel into the input field, from where StoreControls takes
// it. Nothing is sent to the card until it is programmed.
void Karte_DVBT_PAL::OnInputChannelSelected(int index) {
    if (index == inputChannel_->count() - 1) { // "free": a typed frequency
        inputFrequency_->setEnabled(true);
        return;
    }
    inputFrequency_->setEnabled(false);
    const QString label = inputChannel_->itemText(index);
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (platform::FieldText(row.label2, sizeof row.label2) != label) continue;
        inputFrequency_->setText(platform::FieldText(row.centreText, sizeof row.centreText));
        // The first BCD byte holds the hundreds and tens of the frequency, so 0x30 means 300 MHz.
        // A channel at 474,0 (0x47) gets bandwidth entry 2, one at 177,5 (0x17) entry 1. The user
        // can still change the bandwidth afterwards.
        bandwidth_->setCurrentIndex(row.centreBcd[0] >= 0x30 ? 2 : 1);
    }
}

// The options open as a modal dialog on top of this one. Its result is not evaluated and the
// controls here are not refreshed when it closes.
void Karte_DVBT_PAL::OnOptions() {
    Karte_DVBT_PAL_Optionen options(0, this);
    options.exec();
}
