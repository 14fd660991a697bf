/*
 * Shows the record of one satellite receiver card in a dialog, takes the edits back and drives the
 * card through its own commands. ShowCardRecord fills the controls from the current record and
 * StoreDialogValues writes them back, while ReadSteps and ProgramSteps list the steps that move
 * the record from and to the card. The search and selection handlers run shorter sequences through
 * the same runner. Card answers land in the shared buffer bus::CardSubFrame, so they must be used
 * or copied before the next command. The handlers do nothing while a sequence is running, because
 * two would compete for that buffer.
 */
#include "cards/analog/karte_qpsk_pal.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_exchange.h"
#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "cards/output_channel_rows.h"
#include "link/card_actions.h"
#include "link/card_chains_qpsk_pal.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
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

// The last three numbers, 1283, 1281 and 1282, are the names under which showStatus looks up the
// fields for status code, state and advice, so a change here must be made there too.
constexpr CardFrameControls kFrame{1273, 1274, 1103, 1104, 1288, 1287, 1283, 1281, 1282};

constexpr uint8_t kFmType = 0x66;
// Bit of the kFlags byte that StoreDialogValues keeps while it rebuilds the others.
constexpr uint8_t kLncPower = 0x08;
// Inverted: the set bit means the output is off, so the "active" box shows its opposite.
constexpr uint8_t kOutputOff = 0x10;

// Byte offsets into the card record. The four texts from kProgram to kRdsName lie end to end,
// kTextField bytes apart (852 + 21 = 873, then 894, then 915), so a longer write would run into
// the next text.
constexpr int kPacketName = 0;
constexpr int kFlags = 29;
constexpr int kProgramFlags = 32;
constexpr int kAudioMode = 34;
constexpr int kLevel = 35;
constexpr int kOutputFreq = 36;
constexpr int kInputIndex = 38;
constexpr int kCodeRate = 42;
constexpr int kTvNorm = bus::kQpskPalTvNorm;
constexpr int kProgram = 852;
constexpr int kSubtitle = 873;
constexpr int kAudioStream = 894;
constexpr int kRdsName = 915;
constexpr int kTextField = 21;

// Indexed by the entry of the Viterbi rate list, so the order must match the texts added in
// OnInitDialog. The hex digits spell the fraction: entry 3, "3/4", is stored as 0x34, and 0 stands
// for "auto".
constexpr uint8_t kCodeRates[] = {0, 0x12, 0x23, 0x34, 0x56, 0x78};

const QString kNoSubtitle = QStringLiteral("keine / no");

using cards::current::Current;

// Points straight into the record of the card that is current at the time of the call, so writes
// through it change the project's record at once.
char* Field(int at) {
    return reinterpret_cast<char*>(Current().bytes() + at);
}

QString FieldAt(int at) {
    return platform::FieldText(Field(at), kTextField);
}

// Cuts the text to 20 characters, one fewer than the 21 bytes of the field.
void SetFieldAt(int at, const QString& text) {
    platform::SetFieldText(Field(at), kTextField, text.left(20));
}

// A text the card told (or the card's own list names what it plays) into the
// record, noted as told.
void StoreToldAt(int at, const QString& text) {
    cards::StoreAnswerText(currentUnit, currentSlot, Field(at), kTextField, text.left(20));
}

// Text of the answer in the frame buffer from byte `from` to the end of the
// reply (the count at [0] covers the reply data from [2]).
QString FrameText(int from) {
    // With a count of 7 the reply ends before byte 9, so a text from byte 2 has at most 7
    // characters and one from byte 5 at most 4. A reply that ends at or before `from` gives an
    // empty text.
    const int end = 2 + bus::CardSubFrame[0];
    if (end <= from) return {};
    QByteArray bytes(reinterpret_cast<const char*>(bus::CardSubFrame + from), end - from);
    // Anything after the first zero byte is dropped, so it cannot get into names that are compared
    // later.
    const int zero = int(bytes.indexOf('\0'));
    if (zero >= 0) bytes.truncate(zero);
    return platform::FromCp1252(bytes.constData());
}

// An audio stream's entry from the 0x09 answer: PID low byte first, then the name.
QString AudioText() {
    // The bytes 0x02 and 0x01 give 0x02 | 0x0100 = 258, so a stream named "deu" reads "PID 258 -
    // deu".
    const int pid = bus::CardSubFrame[3] | bus::CardSubFrame[4] << 8;
    QString name = FrameText(5);
    if (name.isEmpty()) name = QStringLiteral("???");
    return QStringLiteral("PID ") + QString::number(pid) + QStringLiteral(" - ") + name;
}

