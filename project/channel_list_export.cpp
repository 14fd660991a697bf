/*
 * Turns the project's card records into text lists, one ordered by card channel and one by TV
 * channel. The card list walks units and slots and formats each channel by itself as a
 * semicolon-separated line. The TV list first collects the switched-on outputs of the whole
 * project, then goes through the global channel table and pairs rows with outputs by label text.
 * Inclusive ranges of the card type byte decide whether a second channel counts, how the frequency
 * is read and which signal kind is written. Cards and table are only read here, so both must be
 * loaded beforehand.
 */
#include "project/channel_list_export.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/output_streams.h"
#include "project/project_record.h"

#include <QDir>
#include <QFileInfo>

#include <QList>
#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace project {

namespace {

// Both ends belong to the range, so a single type code is written twice, as in {0x54, 0x54}.
struct Range {
    int first;
    int last;
};

bool InRanges(int type, std::initializer_list<Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [type](Range r) { return type >= r.first && type <= r.last; });
}

// The B line of these types stays blank even if a B name is stored. This list is separate from
// TwinType: 0x51 is in neither, so its channel B can be filled in the card list while the TV list
// leaves it out.
bool SingleChannel(int type) {
    return InRanges(type, {{0x00, 0x4F}, {0x59, 0x5A}, {0x5D, 0x6F}});
}
// Decides how the four BCD digits are read: in 0.01 MHz for these types, in 0.1 MHz for the
// others.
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
// The program column of these types is taken from kCurrentService, but programNameA or
// programNameB still decides whether the line is blank.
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

// The first semicolon closes the satellite field and the last one closes this field, so the caller
// adds neither. Any other letter, including the 0 passed when there is no input entry, gives a
// blank field.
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
    const int type = card.cardType;
    const char* programName = b ? card.programNameB : card.programNameA;
    // 0x80 marks channel B before the hex conversion: slot index 2 gives " 3" for A and "83" for
    // B.
    QByteArray line = QByteArray::number(unit + 1) + ';' +
                      QByteArray::number(slot + 1 + (b ? 0x80 : 0), 16).rightJustified(2, ' ') + ';';
    // Returning here keeps the input and frequency bytes of an unused channel out of the list. The
    // blank line has the same seven fields as a full one, so columns stay aligned for the reader.
    const bool empty = type == 0 || programName[0] == '\0' || (b && SingleChannel(type));
    if (empty) return line + " ;" + " " + "; ;" + " ;" + " ;";

    const Channel ch = b ? Channel::B : Channel::A;
    const int input = card.byte(card_field::kInputIndex, ch);
    line += QByteArray::number(input + 1) + ';';
    // An input index of 16 or more gets no entry; satellite and polarisation are then blank while
    // the input number is still written.
    const SatInputEntry* entry = input < 16 ? &Unit(unit).satInputs[input] : nullptr;
    const QByteArray satellite =
        entry ? platform::ToCp1252(platform::FieldText(entry->satelliteName)) : QByteArray();
    line += satellite.isEmpty() ? QByteArray(" ") : satellite;
    line += PolarisationText(entry ? entry->polarisation : 0);

    QByteArray channel;
    // Byte 1 holds the two high digits and byte 0 the two low ones: 0x47 and 0x12 give 4712,
    // written as "471,2 MHz".
    const int value = BcdBytesToInt(card.byte(card_field::kOutputFrequency, ch, 1),
                                    card.byte(card_field::kOutputFrequency, ch, 0));
    if (FmType(type)) {
        // FM values up to 800 are stored less 100 MHz: 750 becomes 10750 and gives "107,50", while
        // 8750 is used as it is and gives "87,50".
        const int tenKhz = value <= 800 ? 10000 + value : value;
        channel =
            QByteArray::number(tenKhz / 100) + ',' + QByteArray::number(tenKhz % 100).rightJustified(2, '0');
    } else {
        channel = QByteArray::number(value / 10) + ',' + QByteArray::number(value % 10);
    }
    channel += " MHz";
    const QByteArray label = platform::FieldText(b ? card.outputChannelB : card.outputChannel).toLatin1();
    // A stored label replaces the frequency unless it is one of the two texts that name no TV
    // channel. The order of these steps matters, because each later one overrules the text chosen
    // before it.
    if (!label.isEmpty() && label != "frei" && label != "FM") channel = label;
    if (AsiType(type)) channel = "ASI";
    const bool noOutput = b && NoOutputB(type);
    if (noOutput) channel.clear();

    QByteArray program;
    if (ConverterType(type))
        program = platform::ToCp1252(platform::FieldText(card.text(card_field::kCurrentService, ch), 21));
    else
        program = platform::ToCp1252(platform::FieldText(programName, 21));
    // A set bit 0x10 means the output is off, which replaces the program name. A B side without an
    // output of its own keeps its name, since the flag says nothing useful there.
    if (!noOutput && (card.byte(card_field::kChannelFlags, ch) & 0x10)) program = "no HF";

    line += (channel.isEmpty() ? QByteArray(" ") : channel) + ';';
    line += (program.isEmpty() ? QByteArray(" ") : program) + ';';
    return line;
}

