/*
 * Shows and edits one channel of a card whose input and output can each be DVB or PAL. ShowChannel
 * loads the controls from the record and StoreChannel writes them back. A choice of input channel
 * or mode is only reported through Raise; ApplyInputChannel and ApplyMode then work out the
 * dependent values. Two sources of the mode must be kept apart: pal() reads the flag in the
 * record, the combo holds the user's choice, and they agree only once the choice has been stored.
 * ApplyMode relies on that having happened.
 */
#include "cards/digital/karte_terr_twin_page.h"

#include "cards/card_helpers.h"
#include "cards/digital/karte_dvbt_pal.h"
#include "cards/field_binding.h"
#include "cards/output_channel_rows.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace project;

namespace {

namespace field = project::card_field;

constexpr uint8_t kPal = 0x20;
// Set means off, so the "active" box shows the opposite of this bit. kNoRfFilter is negative in
// the same way.
constexpr uint8_t kOutputOff = 0x10;
constexpr uint8_t kNoRfFilter = 0x40;
constexpr uint8_t kManualAgc = 0x01;

// Channel A's and channel B's positions of the fields the card image carries.
struct Fields {
    // Byte offsets from the start of the record. The table is indexed by channel_, which must
    // therefore be 0 or 1.
    int agcAttenuation, bandwidthAgc;
};
constexpr Fields kFields[2] = {{40, 41}, {842, 843}};

CardRecord& CurrentCard() {
    return Card(currentUnit, currentSlot);
}

project::Channel Ch(int channel) {
    return channel ? Channel::B : Channel::A;
}

// The channel table has two label columns, label for PAL and label2 for DVB; the flag must fit the
// mode the list was filled for, or RowOfLabel finds the wrong row or none.
QString Column(const ChannelTableRow& row, bool pal) {
    return pal ? platform::FieldText(row.label, sizeof row.label)
               : platform::FieldText(row.label2, sizeof row.label2);
}

// The table row the input-channel list shows under `label` (the list holds
// one label column), or -1.
int RowOfLabel(const QString& label, bool pal) {
    // An empty text is turned away first, so it cannot match a row whose label is blank.
    if (label.isEmpty()) return -1;
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i)
        if (Column(channelTable[size_t(i)], pal) == label) return i;
    return -1;
}

} // namespace

Karte_Terr_Twin_Page::Karte_Terr_Twin_Page(int channel, QWidget* parent)
    : CardPage(243, parent), channel_(channel) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    name = Numbered(new QLineEdit(this), 1835);
    name->setMaxLength(20);
    nameLabel = Numbered(LabelFor(QStringLiteral("Program packet:"), name, this), 1852);
    mode = Numbered(new QComboBox(this), 1043);
    inputChannel = Numbered(new QComboBox(this), 1836);
    inputFrequency = Numbered(new QLineEdit(this), 1837);
    inputFrequency->setMaxLength(5);
    inputFrequency->setEnabled(false);
    inputFrequency->setAccessibleName(QStringLiteral("Input frequency"));
    bandwidth = Numbered(new QComboBox(this), 1838);
    agc = Numbered(new QComboBox(this), 1507);
    active = Numbered(new QCheckBox(QStringLiteral("active"), this), 1840);
    active->setAccessibleName(QStringLiteral("active"));
    outputChannel = Numbered(new QLabel(QStringLiteral("K ??"), this), 1841);
    outputFrequency = Numbered(new QLineEdit(this), 1843);
    outputFrequency->setEnabled(false);
    rfFilter = Numbered(new QComboBox(this), 1844);
    rfFilterLabel = Numbered(LabelFor(QStringLiteral("RF-Filter:"), rfFilter, this), 1854);
    auto* level = Numbered(new QPushButton(QStringLiteral("Level"), this), 1839);
    level->setAccessibleName(QStringLiteral("Level"));
    // Inside a dialog a push button is an auto-default button and could be triggered by Enter.
    level->setAutoDefault(false);

    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name, 0, 1, 1, 2);
    AddLabelledRow(grid, 1, QStringLiteral("Mode:"), mode, this);
    AddLabelledRow(grid, 2, QStringLiteral("Input channel:"), inputChannel, this);
    grid->addWidget(inputFrequency, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("MHz"), this), 2, 3);
    AddLabelledRow(grid, 3, QStringLiteral("Bandwidth:"), bandwidth, this);
    AddLabelledRow(grid, 4, QStringLiteral("AGC:"), agc, this);
    cards::AddOutputChannelRows(grid, 5, this, outputChannel, active, outputFrequency);
    grid->addWidget(rfFilterLabel, 7, 0);
    grid->addWidget(rfFilter, 7, 1);
    grid->addWidget(level, 8, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    layout->addWidget(cards::BuildStatusGroup(this, 1847, 1845, 1846, statusCode, statusState, statusAdvice));
    layout->addStretch(1);

    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("99999,9")) + 12;
    inputFrequency->setMinimumWidth(digits);
    outputFrequency->setMinimumWidth(digits);
    fillCombos();
    // The activated signal comes from the user's choice alone, so setting the index in ShowChannel
    // or ApplyMode raises nothing.
    connect(inputChannel, &QComboBox::activated, this, [this] { Raise(kInputChannelChanged); });
    connect(mode, &QComboBox::activated, this, [this] { Raise(kModeChanged); });
    connect(level, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
}

