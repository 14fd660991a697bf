/*
 * Builds a semicolon-separated text with the input, satellite, polarisation, output channel and
 * program of the card channels. BuildCardChannelList walks units and slots and calls ChannelLine
 * once for channel A and once for B. The type tests above it decide, from ranges of card type
 * numbers, how a channel is printed.
 */
#include "app/project/channel_list_export.h"

#include "app/project/bcd_conversions.h"
#include "app/project/project_record.h"
#include "platform/codepage.h"

#include <QList>
#include <algorithm>
#include <initializer_list>

namespace project {

namespace {

struct Range {
    int first;
    int last;
};

// Both ends of a range belong to it, so {0x54, 0x54} matches a single type.
bool InRanges(int type, std::initializer_list<Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [type](Range r) { return type >= r.first && type <= r.last; });
}

bool SingleChannel(int type) {
    return InRanges(type, {{0x00, 0x4F}, {0x59, 0x5A}, {0x5D, 0x6F}});
}
bool FmType(int type) {
    return InRanges(
        type,
        {{0x51, 0x52}, {0x54, 0x54}, {0x66, 0x66}, {0x80, 0x80}, {0x82, 0x84}, {0xA2, 0xA2}, {0xDA, 0xDD}});
}
bool AsiType(int type) {
    return InRanges(type, {{0x81, 0x81}, {0xC4, 0xC4}, {0xD9, 0xD9}, {0xDE, 0xDF}});
}
// Channel B of these types carries no output of its own.
bool NoOutputB(int type) {
    return InRanges(type, {{0x75, 0x76}, {0xF4, 0xF4}, {0xF7, 0xF7}});
}
bool ConverterType(int type) {
    return InRanges(type, {{0x66, 0x66},
                           {0x68, 0x6C},
                           {0x80, 0x80},
                           {0x82, 0x84},
                           {0xA2, 0xA2},
                           {0xD1, 0xD8},
                           {0xDA, 0xDD},
                           {0xE0, 0xE7}});
}

// The text brings its own semicolon on both sides, so the caller adds none after the satellite
// name. Upper-case letters mean the high band, lower-case ones the low band.
QByteArray PolarisationText(char letter) {
    switch (letter) {
    case 'H':
        return ";horiz. / high;";
    case 'V':
        return ";vert. / high;";
    case 'h':
        return ";horiz./ low;";
    case 'v':
        return ";vert. / low;";
    default:
        return "; ;";
    }
}

QByteArray ChannelLine(int unit, int slot, bool b) {
    const CardRecord& card = Card(unit, slot);
    const uint8_t* bytes = card.bytes();
    const int type = card.cardType;
    const char* programName = b ? card.programNameB : card.programNameA;
    // The slot is printed in hexadecimal, with 0x80 added for channel B: in the first unit, slot
    // index 2 gives "1; 3;" for A and "1;83;" for B.
    QByteArray line = QByteArray::number(unit + 1) + ';' +
                      QByteArray::number(slot + 1 + (b ? 0x80 : 0), 16).rightJustified(2, ' ') + ';';
    const bool empty = type == 0 || programName[0] == '\0' || (b && SingleChannel(type));
    // An unused channel still gets its line, with blanks in place of the values and the same
    // number of semicolons as a used one.
    if (empty) return line + " ;" + " " + "; ;" + " ;" + " ;";

    const int input = bytes[b ? 850 : 38];
    line += QByteArray::number(input + 1) + ';';
    // An input number of 16 or more has no entry in satInputs; its number is still printed, with
    // satellite and polarisation blank.
    const SatInputEntry* entry = input < 16 ? &Unit(unit).satInputs[input] : nullptr;
    const QByteArray satellite =
        entry ? platform::ToCp1252(platform::FieldText(entry->satelliteName)) : QByteArray();
    line += satellite.isEmpty() ? QByteArray(" ") : satellite;
    line += PolarisationText(entry ? entry->polarisation : 0);

    QByteArray channel;
    const int value = BcdBytesToInt(bytes[b ? 848 : 36], bytes[b ? 849 : 37]);
    if (FmType(type)) {
        // Values count steps of 10 kHz, and those up to 800 have lost the leading 1 of 100 MHz:
        // 250 becomes 10250 and prints "102,50", while 8750 prints "87,50".
        const int tenKhz = value <= 800 ? 10000 + value : value;
        channel =
            QByteArray::number(tenKhz / 100) + ',' + QByteArray::number(tenKhz % 100).rightJustified(2, '0');
    } else {
        channel = QByteArray::number(value / 10) + ',' + QByteArray::number(value % 10);
    }
    channel += " MHz";
    const QByteArray label = platform::FieldText(b ? card.outputChannelB : card.outputChannel).toLatin1();
    // A channel label replaces the frequency unless it is one of these two words; the ASI text and
    // the missing output below override both.
    if (!label.isEmpty() && label != "frei" && label != "FM") channel = label;
    if (AsiType(type)) channel = "ASI";
    const bool noOutput = b && NoOutputB(type);
    if (noOutput) channel.clear();

    QByteArray program;
    if (ConverterType(type))
        program = platform::ToCp1252(
            platform::FieldText(reinterpret_cast<const char*>(bytes + (b ? 936 : 852)), 21));
    else
        program = platform::ToCp1252(platform::FieldText(programName, 21));
    if (!noOutput && (bytes[b ? 835 : 29] & 0x10)) program = "no HF";

    line += (channel.isEmpty() ? QByteArray(" ") : channel) + ';';
    line += (program.isEmpty() ? QByteArray(" ") : program) + ';';
    return line;
}

} // namespace

QByteArray BuildCardChannelList() {
    QList<QByteArray> lines;
    // The clamp keeps the loop inside the unit table whatever count the header holds.
    const int unitCount = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit && s < 8; ++s)
            for (bool b : {false, true})
                lines << ChannelLine(u, s, b);
    return lines.join("\r\n");
}

} // namespace project
