/*
 * Moves one card's record bytes into the controls of two pages and back, and runs the bus
 * sequences that read, search and program the card. A read fills the record and ShowCardRecord
 * spreads it over the pages; programming first calls StorePagesToRecord and then writes the record
 * to the card. The channel search fills found_, whose indexes the program combos carry as item
 * data, so the combos have to be refilled after the list changes. Requests raised by the pages
 * wait until ServeRequests takes them up.
 */
#include "cards/analog/karte_septra_sheet.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/fm_output_common.h"
#include "cards/analog/karte_septra_pages.h"
#include "cards/card_exchange.h"
#include "cards/card_helpers.h"
#include "link/card_actions.h"
#include "link/card_chains_septra.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

// Record positions; k is the output index 0..7.
constexpr int kPacket[2] = {0, 806};
constexpr int kFrequency[2] = {27, 833}; // low, high
constexpr int kTunerFlags[2] = {29, 835};
constexpr int kInputIndex[2] = {38, 850};
// Two BCD bytes with the high pair second: 6900 is stored as 0x00 at the position and 0x69 behind
// it.
constexpr int kSymbolRate[2] = {40, 842}; // low, high
constexpr int kModulation[2] = {43, 845};
// The tuner's TS-ID, low byte first. The channel search stores it from the card's answer, and
// SelectOutputProgram sends it back high byte first.
constexpr int kStreamId[2] = {244, 1050};
// The classic channel bytes of outputs 1 and 2: flags, hub, frequency.
constexpr int kChannelFlags[2] = {34, 840};
constexpr int kChannelHub[2] = {35, 841};
constexpr int kChannelFrequency[2] = {36, 848};
constexpr int kTextSize = 21;

// Eight fields of 21 bytes, from 46 for output 1 to 193 for output 8. A zero first byte means that
// the output has no program.
constexpr int ProgramName(int k) {
    return 46 + 21 * k;
}
// Four bytes per output: flags, hub and the two frequency bytes. In the flags, bits 0 and 1 are
// the audio mode, bit 2 the tuner and bit 7 the switched-off state.
constexpr int Block(int k) {
    return 286 + 4 * k;
}
constexpr int ServiceId(int k) {
    return 622 + 2 * k;
}
constexpr int RdsFlags(int k) {
    return 786 + 2 * k;
}
constexpr int PsName(int k) {
    return 852 + 21 * k;
}
constexpr int OutputStreamId(int k) {
    return 1432 + 2 * k;
}

// Outputs 1 and 2 keep their flags in the channel bytes too; those count.
uint8_t OutputFlags(const uint8_t* r, int k) {
    return k < 2 ? r[kChannelFlags[k]] : r[Block(k)];
}

// A cable tuner that was never set starts at 6900 kS/s, 64 QAM.
bool CableTunerUnset(const uint8_t* r, int c) {
    // Both the name and the symbol rate have to be empty. A tuner with a name but a zero rate
    // counts as set and shows its zeros.
    return r[kPacket[c]] == 0 && r[kSymbolRate[c]] == 0 && r[kSymbolRate[c] + 1] == 0;
}

constexpr uint8_t kFromTunerB = 0x04;
// Set means off, so the row's "active" box shows the inverse of this bit.
constexpr uint8_t kOutputOff = 0x80;

bool Asi(uint8_t t) {
    return t == 0x80 || t == 0xDC;
}
bool Satellite(uint8_t t) {
    return t == 0x82 || t == 0x83 || t == 0xDD;
}

uint16_t Word(const uint8_t* r, int at) {
    // Low byte first: 0x34 followed by 0x12 gives 0x1234. The bus answers carry their words the
    // other way round, so the two forms must not be mixed.
    return uint16_t(r[at] | r[at + 1] << 8);
}
void SetWord(uint8_t* r, int at, uint16_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}

QString Field(const uint8_t* r, int at) {
    return platform::FieldText(reinterpret_cast<const char*>(r + at), kTextSize);
}
void SetField(uint8_t* r, int at, const QString& text) {
    // Cut to 20 characters, which leaves one byte of the 21-byte field for the end of the text.
    platform::SetFieldText(reinterpret_cast<char*>(r + at), kTextSize, text.left(20));
}

// "[A] name" / "[B] name" of a found program or a stored one.
QString Line(bool tunerB, const QString& name) {
    // The tuner is printed as one hex digit, 0xA or 0xB, so the prefix is four characters wide.
    // storeOutputProgram and SelectOutputProgram cut it off by that width and have to follow a
    // change of this format.
    return QString::asprintf("[%X] ", tunerB ? 0xB : 0xA) + name;
}

// The channel-table row whose centre frequency (high digits first) is the
// pair at `lowHigh`.
const ChannelTableRow* RowOfCentre(const uint8_t* lowHigh) {
    // Bounded by the row count and by the table size, whichever is smaller. The first matching row
    // wins, and a frequency outside the table gives null, which the cable page shows as a free
    // frequency.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (row.centreBcd[0] == lowHigh[1] && row.centreBcd[1] == lowHigh[0]) return &row;
    }
    return nullptr;
}

