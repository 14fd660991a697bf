/*
 * Edits an encoder card whose stream goes to an RF output, QAM or COFDM by card type, and to an
 * ASI output. Data moves between the controls and the card record, and the extended record with
 * its encoder block. showRecord fills the controls and StoreControls writes them back, so the
 * indexes, bits and offsets in one must mirror the other. The combos are filled in OnInitDialog
 * and have to be there before a record is shown, since values are selected by index. ReadSteps and
 * ProgramSteps list the bus work, and EndSequence refreshes the dialog afterwards.
 */
#include "cards/digital/karte_av_qam_dlg.h"

#include "cards/digital/twin_output_rows.h"
#include "cards/field_binding.h"
#include "cards/output_channel_rows.h"
#include "link/card_actions.h"
#include "link/card_chains.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "project/unit_status.h"
#include "unit/measure/pegel_tilt_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"
#include "widgets/output_symbol_rate_combo.h"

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
#include <cstring>

using namespace project;

namespace {

constexpr uint8_t kOutputOff = 0x10;
constexpr uint8_t kInverted = 0x20;
constexpr uint8_t kAlwaysSet = 0x40;
constexpr uint8_t kKeptFlags = 0x08;
constexpr uint16_t kStereo = 0x20;
constexpr uint16_t kScaleToSd = 0x80;
constexpr int kHdmi = 2;
constexpr int kServiceNames = 46; // nine names of 21 bytes
constexpr int kServiceNameSize = 21;
constexpr int kTlvStatusMessage = 2;

// Position of the ID edits in ids_ (and of their buttons).
enum IdIndex { kTsId, kOnId, kServiceId, kPmtPid, kVideoPid, kAudioPid, kPcrPid };

// The three tables here run in the order of IdIndex; a new ID needs an entry in each, and a case
// in IdValue and SetIdValue.
const int kIdControls[7] = {2322, 2321, 2319, 1883, 1884, 1885, 1886};
const int kIdButtons[7] = {2320, 1889, 1890, 1891, 1892, 1893, 1894};
const char* const kIdLabels[7] = {
    "TS-ID:", "ON-ID:", "Service-ID:", "PMT-PID:", "Video-PID:", "Audio-PID:", "PCR-PID:"};

CardRecord& CurrentCard() {
    return Card(currentUnit, currentSlot);
}
ExtendedCardRecord& CurrentExtended() {
    return Extended(currentUnit, currentSlot);
}
EncoderBlock& CurrentEncoder() {
    return Encoder(CurrentExtended());
}

// The output's TS-ID and ON-ID (output 1 of the router header).
uint8_t* OutputIds() {
    return CurrentExtended().bytes() + ext::OutputModeMark(1) + 4;
}
// Copied with memcpy because the fields sit at byte offsets in the record, which need not be
// aligned for a 16-bit access.
uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Set16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
uint8_t* AsiSettings() {
    return CurrentExtended().bytes() + ext::OutputFlags(1); // flags word, then the rate
}

// Gives all seven IDs one numbering, though two sit in the output's header and five in the encoder
// block, so that showing and storing can loop over them.
uint16_t IdValue(int k) {
    const EncoderBlock& e = CurrentEncoder();
    switch (k) {
    case kTsId:
        return Get16(OutputIds());
    case kOnId:
        return Get16(OutputIds() + 2);
    case kServiceId:
        return e.encoderServiceId;
    case kPmtPid:
        return e.pmtPid;
    case kVideoPid:
        return e.videoPid;
    case kAudioPid:
        return e.audioPid;
    default:
        return e.pcrPid;
    }
}
void SetIdValue(int k, uint16_t value) {
    EncoderBlock& e = CurrentEncoder();
    switch (k) {
    case kTsId:
        return Set16(OutputIds(), value);
    case kOnId:
        return Set16(OutputIds() + 2, value);
    case kServiceId:
        e.encoderServiceId = value;
        return;
    case kPmtPid:
        e.pmtPid = value;
        return;
    case kVideoPid:
        e.videoPid = value;
        return;
    case kAudioPid:
        e.audioPid = value;
        return;
    default:
        e.pcrPid = value;
        return;
    }
}

QComboBox* NewCombo(QWidget* parent, int id) {
    return Numbered(new QComboBox(parent), id);
}
QLineEdit* NewEdit(QWidget* parent, int id, int maxLength) {
    QLineEdit* edit = Numbered(new QLineEdit(parent), id);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// Builds one line per set bit in table order, and an empty text when none is set. first[1] = 0x04
// with second[0] = 0x02 gives "HD-Encoder" and "TSP Software". The last entry has no line break,
// so new entries belong above it.
QString EncoderErrorText(const uint8_t first[2], const uint8_t second[2]) {
    struct Bit {
        const uint8_t* byte;
        int bit;
        const char* text;
    };
    const Bit bits[] = {
        {&first[1], 2, "HD-Encoder\n"},
        {&second[0], 7, "SRAM Interface 1\n"},
        {&second[0], 3, "Processor-TSP Interface\n"},
        {&second[0], 2, "TSP Software version\n"},
        {&second[0], 1, "TSP Software\n"},
        {&second[0], 0, "TSP Hardware\n"},
        {&second[1], 6, "Prozessor-Flash Interface\n"},
        {&second[1], 5, "Oszillator frequency\n"},
        {&second[1], 0, "RF-Converter A"},
    };
    QString text;
    for (const Bit& b : bits)
        if (*b.byte & (1 << b.bit)) text += QString::fromLatin1(b.text);
    return text;
}

Karte_AV_QAM_Dlg::Karte_AV_QAM_Dlg(QWidget* parent) : CardDialogBase(279, parent) {
    buildControls();
}

// Asked afresh each time, so the layout and the record format follow a card type that a read has
// changed.
bool Karte_AV_QAM_Dlg::Cofdm() const {
    return CurrentCard().cardType == 0x6F;
}

void Karte_AV_QAM_Dlg::buildControls() {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    auto* columns = new QHBoxLayout;

    // The encoder: source, rates, names and the stream's identities.
    auto* encoder = new QGroupBox(this);
    auto* enc = new QGridLayout(encoder);
    input_ = NewCombo(encoder, 1134);
    systemRate_ = NewCombo(encoder, 1135);
    audioRate_ = NewCombo(encoder, 1136);
    audioMode_ = NewCombo(encoder, 1137);
    audioLevel_ = NewCombo(encoder, 1138);
    scaleToSd_ = Numbered(new QCheckBox(QStringLiteral("Scale to SD (576i)"), encoder), 1773);
    // The box stays hidden but still carries its bit: showRecord sets it from the record and
    // StoreControls writes it back, otherwise storing would clear it.
    scaleToSd_->setVisible(false);
    serviceName_ = NewEdit(encoder, 2316, 32);
    providerName_ = NewEdit(encoder, 2317, 32);
    int row = 0;
    const auto addRow = [&](const char* label, QWidget* control, QWidget* right = nullptr) {
        QLabel* l = LabelFor(QString::fromLatin1(label), control, encoder);
        enc->addWidget(l, row, 0);
        enc->addWidget(control, row, 1);
        if (right) enc->addWidget(right, row, 2);
        ++row;
        return l;
    };
    addRow("Input:", input_);
    addRow("System-Bitrate:", systemRate_);
    addRow("Audio-Bitrate:", audioRate_);
    addRow("Audio-Mode:", audioMode_);
    audioLevelLabel_ = Numbered(addRow("Audio-Hub:", audioLevel_), 2318);
    // Names of up to 32 characters take the button column too.
    for (QLineEdit* name : {serviceName_, providerName_}) {
        enc->addWidget(LabelFor(name == serviceName_ ? QStringLiteral("Service name:")
                                                     : QStringLiteral("Provider name:"),
                                name, encoder),
                       row, 0);
        enc->addWidget(name, row++, 1, 1, 2);
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QString(32, QLatin1Char('x'))));
    }
    for (int k = 0; k < 7; ++k) {
        // TS-ID, ON-ID and service ID are 16-bit values, up to 65535 and so five digits; PIDs are
        // 13-bit, up to 8191, and four digits do. Hexadecimal needs four at most in both cases.
        ids_[size_t(k)] = NewEdit(encoder, kIdControls[k], k <= kServiceId ? 5 : 4);
        idButtons_[size_t(k)] = Numbered(new QPushButton(QStringLiteral("dez."), encoder), kIdButtons[k]);
        // Keeps Enter in an edit from pressing one of these buttons.
        idButtons_[size_t(k)]->setAutoDefault(false);
        idButtons_[size_t(k)]->setAccessibleName(AccessibleText(QString::fromLatin1(kIdLabels[k])) +
                                                 QStringLiteral(" number base"));
        addRow(kIdLabels[k], ids_[size_t(k)], idButtons_[size_t(k)]);
        // All seven buttons share one slot, because the number base is switched for all IDs
        // together.
        connect(idButtons_[size_t(k)], &QPushButton::clicked, this, &Karte_AV_QAM_Dlg::OnToggleIdFormat);
    }
    enc->addWidget(scaleToSd_, row++, 0, 1, 3);
    enc->setRowStretch(row, 1);
    columns->addWidget(encoder);

