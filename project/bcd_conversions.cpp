/*
 * Moves frequencies and symbol rates between the short decimal texts of the dialogs and packed BCD
 * fields. On the way in, a text becomes CP-1252 bytes and is padded to the expected digits,
 * DigitsToBcd packs four of them, and StorePair or StoreTableWord writes the result. On the way
 * out, ReadPair fetches the two bytes and BcdToDigits spells them. Selectors 0 and 1 use fixed
 * offsets in the card record, 2 and 3 the tables of the extended record. The records are looked up
 * through currentUnit and currentSlot at each access, so both must be set before a selector
 * function is called.
 */
#include "project/bcd_conversions.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/project_state.h"
#include "project/record_words.h"

#include <cstring>
#include <string_view>

namespace project {
namespace {

uint8_t* CurrentCardBytes() {
    return Card(currentUnit, currentSlot).bytes();
}
uint8_t* CurrentExtendedBytes() {
    return Extended(currentUnit, currentSlot).bytes();
}

bool IsTableSelector(int selector) {
    return selector == 2 || selector == 3;
}

// The selector is itself the entry index: selector 2 reaches byte 305336 + 2 * 6 = 305348. Callers
// pass only 2 or 3, since channels A and B have their fields in the card record.
uint8_t* InputTableEntry(int selector) {
    return CurrentExtendedBytes() + kExtInputTableOffset + kExtTableEntrySize * std::size_t(selector);
}

uint8_t* OutputTableEntry(int selector) {
    return CurrentExtendedBytes() + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(selector);
}

// A packed pair in the card record: low byte at `lowOffset`, high byte after it.
void StorePair(std::size_t lowOffset, const uint8_t packed[2]) {
    uint8_t* card = CurrentCardBytes();
    card[lowOffset + 1] = packed[0];
    card[lowOffset] = packed[1];
}

void StoreTableWord(uint8_t* at, const uint8_t packed[2]) {
    SetWord(at, uint16_t(packed[0] << 8 | packed[1]));
}

// High and low byte of the selector's field, read from the card record or the
// extended record's word.
void ReadPair(std::size_t lowOffset, uint8_t* tableWord, uint8_t& high, uint8_t& low) {
    // A table word, when given, wins and lowOffset is ignored; null means the value lies in the
    // card record.
    if (tableWord) {
        const uint16_t w = Word(tableWord);
        high = uint8_t(w >> 8);
        low = uint8_t(w & 0xFF);
        return;
    }
    const uint8_t* card = CurrentCardBytes();
    high = card[lowOffset + 1];
    low = card[lowOffset];
}

// The view does not own the bytes. A temporary QByteArray may be passed only when the view is used
// up within the same full expression.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

QByteArray Formatted(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

void PadFront(QByteArray& text, qsizetype size) {
    while (text.size() < size)
        text.prepend('0');
}

void PadBack(QByteArray& text, qsizetype size) {
    while (text.size() < size)
        text.append('0');
}

int DigitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// The byte whose upper nibble holds the fifth (1 kBd) symbol-rate digit.
std::size_t FifthDigitOffset(int selector) {
    // Offsets 44, 842 and 846 are also the low bytes of symbol-rate pairs stored elsewhere in this
    // file (output A, input B, output B), so the order of stores on one card matters. Selectors 1
    // to 3 share 846.
    if (selector == 0) return Card(currentUnit, currentSlot).cardType >= 0x70 ? 44 : 842;
    return 846;
}

// Selectors 2 and 3 become A3 and A4 on card type 0x97, but B1 and B2 on the others.
QString OutputRateTitle(int selector, uint8_t cardType) {
    QString name;
    const bool numbered = cardType == 0xC0 || cardType == 0xC3 || cardType == 0x95 || cardType == 0x96;
    if (selector == 0)
        name = numbered ? QStringLiteral("A1 !") : QStringLiteral("A !");
    else if (selector == 1)
        name = numbered ? QStringLiteral("A2 !") : QStringLiteral("B !");
    else if (cardType == 0x97)
        name = QStringLiteral("A%1 !").arg(selector + 1);
    else
        name = QStringLiteral("B%1 !").arg(selector - 1);
    return QStringLiteral("Error RF-Output ") + name;
}

bool OutputHasName(int selector) {
    const CardRecord& card = Card(currentUnit, currentSlot);
    if (selector == 0) return card.programNameA[0] != 0;
    if (selector == 1) return card.programNameB[0] != 0;
    // Outputs 3 and 4 are judged by the name in the input entry of the same index, for selector 2
    // at byte 86 + 2 * 28 = 142.
    return CurrentExtendedBytes()[ExtInputEntryNameOffset(selector)] != 0;
}

} // namespace

int BcdBytesToInt(uint8_t high, uint8_t low) {
    return 1000 * (high >> 4) + 100 * (high & 0x0F) + 10 * (low >> 4) + (low & 0x0F);
}

// Expects 0 to 9999 and does not check it. 4712 gives 4 and 7 for the high byte (0x47), 1 and 2
// for the low byte (0x12).
void IntToBcdBytes(int value, uint8_t* high, uint8_t* low) {
    *high = uint8_t((value / 1000) << 4 | (value % 1000) / 100);
    *low = uint8_t(((value % 100) / 10) << 4 | value % 10);
}

// A nibble above 9 is not caught: 10 to 15 come out as the characters ':' to '?'.
void BcdToDigits(uint8_t high, uint8_t low, char* dest) {
    dest[0] = char('0' + (high >> 4));
    dest[1] = char('0' + (high & 0x0F));
    dest[2] = char('0' + (low >> 4));
    dest[3] = char('0' + (low & 0x0F));
    dest[4] = 0;
}

int BcdWordToInt(uint16_t word) {
    return BcdBytesToInt(uint8_t(word >> 8), uint8_t(word & 0xFF));
}

void IntToBcdWord(int value, uint16_t* dest) {
    uint8_t high = 0;
    uint8_t low = 0;
    IntToBcdBytes(value, &high, &low);
    *dest = uint16_t(high << 8 | low);
}

// Only the first four characters count. Shorter texts other than three characters are filled with
// zeros at the end, so "12" packs as 0x12 0x00 while "875" packs as 0x08 0x75.
void DigitsToBcd(QByteArray& text, uint8_t* dest) {
    if (text.size() == 3) text.prepend('0');
    int d[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < 4 && i < text.size(); ++i) {
        d[i] = DigitValue(text[i]);
        // From here on the text holds the values 0 to 9, not printable digits, so callers must not
        // reuse it as text.
        text[i] = char(d[i]);
    }
    dest[0] = uint8_t(d[0] << 4 | d[1]);
    dest[1] = uint8_t(d[2] << 4 | d[3]);
}

void TextToBcd(const QString& text, uint8_t* high, int fmBand) {
    QByteArray t = platform::ToCp1252(text);
    t.replace(',', '.');
    if (!fmBand) {
        t.truncate(5);
        const double a = platform::AtofC(View(t));
        // Below 100 the number is printed afresh so that the decimal point lands in the fourth
        // place: "47" becomes "47.0", then "047.0", and packs as 0470. From 100 up the typed
        // digits are kept and only filled at the end.
        if (a < 100) {
            t = Formatted(platform::FormatC("%.1f", a));
            PadFront(t, 5);
        } else {
            // A trailing point ("123,") still means three digits and a decimal.
            PadBack(t, t.contains('.') ? 5 : 4);
        }
    } else {
        // Six characters leave room for three digits, the point and two decimals.
        t.truncate(6);
        double a = platform::AtofC(View(t));
        while (a >= 1000) // typed without separator: 1045 is 104.5
            a /= 10;
        if (a >= 100) {
            // Taking off 100 MHz makes the value fit four digits at 0.01 MHz: 104.5 becomes
            // "4.50", then "04.50", and packs as 0450.
            t = Formatted(platform::FormatC("%.2f", a - 100));
            PadFront(t, 5);
        } else {
            PadBack(t, 5);
        }
    }
    t.replace(".", "");
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    // The high byte lies above the low one, as in StorePair, so `high` must point at the second
    // byte of the pair.
    high[0] = packed[0];
    high[-1] = packed[1];
}

void StoreFrequencyText(const QString& text, int selector) {
    QByteArray t = platform::ToCp1252(text);
    // Leading zeros up to four digits, so that "5" is 0005 and not 0500.
    if (platform::AtoiC(View(t)) < 1000) PadFront(t, 4);
    // A fifth character may remain, but DigitsToBcd packs only four: "47125" is stored as 4712.
    t.truncate(5);
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    switch (selector) {
    case 0:
        StorePair(27, packed);
        break;
    case 1:
        StorePair(833, packed);
        break;
    case 2:
    case 3:
        StoreTableWord(InputTableEntry(selector), packed);
        break;
    case 10:
        StorePair(259, packed);
        break;
    default:
        break;
    }
}

// The text is changed only on success. "5" becomes "5,", then "05,", then "05,00"; "6,875" becomes
// "06,875", as longer texts are not cut and the third decimal is kept for five-digit storage.
int NormaliseSymbolRateText(QString& text) {
    QString t = text;
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    const long whole = platform::AtoiC(View(platform::ToCp1252(t)));
    if (whole < 1 || whole > 99) return 0;
    if (t.size() <= 2) t.append(QLatin1Char(','));
    if (t.indexOf(QLatin1Char(',')) == 1) t.prepend(QLatin1Char('0'));
    while (t.size() < 5)
        t.append(QLatin1Char('0'));
    text = t;
    return 1;
}

void StoreInputSymbolRate(const QString& text, int selector, int fiveDigits) {
    if (selector < 0 || selector > 3) return;
    QByteArray t = platform::ToCp1252(text);
    t.replace(",", "");
    t.replace(".", "");
    t.truncate(5);
    // Without a fifth character the extra digit counts as 0. "06,875" gives 0687 for the pair and
    // 5 for the fifth digit.
    const int fifth = t.size() >= 5 ? DigitValue(t[4]) : 0;
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    if (selector == 0)
        StorePair(40, packed);
    else if (selector == 1)
        StorePair(842, packed);
    else
        StoreTableWord(InputTableEntry(selector) + 2, packed);
    // The whole byte is replaced, so its lower nibble becomes 0.
    if (fiveDigits) CurrentCardBytes()[FifthDigitOffset(selector)] = uint8_t(fifth << 4);
}

// Reverses StoreInputSymbolRate: the pair 0687 with a fifth digit of 5 reads "06,875", or "06,87"
// without fiveDigits. A selector outside 0 to 3 gives an empty text.
QString FormatInputSymbolRate(int selector, int fiveDigits) {
    if (selector < 0 || selector > 3) return QString();
    uint8_t high = 0;
    uint8_t low = 0;
    const std::size_t offset = selector == 0 ? 40 : 842;
    ReadPair(offset, IsTableSelector(selector) ? InputTableEntry(selector) + 2 : nullptr, high, low);
    char digits[5];
    BcdToDigits(high, low, digits);
    QString text = QString::fromLatin1(digits, 2) + QLatin1Char(',') + QString::fromLatin1(digits + 2, 2);
    if (fiveDigits) text += QLatin1Char(char('0' + (CurrentCardBytes()[FifthDigitOffset(selector)] >> 4)));
    return text;
}

void StoreOutputFrequency(const QString& text, int channelB) {
    QByteArray t = platform::ToCp1252(text);
    t.replace(',', '.');
    t.truncate(5);
    const double a = platform::AtofC(View(t));
    if (a < 100) {
        t = Formatted(platform::FormatC("%.1f", a));
        PadFront(t, 5);
    }
    t.replace(".", "");
    // "471" has to become 4710, that is 471.0 MHz. Left at three characters, DigitsToBcd would put
    // the zero in front and store 0471.
    if (t.size() < 4) t.append('0');
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    StorePair(channelB ? 833 : 27, packed);
}

QString GetChannelFrequencyText(int selector) {
    if (selector < 0 || selector > 3) return QString();
    uint8_t high = 0;
    uint8_t low = 0;
    ReadPair(selector == 0 ? 27 : 833, IsTableSelector(selector) ? InputTableEntry(selector) : nullptr, high,
             low);
    char digits[5];
    BcdToDigits(high, low, digits);
    const int value = BcdBytesToInt(high, low);
    // One leading zero is dropped, so 0875 shows as "875" and 5 as "005". An empty field stays
    // "0000".
    if (value >= 1 && value <= 999) return QString::fromLatin1(digits + 1, 3);
    return QString::fromLatin1(digits, 4);
}

int StoreOutputSymbolRate(const QString& text, int selector) {
    if (selector < 0 || selector > 3) return 0;
    const uint8_t cardType = Card(currentUnit, currentSlot).cardType;
    QByteArray t = platform::ToCp1252(text);
    // Only "d,ddd" reads as MS/s; "10,31" or "0,6875" would lose their comma
    // and pass as 1,031 or 6,875.
    const int comma = int(t.indexOf(','));
    const bool misplacedComma = comma >= 0 && (comma != 1 || t[0] < '1' || t[0] > '7');
    t.replace(",", "");
    // The fifth character is kept so that an overlong entry fails the range check: "68750" reads
    // as 68750, not as 6875.
    t.truncate(5);
    PadBack(t, 4);
    const long value = platform::AtoiC(View(t));
    // An output without a name skips the check, and whatever digits were typed are stored. On
    // refusal nothing has been written yet, so the old rate stays.
    if ((misplacedComma || value < 1000 || value > 7500) && OutputHasName(selector)) {
        platform::MessageBox(
            QStringLiteral("The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s"),
            OutputRateTitle(selector, cardType), platform::MB_OK);
        return 0;
    }
    uint8_t packed[2];
    DigitsToBcd(t, packed);
    if (selector == 0)
        StorePair(44, packed);
    else if (selector == 1)
        StorePair(846, packed);
    else
        StoreTableWord(OutputTableEntry(selector) + 2, packed);
    return 1;
}

} // namespace project
