#pragma once
// Encodings the analog TV and FM radio card dialogs share: sound carriers,
// audio flags, deviation level, input-channel and FM frequencies, and the
// channel-table lookups of their combos. Positions are those of the card
// record of the current card.
#include <QString>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QWidget;

namespace project {
struct ChannelTableRow;
}

namespace analog {

// Four BCD digits at `lowHigh` (low pair first) as "d,ddd" (6,500 MHz).
QString CarrierText(const uint8_t* lowHigh);
// Checks and normalises a carrier text and packs it: false when refused
// (nothing written).
bool StoreCarrier(const QString& text, uint8_t* lowHigh);
// A twin channel's two carrier edits into `first` and `second`, then shown as
// stored. The first refused one is reported ("The 1. (2.) sound carrier is
// invalid!", caption "Wrong input (Channel A)!" for `channel` 0, else B) and
// gives false.
bool StoreChannelCarriers(QLineEdit* carrier1, QLineEdit* carrier2, uint8_t* first, uint8_t* second,
                          int channel);

// Audio flags: bandwidth in bits 6-7 (0 "280 kHz", 1 "500 kHz", 2 and 3
// "Weg. Panda"), deemphasis in bits 4-5 (0 "50µs", 1 "Weg. Panda", 3 "J17").
int BandwidthIndex(uint8_t audio);
int DeemphasisIndex(uint8_t audio);
// The flag bits of the two combo indexes (index 2 of both sets both bits).
uint8_t BandwidthBits(int index);
uint8_t DeemphasisBits(int index);

// Deviation ("Audio-Hub") as 112 + dB against the combo of `count` entries
// from +3 dB down. A level the list does not hold shows no entry (-1), and
// without an entry chosen the stored level stays.
int DeviationIndex(int count, uint8_t level);
uint8_t DeviationLevel(int count, int index, uint8_t stored);

// Four digits of the BCD pair with a comma before the last (048,2; 471,2).
QString TenthsText(const uint8_t* lowHigh);

// FM output or input frequency: 10 kHz units modulo 100 MHz ("87,50",
// "104,50"), and the check of a typed one against 87,50 ... 108,00 MHz.
QString FmText(const uint8_t* lowHigh);
bool FmInBand(const QString& text);
void StoreFm(const QString& text, uint8_t* lowHigh);

// The loaded channel-table row whose vision frequency equals the pair, or
// null; the first frequency text of the row labelled `label`.
const project::ChannelTableRow* RowOfFrequency(const uint8_t* lowHigh);
QString RowFrequencyText(const QString& label);
QString RowLabel(const project::ChannelTableRow& row);

// An input-channel combo and its frequency edit: the chosen channel's
// frequency, or the edit enabled for "free" (the last entry).
void ApplyChannelChoice(QComboBox* combo, QLineEdit* frequency);
// Selects the row of the pair (edit disabled) or "free" (edit enabled).
void ShowChannelChoice(QComboBox* combo, QLineEdit* frequency, const uint8_t* lowHigh);

// "Intern" / "Extern", "No" / "Yes" and the other fixed lists.
void AddTexts(QComboBox* combo, std::initializer_list<const char*> texts);

} // namespace analog