// Hands out a reference into the record: an assignment to flags() changes the card at once.
uint8_t& Karte_Terr_Twin_Page::flags() const {
    return CurrentCard().byte(field::kChannelFlags, Ch(channel_));
}

bool Karte_Terr_Twin_Page::pal() const {
    return flags() & kPal;
}

void Karte_Terr_Twin_Page::fillCombos() {
    mode->addItems({QStringLiteral("DVB"), QStringLiteral("PAL")});
    FillBandwidthCombo(bandwidth, 0);
    agc->addItem(QStringLiteral("     auto"));
    // The decimal point as printed, not the dialogs' comma.
    for (int db = 0; db <= 30; db += 3) {
        // Entry 0 is automatic and entry n stands for (n - 1) * 3 dB, so 30 dB is entry 11.
        // ShowChannel and StoreChannel calculate with this step; it can't be changed here alone.
        const char* format = db == 0 ? "    %.1f dB" : db < 12 ? "  - %.1f dB" : "- %.1f dB";
        agc->addItem(QString::fromStdString(platform::FormatC(format, double(db))));
    }
    FillNoYesCombo(rfFilter);
}

void Karte_Terr_Twin_Page::RefillInputChannelCombo(uint8_t channelFlags) {
    // Without the clear the new labels would be added to those of the old mode. Clearing also
    // drops the selection, so callers must set an index afterwards.
    inputChannel->clear();
    FillOutputChannelCombo(inputChannel, channelFlags);
}

void Karte_Terr_Twin_Page::SetNameLabel() {
    nameLabel->setText(pal() ? QStringLiteral("Program name:") : QStringLiteral("Program packet:"));
}