// Selects the entry with exactly this text. With replaceAll, a text missing from the list replaces
// the whole list, since the old entries then do not belong to the stored program; a text that is
// found keeps the list and only moves the selection. Without replaceAll the text is just added and
// the selection stays. An empty text changes nothing.
void SelectOrAdd(QComboBox* combo, const QString& text, bool replaceAll) {
    if (text.isEmpty()) return;
    int index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        if (replaceAll) combo->clear();
        combo->addItem(text);
        index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    }
    if (replaceAll) combo->setCurrentIndex(index);
}

} // namespace

Karte_QPSK_PAL::Karte_QPSK_PAL(QWidget* parent) : CardDialogBase(172, parent, kFrame) {
    build();
}

// Creates and connects the controls only. Most lists get their entries in OnInitDialog, while the
// program, audio and subtitle lists fill from the record or from card answers.
void Karte_QPSK_PAL::build() {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);

    auto* nameRow = new QHBoxLayout;
    packetName_ = Numbered(new QLineEdit(this), 1275);
    packetName_->setMaxLength(20);
    nameRow->addWidget(LabelFor(QStringLiteral("Program packet:"), packetName_, this));
    nameRow->addWidget(packetName_, 1);
    layout->addLayout(nameRow);

    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("SAT input"), this);
    auto* in = new QGridLayout(inGroup);
    input_ = Numbered(new QComboBox(inGroup), 1317);
    satFrequency_ = Numbered(new QLineEdit(inGroup), 1276);
    satFrequency_->setMaxLength(4);
    symbolRate_ = Numbered(new QLineEdit(inGroup), 1279);
    symbolRate_->setMaxLength(6);
    codeRate_ = Numbered(new QComboBox(inGroup), 1280);
    // Counts the grid rows by hand. A row with a unit label raises it only at that label:
    // "SAT-Frequency:" and "MHz" both go into row 1, and the symbol rate then starts in row 2.
    int row = 0;
    AddLabelledRow(in, row++, QStringLiteral("Input:"), input_, inGroup);
    AddLabelledRow(in, row, QStringLiteral("SAT-Frequency:"), satFrequency_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MHz"), inGroup), row++, 2);
    AddLabelledRow(in, row, QStringLiteral("Symbol rate:"), symbolRate_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MS/s"), inGroup), row++, 2);
    AddLabelledRow(in, row++, QStringLiteral("Viterbi rate:"), codeRate_, inGroup);
    search_ = Numbered(new QPushButton(QStringLiteral("&Start channel search"), inGroup), 1314);
    in->addWidget(search_, row++, 0, 1, 3);
    programList_ = Numbered(new QComboBox(inGroup), 1313);
    programList_->setMinimumContentsLength(16);
    AddLabelledRow(in, row++, QStringLiteral("Program:"), programList_, inGroup, 2);
    auto* flagsRow = new QHBoxLayout;
    tv_ = Numbered(new QCheckBox(QStringLiteral("TV"), inGroup), 1308);
    radio_ = Numbered(new QCheckBox(QStringLiteral("Radio"), inGroup), 1309);
    scrambled_ = Numbered(new QCheckBox(QStringLiteral("Scrambled"), inGroup), 1307);
    for (QCheckBox* c : {tv_, radio_, scrambled_}) {
        c->setEnabled(false); // shown only
        flagsRow->addWidget(c);
    }
    in->addLayout(flagsRow, row++, 1, 1, 2);
    audio_ = Numbered(new QComboBox(inGroup), 1319);
    audio_->setMinimumContentsLength(16);
    // The label is kept as a member, like those of subtitle and TV norm, because ShowCardRecord
    // hides it together with its list on an FM card.
    audioLabel_ = Numbered(LabelFor(QStringLiteral("Audio:"), audio_, inGroup), 1501);
    in->addWidget(audioLabel_, row, 0);
    in->addWidget(audio_, row++, 1, 1, 2);
    subtitle_ = Numbered(new QComboBox(inGroup), 1315);
    subtitleLabel_ = Numbered(LabelFor(QStringLiteral("Subtitle:"), subtitle_, inGroup), 1502);
    in->addWidget(subtitleLabel_, row, 0);
    in->addWidget(subtitle_, row++, 1, 1, 2);
    in->setRowStretch(row, 1);
    columns->addWidget(inGroup);

    auto* outGroup = new QGroupBox(QStringLiteral("RF output"), this);
    auto* out = new QGridLayout(outGroup);
    outputChannel_ = Numbered(new QLineEdit(outGroup), 1284);
    outputChannel_->setReadOnly(true);
    outputChannel_->setMaxLength(4);
    active_ = Numbered(new QCheckBox(QStringLiteral("active"), outGroup), 1285);
    outputFreq_ = Numbered(new QLineEdit(outGroup), 1286);
    outputFreq_->setMaxLength(7);
    level_ = Numbered(new QComboBox(outGroup), 1312);
    audioMode_ = Numbered(new QComboBox(outGroup), 1316);
    tvNorm_ = Numbered(new QComboBox(outGroup), 1323);
    // The width follows the font, so seven characters such as "000,000" fit at other font sizes
    // too.
    for (QLineEdit* e : {satFrequency_, symbolRate_, outputChannel_, outputFreq_})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000,000")) + 12);
    row = 0;
    cards::AddOutputChannelRows(out, row, outGroup, outputChannel_, active_, outputFreq_);
    // The two rows after the old value belong to the shared channel and frequency controls added
    // above; the next free row comes after them.
    row += 2;
    AddLabelledRow(out, row++, QStringLiteral("Audio-Hub:"), level_, outGroup, 2);
    AddLabelledRow(out, row++, QStringLiteral("Audio mode:"), audioMode_, outGroup, 2);
    tvNormLabel_ = Numbered(LabelFor(QStringLiteral("TV norm:"), tvNorm_, outGroup), 1503);
    out->addWidget(tvNormLabel_, row, 0);
    out->addWidget(tvNorm_, row++, 1, 1, 2);
    rds_ = Numbered(new QPushButton(QStringLiteral("&RDS-Informations"), outGroup), 1318);
    out->addWidget(rds_, row++, 1, 1, 2);
    quality_ = Numbered(new QPushButton(QStringLiteral("Check signal &quality"), outGroup), 1375);
    out->addWidget(quality_, row++, 1, 1, 2);
    out->setRowStretch(row, 1);
    columns->addWidget(outGroup);
    layout->addLayout(columns);

    reset_ = Numbered(new QPushButton(QStringLiteral("R&eset card"), this), 1310);
    AddCardControls(layout, {reset_});
    for (QPushButton* b : {search_, rds_, quality_}) {
        // In a Qt dialog, Enter in an edit field can press an auto-default button. Without this,
        // finishing a frequency with Enter could start a channel search.
        b->setAutoDefault(false);
        b->setAccessibleName(AccessibleText(b->text()));
    }

    connect(search_, &QPushButton::clicked, this, &Karte_QPSK_PAL::OnChannelSearch);
    // activated is sent only when the user picks an entry, not on setCurrentIndex or addItem. The
    // code that fills these lists relies on that: with currentIndexChanged, showing a record would
    // call the handlers that switch the card.
    connect(programList_, &QComboBox::activated, this, &Karte_QPSK_PAL::OnProgramSelected);
    connect(audio_, &QComboBox::activated, this, &Karte_QPSK_PAL::OnAudioSelected);
    connect(subtitle_, &QComboBox::activated, this, &Karte_QPSK_PAL::OnSubtitleSelected);
    connect(rds_, &QPushButton::clicked, this, &Karte_QPSK_PAL::OnRdsInformation);
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (!SequenceRunning()) RestartCards();
    });
    connect(quality_, &QPushButton::clicked, this, [this] {
        if (!SequenceRunning()) cards::OpenSignalQualityDialog(nullptr, 0);
    });
}

