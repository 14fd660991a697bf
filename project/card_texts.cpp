/*
 * Converts raw card values (status bytes, version bytes, BCD frequencies, levels, rates) into the
 * texts the user sees, and checks or converts typed text back. Much of it works on its arguments
 * alone; the status label and the sound carrier check look at the card selected by currentUnit and
 * currentSlot, while the version text and the firmware advice read the project's identification
 * data. The status label is built on DescribeCardStatus. Frequencies, levels and rates are shown
 * with a decimal comma, and the checks return 1 for accepted and 0 for refused input.
 */
#include "project/card_texts.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_families.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace project {
namespace {

const QString kHardwareError = QStringLiteral("Hardware Error!");
const QString kDeviceError = QStringLiteral("There is a device error!");
const QString kNoInput = QStringLiteral("No Input-Signal!");
const QString kCheckInputs = QStringLiteral("Please check the parameters and the Inputs!");
const QString kNoFilter = QStringLiteral("Channel filter not installed!");
const QString kInstallFilter =
    QStringLiteral("Please disable the channel filter or install a channel filter!");
const QString kCheckOutputs = QStringLiteral("Please check the output parameters!");

constexpr TypeSet kClassicHardwareLimit{0x4D, 0x50, {0x52, 0x55}, 0x57, 0x58, 0x5B, 0x5C, 0x6D, 0xA0, 0xA1};
constexpr TypeSet kClassicNoInput{0x50, 0x55, 0x57};
constexpr TypeSet kClassicFilter{0x4D, 0x57, 0xA1};
constexpr TypeSet kScrambledTypes{{0x68, 0x6C}, {0x80, 0x84}, {0xD1, 0xE7}};
constexpr TypeSet kFilterTypes{0x4D, 0x6C, 0x79, 0x7A, 0x90, 0x94, 0x95, 0x99, 0x9B, 0x9C,
                               0xA1, 0xC0, 0xC1, 0xC7, 0xC9, 0xCB, 0xCD, 0xD1, 0xD3, 0xD4,
                               0xD5, 0xD8, 0xE0, 0xE1, 0xF2, 0xF7, 0xF8, 0xFA, 0xFC};
constexpr TypeSet kOptionLetterTypes{
    0x5C, 0x62,         0x66,         {0x68, 0x6C}, {0x6E, 0x71}, {0x78, 0x7C}, {0x80, 0x84}, {0x90, 0x9C},
    0xA2, {0xC0, 0xC4}, {0xC6, 0xCE}, {0xD0, 0xE7}, 0xF2,         0xF5,         0xF6,         {0xF8, 0xFC}};

// The sign is written apart from the magnitude, so -4.5 becomes "- 4,5 dB"; zero gets two spaces
// in place of a sign to keep the width.
QString FormatLevel(double level) {
    std::string text;
    if (level > 0)
        text = platform::FormatC("+ %.1f dB", level);
    else if (level == 0)
        text = platform::FormatC("  %.1f dB", level);
    else
        text = platform::FormatC("- %.1f dB", -level);
    return QString::fromStdString(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Digit(int nibble) {
    return QString(QChar(u'0' + nibble));
}

QString FourDigits(uint8_t high, uint8_t low) {
    return Digit(high >> 4) + Digit(high & 15) + Digit(low >> 4) + Digit(low & 15);
}

} // namespace

// The first matching test returns, so one cause is reported even when several bits are set. The
// code text is filled in every case, but advice and state keep the caller's values when no test
// matches, so they should arrive empty.
void DescribeCardStatus(uint8_t s, uint8_t t, uint8_t h, QString& code, QString& advice, QString& state) {
    code = QString::asprintf("%.2X", s);
    auto set = [&](const QString& st, const QString& adv) {
        state = st;
        advice = adv;
    };
    if (s == 0) return set(QStringLiteral("OK"), QString());
    if (s >= 16) {
        if (h & 0x80) return set(QStringLiteral("Hardware configuration!"), kDeviceError);
        return set(kHardwareError, kDeviceError);
    }
    // These types are sorted out before the common bit tests. With type 0x50, status 2 means no
    // input, but 6 exceeds 4 and is already a hardware error here; with type 0x70, status 6 passes
    // on to the no-input test.
    if (kClassicHardwareLimit.Has(t) && s > 4) return set(kHardwareError, kDeviceError);
    if (kClassicNoInput.Has(t) && (s & 0x02)) return set(kNoInput, kCheckInputs);
    if (kClassicFilter.Has(t) && (s & 0x01)) return set(kNoFilter, kInstallFilter);
    if (t == 0x51) return set(kHardwareError, kDeviceError);
    if (t < 0x60) return;
    if (s & 0x02) return set(kNoInput, kCheckInputs);
    if (s & 0x04) {
        if (kScrambledTypes.Has(t)) return set(QStringLiteral("Scrambled Signal!"), kCheckOutputs);
        if (kXmlCardTypes.Has(t)) return set(QStringLiteral("Decoder error!"), kCheckOutputs);
        return set(QStringLiteral("Output symbol rate too low!"), kCheckOutputs);
    }
    // Bit 0 counts only for types in kFilterTypes, and then hides bit 3: status 9 reports the
    // missing filter on 0xC0 but the wrong TS on 0xC2. The last test leaves advice untouched.
    if ((s & 0x01) && kFilterTypes.Has(t)) return set(kNoFilter, kInstallFilter);
    if ((s & 0x08) && kRoutingTypes.Has(t)) state = QStringLiteral("Locked on wrong TS!");
}

QString CardErrorFlagsText(uint8_t error1, uint8_t error2) {
    static const char* const kByte1[8] = {"TSP-SRAM interface\n",
                                          "TSP-DCM\n",
                                          "TSP-Modulator B interface\n",
                                          "TSP-Modulator A interface\n",
                                          "Processor-TSP interface\n",
                                          "TSP: Software version\n",
                                          "TSP: Software\n",
                                          "TSP: Hardware\n"};
    static const char* const kByte2[8] = {"Modulator: No software\n",    "Processor-Flash interface\n",
                                          "Oszillator frequency\n",      "Copy protection\n",
                                          "Modulator: I2C-Bus\n",        "Modulator: Software version\n",
                                          "Modulator: Wrong Software\n", "Modulator: Hardware\n"};
    QString text;
    // Bit 7 belongs to the first text and bit 0 to the last, so 0x81 in the first byte lists
    // "TSP-SRAM interface" and then "TSP: Hardware".
    for (int bit = 7; bit >= 0; --bit)
        if (error1 >> bit & 1) text += QLatin1String(kByte1[7 - bit]);
    for (int bit = 7; bit >= 0; --bit)
        if (error2 >> bit & 1) text += QLatin1String(kByte2[7 - bit]);
    return text;
}

int ShowCardErrorFlags(uint8_t error1, uint8_t error2) {
    return platform::MessageBox(CardErrorFlagsText(error1, error2),
                                QString::asprintf("Error info (0x%.2X/0x%.2X)", error1, error2),
                                platform::MB_OK | platform::MB_ICONINFORMATION);
}

QString FormatFirmwareVersion(int unit, int slot) {
    const UnitIdentSlot& id = g_project.unitIdent[unit].cards[slot];
    QString text = QString::asprintf("%.2X.%.2X", id.hardwareVersion, id.cardVersion);
    // The type is the one in the identification data, not in the card record. Letter codes outside
    // 65 to 144 are left out of the text.
    if (kOptionLetterTypes.Has(id.cardType) && id.optionLetter >= 65 && id.optionLetter <= 144)
        text += QChar(platform::CodePageToUnicode(platform::CodePage::Cp1252, id.optionLetter));
    return text;
}

int CheckAsiOutputRate(int outputIndex, const QString& text, int* dest) {
    // The destination stays untouched for "auto", so the caller has to handle that text itself.
    if (text == QLatin1String("auto")) return 1;
    QString digits = text;
    digits.replace(QLatin1Char('.'), QLatin1Char(','));
    const qsizetype comma = digits.indexOf(QLatin1Char(','));
    int factor = 1000;
    if (comma >= 0) {
        const qsizetype decimals = digits.size() - comma - 1;
        // The rate is kept in thousandths: the comma is removed and the factor makes up for
        // missing decimals. "38,5" becomes 385 * 100 = 38500 and "38,25" becomes 3825 * 10 =
        // 38250; without a comma the factor stays 1000.
        factor = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
        digits.remove(comma, 1);
    }
    const long value = platform::AtoiC(digits.toStdString()) * factor;
    // A refused rate never reaches the record: a later Cancel would keep it
    // and Program unit would send it.
    if (value <= 100000) {
        *dest = int(value);
        return 1;
    }
    platform::MessageBox(
        QStringLiteral("The entered output data rate is invalid!\n\nMax. Input: 100,000 Mbit/s"),
        QString::asprintf("Output %X (ASI)", outputIndex + 10), platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

int CheckSoundCarrierText(QString& text, int channel) {
    const uint8_t* card = Card(currentUnit, currentSlot).bytes();
    // Bytes 29 and 835 are the flag bytes of channels A and B; a nonzero one lets the channel's
    // text pass unchecked.
    if ((channel == 0 && card[29] != 0) || (channel == 1 && card[835] != 0)) return 1;
    const long whole = platform::AtoiC(text.toStdString());
    if (whole < 5 || whole > 10) return 0;
    // A bare digit gets its comma first, then zeros fill up to five characters: "6" becomes "6,"
    // and then "6,000".
    if (text.size() == 1) text += QLatin1Char(',');
    while (text.size() < 5)
        text += QLatin1Char('0');
    return 1;
}

int NormaliseSoundCarrierText(QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    const QString whole = t.section(QLatin1Char(','), 0, 0);
    const QString fraction = t.contains(QLatin1Char(',')) ? t.section(QLatin1Char(','), 1) : QString();
    // "06,5" is still 6,5 MHz: leading zeros do not count.
    QString digit = whole;
    while (digit.size() > 1 && digit.startsWith(QLatin1Char('0')))
        digit.remove(0, 1);
    // The length is tested first so that an empty whole part never reaches digit[0]. A second
    // comma ends up in the fraction and fails the digit test below.
    if (digit.size() != 1 || digit[0] < u'5' || digit[0] > u'9' || fraction.size() > 3) return 0;
    for (const QChar c : fraction)
        if (!c.isDigit()) return 0;
    text = digit + QLatin1Char(',') + fraction.leftJustified(3, QLatin1Char('0'));
    return 1;
}

QString StatusLabelText(uint8_t code) {
    QString codeText, advice, state;
    // Zero is passed for the third byte, so codes from 16 up read as a hardware error, for example
    // " (0x12) -> Hardware Error!".
    DescribeCardStatus(code, Card(currentUnit, currentSlot).cardType, 0, codeText, advice, state);
    if (code > 15) return QStringLiteral(" (0x") + codeText + QStringLiteral(") -> ") + state;
    return state;
}

QString FormatBcdFrequency(const uint8_t* high, int fm) {
    // The pointer is to the high byte and the low byte lies just before it, so high[-1] must be
    // valid. Bytes 0x47 and 0x40 give "474,0".
    const QString digits = FourDigits(high[0], high[-1]);
    if (!fm) return digits.left(3) + QLatin1Char(',') + digits.right(1);
    const int v = BcdBytesToInt(high[0], high[-1]);
    // FM values have two decimals, and four digits cannot hold 100 or more, so the leading 1 is
    // dropped in storage. 8750 is shown as "87,50"; 0350 is not above 800, so 10000 is added and
    // "103,50" comes out.
    if (v > 800) return digits.left(2) + QLatin1Char(',') + digits.right(2);
    const QString wide = QString::number(v + 10000);
    return wide.left(3) + QLatin1Char(',') + wide.mid(3);
}

QString FormatBcdWordFrequency(const uint8_t* low, int fm) {
    return FormatBcdFrequency(low + 1, fm);
}

void FrequencyTextToBcdWord(const QString& text, uint16_t* dest, int twoDecimals) {
    QByteArray t = text.toLatin1().replace(',', '.');
    const double x =
        platform::AtofC(std::string_view(t.constData(), size_t(std::min<qsizetype>(t.size(), 5))));
    if (!twoDecimals) {
        if (x < 100) {
            t = QByteArray::fromStdString(platform::FormatC("%.1f", x));
            while (t.size() < 5)
                t.prepend('0');
        }
        while (t.size() < 4)
            t.append('0');
    } else {
        // The counterpart of the added 10000 in FormatBcdFrequency: "103,5" becomes 3.50, is
        // padded to "03.50" and ends as the digits 0350.
        if (x >= 100) {
            t = QByteArray::fromStdString(platform::FormatC("%.2f", x - 100));
            while (t.size() < 5)
                t.prepend('0');
        }
        while (t.size() < 5)
            t.append('0');
    }
    t.replace(".", "");
    uint8_t packed[2] = {};
    QByteArray four = t.left(4);
    DigitsToBcd(four, packed);
    *dest = uint16_t(packed[0] << 8 | packed[1]);
}

QString FormatHex4(unsigned value) {
    return QString::asprintf("%.4X", value & 0xFFFF);
}

QStringList OutputLevelTexts(uint8_t t, int extendedRange) {
    QStringList texts;
    constexpr TypeSet kFixedTop{{0xC6, 0xCD}};
    // These types go in half-dB steps: 18 half steps start the list at +9,0 dB and 12 at +6,0 dB,
    // both ending at -9,0 dB.
    if (kFmProgramCardTypes.Has(t) || t == 0xDA || t == 0xDB) {
        const int top = kFmProgramCardTypes.Has(t) ? 18 : 12; // in half dB
        for (int half = top; half >= -18; --half)
            texts << FormatLevel(half / 2.0);
        return texts;
    }
    if (kSettingsBlockTypes.Has(t))
        for (int level = 6; level >= 4; --level)
            texts << FormatLevel(level);
    else if (kFixedTop.Has(t))
        texts << QStringLiteral("+ 6,0 dB") << QStringLiteral("+ 5,0 dB") << QStringLiteral("+ 4,0 dB");
    for (int level = 3; level >= (extendedRange ? -20 : -9); --level)
        texts << FormatLevel(level);
    return texts;
}

// The nibbles are the two numbers of the rate, 0x34 for 3/4. A result of -1 marks a code outside
// the list.
int CodeRateIndex(uint8_t codeRate) {
    switch (codeRate) {
    case 0x00:
        return 0;
    case 0x12:
        return 1;
    case 0x23:
        return 2;
    case 0x34:
        return 3;
    case 0x56:
        return 4;
    case 0x78:
        return 5;
    default:
        return -1;
    }
}

// Index 3 and every index outside 0 to 5 give 0x34, so an unknown code, which CodeRateIndex turns
// into -1, comes back as 0x34.
uint8_t CodeRateFromIndex(int index) {
    switch (index) {
    case 0:
        return 0x00;
    case 1:
        return 0x12;
    case 2:
        return 0x23;
    case 4:
        return 0x56;
    case 5:
        return 0x78;
    default:
        return 0x34;
    }
}

// Works in two passes. The first looks in the given slot, or the whole unit, for an affected card
// with old firmware and both status bits set, and ends quietly if there is none. The second goes
// through the whole project by type and version only, so the message can name types whose cards
// show no such status.
void AdviseFirmwareUpdate(int unit, int slot, bool oneSlot) {
    static const uint8_t kTypes[6] = {0x62, 0x71, 0x78, 0xF5, 0x92, 0xD0};
    auto affected = [](uint8_t type) {
        return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
    };
    constexpr uint8_t kFixedVersion = 53;
    bool trigger = false;
    for (int s = oneSlot ? slot : 0; s < (oneSlot ? slot + 1 : kSlotsPerUnit); ++s) {
        const uint8_t type = Card(unit, s).cardType;
        trigger = trigger || (g_project.unitIdent[unit].cards[s].cardVersion < kFixedVersion &&
                              affected(type) && (unit_status::StatusByte(unit, s, 0) & 0x10) &&
                              (unit_status::SecondRowByte(unit, s, 1) & 0x08));
    }
    if (!trigger) return;
    bool marked[6] = {};
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < units; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s)
            for (int k = 0; k < 6; ++k)
                if (Card(u, s).cardType == kTypes[k] &&
                    g_project.unitIdent[u].cards[s].cardVersion < kFixedVersion)
                    marked[k] = true;
    QString text = QStringLiteral("Please perform the following types of cards\na firmware update:\n\n");
    for (int k = 0; k < 6; ++k)
        if (marked[k]) text += CardTypeName(kTypes[k], 0) + QLatin1Char('\n');
    platform::MessageBox(text.left(259), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace project
