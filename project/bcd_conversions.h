#pragma once
// Frequencies, symbol rates and similar values travel to and from the cards as
// packed BCD. These free functions turn them into integers and into the short
// decimal texts of the card dialogs (comma as separator) and back. Functions
// with a channel selector work on the card of currentUnit / currentSlot.
//
// Channel selector: 0 channel A, 1 channel B, 2 and 3 input (output) 3 and 4 in
// the extended record's tables, 10 the further frequency field (bytes 259/260,
// StoreFrequencyText only).
#include "project/project_record.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace project {

// Where the extended record keeps inputs and outputs 3 and 4: behind the 504-byte
// header come 16 each of the service filter (16904), PID filter (512), PID remap
// (1022), service-id remap (514), CA pass (34) and CA -> operator (66) tables,
// then four 6-byte input entries (frequency word, symbol-rate word, code rate,
// spare) and four 6-byte output entries (frequency word, symbol-rate word,
// modulation, RF level). Words are little-endian.
inline constexpr std::size_t kExtRoutingTablesSize = 16 * (16904 + 512 + 1022 + 514 + 34 + 66);
inline constexpr std::size_t kExtInputTableOffset = kExtendedHeaderSize + kExtRoutingTablesSize;
inline constexpr std::size_t kExtOutputTableOffset = kExtInputTableOffset + 4 * 6;
inline constexpr std::size_t kExtTableEntrySize = 6;
static_assert(kExtInputTableOffset == 305336);
// Input entry i (from 0) of the extended header: 22-character name, connection
// word, TS-ID, ON-ID.
inline constexpr std::size_t ExtInputEntryNameOffset(int input) {
    return 86 + 28 * std::size_t(input);
}
inline constexpr std::size_t kExtInputEntryNameSize = 22;

// 1000*d3 + 100*d2 + 10*d1 + d0; a nibble above 9 counts with its value.
int BcdBytesToInt(uint8_t high, uint8_t low);
void IntToBcdBytes(int value, uint8_t* high, uint8_t* low);
// Four characters (each nibble + '0') and a NUL into dest (5 bytes at least).
void BcdToDigits(uint8_t high, uint8_t low, char* dest);
// The same four digits as one word, thousands in the top nibble (0x4712).
int BcdWordToInt(uint16_t word);
void IntToBcdWord(int value, uint16_t* dest);

// Packs a text of 3 or 4 digits into dest[0] (first two digits) and dest[1]
// (last two). A 3-character text gets a leading '0'; anything that is not a
// digit, and any missing character, counts as 0. The text is left holding the
// digit values of its first four characters.
void DigitsToBcd(QByteArray& text, uint8_t* dest);

// Frequency text of a dialog; writes the high byte to `high` and the low byte
// to high[-1]. Without fmBand: 0.1 MHz ("471,25" -> 4712). With fmBand: 0.01 MHz,
// 100 MHz and above stored minus 100 MHz ("87,5" -> 8750, "104,5" -> 0450).
void TextToBcd(const QString& text, uint8_t* high, int fmBand);
// Integer frequency text (digits only) into the selector's frequency field.
void StoreFrequencyText(const QString& text, int selector);
// Brings a symbol-rate text into the form "27,50"; 0 (text untouched) when its
// integer part is not 1 ... 99.
int NormaliseSymbolRateText(QString& text);
void StoreInputSymbolRate(const QString& text, int selector, int fiveDigits);
QString FormatInputSymbolRate(int selector, int fiveDigits);
// Writes the frequency bytes 27/28 (channel A) or 833/834 (channel B).
void StoreOutputFrequency(const QString& text, int channelB);
QString GetChannelFrequencyText(int selector);
// Output symbol rate text (one digit, comma, three decimals). A named output
// takes only 1,000 ... 7,500 MS/s: anything else is refused with a message and
// 0; otherwise the value is stored and the result is 1.
int StoreOutputSymbolRate(const QString& text, int selector);

} // namespace project