// Types whose channel B has an output of its own in the TV-channel list.
bool TwinType(int type) {
    return InRanges(type, {{0x50, 0x50},
                           {0x53, 0x53},
                           {0x55, 0x55},
                           {0x57, 0x58},
                           {0x5B, 0x5C},
                           {0x70, 0x7B},
                           {0x90, 0x9C},
                           {0xC0, 0xC3},
                           {0xC6, 0xCE},
                           {0xD1, 0xD8},
                           {0xE0, 0xE7}});
}
// Chooses the kind letter of a card, 'A' for these types and 'D' for the rest; TvChannelLine also
// derives the last frequency digit from it.
bool AnalogKind(int type) {
    return InRanges(type, {{0x00, 0x5F}, {0x68, 0x6C}, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}});
}
// Outputs 3 and 4 of these types take their frequency from the modulator data, those of the
// FourInputFilter types from the extended output table.
bool FourInputDecoder(int type) {
    return InRanges(type, {{0xC6, 0xC9}, {0xCE, 0xCE}});
}
bool FourInputFilter(int type) {
    return InRanges(type, {{0x95, 0x97}, {0xC0, 0xC0}, {0xC3, 0xC3}});
}

// One card output that may sit on a TV channel.
struct UsedOutput {
    // Kept with its blank, as in "K 27", because it is compared with the unshortened label of a
    // table row.
    QByteArray label;
    uint8_t high; // packed BCD of the output frequency in 0.1 MHz
    uint8_t low;
    char kind;
};

QByteArray Label(const char* field, std::size_t size) {
    return platform::FieldText(field, size).toLatin1();
}

// The outputs of one card that are switched on, in the order A, B, C, D, 3, 4.
QList<UsedOutput> OutputsOf(int unit, int slot) {
    QList<UsedOutput> outputs;
    const CardRecord& card = Card(unit, slot);
    const int type = card.cardType;
    if (type == 0) return outputs;
    const char kind = AnalogKind(type) ? 'A' : 'D';
    // The flag is inverted: the output is on while bit 0x10 is clear.
    const auto on = [&card](ByteField flags, Channel ch) { return (card.byte(flags, ch) & 0x10) == 0; };
    using card_field::kChannelFlags;
    using card_field::kExtraChannelFlags;
    using card_field::kExtraChannelFrequency;
    using card_field::kOutputFrequency;
    if (on(kChannelFlags, Channel::A))
        outputs.push_back({Label(card.outputChannel, sizeof card.outputChannel),
                           card.byte(kOutputFrequency, Channel::A, 1),
                           card.byte(kOutputFrequency, Channel::A, 0), kind});
    if (TwinType(type) && on(kChannelFlags, Channel::B))
        outputs.push_back({Label(card.outputChannelB, sizeof card.outputChannelB),
                           card.byte(kOutputFrequency, Channel::B, 1),
                           card.byte(kOutputFrequency, Channel::B, 0), kind});
    if (type == 0x58) {
        // Channels C and D: the label is kept in their name fields.
        for (const Channel ch : {Channel::A, Channel::B})
            if (on(kExtraChannelFlags, ch))
                outputs.push_back({Label(card.text(card_field::kServiceNames, ch, 1), 21),
                                   card.byte(kExtraChannelFrequency, ch, 1),
                                   card.byte(kExtraChannelFrequency, ch, 0), kind});
    }
    if (FourInputDecoder(type) || FourInputFilter(type)) {
        ExtendedCardRecord& ext = Extended(unit, slot);
        // Indexes 2 and 3 are outputs 3 and 4. Their flag has the opposite sense to kChannelFlags:
        // bit 0 must be set for the output to count.
        for (int output = 2; output < 4; ++output) {
            const uint16_t flags = Word(ext.bytes() + ExtOutputFlagsOffset(output));
            if (!(flags & 1)) continue;
            uint16_t word;
            if (FourInputDecoder(type)) {
                word = Modulator(ext, output).outFrequency;
            } else {
                word = Word(ext.bytes() + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output));
            }
            // The upper byte carries the high BCD digits, so 0x5192 is split into 0x51 and 0x92.
            outputs.push_back(
                {Label(reinterpret_cast<const char*>(ext.bytes() + ExtOutputLabelOffset(output)), 5),
                 uint8_t(word >> 8), uint8_t(word & 0xFF), FourInputDecoder(type) ? 'A' : 'D'});
        }
    }
    return outputs;
}