// Four BCD digits, high pair first, as text with a comma after `comma` digits (0: none).
QString Digits(uint8_t high, uint8_t low, int comma) {
    // High 0x47 and low 0x40 with a comma after three digits give "474,0".
    char d[5] = {};
    BcdToDigits(high, low, d);
    QString text = QString::fromLatin1(d);
    if (comma) text.insert(comma, u',');
    return text;
}

} // namespace

Karte_Septra_Sheet::Karte_Septra_Sheet(QWidget* parent) : cards::CardSheet(219, parent, kFrame) {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    input_ = new Karte_Septra_Page(this);
    output_ = new Karte_Septra_pAusgang(this);
    AddPage(input_, QStringLiteral("Input parameter"));
    AddPage(output_, QStringLiteral("Program overview"));
    PlaceSheet(layout);
    reset_ = Numbered(new QPushButton(QStringLiteral("&Resets card"), this), 1310);
    // Qt makes push buttons in a dialog auto-default, so Enter could press this one while it has
    // the focus; a reset should need a deliberate click.
    reset_->setAutoDefault(false);
    reset_->setAccessibleName(AccessibleText(reset_->text()));
    AddCardControls(layout, {reset_});
    ReadButton()->setText(QStringLiteral("&Read card"));
    ProgramButton()->setText(QStringLiteral("&Program card"));
    connect(reset_, &QPushButton::clicked, this, [this] {
        // A restart in the middle of a running sequence would break into its bus traffic, so the
        // click is ignored then.
        if (!SequenceRunning()) RestartCards();
    });
}

uint8_t Karte_Septra_Sheet::type() const {
    // Taken from the record at each call, so the page layout and the output count follow as soon
    // as a read takes over another card type.
    return Card(unit_, slot_).cardType;
}

uint8_t* Karte_Septra_Sheet::bytes() const {
    // Points into the live record: what the store methods write through it is in the project at
    // once, before anything goes to the card.
    return Card(unit_, slot_).bytes();
}

int Karte_Septra_Sheet::outputCount() const {
    return bus::SeptraOutputCount(type());
}

bool Karte_Septra_Sheet::newerFirmware() const {
    // Decides the form of the bus commands: how searchPrograms asks for the names and how
    // SelectOutputProgram builds its frame.
    return g_project.unitIdent[unit_].cards[slot_].cardVersion > 0x28;
}

QString Karte_Septra_Sheet::Caption() const {
    const unit_status::SlotReplacement& r = unit_status::Replacement(unit_, slot_);
    if (replacementTestEnabled && r.replacingPartner)
        return QString::asprintf("%d. Plug in card -> Aktive replace card for #%d in Addr.%d!", slot_ + 1,
                                 r.partnerSlot + 1, Header().busAddress[r.partnerUnit % kMaxUnits]);
    return CardDialogCaption(slot_);
}

void Karte_Septra_Sheet::OnInitDialog() {
    // Search results do not outlive one opening of the dialog. Without a list, the program combos
    // can only offer the names stored in the record.
    found_.clear();
    countA_ = countB_ = 0;
    reminder_ = false;
    CreatePages(0);
}

void Karte_Septra_Sheet::ShowCardRecord() {
    ShowInputStatus();
    ShowInputPage();
    ShowOutputStatus();
    ShowOutputPage();
}

// ---------------------------------------------------------------- status

void Karte_Septra_Sheet::DescribeTunerStatus(uint8_t status, QString& code, QString& state) {
    // The order of the tests sets the priority: 16 and above is a hardware error whatever the low
    // bits say, and 0x06 reports the missing signal, not the decoder. A status such as 0x08
    // matches no test and leaves the caller's state text as it was.
    code = QString::asprintf("%.2X", status);
    if (status == 0)
        state = QStringLiteral("OK");
    else if (status >= 16)
        state = QStringLiteral("Hardware error!");
    else if (status & 0x02)
        state = QStringLiteral("No Input-Signal!");
    else if (status & 0x01)
        state = QStringLiteral("TS-Table errorl!");
    else if (status & 0x04)
        state = QStringLiteral("Audio decoder error!");
}

void Karte_Septra_Sheet::showStatus(int tuner, bool outputPage) {
    const septra::TunerStatus& s =
        outputPage ? output_->status[size_t(tuner)] : input_->tuners[size_t(tuner)].status;
    const uint8_t status = unit_status::StatusByte(unit_, slot_, tuner);
    // A status that was not read yet leaves both texts alone. The present texts are passed in
    // because DescribeTunerStatus may keep the state text.
    if (project::status::IsRead(unit_, slot_, tuner)) {
        QString code = s.code->text();
        QString state = s.state->text();
        DescribeTunerStatus(status, code, state);
        s.code->setText(code);
        s.state->setText(state);
    }
    // The button depends on two bytes: without the decoder bit it is hidden, and with the bit it
    // appears once the error byte names a program. With the bit set and an empty error byte its
    // visibility stays as it was.
    if (!(status & 0x04))
        s.errorInfo->hide();
    else if (unit_status::SecondRowByte(unit_, slot_, 0) != 0)
        s.errorInfo->show();
}

void Karte_Septra_Sheet::ShowInputStatus() {
    showStatus(0, false);
    showStatus(1, false);
}