void Karte_Terr_Twin_Page::ShowChannel() {
    const CardRecord& card = CurrentCard();
    const project::Channel ch = Ch(channel_);
    const uint8_t* r = card.bytes();
    const bool isPal = pal();
    SetNameLabel();
    name->setText(platform::FieldText(card.text(field::kProgramName, ch), 21));
    mode->setCurrentIndex(isPal ? 1 : 0);

    // The list of the channel's mode; a card read in the other mode brings its own.
    RefillInputChannelCombo(flags());
    // Starts from the last entry, "free", with the frequency open for typing; only a table row
    // with exactly the stored frequency replaces this.
    inputChannel->setCurrentIndex(inputChannel->count() - 1);
    inputFrequency->setEnabled(true);
    // The record keeps the low BCD byte first, the table the high one: 474.0 MHz is 40 47 here and
    // 47 40 in a row. The comparison below is crossed for that reason.
    const uint8_t low = card.byte(field::kInputFrequency, ch, 0),
                  high = card.byte(field::kInputFrequency, ch, 1);
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        const uint8_t* bcd = isPal ? row.visionBcd : row.centreBcd;
        if (bcd[0] != high || bcd[1] != low) continue;
        // Searched by text because the list leaves out some table rows, so a row number is not a
        // list position.
        const int at =
            inputChannel->findText(Column(row, isPal), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at >= 0) inputChannel->setCurrentIndex(at);
        inputFrequency->setEnabled(false);
        break;
    }
    inputFrequency->setText(cards::FieldBinder::BcdText(card.area(field::kInputFrequency, ch), 4, 3));

    const uint8_t bandwidthAgc = r[kFields[channel_].bandwidthAgc];
    bandwidth->setCurrentIndex(0);
    // Bits 4 and 5 hold the list index plus one: 0x10 is entry 0 and 0x20 entry 1. Zero means
    // nothing is stored and leaves entry 0, where subtracting one would give -1.
    if (bandwidthAgc & 0x30) bandwidth->setCurrentIndex(((bandwidthAgc >> 4) & 0x03) - 1);
    agc->setCurrentIndex(0);
    const uint8_t attenuation = r[kFields[channel_].agcAttenuation];
    // An attenuation of 6 selects 6 / 3 + 1 = 3, the "6.0 dB" entry. Values between the steps
    // round down, and from 31 on the list has no entry, so it stays on auto.
    if ((bandwidthAgc & kManualAgc) && attenuation < 31) agc->setCurrentIndex(attenuation / 3 + 1);

    const QString label = platform::FieldText(card.text(field::kOutputChannel, ch), 5);
    outputFrequency->setEnabled(label == QLatin1String("free"));
    outputChannel->setText(label);
    outputFrequency->setText(cards::FieldBinder::BcdText(card.area(field::kOutputFrequency, ch), 4, 3));
    active->setChecked(!(flags() & kOutputOff));

    // Only card type 0xA1 shows the filter. StoreChannel makes the same test, so the hidden combo
    // of other types never sets the bit.
    const bool filter = card.cardType == 0xA1;
    rfFilter->setVisible(filter);
    rfFilterLabel->setVisible(filter);
    if (filter) rfFilter->setCurrentIndex((flags() & kNoRfFilter) ? 0 : 1);
}

// Builds the flag byte and the bandwidth byte from nothing, so bits without a control here are
// cleared. The flags go in last; until then pal() still answers with the earlier mode.
void Karte_Terr_Twin_Page::StoreChannel() {
    CardRecord& card = CurrentCard();
    const project::Channel ch = Ch(channel_);
    uint8_t* r = card.bytes();
    platform::SetFieldText(card.text(field::kProgramName, ch), 21, name->text().left(20));
    uint8_t channelFlags = uint8_t(std::max(0, mode->currentIndex()) * kPal);
    PackTypedDigits(inputFrequency->text(), card.area(field::kInputFrequency, ch));
    // Entry 1 with a manual AGC gives 0x20 + 0x01 = 0x21; with no entry selected, -1 + 1 leaves
    // the bandwidth bits at 0.
    uint8_t bandwidthAgc = uint8_t((bandwidth->currentIndex() + 1) * 16);
    const int agcIndex = agc->currentIndex();
    if (agcIndex >= 1) {
        bandwidthAgc |= kManualAgc;
        r[kFields[channel_].agcAttenuation] = uint8_t((agcIndex - 1) * 3);
    } else {
        // Clears the old attenuation when the AGC is automatic, so none is left behind in the
        // record.
        r[kFields[channel_].agcAttenuation] = 0;
    }
    r[kFields[channel_].bandwidthAgc] = bandwidthAgc;
    // Passes the address of byte 1, the high byte of the stored frequency, unlike the input
    // frequency above, which is passed from its start.
    TextToBcd(outputFrequency->text(), card.area(field::kOutputFrequency, ch) + 1, 0);
    GetChannelName(currentUnit, currentSlot, channel_, 1);
    if (!active->isChecked()) channelFlags |= kOutputOff;
    if (card.cardType == 0xA1 && rfFilter->currentIndex() == 0) channelFlags |= kNoRfFilter;
    flags() = channelFlags;
}

void Karte_Terr_Twin_Page::ShowStatus() {
    cards::ShowChannelStatus(currentUnit, currentSlot, channel_, statusCode, statusState, statusAdvice);
}