    auto* right = new QVBoxLayout;
    // The RF output: QAM or COFDM parameters in the same places.
    rfGroup_ = Numbered(new QGroupBox(QStringLiteral("RF-Output parameter"), this), 2385);
    auto* rf = new QGridLayout(rfGroup_);
    outputChannel_ = Numbered(new QLabel(rfGroup_), 1127);
    active_ = Numbered(new QCheckBox(QStringLiteral("active"), rfGroup_), 1162);
    active_->setAccessibleName(QStringLiteral("Output channel active"));
    outputFrequency_ = NewEdit(rfGroup_, 1124, 6);
    outputFrequency_->setEnabled(false);
    spectrumLabel_ = Numbered(new QLabel(QStringLiteral("Spectrum:"), rfGroup_), 2380);
    digital::MakeSpectrumButtons(rfGroup_, this, 1133, 1132, normal_, inverted_);
    guard_ = NewCombo(rfGroup_, 1142);
    rateLabel_ = Numbered(new QLabel(QStringLiteral("Symbol rate:"), rfGroup_), 2381);
    symbolRate_ = NewCombo(rfGroup_, 1131);
    symbolRate_->setEditable(true);
    symbolRateUnit_ = Numbered(new QLabel(QStringLiteral("MS/s"), rfGroup_), 2382);
    codeRate_ = NewCombo(rfGroup_, 1143);
    modulation_ = NewCombo(rfGroup_, 1130);
    bandwidth_ = NewCombo(rfGroup_, 1141);
    bandwidthUnit_ = Numbered(new QLabel(QStringLiteral("MHz"), rfGroup_), 2384);
    cards::AddOutputChannelRows(rf, 0, rfGroup_, outputChannel_, active_, outputFrequency_);
    auto* spectrumRow = new QHBoxLayout;
    spectrumRow->addWidget(normal_);
    spectrumRow->addWidget(inverted_);
    spectrumRow->addWidget(guard_, 1);
    rf->addWidget(spectrumLabel_, 2, 0);
    rf->addLayout(spectrumRow, 2, 1);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(symbolRate_, 1);
    rateRow->addWidget(codeRate_, 1);
    rf->addWidget(rateLabel_, 3, 0);
    rf->addLayout(rateRow, 3, 1);
    rf->addWidget(symbolRateUnit_, 3, 2);
    AddLabelledRow(rf, 4, QStringLiteral("Modulation:"), modulation_, rfGroup_);
    bandwidthLabel_ = Numbered(LabelFor(QStringLiteral("Bandwith:"), bandwidth_, rfGroup_), 2383);
    rf->addWidget(bandwidthLabel_, 5, 0);
    rf->addWidget(bandwidth_, 5, 1);
    rf->addWidget(bandwidthUnit_, 5, 2);
    right->addWidget(rfGroup_);