// {"K27", 519.25, A}
QByteArray TvChannelLine(const char* rowLabel, uint8_t high, uint8_t low, char kind) {
    QByteArray label = platform::FieldText(rowLabel, 6).toLatin1();
    // Removes the blank between band letter and number: "K 27" becomes "K27" and "S 4" becomes
    // "S4".
    label.remove(1, 1);
    label.truncate(3);
    const char digits[] = {char('0' + (high >> 4)), char('0' + (high & 0x0F)), char('0' + (low >> 4)),
                           char('0' + (low & 0x0F))};
    // BCD keeps one decimal, and the kind supplies the second: 0x51 0x92 gives 519.20 for 'D' and
    // 519.25 otherwise, as analog vision carriers of this raster end in a quarter MHz. Unused rows
    // have kind '0' and so get the 5 too.
    QByteArray frequency = QByteArray(digits, 3) + '.' + digits[3] + (kind == 'D' ? '0' : '5');
    // Below 100 MHz the first digit is zero: "048.25" becomes "48.25".
    if (frequency.startsWith('0')) frequency.remove(0, 1);
    return "{\"" + label + "\", " + frequency + ", " + kind + '}';
}

} // namespace

// The table rows set the order of the lines. Two outputs on one channel give two lines in unit and
// slot order, and an output whose label matches no row is left out.
QByteArray BuildTvChannelList() {
    QList<UsedOutput> outputs;
    const int unitCount = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s)
            outputs << OutputsOf(u, s);

    QList<QByteArray> lines;
    // The clamp keeps the row index inside the table whatever count was set.
    const int rows = std::clamp(channelRowCount, 0, kChannelTableSize);
    for (int r = 0; r < rows; ++r) {
        const ChannelTableRow& row = channelTable[size_t(r)];
        const QByteArray label = platform::FieldText(row.label, sizeof row.label).toLatin1();
        bool used = false;
        for (const UsedOutput& output : outputs) {
            if (output.label != label) continue;
            lines << TvChannelLine(row.label, output.high, output.low, output.kind);
            used = true;
        }
        // An unused row is still listed, with its own vision carrier in place of an output
        // frequency.
        if (!used) lines << TvChannelLine(row.label, row.visionBcd[0], row.visionBcd[1], '0');
    }
    return lines.join("\r\n");
}

QByteArray BuildMeasuringHandOver(const QString& projectFile) {
    // The first CR LF ends the last channel line, which the list itself leaves open.
    return BuildTvChannelList() + "\r\n[Parameter]\r\n" + platform::ToCp1252(projectFile) + "\r\n";
}

QString FindMeasuringAddOn(const QString& directory) {
    // Counting down lets the highest number win: with 105 and 120 both present, 120 is returned. A
    // directory of that name does not count.
    for (int n = 200; n >= 101; --n) {
        const QString found =
            platform::ResolveCaseInsensitive(directory, QString::asprintf("TRIMVO_MP%.3d.EXE", n));
        if (QFileInfo(found).isFile()) return found;
    }
    return {};
}

QByteArray BuildCardChannelList() {
    QList<QByteArray> lines;
    const int unitCount = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    // At most eight slots of a unit are listed, so the slot field runs from 1 to 8 for channel A
    // and from 81 to 88 for channel B.
    for (int u = 0; u < unitCount; ++u)
        for (int s = 0; s < kSlotsPerUnit && s < 8; ++s)
            for (bool b : {false, true})
                lines << ChannelLine(u, s, b);
    return lines.join("\r\n");
}

} // namespace project