void Karte_Septra_Sheet::ShowOutputStatus() {
    showStatus(0, true);
    showStatus(1, true);
}

void Karte_Septra_Sheet::ShowErrorInfo() {
    const uint8_t errors = unit_status::SecondRowByte(unit_, slot_, 0);
    QString text = QStringLiteral("Service not available:\n\n");
    for (int b = 0; b < 8; ++b) {
        // Bit b stands for program b + 1, so 0x05 lists programs 1 and 3. Bits beyond the card's
        // outputs end the list but still show in the hex value of the title.
        if (!(errors & (1 << b))) continue;
        if (b >= outputCount()) break;
        text += QString::asprintf("%d. Program\n", b + 1);
    }
    platform::MessageBox(text, QString::asprintf("Error info (0x%.2X)", errors),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool Karte_Septra_Sheet::readStatus() {
    return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk;
}

// ---------------------------------------------------------------- input page

void Karte_Septra_Sheet::ShowInputPage() {
    ShowCardType();
    showTuner(0);
    showTuner(1);
}

// The three input kinds share one set of controls: the flags below choose which are visible and
// what the labels say, then the branch for the kind fills them from the record. storeTuner is the
// way back and has to read the same controls per kind.
void Karte_Septra_Sheet::showTuner(int c) {
    const uint8_t t = type();
    const uint8_t* r = bytes();
    Karte_Septra_Page::Tuner& u = input_->tuners[size_t(c)];
    const bool asi = Asi(t);
    const bool cable = t == 0x84;
    const bool sat = Satellite(t);

    u.firstLabel->setText(asi     ? QStringLiteral("Input:")
                          : cable ? QStringLiteral("Input channel:")
                                  : QStringLiteral("SAT-Frequency:"));
    u.packet->setVisible(!sat);
    u.packetText->setVisible(sat);
    // An ASI card uses this edit too, disabled and with the fixed text "ASI", as it has no
    // frequency to enter.
    u.satFrequency->setVisible(!cable);
    u.satFrequency->setEnabled(sat);
    u.mhz->setVisible(sat);
    u.channel->setVisible(cable);
    u.channelFrequency->setVisible(cable);
    u.secondLabel->setVisible(!asi);
    u.secondLabel->setText(cable ? QStringLiteral("Symbol rate:") : QStringLiteral("Input:"));
    u.input->setVisible(sat);
    u.symbolRateK->setVisible(cable);
    u.kss->setVisible(cable);
    u.thirdLabel->setVisible(!asi);
    u.thirdLabel->setText(cable ? QStringLiteral("Modulation:") : QStringLiteral("Symbol rate:"));
    u.modulation->setVisible(cable);
    u.symbolRateM->setVisible(sat);
    u.mss->setVisible(sat);
    u.viterbiLabel->setVisible(sat);
    u.viterbi->setVisible(sat);

    if (asi) {
        u.packet->setText(Field(r, kPacket[c]));
        u.satFrequency->setText(QStringLiteral("ASI"));
    } else if (cable) {
        u.packet->setText(Field(r, kPacket[c]));
        const uint8_t* f = r + kFrequency[c];
        // Starts from the last entry, the free frequency with its edit enabled. A table row with
        // the same centre frequency then replaces it and locks the edit.
        u.channel->setCurrentIndex(u.channel->count() - 1);
        u.channelFrequency->setEnabled(true);
        if (const ChannelTableRow* row = RowOfCentre(f)) {
            const int index = u.channel->findText(analog::RowLabel(*row));
            if (index >= 0) {
                u.channel->setCurrentIndex(index);
                u.channelFrequency->setEnabled(false);
            }
        }
        // Comes after the channel selection, so the record's own frequency has the last word in
        // the edit.
        u.channelFrequency->setText(Digits(f[1], f[0], 3));
        const bool unset = CableTunerUnset(r, c);
        u.symbolRateK->setText(unset ? QStringLiteral("6900")
                                     : Digits(r[kSymbolRate[c] + 1], r[kSymbolRate[c]], 0));
        // Only the low three bits select the entry, and 3 is the 64 QAM default. The values 6 and
        // 7 have no entry and leave the list where it stands.
        const int m = unset ? 3 : r[kModulation[c]] & 7;
        if (m < 6) u.modulation->setCurrentIndex(m);
    } else {
        u.packetText->setText(Field(r, kPacket[c]));
        u.satFrequency->setText(GetChannelFrequencyText(c));
        SelectInputCombo(u.input, c);
        u.symbolRateM->setText(FormatInputSymbolRate(c, 1));
        SelectCodeRateCombo(u.viterbi, c, 1);
    }
}

void Karte_Septra_Sheet::storeTuner(int c) {
    const uint8_t t = type();
    uint8_t* r = bytes();
    Karte_Septra_Page::Tuner& u = input_->tuners[size_t(c)];
    if (Asi(t)) {
        SetField(r, kPacket[c], u.packet->text());
    } else if (t == 0x84) {
        SetField(r, kPacket[c], u.packet->text());
        StoreOutputFrequency(u.channelFrequency->text(), c);
        QByteArray digits = u.symbolRateK->text().toLatin1();
        uint8_t bcd[2] = {};
        DigitsToBcd(digits, bcd);
        // DigitsToBcd delivers the high pair first while the record keeps it second, so the bytes
        // change places: "6900" puts 0x69 at the higher position.
        r[kSymbolRate[c] + 1] = bcd[0];
        r[kSymbolRate[c]] = bcd[1];
        // The whole byte is written. Without a selection the index is -1, which is stored as 0.
        r[kModulation[c]] = uint8_t(std::max(0, u.modulation->currentIndex()));
    } else {
        // The packet name is not taken back here: on the satellite page it is a label the user
        // cannot edit.
        StoreFrequencyText(u.satFrequency->text(), c);
        StoreInputCombo(u.input, c);
        // "27.5" is 27,500 MS/s, as the satellite cards' other dialogs take it.
        QString rate = u.symbolRateM->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, c, 1);
        StoreCodeRateFromCombo(u.viterbi, c);
    }
}

// ---------------------------------------------------------------- output page

void Karte_Septra_Sheet::ShowOutputPage() {
    for (int k = 0; k < outputCount(); ++k) {
        selectStoredProgram(k, output_->rows[size_t(k)].program);
        showOutputRow(k);
    }
    output_->ShowRows(outputCount());
}

void Karte_Septra_Sheet::showOutputRow(int k) {
    const uint8_t* r = bytes();
    const uint8_t* b = r + Block(k);
    uint8_t flags = b[0], hub = b[1];
    const uint8_t* frequency = b + 2;
    // Outputs 1 and 2 are shown from the classic channel bytes, whose values take precedence over
    // their blocks. storeOutputRow writes both places, so they agree again after a store.
    if (k < 2) {
        flags = r[kChannelFlags[k]];
        hub = r[kChannelHub[k]];
        frequency = r + kChannelFrequency[k];
    }
    // Outputs without a program show stereo at 0,0 dB; Close stores it.
    if (r[ProgramName(k)] == 0) {
        flags |= 0x01;
        hub = 40;
    }
    Karte_Septra_pAusgang::Row& row = output_->rows[size_t(k)];
    row.active->setChecked(!(flags & kOutputOff));
    // An audio mode the list does not offer shows as an empty selection, and so does an unknown
    // hub below. storeOutputRow then keeps the record's value instead of forcing an entry.
    row.audioMode->setCurrentIndex((flags & 3) < row.audioMode->count() ? (flags & 3) : -1);
    const int index = fm_output::HubIndex(row.hub->count(), hub);
    row.hub->setCurrentIndex(index >= 0 && index < row.hub->count() ? index : -1);
    row.frequency->setText(analog::FmText(frequency));
}

// The found entry of output k's stored program (same service id and tuner), or -1.
int Karte_Septra_Sheet::findEntry(int k) const {
    // The result is an index into found_, not a row of the combo. The tuner has to match as well
    // as the service id, because both inputs may carry the same id. Entries without a name are
    // passed over, as the combos do not list them.
    const uint8_t* r = bytes();
    const uint16_t sid = Word(r, ServiceId(k));
    const bool tunerB = OutputFlags(r, k) & kFromTunerB;
    for (size_t i = 0; i < found_.size(); ++i)
        if (!found_[i].name.isEmpty() && uint16_t(found_[i].serviceId) == sid &&
            bool(found_[i].source & 0x80) == tunerB)
            return int(i);
    return -1;
}

void Karte_Septra_Sheet::selectStoredProgram(int k, QComboBox* combo) {
    const uint8_t* r = bytes();
    const QString name = Field(r, ProgramName(k));
    if (name.isEmpty()) return;
    const int entry = findEntry(k);
    if (entry >= 0) {
        // Goes through the item data because nameless programs are left out of the combo, which
        // shifts its rows against found_.
        combo->setCurrentIndex(combo->findData(entry));
        // A line marked with "!" stands for a program that was missing. Such a line is appended at
        // the end, so looking at the last entry is enough to drop it once the program is found.
        if (combo->count() > 0 && combo->itemText(combo->count() - 1).startsWith(u'!'))
            combo->removeItem(combo->count() - 1);
        return;
    }
    QString line = Line(OutputFlags(r, k) & kFromTunerB, name);
    if (found_.size() > 1) line.prepend(QStringLiteral("! "));
    // An equal line is used again, so showing the record repeatedly does not pile up copies of it.
    int index = combo->findText(line, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        // The data -1 marks a line that comes from the record and not from the search;
        // SelectOutputProgram sends nothing for it.
        combo->addItem(line, -1);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

bool Karte_Septra_Sheet::fillOutputProgramCombo(int k) {
    QComboBox* combo = output_->rows[size_t(k)].program;
    combo->clear();
    for (size_t i = 0; i < found_.size(); ++i)
        if (!found_[i].name.isEmpty()) combo->addItem(Line(found_[i].source & 0x80, found_[i].name), int(i));
    // An output without a stored program stands on the first found one after a search, and the
    // next StorePagesToRecord takes that line as its program.
    combo->setCurrentIndex(combo->count() ? 0 : -1);
    bool missing = false;
    const uint8_t* r = bytes();
    const QString name = Field(r, ProgramName(k));
    if (!name.isEmpty()) {
        const int entry = findEntry(k);
        if (entry >= 0) {
            combo->setCurrentIndex(combo->findData(entry));
        } else {
            combo->addItem(QStringLiteral("! ") + Line(OutputFlags(r, k) & kFromTunerB, name), -1);
            combo->setCurrentIndex(combo->count() - 1);
            missing = true;
        }
    }
    combo->setEnabled(true);
    return missing;
}

void Karte_Septra_Sheet::storeOutputProgram(int k) {
    const QComboBox* combo = output_->rows[size_t(k)].program;
    // Without a selection the stored name and tuner bit stay as they are.
    if (combo->currentIndex() < 0) return;
    uint8_t* r = bytes();
    const QString line = combo->currentText();
    // "[A] name" has a prefix of 4 and "! [A] name" one of 6. In both the tuner letter stands
    // three places before the name, at position 1 or 3.
    const int prefix = line.startsWith(u'!') ? 6 : 4;
    SetField(r, ProgramName(k), line.mid(prefix));
    const QChar tuner = line.size() > prefix - 3 ? line.at(prefix - 3) : QChar();
    if (tuner == u'B')
        r[Block(k)] |= kFromTunerB;
    else if (tuner == u'A')
        r[Block(k)] &= uint8_t(~kFromTunerB);
    // Copied back at once because storeOutputRow, which runs next, reads the flags it falls back
    // on for outputs 1 and 2 from the channel byte.
    if (k < 2) r[kChannelFlags[k]] = r[Block(k)];
}

void Karte_Septra_Sheet::storeOutputRow(int k) {
    const Karte_Septra_pAusgang::Row& row = output_->rows[size_t(k)];
    uint8_t* r = bytes();
    uint8_t* b = r + Block(k);
    // A list without a chosen entry keeps the byte the row shows.
    const uint8_t shownFlags = k < 2 ? r[kChannelFlags[k]] : b[0];
    const uint8_t shownHub = k < 2 ? r[kChannelHub[k]] : b[1];
    const int mode = row.audioMode->currentIndex() >= 0 ? row.audioMode->currentIndex() : shownFlags & 3;
    // Only the tuner bit survives from the old byte; mode and off bit come from the row and the
    // remaining bits become 0. Tuner B, stereo and switched off give 0x04 | 0x01 | 0x80 = 0x85.
    b[0] = uint8_t((b[0] & kFromTunerB) | mode | (row.active->isChecked() ? 0 : kOutputOff));
    b[1] = row.hub->currentIndex() >= 0 ? fm_output::HubByte(row.hub->count(), row.hub->currentIndex())
                                        : shownHub;
    TextToBcd(row.frequency->text(), b + 3, 1);
    // The first two outputs exist twice in the record. The classic bytes are what showOutputRow
    // and OutputFlags read, so leaving them out here would bring back the old values at the next
    // display.
    if (k < 2) {
        r[kTunerFlags[k]] &= uint8_t(~0x10);
        r[kChannelFrequency[k]] = b[2];
        r[kChannelFrequency[k] + 1] = b[3];
        r[kChannelFlags[k]] = b[0];
        r[kChannelHub[k]] = b[1];
    }
}

int Karte_Septra_Sheet::StorePagesToRecord() {
    uint8_t* r = bytes();
    // The reminder comes after Program card when an input changed. Of the
    // byte after the modulation only the fifth symbol-rate digit (high
    // nibble) is the tuner's: a read fills tuner A's with output 1's flags.
    auto tunerBytes = [r] {
        QByteArray t;
        for (int c = 0; c < 2; ++c) {
            t += QByteArray(reinterpret_cast<const char*>(r + kPacket[c]), kTextSize);
            t += QByteArray(reinterpret_cast<const char*>(r + kFrequency[c]), 2);
            t += char(r[kTunerFlags[c]] & 0x03);
            t += char(r[kInputIndex[c]]);
            // Four bytes from the symbol rate reach up to the modulation: 40 to 43 for tuner A,
            // 842 to 845 for tuner B.
            t += QByteArray(reinterpret_cast<const char*>(r + kSymbolRate[c]), 4);
            t += char(r[kSymbolRate[c] + 4] >> 4);
        }
        return t;
    };
    // The defaults an unset cable tuner shows count as its stored value.
    if (type() == 0x84)
        for (int c = 0; c < 2; ++c)
            if (CableTunerUnset(r, c)) {
                // The low byte is already 0 here, so 0x69 alone makes 6900. This has to happen
                // before the snapshot, or an untouched tuner would look changed and raise the
                // reminder.
                r[kSymbolRate[c] + 1] = 0x69;
                r[kModulation[c]] = 3;
            }
    const QByteArray before = tunerBytes();
    storeTuner(0);
    storeTuner(1);
    // Only ever set here. It stays set until a channel search begins or the message after
    // programming was shown, so a change is not forgotten when one programming attempt fails.
    if (tunerBytes() != before) reminder_ = true;
    for (int k = 0; k < outputCount(); ++k) {
        // The channel byte is the valid one, so the block takes it over first. storeOutputProgram
        // then changes the tuner bit in the block and copies the byte back; with a stale block the
        // old flags would return.
        if (k < 2) r[Block(k)] = r[kChannelFlags[k]];
        storeOutputProgram(k);
        storeOutputRow(k);
    }
    // The blocks of outputs the card lacks travel too: without a program in
    // stereo at 0,0 dB, as the rows show it.
    for (int k = outputCount(); k < septra::kOutputs; ++k)
        if (r[ProgramName(k)] == 0) {
            r[Block(k)] |= 0x01;
            r[Block(k) + 1] = 40;
        }
    return 1;
}

// ---------------------------------------------------------------- search and selection

void Karte_Septra_Sheet::RunChannelSearch() {
    if (SequenceRunning()) return;
    // The steps capture this by reference and it is read after Run, which therefore has to finish
    // the steps before it returns.
    bool missing = false;
    const cards::CardSteps steps = {
        {-1,
         {},
         [this] {
             reminder_ = false;
             return IdentifyCard() && readStatus();
         }},
        {-1,
         {},
         [this] {
             const uint8_t* r = bytes();
             const bool noSignal = (unit_status::StatusByte(unit_, slot_, 0) & 0x02) &&
                                   (unit_status::StatusByte(unit_, slot_, 1) & 0x02);
             // The search stops early only when both tuners have a frequency and both report no
             // signal. With one tuner unset or receiving, it goes on.
             if (r[kFrequency[0] + 1] != 0 && r[kFrequency[1] + 1] != 0 && noSignal) {
                 platform::MessageBox(QStringLiteral("The channel search stopped!"),
                                      QStringLiteral("No Input-Signal!"),
                                      platform::MB_OK | platform::MB_ICONWARNING);
                 ShowInputStatus();
                 ShowOutputStatus();
                 return false;
             }
             return true;
         }},
        {10, QStringLiteral("Reading service information..."), [this] { return searchPrograms(); }},
        {-1,
         {},
         [&] {
             for (int k = 0; k < outputCount(); ++k)
                 missing = fillOutputProgramCombo(k) || missing;
             ShowInputStatus();
             ShowOutputStatus();
             return true;
         }},
    };
    Runner().SetStepSize(1);
    Runner().Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
    if (missing)
        platform::MessageBox(QStringLiteral("In den Eingangs-Transportströmen sind nicht alle\neingestellten "
                                            "Programme vorhanden!\n\nDie entsprechenden Programme sind mit "
                                            "einem '!' markiert"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Starts the search, waits for both tuners and reads the found programs.
bool Karte_Septra_Sheet::searchPrograms() {
    auto send = [this](uint8_t sub, std::initializer_list<uint8_t> data) {
        // Room for four data bytes; the copy does not check the length, so a longer list must not
        // be passed.
        uint8_t d[4] = {};
        std::copy(data.begin(), data.end(), d);
        return bus::ExchangeCardSubFrame(unit_, slot_, sub, d, int(data.size()));
    };
    if (send(0x10, {}) != bus::kResultOk) return false;
    Runner().StepProgressUpTo(100);
    bus::WaitInterruptible(1000);
    const uint8_t* r = bytes();
    // A busy poll is judged as the one before; a refused or failed one, told
    // by the link, ends the search. The waits between the polls hold neither.
    const auto poll = [&] {
        const cards::BusyIsAnswer busy;
        return send(0x06, {0, 0});
    };
    bool doneA = false, doneB = false;
    // At most 26 polls about a second apart, so a search without an answer gives up after roughly
    // half a minute.
    for (int n = 0; n < 26 && !(doneA && doneB); ++n) {
        bus::WaitInterruptible(1000);
        if (Runner().Position() < 40) Runner().StepProgressUpTo(40);
        const int polled = poll();
        if (bus::RefusedOrFailed(polled)) return false;
        if (polled != bus::kResultOk) continue;
        const bool answered = bus::CardSubFrame[2] != 0;
        // A tuner counts as done when it has no frequency, reports no signal or the card has
        // answered. The answer byte holds for both tuners at once.
        doneA = r[kFrequency[0] + 1] == 0 || (unit_status::StatusByte(unit_, slot_, 0) & 0x02) || answered;
        doneB = r[kFrequency[1] + 1] == 0 || (unit_status::StatusByte(unit_, slot_, 1) & 0x02) || answered;
    }
    // One finished tuner is enough to go on; the other then simply contributes the programs the
    // card counts for it, possibly none.
    if (!doneA && !doneB) {
        platform::MessageBox(QStringLiteral("No program streams!\n\nPlease check the Input-Signal and the "
                                            "parameters of the transponder!"),
                             QStringLiteral("Channel search failed!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    SetProgress(40);
    if (send(0x06, {}) != bus::kResultOk) return false;
    bus::WaitInterruptible(1000);
    countA_ = bus::CardSubFrame[2];
    countB_ = bus::CardSubFrame[3];
    // Byte 0 counts the bytes behind it. More than 6 means that byte 7 has arrived, the end of
    // tuner B's word at 6 and 7; a shorter answer leaves the stored TS-IDs alone.
    if (bus::CardSubFrame[0] > 6) {
        // The TS-IDs the tuners receive, words high byte first in the answer.
        uint8_t* w = bytes();
        for (int tuner = 0; tuner < 2; ++tuner) {
            uint8_t id[2];
            SetWord(id, 0, bus::SubFrameWord(4 + 2 * tuner));
            project::StoreRecordBytes(unit_, slot_, w + kStreamId[tuner], id, 2);
        }
    }
    found_.clear();
    if (countA_ > 0) SetProgressText(QStringLiteral("Reading of program names of tuner A..."));
    Runner().StepProgressUpTo(95);
    // One found program from the answer standing in the frame buffer.
    auto take = [this](uint8_t source) {
        FoundProgram entry;
        entry.serviceId = bus::SubFrameWord(3);
        // The name starts at byte 6, so five of the counted bytes come before it: a count of 12
        // means 7 characters. The clamp turns a short answer into an empty name and limits a long
        // one to 14.
        const int length = std::clamp(int(bus::CardSubFrame[0]) - 5, 0, 14);
        QByteArray name(reinterpret_cast<const char*>(bus::CardSubFrame + 6), length);
        const int zero = int(name.indexOf('\0'));
        if (zero >= 0) name.truncate(zero);
        entry.name = platform::FromCp1252(name.constData());
        entry.source = source;
        // Programs beyond the limit are still read from the card but not kept.
        if (found_.size() < size_t(kMostPrograms)) found_.push_back(entry);
        if (Runner().Position() < 95) Runner().StepProgressUpTo(95);
    };
    // Newer firmware has one command per tuner and a full byte for the index, hence up to 256
    // names each. Older firmware has a single command with tuner B in bit 7, which leaves 128:
    // program 5 of tuner B is 0x12 with 5, or 0x08 with 0x85. The source byte is set here in the
    // first case and comes from the card in the second.
    if (newerFirmware()) {
        for (int i = 0; i < std::min(countA_, 256); ++i) {
            if (send(0x11, {uint8_t(i)}) != bus::kResultOk) return false;
            take(0);
        }
        if (countB_ > 0) SetProgressText(QStringLiteral("Reading of program names of tuner B..."));
        for (int i = 0; i < std::min(countB_, 256); ++i) {
            if (send(0x12, {uint8_t(i)}) != bus::kResultOk) return false;
            take(0x80);
        }
    } else {
        for (int i = 0; i < std::min(countA_, 128); ++i) {
            if (send(0x08, {uint8_t(i)}) != bus::kResultOk) return false;
            take(bus::CardSubFrame[2]);
        }
        if (countB_ > 0) SetProgressText(QStringLiteral("Reading of program names of tuner B..."));
        for (int i = 0; i < std::min(countB_, 128); ++i) {
            if (send(0x08, {uint8_t(i | 0x80)}) != bus::kResultOk) return false;
            take(bus::CardSubFrame[2]);
        }
    }
    return true;
}

void Karte_Septra_Sheet::SelectOutputProgram(int n) {
    // Takes the output number counted from 1, as pendingOutput holds it; 0 means no output.
    if (n < 1 || n > septra::kOutputs) return;
    const int k = n - 1;
    QComboBox* combo = output_->rows[size_t(k)].program;
    const QString line = combo->currentText();
    const int entryIndex = combo->currentData().isValid() ? combo->currentData().toInt() : -1;
    // Lines marked as missing and lines known only from the record have no found program behind
    // them, so there is nothing to send.
    if (line.startsWith(u'!') || entryIndex < 0 || entryIndex >= int(found_.size())) return;
    const FoundProgram entry = found_[size_t(entryIndex)];
    const bool tunerB = entry.source & 0x80;
    uint8_t* r = bytes();
    const uint16_t tsid = Word(r, kStreamId[tunerB ? 1 : 0]);
    const uint16_t sid = uint16_t(entry.serviceId);
    // [output | tuner B][service id][the tuner's TS-ID from the record], or
    // on older firmware [output][service id][the source the card named].
    cards::RecordFrame frame(unit_, slot_);
    const uint8_t* id = r + kStreamId[tunerB ? 1 : 0];
    if (newerFirmware()) {
        // Output 3 on tuner B with service id 0x1234 becomes 0x83, 0x12, 0x34, followed by the
        // TS-ID with its high byte first.
        frame.Put(uint8_t(n | (tunerB ? 0x80 : 0))).Put(uint8_t(sid >> 8)).Put(uint8_t(sid));
        frame.Carry(id[1]).Carry(id[0]);
    } else {
        frame.Put(uint8_t(n)).Put(uint8_t(sid >> 8)).Put(uint8_t(sid)).Put(entry.source);
    }
    const bool sent = Runner().Run({{-1, {}, [&] { return cards::CardBusStep(frame.Send(0x03)); }}});
    // The record follows only when the card took the command; after a failure it still describes
    // the program that was stored before.
    if (!sent) return;
    // The output plays it now: its service, stream and the names the card's
    // list gives it.
    uint8_t words[4];
    SetWord(words, 0, sid);
    SetWord(words, 2, tsid);
    project::StoreRecordBytes(unit_, slot_, r + ServiceId(k), words, 2);
    project::StoreRecordBytes(unit_, slot_, r + OutputStreamId(k), words + 2, 2);
    // A line marked with "!" was turned away above, so the prefix is exactly the four characters
    // of "[A] ". The PS name takes the first eight characters of the rest.
    const QString name = line.mid(4).left(20);
    cards::StoreAnswerText(unit_, slot_, reinterpret_cast<char*>(r + ProgramName(k)), kTextSize, name);
    cards::StoreAnswerText(unit_, slot_, reinterpret_cast<char*>(r + PsName(k)), kTextSize, name.left(8));
    project::StoreRecordBits(unit_, slot_, r + RdsFlags(k), 0, 0x01);
}

// ---------------------------------------------------------------- timer

void Karte_Septra_Sheet::ServeRequests() {
    // One request is served per call, in this order, so a changed program waits for a later call
    // while a button request is pending.
    if (input_->Take(septra::kErrorInfo)) {
        ShowErrorInfo();
    } else if (output_->Take(septra::kErrorInfo)) {
        ShowErrorInfo();
    } else if (output_->Take(septra::kChannelSearch)) {
        RunChannelSearch();
    } else if (output_->pendingOutput != 0) {
        const int n = output_->pendingOutput;
        SelectOutputProgram(n);
        output_->pendingOutput = 0;
    }
}

// ---------------------------------------------------------------- read and program

bool Karte_Septra_Sheet::replacementsSwitchedOn() {
    // True only when replacements became active during this sequence. If they were active at its
    // start, the dialog may stay open.
    if (replacementsBefore_ || !webReplacementsActive) return false;
    // The dialog is about to close, so EndSequence must not fill its pages again. The qualified
    // accept call below skips any accept override of the sheet.
    showAfterRead_ = false;
    QDialog::accept();
    platform::MessageBox(QStringLiteral("The detail dialog has to be closed because first\nthe active "
                                        "replacements has to be set in the system view!"),
                         QString(), platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

cards::CardSteps Karte_Septra_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."),
         [this] {
             showAfterRead_ = true;
             // Noted before IdentifyUnit so that the next step can tell a replacement that
             // appeared meanwhile from one that was active before.
             replacementsBefore_ = webReplacementsActive != 0;
             return IdentifyUnit();
         }},
        {20, {}, [this] { return !replacementsSwitchedOn(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1,
         {},
         [this] {
             // Another installed type: taken over, the dialog closes; declined,
             // the sheet shows the record as it is.
             return TakeOverOtherType();
         }},
        {50, {}, [this] { return ReadWholeCard(); }},
        {-1,
         {},
         [this] {
             // The names come from the satellite database and not from the card, so they are
             // filled in separately; the cable and ASI cards keep theirs in the record.
             if (Satellite(type())) {
                 TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
                 TakeProgramNameFromSatDatabase(1, 1, project::StoreRecordBytes);
             }
             return bus::ReadSeptraChain(unit_, slot_, &Runner(), 100) != 0;
         }},
        {100, {}, [this] { return readStatus(); }},
    };
}

// The installed card read into a scratch image: the project keeps its record.
bool Karte_Septra_Sheet::checkInstalledCard() {
    uint8_t installed[64] = {};
    // Only the first byte of the answer is used, the type of the card in the slot. This step comes
    // before the writing ones, so another card ends the sequence unwritten, but the page values
    // are already in the project's record by then.
    if (!cards::CardBusStep(bus::SendTelegram(0xA0, unit_, slot_, installed, Header().busAddress[unit_])))
        return false;
    return RefuseOtherType(installed[0]);
}

cards::CardSteps Karte_Septra_Sheet::ProgramSteps() {
    return {
        {20, QStringLiteral("Programming the card parameters..."),
         [this] {
             replacementsBefore_ = webReplacementsActive != 0;
             return IdentifyUnit();
         }},
        {-1, {}, [this] { return !replacementsSwitchedOn(); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {40, {}, [this] { return StorePagesToRecord() == 1; }},
        {-1, {}, [this] { return checkInstalledCard(); }},
        {45, {}, [this] { return IdentifyCard(); }},
        {-1,
         {},
         [this] {
             // The chain reads the information block first when it never was.
             return bus::WriteSeptraChain(unit_, slot_, &Runner(), 75) != 0;
         }},
        {-1,
         {},
         [this] {
             // The chain before this step transfers the parameters; ProgramWholeCard follows after
             // a short pause, and the restart comes last.
             bus::WaitInterruptible(100);
             SetProgress(80);
             SetProgressText(QStringLiteral("The parameters are stored!"));
             return ProgramWholeCard();
         }},
        {-1,
         {},
         [this] {
             ShowCardRestart(2000, 3000, 85, false);
             // The card is programmed by now, so a failed status read does not fail the sequence.
             // The status and the reminder are then left out, and reminder_ stays set for the next
             // time.
             if (!readStatus()) return true;
             ShowInputStatus();
             ShowOutputStatus();
             if (reminder_) {
                 platform::MessageBox(
                     QStringLiteral("Please start the channel search in the program overview "
                                    "to select the programs!"),
                     QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
                 reminder_ = false;
             }
             return true;
         }},
    };
}

void Karte_Septra_Sheet::EndSequence(bool program, bool) {
    SetProgressText(QString());
    SetProgress(0);
    // After programming the pages already show what was stored, so only a read shows the record
    // again, and not when the dialog closed for the replacements.
    if (!program && showAfterRead_) ShowCardRecord();
}