    // The ASI output.
    auto* asi = new QGroupBox(this);
    auto* as = new QGridLayout(asi);
    asiActive_ = Numbered(new QCheckBox(QStringLiteral("active"), asi), 1163);
    dataRate_ = NewEdit(asi, 2323, 6);
    tsFormat_ = NewCombo(asi, 1139);
    packetLength_ = NewCombo(asi, 1140);
    AddLabelledRow(as, 0, QStringLiteral("Output:"), asiActive_, asi);
    asiActive_->setAccessibleName(QStringLiteral("ASI output active"));
    AddLabelledRow(as, 1, QStringLiteral("Data rate:"), dataRate_, asi);
    as->addWidget(new QLabel(QStringLiteral("Mbit/s"), asi), 1, 2);
    AddLabelledRow(as, 2, QStringLiteral("TS-Format:"), tsFormat_, asi);
    AddLabelledRow(as, 3, QStringLiteral("Packet length:"), packetLength_, asi);
    right->addWidget(asi);
    right->addStretch(1);
    columns->addLayout(right);
    layout->addLayout(columns);

    errorInfo_ = Numbered(new QPushButton(QStringLiteral("Error Info"), this), 1887);
    errorInfo_->setVisible(false);
    auto* reset = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    auto* level = Numbered(new QPushButton(QStringLiteral("&Level"), this), 1631);
    AddCardControls(layout, {errorInfo_, reset, level});