void Karte_QPSK_PAL::OnInitDialog() {
    FillCardInputCombo(input_);
    // The order must match kCodeRates, which turns the entry number into the record byte.
    analog::AddTexts(codeRate_, {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"});
    FillOutputLevelCombo(level_, 1);
    analog::AddTexts(audioMode_, {"Mono", "Stereo", "Joint Stereo"});
    FillTvNormCombo(tvNorm_);
    for (QWidget* w : {static_cast<QWidget*>(satFrequency_), static_cast<QWidget*>(input_),
                       static_cast<QWidget*>(symbolRate_), static_cast<QWidget*>(codeRate_),
                       static_cast<QWidget*>(outputFreq_)})
        w->setEnabled(true);
    // With no search results yet, ShowCardRecord selects the stored program in the list. The hint
    // flag lets ProgramSteps ask for a channel search once after the dialog was opened.
    found_ = 0;
    searchHint_ = true;
}

// TV and Radio are the two states of bit 0, so exactly one of them is checked. Flags of 2 show TV
// and Scrambled, flags of 3 Radio and Scrambled.
void Karte_QPSK_PAL::showFlags(uint8_t flags) {
    tv_->setChecked(!(flags & 1));
    radio_->setChecked(flags & 1);
    scrambled_->setChecked(flags & 2);
}

// Fills the controls from the current record without sending anything to the card. It runs again
// after reading and after programming, so it must keep the results of a search made in between.
void Karte_QPSK_PAL::ShowCardRecord() {
    const CardRecord& card = Current();
    const uint8_t* r = card.bytes();
    const bool fm = card.cardType == kFmType;
    ShowCardType();

    // An FM card has its audio mode locked, shown as "Stereo" further down, and StoreDialogValues
    // leaves that byte of the record alone.
    audioMode_->setEnabled(!fm);
    for (QWidget* w : {static_cast<QWidget*>(tvNorm_), static_cast<QWidget*>(tvNormLabel_),
                       static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(subtitleLabel_),
                       static_cast<QWidget*>(audio_), static_cast<QWidget*>(audioLabel_)})
        w->setVisible(!fm);
    rds_->setVisible(fm);

    packetName_->setText(FieldAt(kPacketName));
    ShowVersion();
    satFrequency_->setText(GetChannelFrequencyText(0));
    // Units with X/Y inputs keep the input in the low two bits of the flags byte, other units in a
    // byte of its own. StoreDialogValues makes the same choice, and both must change together.
    const int input = HasXyInputs(Unit(currentUnit).unitType) ? (r[kFlags] & 3) : r[kInputIndex];
    // An input number the list does not hold shows as no selection.
    input_->setCurrentIndex(input < input_->count() ? input : -1);
    active_->setChecked(!(r[kFlags] & kOutputOff));
    symbolRate_->setText(FormatInputSymbolRate(0, 1));
    // A byte that is not in the table shows as entry 0, "auto".
    const auto rate = std::find(std::begin(kCodeRates), std::end(kCodeRates), r[kCodeRate]);
    codeRate_->setCurrentIndex(rate == std::end(kCodeRates) ? 0 : int(rate - std::begin(kCodeRates)));

    outputChannel_->setText(platform::FieldText(card.outputChannel));
    outputFreq_->setText((fm ? analog::FmText(r + kOutputFreq) : analog::TenthsText(r + kOutputFreq)) +
                         (serviceControls ? QStringLiteral("0") : QString()));

    const int levels = level_->count();
    // The list runs opposite to the byte. In a list of 24 entries, byte 5 selects entry 24 - 1 - 5
    // = 18, and StoreDialogValues gets 24 - 1 - 18 = 5 back. Bytes from 24 up show entry 3.
    level_->setCurrentIndex(r[kLevel] < 24 ? levels - 1 - r[kLevel] : 3);
    if (fm)
        audioMode_->setCurrentIndex(1);
    else
        audioMode_->setCurrentIndex(r[kAudioMode] >= 1 && r[kAudioMode] <= 2 ? r[kAudioMode] : 0);
    tvNorm_->setCurrentIndex(r[kTvNorm] == 1 ? 1 : 0);

    const QString program = FieldAt(kProgram);
    if (!program.isEmpty()) {
        showFlags(r[kProgramFlags]);
        // The stored program is added once and without a program number as item data.
        // OnProgramSelected therefore reads 0 for it and does not switch the card.
        if (programList_->findText(program, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            programList_->addItem(program);
    }
    SelectOrAdd(subtitle_, FieldAt(kSubtitle), true);
    SelectOrAdd(audio_, FieldAt(kAudioStream), true);
    // After a search the list keeps the user's selection. Before one, the stored program is
    // selected, and findText gives -1, no selection, when there is no match.
    if (found_ == 0)
        programList_->setCurrentIndex(
            programList_->findText(program, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    showStatus(true);
}

// Leaves the fields as they are until the slot's status has been read. The order of the cases
// decides when several bits are set: 0x12 is a device error although bit 0x02 is set, and 0x06
// reports the missing input signal, not the service.
void Karte_QPSK_PAL::showStatus(bool all) {
    if (!unit_status::ReadState(unit_, slot_)) return;
    auto* code = findChild<QLineEdit*>(QStringLiteral("1283"));
    auto* state = findChild<QLineEdit*>(QStringLiteral("1281"));
    auto* advice = findChild<QLineEdit*>(QStringLiteral("1282"));
    const uint8_t status = unit_status::StatusByte(unit_, slot_, 0);
    // Two digits with a leading zero, in capitals: a status of 10 shows as "0A".
    code->setText(QStringLiteral("%1").arg(status, 2, 16, QLatin1Char('0')).toUpper());
    auto set = [&](const char* s, const char* a) {
        state->setText(QString::fromLatin1(s));
        advice->setText(QString::fromLatin1(a));
    };
    if (status >= 0x10) {
        set("Hardware error!", "There is a device error!");
    } else if (status < 0x0F && !all) {
        set("", "");
    } else if (status == 0) {
        set("OK", "");
    } else if (status & 0x02) {
        set("No Input-Signal!", "Please check the parameters and the SAT-Inputs!");
    } else if (status & 0x04) {
        set("Scrambled Signal or service not present!", "The selected service could not be decoded!");
    }
}

// Writes the controls into the current record and not to the card. The result is always true,
// which lets ProgramSteps chain it with the type check.
bool Karte_QPSK_PAL::StoreDialogValues() {
    CardRecord& card = Current();
    uint8_t* r = card.bytes();
    const bool fm = card.cardType == kFmType;

    SetFieldAt(kPacketName, packetName_->text());
    StoreFrequencyText(satFrequency_->text(), 0);

    // Keeps the LNC bit, for which the dialog has no control, and builds the other bits anew.
    // Flags of 0x19 become 0x08; with the output off they become 0x18, and input entry 2 on an X/Y
    // unit makes 0x1A.
    r[kFlags] &= kLncPower;
    if (!active_->isChecked()) r[kFlags] |= kOutputOff;
    // No selection is -1 and is stored as input 0.
    const int input = std::max(0, input_->currentIndex());
    if (HasXyInputs(Unit(currentUnit).unitType))
        r[kFlags] |= uint8_t(std::min(input, 3));
    else
        r[kInputIndex] = uint8_t(input);

    QString rate = symbolRate_->text();
    // The text is normalised before it is stored, on a copy, so the edit field keeps what the user
    // typed.
    NormaliseSymbolRateText(rate);
    StoreInputSymbolRate(rate, 0, 1);
    r[kCodeRate] = kCodeRates[std::clamp(codeRate_->currentIndex(), 0, 5)];

    // An FM card stores only its frequency here. Its audio mode and TV norm controls are locked or
    // hidden, so they must not overwrite the record. On a PAL card the channel name is requested
    // after the new frequency is in the record.
    if (fm) {
        TextToBcd(outputFreq_->text(), r + kOutputFreq + 1, 1);
    } else {
        TextToBcd(outputFreq_->text(), r + kOutputFreq + 1, 0);
        GetChannelName(currentUnit, currentSlot, 0, 0);
        r[kAudioMode] = uint8_t(std::max(0, audioMode_->currentIndex()));
        r[kTvNorm] = uint8_t(std::max(0, tvNorm_->currentIndex()));
    }
    // Reverses the entry number as ShowCardRecord does, so an unchanged selection stores the byte
    // it was shown from.
    r[kLevel] = uint8_t(level_->count() - 1 - std::max(0, level_->currentIndex()));

    SetFieldAt(kProgram, programList_->currentText());
    SetFieldAt(kSubtitle, subtitle_->currentText());
    SetFieldAt(kAudioStream, audio_->currentText());
    return true;
}

// Takes at most 8 data bytes, since the copy does not check the size; the callers here pass none
// or one. A busy card also counts as false, which is why startChannelSearch polls through
// ExchangeCardSubFrame itself.
bool Karte_QPSK_PAL::command(uint8_t code, std::initializer_list<uint8_t> data) {
    uint8_t bytes[8] = {};
    std::copy(data.begin(), data.end(), bytes);
    return bus::ExchangeCardSubFrame(unit_, slot_, code, bytes, int(data.size())) == bus::kResultOk;
}

// Comes from the project's identification table and not from the card, so it is only as fresh as
// the last identification. newerFirmware rests on it.
uint8_t Karte_QPSK_PAL::minorVersion() const {
    return g_project.unitIdent[unit_].cards[slot_].cardVersion;
}

bool Karte_QPSK_PAL::readIdentification() {
    return IdentifyCard();
}

// With n = 0 the name is that of the program the card already points at. On failure `destination`
// keeps its content, so callers pass a zeroed buffer.
bool Karte_QPSK_PAL::readProgramName(char* destination, int n) {
    if (n != 0 && !command(0x00, {uint8_t(n)})) return false;
    if (!command(0x05)) return false;
    platform::SetFieldText(destination, kTextField, FrameText(2).left(20));
    return true;
}

// The command carries no program number: it answers for the program the card points at. Call it
// right after readProgramName with that number, as OnChannelSearch does.
bool Karte_QPSK_PAL::readProgramFlags(uint8_t& destination) {
    if (!command(0x06)) return false;
    destination = bus::CardSubFrame[13];
    return true;
}

// Starts the search and waits until the card reports a result. The limit is 10 s plus 26 polls of
// 2 s, about 62 s besides the time for the exchanges. Progress climbs in steps of 2 and stops at
// 50, leaving the rest to the reading of the names.
bool Karte_QPSK_PAL::startChannelSearch() {
    if (!command(0x10)) return false;
    Runner().SetStepSize(2);
    bus::WaitInterruptible(10000);
    bool finished = false;
    for (int poll = 0; poll < 26 && !finished; ++poll) {
        bus::WaitInterruptible(2000);
        if (Runner().Position() < 50) Runner().StepProgressUpTo(50);
        // A busy card answers with its status: the search is still running;
        // a refused or failed poll, told by the link, ends the search. The
        // waits hold neither.
        const cards::BusyIsAnswer busy;
        const int r = bus::ExchangeCardSubFrame(unit_, slot_, 0x02, nullptr, 0);
        if (bus::RefusedOrFailed(r)) return false;
        // A busy answer is neither an error nor kResultOk, so the loop goes on. An answer with 0
        // in byte 2 also means another poll.
        finished = r == bus::kResultOk && bus::CardSubFrame[2] != 0;
    }
    // After the last poll without a result the cards are restarted, yet the function returns true.
    // OnChannelSearch then goes on and asks for the program count itself.
    if (!finished) RestartCards();
    return true;
}

// Switches the card to program n, counted from 1, whereas command 0x00 in readProgramName only
// points at a program to read its name.
bool Karte_QPSK_PAL::selectProgram(int n) {
    return command(0x01, {uint8_t(n)});
}

bool Karte_QPSK_PAL::readSubtitles() {
    if (!command(0x0B)) return false;
    // Copied first, because each command in the loop overwrites the frame buffer.
    const int count = bus::CardSubFrame[2];
    subtitle_->clear();
    // The fixed first entry makes the list index equal to the card's subtitle number, which
    // OnSubtitleSelected sends unchanged.
    subtitle_->addItem(kNoSubtitle);
    for (int n = 1; n <= count; ++n) {
        if (!command(0x0C, {uint8_t(n)})) return false;
        subtitle_->addItem(FrameText(3).left(3));
    }
    subtitle_->setCurrentIndex(0);
    return true;
}

bool Karte_QPSK_PAL::readAudioStreams() {
    if (!command(0x08)) return false;
    const int count = bus::CardSubFrame[2];
    audio_->clear();
    // Streams count from 1 and the list has no extra first entry, so stream n is entry n - 1.
    // OnAudioSelected adds the 1 again.
    for (int n = 1; n <= count; ++n) {
        if (!command(0x09, {uint8_t(n)})) return false;
        audio_->addItem(AudioText().left(19));
    }
    audio_->setCurrentIndex(0);
    return true;
}

bool Karte_QPSK_PAL::readSelectedStreams() {
    if (!command(0x08)) return false;
    // Both bytes must be saved now, as the next command replaces the answer they come from.
    const uint8_t current = bus::CardSubFrame[3];
    const uint8_t further = bus::CardSubFrame[4];
    if (!command(0x09, {current})) return false;
    StoreToldAt(kAudioStream, AudioText());
    // The card asks for one more audio query; its text is no audio stream of
    // the program and must not land in the RDS name of the FM card.
    if (further != 0 && further <= current && !command(0x09, {bus::CardSubFrame[3]})) return false;
    if (!command(0x0B)) return false;
    // Byte 3 of the 0x0B answer is read before this command is sent and its own answer takes the
    // buffer. In the line after it, byte 2 already belongs to the new answer, where 0 stands for
    // no subtitle.
    if (!command(0x0C, {bus::CardSubFrame[3]})) return false;
    StoreToldAt(kSubtitle, bus::CardSubFrame[2] == 0 ? kNoSubtitle : FrameText(3));
    return true;
}

// The TV norm is read only after the card was identified.
bool Karte_QPSK_PAL::readCardStandard() {
    return readIdentification() && bus::ReadQpskPalTvNorm(unit_, slot_);
}

// The card in the first slot of a unit with X/Y inputs reports the unit's
// LNC power; every card record of the unit follows it.
void Karte_QPSK_PAL::takeLncPower() {
    BaseUnitRecord& unit = Unit(unit_);
    // Cards in other slots, and units without X/Y inputs, change nothing.
    if (slot_ != 0 || !HasXyInputs(unit.unitType)) return;
    const bool on = Current().bytes()[kFlags] & kLncPower;
    unit.lnbPower = on ? 'E' : 'A';
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        uint8_t& flags = Card(unit_, s).bytes()[kFlags];
        // Only this bit changes: flags of 0x12 become 0x1A with power on and stay 0x12 with power
        // off.
        flags = on ? uint8_t(flags | kLncPower) : uint8_t(flags & ~kLncPower);
    }
}

// The order matters: the whole card is read first, since the LNC bit, the card type and the names
// are then worked out from the fresh record. The dialog is filled last.
cards::CardSteps Karte_QPSK_PAL::ReadSteps() {
    return {
        {30, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {60, {}, [this] { return ReadWholeCardOfferingTakeOver(); }},
        {70, {}, [this] { return readCardStandard(); }},
        {-1,
         {},
         [this] {
             takeLncPower();
             GetChannelName(currentUnit, currentSlot, 0, 0, project::StoreRecordBytes);
             // Comes after GetChannelName so that "FM" is what remains in the channel field of an
             // FM card.
             if (Current().cardType == kFmType) {
                 char fm[sizeof Current().outputChannel];
                 platform::SetFieldText(fm, "FM");
                 project::StoreRecordBytes(unit_, slot_, Current().outputChannel, fm, int(sizeof fm));
             }
             TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
             return true;
         }},
        {80,
         {},
         [this] {
             char name[kTextField] = {};
             // A program name that cannot be read does not fail the sequence: the record read so
             // far is shown all the same. The selected streams are asked for only from firmware
             // 0x12 on, and if that query fails the progress stays at 85.
             if (readProgramName(name, 0)) {
                 StoreToldAt(kProgram, platform::FieldText(name));
                 SetProgress(85);
                 if (!newerFirmware() || readSelectedStreams()) SetProgress(100);
             }
             ShowCardRecord();
             showStatus(true);
             return true;
         }},
    };
}

// The installed card read into a scratch image: the project keeps its record.
bool Karte_QPSK_PAL::checkInstalledCard() {
    // Only byte 0, the card type, is used; it is compared before anything is written to the card.
    uint8_t installed[64] = {};
    if (!cards::CardBusStep(bus::SendTelegram(0xA0, unit_, slot_, installed, Header().busAddress[unit_])))
        return false;
    return RefuseOtherType(installed[0]);
}

cards::CardSteps Karte_QPSK_PAL::ProgramSteps() {
    return {
        {20, QStringLiteral("Programming the card parameters..."), [this] { return IdentifyUnit(); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {45, {}, [this] { return StoreDialogValues() && checkInstalledCard(); }},
        {50, {}, [this] { return readIdentification(); }},
        {55, {}, [this] { return bus::WriteQpskPalChain(unit_, slot_) != 0; }},
        {60, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(2000, 2000, 85, false);
             // Reads the status again after the restart. If this fails, the controls stay as they
             // are and the test below uses the status byte already held.
             if (bus::SendTelegram(0x00, unit_, slot_, nullptr, Header().busAddress[unit_]) ==
                 bus::kResultOk) {
                 unit_status::SetSlotRead(unit_, slot_, true, Current().cardSubtype);
                 ShowCardRecord();
                 // ShowCardRecord has just shown the full status; this second call clears the
                 // texts again for a status below 0x0F, so the order of the two counts.
                 showStatus(false);
             }
             const uint8_t status = unit_status::StatusByte(unit_, slot_, 0);
             // The hint survives only if bit 0x04 is set and the output is on. Status 0x04 with
             // the output switched off drops it, and it does not return until the dialog is
             // initialised again.
             if (!((status & 0x04) && !(Current().bytes()[kFlags] & kOutputOff))) searchHint_ = false;
             if (searchHint_) {
                 platform::MessageBox(
                     QStringLiteral("Please start the channel search to select a program stream!"),
                     QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
                 searchHint_ = false;
             }
             return true;
         }},
    };
}

void Karte_QPSK_PAL::OnChannelSearch() {
    if (SequenceRunning()) return;
    // Some steps capture this local by reference, so Run must not return before the sequence has
    // ended. The name is read before the search, to find the same program again afterwards.
    char remembered[kTextField] = {};
    const cards::CardSteps steps = {
        {-1,
         {},
         [this] {
             searchHint_ = false;
             return readIdentification();
         }},
        {-1, {}, [&] { return readProgramName(remembered, 0); }},
        {5, QStringLiteral("Channel searching..."), [this] { return startChannelSearch(); }},
        {45,
         {},
         [this] {
             // The count is asked for anew, because the buffer need not hold a search result if
             // startChannelSearch ran out of polls.
             if (!command(0x02)) return false;
             found_ = std::min<int>(bus::CardSubFrame[2], kMostPrograms);
             programs_.clear();
             SetProgressText(QStringLiteral("Reading of program names..."));
             Runner().SetStepSize(1);
             for (int n = 1; n <= found_; ++n) {
                 char name[kTextField] = {};
                 FoundProgram entry;
                 // The name comes first: reading it points the card at program n, and the flags
                 // are then those of the same program.
                 if (!readProgramName(name, n) || !readProgramFlags(entry.flags)) return false;
                 entry.name = platform::FieldText(name).left(15);
                 programs_.push_back(entry);
                 if (Runner().Position() < 98) Runner().StepProgressUpTo(98);
             }
             return true;
         }},
        {-1,
         {},
         [&] {
             programList_->clear();
             // Programs without a name are left out, so the list index is no program number. With
             // the names "A", "" and "B", "B" is entry 1 but carries number 3 as item data.
             for (size_t k = 0; k < programs_.size(); ++k)
                 if (!programs_[k].name.isEmpty()) programList_->addItem(programs_[k].name, int(k + 1));
             programList_->setCurrentIndex(programList_->count() ? 0 : -1);
             if (!programs_.empty()) showFlags(programs_[0].flags);
             // The remembered name is cut to 15 characters like the list entries; a longer one
             // would otherwise never match.
             const int kept = programList_->findText(platform::FieldText(remembered).left(15),
                                                     Qt::MatchFixedString | Qt::MatchCaseSensitive);
             if (platform::FieldText(remembered).isEmpty() || kept < 0) return true;
             // Setting the index does not trigger OnProgramSelected, so the card is switched and
             // the record updated explicitly below.
             programList_->setCurrentIndex(kept);
             const int number = programList_->itemData(kept).toInt();
             showFlags(programs_[size_t(number - 1)].flags);
             if (!selectProgram(number)) return false;
             storePlayed();
             return true;
         }},
        {98,
         {},
         [this] {
             if (found_ == 1) bus::WaitInterruptible(5000);
             // A reference into the stored status: the mask in the loop changes that byte itself,
             // and showStatus then sees only bit 0x02 or 0. Up to four tries, one second apart,
             // give the signal time to appear.
             uint8_t& status = unit_status::StatusByte(unit_, slot_, 0);
             for (int k = 0; k < 4; ++k) {
                 bus::WaitInterruptible(1000);
                 if (bus::SendTelegram(0x00, unit_, slot_, nullptr, Header().busAddress[unit_]) ==
                     bus::kResultOk) {
                     unit_status::SetSlotRead(unit_, slot_, true, Current().cardSubtype);
                 }
                 status &= 0x02;
                 if (status == 0) break;
             }
             showStatus(true);
             if (!(status & 0x02)) {
                 programList_->showPopup();
             } else {
                 platform::MessageBox(
                     QStringLiteral("No program streams!\n\nPlease check the SAT-Signal and\nthe "
                                    "parameters of the transponder!"),
                     QStringLiteral("Channel search failed!"), platform::MB_OK | platform::MB_ICONWARNING);
             }
             return true;
         }},
    };
    Runner().Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
}

void Karte_QPSK_PAL::OnProgramSelected(int index) {
    if (SequenceRunning() || index < 0) return;
    // Entries of a search carry their program number; the stored program
    // alone (no search yet) switches nothing.
    const int number = programList_->itemData(index).toInt();
    if (number < 1 || number > int(programs_.size())) return;
    showFlags(programs_[size_t(number - 1)].flags);
    Runner().Run({{-1, {}, [this, number] {
                       if (!selectProgram(number)) return true;
                       // The lists belong to the program just chosen. Both fills select their
                       // first entry, so storePlayed then records "no subtitle" and the first
                       // audio stream. If a fill fails, storePlayed still runs.
                       if (newerFirmware()) {
                           bus::WaitInterruptible(250);
                           readSubtitles();
                           bus::WaitInterruptible(250);
                           readAudioStreams();
                       }
                       storePlayed();
                       return true;
                   }}});
}

void Karte_QPSK_PAL::OnAudioSelected(int index) {
    if (SequenceRunning() || index < 0) return;
    Runner().Run({{-1, {}, [this, index] {
                       // Entry 0 is stream 1 for the card.
                       if (!command(0x0A, {uint8_t(index + 1)})) return false;
                       storePlayed();
                       return true;
                   }}});
}

void Karte_QPSK_PAL::OnSubtitleSelected(int index) {
    if (SequenceRunning() || index < 0) return;
    Runner().Run({{-1, {}, [this, index] {
                       // Entry 0 switches subtitles off with 0x0E and 0. Any other entry first
                       // chooses the subtitle with 0x0D and then switches them on; a failed choice
                       // skips the switching on.
                       if (index == 0 ? !command(0x0E, {0})
                                      : !(command(0x0D, {uint8_t(index)}) && command(0x0E, {1})))
                           return false;
                       storePlayed();
                       return true;
                   }}});
}

// The card plays the chosen program with the chosen streams: the record
// names them as the card's lists do.
void Karte_QPSK_PAL::storePlayed() {
    StoreToldAt(kProgram, programList_->currentText());
    StoreToldAt(kSubtitle, subtitle_->currentText());
    StoreToldAt(kAudioStream, audio_->currentText());
}

void Karte_QPSK_PAL::OnRdsInformation() {
    if (SequenceRunning()) return;
    char* name = Field(kRdsName);
    // An empty RDS name is proposed from the program: "Radio Example" gives "Radio Ex". A name
    // already present stays, but the zero at byte 8 limits it to 8 characters.
    if (name[0] == 0) platform::SetFieldText(name, kTextField, programList_->currentText().left(8));
    name[8] = 0;
    RDS_InfomationenDlg dialog;
    dialog.programmingFlag = 0;
    dialog.channel = 0;
    dialog.DoModal();
}
