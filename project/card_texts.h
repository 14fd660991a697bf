#pragma once
// Texts and checks the card dialogs share: what a status byte means, the
// card's error flags, its firmware version, the entered ASI output rate and
// sound carrier, and the frequency and number texts of packed BCD values.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace project {

// Code text ("%.2X" of the status), state and advice; where a status names
// only a state the advice is left as it was.
void DescribeCardStatus(uint8_t status, uint8_t cardType, uint8_t hardwareFlags, QString& code,
                        QString& advice, QString& state);

// The error-flag box of the classic cards: caption with both bytes and one
// line per set bit. Returns the message-box result.
int ShowCardErrorFlags(uint8_t error1, uint8_t error2);
QString CardErrorFlagsText(uint8_t error1, uint8_t error2);

// The firmware version of a slot as identified, "03.12" or with its option
// letter "03.12B" for the card types that have one.
QString FormatFirmwareVersion(int unit, int slot);

// Output data rate in Mbit/s ("auto", "50", "50,5", "100,000") into kbit/s.
// 1 valid; 0 above 100000 kbit/s (the box has been shown and dest keeps its
// value). "auto" leaves dest untouched.
int CheckAsiOutputRate(int outputIndex, const QString& text, int* dest);

// Sound carrier in MHz for channel 0 or 1 of the current card: brought into
// the form "5,500"; 0 when its integer part is not 5 ... 10. Accepted as it is
// when the channel's flag byte is not 0.
int CheckSoundCarrierText(QString& text, int channel);
// A sound carrier of the analog and FM cards, whatever the channel's flags:
// one digit 5 ... 9, then at most three decimals after ',' or '.'. Brought into
// the form "6,550" (1); 0 refuses it and leaves the text.
int NormaliseSoundCarrierText(QString& text);

// Status label text of the four-input cards: the state, framed with the code
// when the code is above 15.
QString StatusLabelText(uint8_t code);

// Two packed BCD bytes, the high one at `high` and the low one before it:
// TV "471,2"; FM (flag 1) "87,50", and up to 800 the 100-108 MHz band "107,50".
QString FormatBcdFrequency(const uint8_t* high, int fm);
// The same for a 16-bit BCD word whose low byte is at `low`.
QString FormatBcdWordFrequency(const uint8_t* low, int fm);
// "306,0" -> 0x3060; with twoDecimals a frequency of 100 MHz and above is
// stored less 100 MHz in 0.01 MHz ("104,50" -> 0x0450).
void FrequencyTextToBcdWord(const QString& text, uint16_t* dest, int twoDecimals);
// Four upper-case hex digits.
QString FormatHex4(unsigned value);

// Output level texts of a card type, in combo order ("+ 3,0 dB", "  0,0 dB",
// "- 9,0 dB").
QStringList OutputLevelTexts(uint8_t cardType, int extendedRange);

// Code-rate byte (numerator x 16 + denominator, 0 automatic) and the index of
// the code-rate combos with "auto" first. -1: the byte has no entry.
int CodeRateIndex(uint8_t codeRate);
// Index 3, no selection and unknown indexes store 3/4.
uint8_t CodeRateFromIndex(int index);

} // namespace project

namespace project {

// After a card status read: when one of the unit's slots (or only `slot` with
// oneSlot) runs outdated firmware of the six affected card types and reports
// the fault, lists every such type of the project that needs an update.
void AdviseFirmwareUpdate(int unit, int slot, bool oneSlot);

} // namespace project