    // activated is sent for the user's choice only, so the index set by showRecord does not
    // trigger a store.
    connect(input_, &QComboBox::activated, this, &Karte_AV_QAM_Dlg::OnSelchangeInput);
    connect(reset, &QPushButton::clicked, this, &Karte_AV_QAM_Dlg::OnResetCard);
    connect(level, &QPushButton::clicked, this, &Karte_AV_QAM_Dlg::OnLevel);
    connect(errorInfo_, &QPushButton::clicked, this, &Karte_AV_QAM_Dlg::OnErrorInfo);
}

void Karte_AV_QAM_Dlg::OnInitDialog() {
    // The index in this list is the stored videoInput, so HDMI must stay third to match kHdmi.
    for (const char* text : {"YPbPr", "CVBS", "HDMI"})
        input_->addItem(QString::fromLatin1(text));
    // Entry i stands for (i + 2) * 500 kbps; both showRecord and StoreControls rely on this start
    // and spacing.
    for (int rate = 1000; rate <= 15000; rate += 500)
        systemRate_->addItem(QString::asprintf("%d kbps", rate));
    // StoreControls reads the number back from the text, so the list may have uneven steps. Entry
    // 3, 128 kbps, is the fallback in showRecord.
    for (int rate : {64, 96, 112, 128, 160, 192, 224, 256, 320, 384})
        audioRate_->addItem(QString::asprintf("%d kbps", rate));
    audioMode_->addItems({QStringLiteral("mono"), QStringLiteral("stereo")});
    // 33 entries, where the index is the level plus 16: -16 dB is 0, 0 dB is 16 and +16 dB is 32.
    for (int level = -16; level <= 16; ++level)
        audioLevel_->addItem(level <= 0 ? QString::asprintf("%d.0 dB", level)
                                        : QString::asprintf("+%d.0 dB", level));
    FillSymbolRateCombo(symbolRate_, 0);
    FillBandwidthCombo(bandwidth_, 0);
    FillGuardIntervalCombo(guard_);
    // The index is stored as the code rate number, 0 for 1/2 up to 4 for 7/8.
    for (const char* rate : {"1/2", "2/3", "3/4", "5/6", "7/8"})
        codeRate_->addItem(QString::fromLatin1(rate));
    tsFormat_->addItems({QStringLiteral("Continuos"), QStringLiteral("Packet (burst)")});
    packetLength_->addItems({QStringLiteral("188 Bytes"), QStringLiteral("204 Bytes")});
    // A frequency off the channel raster can be typed.
    if (serviceControls || std::strcmp(CurrentCard().outputChannel, "free") == 0)
        outputFrequency_->setEnabled(true);
}

void Karte_AV_QAM_Dlg::ShowInputDependentControls() {
    // The input is taken from the record, not from the combo, so a change must be stored before
    // this is called.
    const bool hdmi = CurrentEncoder().videoInput == kHdmi;
    audioLevelLabel_->setVisible(!hdmi);
    audioLevel_->setVisible(!hdmi);
    const QString base = idFormatHex ? QStringLiteral("hex.") : QStringLiteral("dec.");
    for (QPushButton* b : idButtons_)
        b->setText(base);
}

