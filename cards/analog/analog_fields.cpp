/*
 * Translates between the packed bytes of an analog card record and the texts and combo indexes its
 * dialogs show. Frequencies and carriers lie as BCD pairs with the low byte first, while the audio
 * flags and the deviation level become list positions and back. The channel-table lookups turn a
 * stored pair into a row and a row's label into a frequency text, which couples an input-channel
 * combo with its edit. That coupling expects "free" as the combo's last entry.
 */
#include "cards/analog/analog_fields.h"

#include "cards/field_binding.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/channel_table.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

using namespace project;

namespace analog {

QString CarrierText(const uint8_t* lowHigh) {
    return cards::FieldBinder::BcdText(lowHigh, 4, 1);
}

bool StoreCarrier(const QString& text, uint8_t* lowHigh) {
    // Normalising changes the text in place, so it works on a copy and the caller's text stays as
    // typed.
    QString t = text;
    if (!NormaliseSoundCarrierText(t)) return false;
    cards::FieldBinder::StoreBcdText(t, lowHigh, 1);
    return true;
}

bool StoreChannelCarriers(QLineEdit* carrier1, QLineEdit* carrier2, uint8_t* first, uint8_t* second,
                          int channel) {
    // A carrier is stored as soon as it passes, so when the second is refused the first is already
    // written, while both edits still show what was typed.
    for (int k = 0; k < 2; ++k) {
        if (StoreCarrier((k == 0 ? carrier1 : carrier2)->text(), k == 0 ? first : second)) continue;
        platform::MessageBox(k == 0 ? QStringLiteral("The 1. sound carrier is invalid!")
                                    : QStringLiteral("The 2. sound carrier is invalid!"),
                             channel == 0 ? QStringLiteral("Wrong input (Channel A)!")
                                          : QStringLiteral("Wrong input (Channel B)!"),
                             platform::MB_OK);
        return false;
    }
    carrier1->setText(CarrierText(first));
    carrier2->setText(CarrierText(second));
    return true;
}

int BandwidthIndex(uint8_t audio) {
    const int bits = audio >> 6;
    // Values 2 and 3 share index 2, which BandwidthBits writes as 0xC0: a stored 0x80 comes back
    // as 0xC0.
    return bits == 0 ? 0 : bits == 1 ? 1 : 2;
}

int DeemphasisIndex(uint8_t audio) {
    switch (audio & 0x30) {
    case 0x10:
        return 1;
    case 0x30:
        return 2;
    default:
        return 0;
    }
}

uint8_t BandwidthBits(int index) {
    return index == 1 ? 0x40 : index == 2 ? 0xC0 : 0;
}

uint8_t DeemphasisBits(int index) {
    return index == 1 ? 0x10 : index == 2 ? 0x30 : 0;
}

int DeviationIndex(int count, uint8_t level) {
    // With 13 entries level 115 (+3 dB) gives index 0, 106 (-6 dB) gives 9 and 103 gives 12; 116
    // would give -1 and so shows no entry.
    const int index = count - level + 102;
    return index >= 0 && index < count ? index : -1;
}

uint8_t DeviationLevel(int count, int index, uint8_t stored) {
    return index < 0 ? stored : uint8_t(count - index + 102);
}

QString TenthsText(const uint8_t* lowHigh) {
    return cards::FieldBinder::BcdText(lowHigh, 4, 3);
}

QString FmText(const uint8_t* lowHigh) {
    return FormatBcdFrequency(lowHigh + 1, 1);
}

bool FmInBand(const QString& text) {
    QByteArray t = platform::ToCp1252(text.trimmed());
    // The decimal comma becomes a point before the conversion: "87,5" is read as 87.5 and rounds
    // to 8750, while 108,01 gives 10801 and is refused.
    t.replace(',', '.');
    const double mhz = platform::AtofC(std::string_view(t.constData(), size_t(t.size())));
    // Hundredths of a MHz, so that 87,5 and 108,0 themselves are in.
    const long hundredths = std::lround(mhz * 100);
    return hundredths >= 8750 && hundredths <= 10800;
}

void StoreFm(const QString& text, uint8_t* lowHigh) {
    TextToBcd(text, lowHigh + 1, 1);
}

const ChannelTableRow* RowOfFrequency(const uint8_t* lowHigh) {
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        // The table keeps the high byte first and the record the low byte first, hence the crossed
        // indexes: 471,2 is 47 12 in the row and 12 47 in the record.
        if (row.visionBcd[0] == lowHigh[1] && row.visionBcd[1] == lowHigh[0]) return &row;
    }
    return nullptr;
}

QString RowLabel(const ChannelTableRow& row) {
    return platform::FieldText(row.label, sizeof row.label);
}

QString RowFrequencyText(const QString& label) {
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (RowLabel(row) == label) return platform::FieldText(row.visionText, sizeof row.visionText);
    }
    return QString();
}

void ApplyChannelChoice(QComboBox* combo, QLineEdit* frequency) {
    if (combo->currentIndex() < 0) return;
    if (combo->currentIndex() == combo->count() - 1) {
        frequency->setEnabled(true);
        return;
    }
    frequency->setEnabled(false);
    frequency->setText(RowFrequencyText(combo->currentText()));
}

void ShowChannelChoice(QComboBox* combo, QLineEdit* frequency, const uint8_t* lowHigh) {
    // Starts from "free", which remains when no row has this frequency or when the row found is
    // not among the combo's entries. The edit's text is left alone, so the caller has to set it.
    combo->setCurrentIndex(combo->count() - 1);
    frequency->setEnabled(true);
    if (const ChannelTableRow* row = RowOfFrequency(lowHigh)) {
        const int index = combo->findText(RowLabel(*row));
        if (index >= 0) {
            combo->setCurrentIndex(index);
            frequency->setEnabled(false);
        }
    }
}

void AddTexts(QComboBox* combo, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        combo->addItem(QString::fromUtf8(t));
}

} // namespace analog