// Changes controls only; the record follows with StoreChannel. The mode is taken from the combo,
// which matches the labels being shown.
void Karte_Terr_Twin_Page::ApplyInputChannel() {
    const int index = inputChannel->currentIndex();
    if (index < 0 || index == inputChannel->count() - 1) { // "free"
        inputFrequency->setEnabled(true);
        return;
    }
    inputFrequency->setEnabled(false);
    const bool isPal = mode->currentIndex() == 1;
    const int row = RowOfLabel(inputChannel->currentText(), isPal);
    if (row < 0) return;
    const ChannelTableRow& r = channelTable[size_t(row)];
    if (isPal) {
        inputFrequency->setText(platform::FieldText(r.visionText, sizeof r.visionText));
    } else {
        inputFrequency->setText(platform::FieldText(r.centreText, sizeof r.centreText));
        // The high BCD byte counts tens of MHz: 474 MHz has 0x47, above 0x2F, and selects entry 1,
        // while 177 MHz has 0x17 and selects entry 0, 7 MHz.
        bandwidth->setCurrentIndex(r.centreBcd[0] > 0x2F ? 1 : 0); // 8 MHz from 300 MHz on
    }
}

// Needs the new mode in the record's flags but the input list still filled for the old one, hence
// the lookup with !isPal. The input side is changed in the controls only, the output side in the
// record as well.
void Karte_Terr_Twin_Page::ApplyMode() {
    CardRecord& card = CurrentCard();
    const project::Channel ch = Ch(channel_);
    const bool isPal = pal();
    // The list still shows the labels of the mode left; the row is the one
    // with the chosen label, not the one at the list's index, since the list
    // skips the rows labelled "----".
    const int row = inputChannel->currentIndex() == inputChannel->count() - 1
                        ? -1
                        : RowOfLabel(inputChannel->currentText(), !isPal);
    if (row >= 0) {
        const ChannelTableRow& r = channelTable[size_t(row)];
        inputFrequency->setText(isPal ? platform::FieldText(r.visionText, sizeof r.visionText)
                                      : platform::FieldText(r.centreText, sizeof r.centreText));
    }
    if (isPal) bandwidth->setCurrentIndex(0); // 7 MHz
    SetNameLabel();
    // Must be read before the refill, which clears the selection; it is the position to return to
    // when the channel has no entry in the new list.
    const int index = inputChannel->currentIndex();
    RefillInputChannelCombo(flags());
    // The chosen channel under its label in the new list.
    const int at = row >= 0 ? inputChannel->findText(Column(channelTable[size_t(row)], isPal),
                                                     Qt::MatchFixedString | Qt::MatchCaseSensitive)
                            : -1;
    inputChannel->setCurrentIndex(at >= 0 ? at : index);

    // The output follows to the first row at or above its frequency, compared
    // in 10 MHz steps (the high BCD byte); above every row it stays.
    const uint8_t outputHigh = card.byte(field::kOutputFrequency, ch, 1);
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& r = channelTable[size_t(i)];
        // BCD bytes sort like the decimal numbers they show, so a plain comparison works: with
        // 0x47 stored, a row at 0x46 is passed over and one at 0x47 or 0x48 is taken. The vision
        // frequency is compared in both modes, although DVB then stores the centre frequency.
        if (r.visionBcd[0] < outputHigh) continue;
        const QString label = Column(r, isPal).left(4);
        platform::SetFieldText(card.text(field::kOutputChannel, ch), 5, label);
        const uint8_t* bcd = isPal ? r.visionBcd : r.centreBcd;
        // Swaps the bytes, since the table has the high one first and the record the low one.
        card.byte(field::kOutputFrequency, ch, 0) = bcd[1];
        card.byte(field::kOutputFrequency, ch, 1) = bcd[0];
        break;
    }
    // Brings the controls in line with the record just changed; otherwise the next StoreChannel
    // would write the old output frequency back from its field.
    outputChannel->setText(platform::FieldText(card.text(field::kOutputChannel, ch), 5));
    outputFrequency->setText(cards::FieldBinder::BcdText(card.area(field::kOutputFrequency, ch), 4, 3));
}