void Karte_AV_QAM_Dlg::ShowStreamIds() {
    for (int k = 0; k < 7; ++k)
        cards::ShowIdField(ids_[size_t(k)], idFormatHex ? QString::asprintf("%.4X", IdValue(k))
                                                        : QString::asprintf("%d", IdValue(k)));
    CopyEncoderStreamIds(currentUnit, currentSlot);
}

void Karte_AV_QAM_Dlg::StoreStreamIds() {
    for (int k = 0; k < 7; ++k) {
        unsigned short value = 0;
        // No range check: a text that does not read leaves its field alone.
        if (platform::ScanC16(ids_[size_t(k)]->text().toStdString(),
                              cards::IdFieldHex(ids_[size_t(k)]) ? 16 : 10, value))
            SetIdValue(k, value);
    }
}

// The defaults of a block that was never set, and the stream identity, are
// shown only: the record keeps its bytes until Close or Program card stores
// what the dialog shows.
void Karte_AV_QAM_Dlg::ShowCardRecord() {
    // The copies must cover whatever showRecord may write: card record, encoder block, the two IDs
    // (4 bytes) and the ASI flags and rate (8 bytes). A default added anywhere else would stay in
    // the record just by being shown.
    const CardRecord card = CurrentCard();
    const EncoderBlock encoder = CurrentEncoder();
    uint8_t ids[4], asi[8];
    std::memcpy(ids, OutputIds(), sizeof ids);
    std::memcpy(asi, AsiSettings(), sizeof asi);
    showRecord();
    CurrentCard() = card;
    CurrentEncoder() = encoder;
    std::memcpy(OutputIds(), ids, sizeof ids);
    std::memcpy(AsiSettings(), asi, sizeof asi);
}

void Karte_AV_QAM_Dlg::showRecord() {
    CardRecord& card = CurrentCard();
    EncoderBlock& e = CurrentEncoder();
    const bool cofdm = Cofdm();
    // A block that was never set gets the card's defaults.
    if (e.systemBitrate < 1000) {
        // The combo starts at 1000 kbps, so a smaller rate cannot have come from a choice in it.
        // ShowCardRecord takes these values out of the record again, while the controls keep them.
        e.videoInput = kHdmi;
        e.audioLevel = 0;
        e.systemBitrate = 5000;
        e.audioBitrate = 128;
        e.encoderFlags = uint16_t((e.encoderFlags & ~kScaleToSd) | kStereo);
        // For QAM this selects modulation entry 3. For COFDM the low bits give modulation entry 0,
        // and the high part, 3, lies outside the range and gives bandwidth entry 2.
        card.area43 = 0x30;
        // Unit 0, slot 3 gives 19 and unit 1, slot 3 gives 35, so cards get different TS-IDs as
        // long as slots stay below 16.
        Set16(OutputIds(), uint16_t((currentUnit + 1) * 16 + currentSlot));
        Set16(OutputIds() + 2, 16);
        e.encoderServiceId = 256;
        e.pmtPid = 257;
        e.videoPid = 258;
        e.audioPid = 259;
        // The same PID as the video: the clock reference travels in the video stream.
        e.pcrPid = 258;
    }
    FillModulationCombo(modulation_);

    rfGroup_->setTitle(cofdm ? QStringLiteral("RF-Output parameter (2K-Mode)")
                             : QStringLiteral("RF-Output parameter"));
    spectrumLabel_->setText(cofdm ? QStringLiteral("Guard interval:") : QStringLiteral("Spectrum:"));
    rateLabel_->setText(cofdm ? QStringLiteral("FEC:") : QStringLiteral("Symbol rate:"));
    for (QWidget* w : {static_cast<QWidget*>(normal_), static_cast<QWidget*>(inverted_),
                       static_cast<QWidget*>(symbolRate_), static_cast<QWidget*>(symbolRateUnit_)})
        w->setVisible(!cofdm);
    for (QWidget* w : {static_cast<QWidget*>(bandwidthLabel_), static_cast<QWidget*>(bandwidth_),
                       static_cast<QWidget*>(bandwidthUnit_), static_cast<QWidget*>(guard_),
                       static_cast<QWidget*>(codeRate_)})
        w->setVisible(cofdm);
    spectrumLabel_->setBuddy(cofdm ? static_cast<QWidget*>(guard_) : static_cast<QWidget*>(normal_));
    rateLabel_->setBuddy(cofdm ? static_cast<QWidget*>(codeRate_) : static_cast<QWidget*>(symbolRate_));
    guard_->setAccessibleName(QStringLiteral("Guard interval"));
    codeRate_->setAccessibleName(QStringLiteral("FEC"));
    symbolRate_->setAccessibleName(QStringLiteral("Symbol rate"));

    ShowInputDependentControls();
    ShowCardType();
    ShowVersion();

    input_->setCurrentIndex(e.videoInput);
    // 5000 gives index 8. A rate between two entries falls to the lower one: 1250 / 500 is 2,
    // index 0, 1000 kbps.
    systemRate_->setCurrentIndex(e.systemBitrate / 500 - 2);
    const int audio = audioRate_->findText(QString::asprintf("%d kbps", e.audioBitrate));
    audioRate_->setCurrentIndex(audio >= 0 ? audio : 3);
    audioMode_->setCurrentIndex((e.encoderFlags & kStereo) ? 1 : 0);
    audioLevel_->setCurrentIndex(e.audioLevel + 16);
    scaleToSd_->setChecked(e.encoderFlags & kScaleToSd);
    serviceName_->setText(platform::FieldText(e.encoderServiceName, sizeof e.encoderServiceName - 1));
    providerName_->setText(platform::FieldText(e.encoderProviderName, sizeof e.encoderProviderName - 1));
    ShowStreamIds();

    outputChannel_->setText(platform::FieldText(card.outputChannel, sizeof card.outputChannel - 1));
    active_->setChecked(!(card.channelFlagsA & kOutputOff));
    char digits[5];
    BcdToDigits(card.outputFrequencyA[1], card.outputFrequencyA[0], digits);
    // Three digits, a comma and one decimal: the digits 4740 appear as 474,0.
    outputFrequency_->setText(QString::fromLatin1(digits, 3) + QLatin1Char(',') + QLatin1Char(digits[3]));

    const uint8_t m = card.area43;
    if (!cofdm) {
        (card.channelFlagsA & kInverted ? inverted_ : normal_)->setChecked(true);
        SelectSymbolRateCombo(symbolRate_, 0);
        modulation_->setCurrentIndex(m >> 4);
    } else {
        // Bandwidth and guard interval are stored in reverse of the list order, so a stored 0 is
        // the last entry: bandwidth 2 - 0 = 2, guard 3 - 0 = 3. Values outside the list fall back
        // to a fixed entry so that no combo ends up without a selection.
        const uint8_t cofdmParameters = card.outputSymbolRateA[1];
        modulation_->setCurrentIndex((m & 3) == 3 ? 1 : m & 3);
        bandwidth_->setCurrentIndex((m >> 4) <= 2 ? 2 - (m >> 4) : 2);
        guard_->setCurrentIndex((cofdmParameters >> 4) <= 3 ? 3 - (cofdmParameters >> 4) : 0);
        codeRate_->setCurrentIndex((cofdmParameters & 7) < 5 ? cofdmParameters & 7 : 1);
    }

    uint8_t* asi = AsiSettings();
    const uint16_t flags = Get16(asi);
    uint32_t rate;
    std::memcpy(&rate, asi + 4, 4);
    // A rate of 0 counts as unset and is shown as 10,000.
    if (rate == 0) {
        rate = 10000;
        std::memcpy(asi + 4, &rate, 4);
    }
    // Bit 0 is active, bit 1 the TS format and bit 2 the packet length, as StoreControls packs
    // them.
    asiActive_->setChecked(flags & 0x01);
    // The rate is held in thousandths of the displayed Mbit/s: 38014 appears as 38,014, and the
    // three-digit remainder keeps 5020 from reading as 5,20.
    dataRate_->setText(QString::asprintf("%d,%.3d", int(rate / 1000), int(rate % 1000)));
    tsFormat_->setCurrentIndex((flags >> 1) & 1);
    packetLength_->setCurrentIndex((flags >> 2) & 1);
    ShowEncoderStatus();
}

// Writes field by field straight into the record and returns 0 when the symbol rate or the ASI
// rate is refused. What was stored before the refusal stays stored.
int Karte_AV_QAM_Dlg::StoreControls() {
    CardRecord& card = CurrentCard();
    EncoderBlock& e = CurrentEncoder();
    e.videoInput = uint8_t(input_->currentIndex());
    e.systemBitrate = uint16_t((systemRate_->currentIndex() + 2) * 500);
    e.audioBitrate = uint16_t(platform::AtoiC(audioRate_->currentText().toStdString()));
    // The flags are rebuilt rather than merged: the audio index moved up 5 bits is kStereo, so
    // stereo gives 0x60 and mono 0x40, plus kScaleToSd below.
    e.encoderFlags = uint16_t(0x40 | audioMode_->currentIndex() << 5);
    e.audioLevel = int8_t(audioLevel_->currentIndex() - 16);
    if (scaleToSd_->isChecked()) e.encoderFlags |= kScaleToSd;

    const QByteArray name = platform::ToCp1252(serviceName_->text());
    platform::SetFieldText(e.encoderServiceName, sizeof e.encoderServiceName, name);
    platform::SetFieldText(card.programNameA, sizeof card.programNameA, name);
    char* names = reinterpret_cast<char*>(card.bytes() + kServiceNames);
    // All nine name fields are cleared and the service name goes into the first, so no older names
    // remain behind it.
    std::memset(names, 0, 9 * kServiceNameSize);
    platform::SetFieldText(names, kServiceNameSize, name);
    platform::SetFieldText(e.encoderProviderName, sizeof e.encoderProviderName, providerName_->text());
    StoreStreamIds();
    CopyEncoderStreamIds(currentUnit, currentSlot);

    TextToBcd(outputFrequency_->text(), &card.outputFrequencyA[1], 0);
    GetChannelName(currentUnit, currentSlot, 0, 1);

    // Everything but the kept bit is built again from the controls: an active, inverted QAM output
    // ends with 0x60, an inactive normal one with 0x50, plus 0x08 if it was set.
    card.channelFlagsA &= kKeptFlags;
    if (!active_->isChecked()) card.channelFlagsA |= kOutputOff;
    if (!Cofdm()) {
        if (inverted_->isChecked()) card.channelFlagsA |= kInverted;
        if (!StoreOutputSymbolRate(this, symbolRate_, 0)) return 0;
        card.area43 = uint8_t(modulation_->currentIndex() << 4);
    } else {
        // The reverse of showRecord: modulation entry 1 with bandwidth entry 0 gives 0x21, guard
        // entry 0 with code rate entry 2 gives 0x32.
        card.area43 = uint8_t(modulation_->currentIndex() | (((2 - bandwidth_->currentIndex()) << 4) & 0x70));
        card.outputSymbolRateA[1] =
            uint8_t((((3 - guard_->currentIndex()) << 4) & 0x70) | (codeRate_->currentIndex() & 7));
    }
    card.channelFlagsA |= kAlwaysSet;

    uint8_t* asi = AsiSettings();
    int rate;
    // The check works on a copy, so a refused text leaves the stored rate as it was.
    std::memcpy(&rate, asi + 4, 4);
    if (!CheckAsiOutputRate(0, dataRate_->text(), &rate)) return 0;
    std::memcpy(asi + 4, &rate, 4);
    // Packet burst with 204 bytes and the output active gives 2 + 4 + 1 = 7.
    Set16(asi, uint16_t(tsFormat_->currentIndex() * 2 | packetLength_->currentIndex() << 2 |
                        (asiActive_->isChecked() ? 1 : 0)));
    return 1;
}

void Karte_AV_QAM_Dlg::ShowEncoderStatus() {
    if (!status::IsRead(currentUnit, currentSlot, 0) && !unit_status::ReadState(currentUnit, currentSlot))
        return;
    ShowCardStatus();
    const uint8_t* s = status::StatusBytes(currentUnit);
    // Bit 0 of either status byte, four apart, is enough to offer Error Info.
    const bool fault =
        (s[status::FurtherGroups(currentSlot)] & 1) || (s[status::FurtherGroups(currentSlot) + 4] & 1);
    errorInfo_->setVisible(fault);
}

void Karte_AV_QAM_Dlg::EndSequence(bool program, bool) {
    // Programming does not read the record back, so only the status is new. After a read the
    // record itself may have changed and is shown in full.
    if (program)
        ShowEncoderStatus();
    else
        ShowCardRecord();
}

void Karte_AV_QAM_Dlg::OnSelchangeInput() {
    StoreControls(); // refusals say so; the controls below follow the input anyway
    ShowInputDependentControls();
}

void Karte_AV_QAM_Dlg::OnToggleIdFormat() {
    // The typed texts are stored before the base flips, or the redraw would lose them. Service ID
    // 256 then turns into 0100, and back.
    StoreStreamIds();
    idFormatHex = 1 - idFormatHex;
    ShowInputDependentControls();
    ShowStreamIds();
}

void Karte_AV_QAM_Dlg::OnResetCard() {
    RestartCards();
}

// Level and tilt of the output; nothing comes back into this dialog.
void Karte_AV_QAM_Dlg::OnLevel() {
    Pegel_Tilt dialog(this); // a parent keeps the adjustment modal over this dialog
    dialog.DoModal();
}

void Karte_AV_QAM_Dlg::OnErrorInfo() {
    // Both reads must succeed before the error bytes are used: the card status, then the TLV
    // status message. Either failure ends the call without the error box.
    if (bus::ReadCardStatus(currentUnit, currentSlot, false) != bus::kResultOk) return;
    if (bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kTlvStatusMessage, 2, 0, 0) != 0)
        return;
    const uint8_t* s = status::StatusBytes(currentUnit);
    const uint8_t* first = s + status::InputErrors(currentSlot);
    const uint8_t* second = s + status::ModuleErrors(currentSlot);
    // The raw bytes go into the caption, so bits without a text in the table can still be seen.
    const QString caption = QString::asprintf("Error info (0x%.2X/0x%.2X/0x%.2X/0x%.2X)", first[0], first[1],
                                              second[0], second[1]);
    platform::MessageBox(EncoderErrorText(first, second), caption,
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    ShowEncoderStatus();
}

// The order matters: unit and card are identified before another type is taken over, and the whole
// record is fetched only after the chain has gone through.
cards::CardSteps Karte_AV_QAM_Dlg::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {30,
         {},
         [this] {
             // From 30 in steps of 5 the chain can advance the bar eight times before it stops at
             // its limit of 70.
             Runner().SetStepSize(5);
             return true;
         }},
        {-1, {}, [this] { return bus::ReadCardChain(unit_, slot_, &Runner(), 70) != 0; }},
        // The whole record after the items; a failure has been reported by the
        // transaction and gets no box of its own.
        {70,
         {},
         [this] {
             if (bus::SendTelegram(0x00, unit_, slot_, nullptr, Header().busAddress[unit_]) != bus::kResultOk)
                 return false;
             // The slot counts as read only once the whole record has arrived.
             unit_status::SetSlotRead(unit_, slot_, true, CurrentCard().cardSubtype);
             return true;
         }},
        {90, {}, [this] { return bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk; }},
        {-1,
         {},
         [this] {
             GetChannelName(unit_, slot_, 0, 1, StoreRecordBytes);
             return true;
         }},
        {100, {}, [] { return true; }},
    };
}

// The controls are stored first, so a refused entry stops the sequence before any bus traffic. The
// card is identified again and its type checked before the chain is written, so the parameters do
// not go to a card of another type.
cards::CardSteps Karte_AV_QAM_Dlg::ProgramSteps() {
    return {
        {10, QStringLiteral("Programming the card parameters..."),
         [this] {
             if (StoreControls() != 1) return false;
             // repaint draws at once instead of waiting for the event loop, which the following
             // steps may hold up.
             repaint();
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return RemoteSupply(); }},
        {30, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1,
         {},
         [this] {
             Runner().SetStepSize(5);
             return bus::WriteCardChain(unit_, slot_, &Runner(), 75) != 0;
         }},
        {80, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(3000, 1500);
             // The card record is not read back; the status is.
             if (bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk)
                 bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, kTlvStatusMessage, 2, 0, 0);
             // True even if the status could not be read, because the parameters are already
             // stored by then.
             return true;
         }},
    };
}
