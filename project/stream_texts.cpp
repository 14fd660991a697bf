/*
 * Builds the display line of a transport stream entry, repairs Cyrillic names and finds sections
 * in text files. The section search works in layers: a block-wise tag scan, a choice between the
 * first and a nearby second copy of the tag, and a wrapper that leaves the device at the section's
 * data. After that positioning, lines can be read one at a time with their line ends removed. The
 * device position is the state these steps share, so a search starts wherever the previous call
 * left it.
 */
#include "project/stream_texts.h"

#include "platform/codepage.h"
#include "platform/numbers.h"

#include <algorithm>
#include <cstring>

namespace project {
namespace {

// caSystemId matters for the ECM type alone; other types ignore it.
QString StreamTypeText(uint16_t type, uint16_t caSystemId) {
    switch (type) {
    case 1:
    case 2:
        return QStringLiteral("Video MPEG-2");
    case 3:
    case 4:
        return QStringLiteral("Audio MPEG-2");
    case 5:
        return QStringLiteral("Private section");
    case 6:
        return QStringLiteral("Private PES data");
    case 7:
        return QStringLiteral("ISO/IEC 13522 MHEG");
    case 8:
    case 14:
        return QStringLiteral("ITU-T Rec. H.222.0");
    case 9:
        return QStringLiteral("ITU-T Rec. H.222.1");
    case 10:
        return QStringLiteral("ISO/IEC 13818-6 type A");
    case 11:
        return QStringLiteral("ISO/IEC 13818-6 type B");
    case 12:
        return QStringLiteral("ISO/IEC 13818-6 type C");
    case 13:
        return QStringLiteral("ISO/IEC 13818-6 type D");
    case 15:
        return QStringLiteral("ISO/IEC 13818-7");
    case 16:
        return QStringLiteral("ISO/IEC 14496-2");
    case 17:
        return QStringLiteral("ISO/IEC 14496-3");
    case 18:
    case 19:
        return QStringLiteral("ISO/IEC 14496-1");
    case 20:
        return QStringLiteral("ISO/IEC 13818-6");
    case 21:
        return QStringLiteral("Metadata (PES-packets)");
    case 22:
        return QStringLiteral("Metadata (sections)");
    case 23:
    case 24:
    case 25:
        return QStringLiteral("Metadata (ISO/IEC 13818-6)");
    case 26:
    case 27:
        return QStringLiteral("ITU-T Rec. H.264");
    case 127:
        return QStringLiteral("IPMP stream");
    case 240:
        return QStringLiteral("DVB AC-3");
    case 241:
        return QStringLiteral("Teletext");
    case 242:
        return QStringLiteral("DVB subtitles");
    case kStreamTypePmt:
        return QStringLiteral("PMT");
    case kStreamTypePcr:
        return QStringLiteral("PCR");
    case kStreamTypeEcm:
        return QString::fromStdString(platform::FormatC("ECM (CAS_ID 0x%.4X)", unsigned(caSystemId)));
    default:
        break;
    }
    // Reached just for types the switch did not name: 200 is "User private", while 240 has already
    // returned "DVB AC-3".
    if (type >= 28 && type <= 126) return QStringLiteral("ITU-T Rec. H.222.0");
    if (type >= 128 && type <= 255) return QStringLiteral("User private");
    return QStringLiteral("Unknown type");
}

// ISO 8859-5 to Windows-1251 for the bytes that do not simply move by 0x10.
constexpr uint8_t kFromA1[15] = {0xA8, 0x80, 0x81, 0xAA, 0xBD, 0xB2, 0xAF, 0xA3,
                                 0x8A, 0x8C, 0x8E, 0x8D, 0xAD, 0xA1, 0x8F};
constexpr uint8_t kFromF0[16] = {0xB9, 0xB8, 0x90, 0x83, 0xBA, 0xBE, 0xB3, 0xBF,
                                 0xBC, 0x9A, 0x9C, 0x9E, 0x9D, 0xA7, 0xA2, 0x9F};

// 0xB0 to 0xEF move up by 0x10, so 0xB0 becomes 0xC0. The bytes on either side go through the
// tables, whose lengths match their ranges: 0xF1 takes entry 1 of kFromF0, 0xB8. Up to 0xA0 a byte
// stays unchanged.
uint8_t Iso8859_5ToCp1251(uint8_t b) {
    if (b >= 0xB0 && b <= 0xEF) return uint8_t(b + 0x10);
    if (b >= 0xA1 && b <= 0xAF) return kFromA1[b - 0xA1];
    if (b >= 0xF0) return kFromF0[b - 0xF0];
    return b;
}

// Start of the first copy of `tag` that starts between `from` and `lastStart`
// (both inclusive), or -1. Reads the file in blocks.
qint64 FindTag(QIODevice& file, const QByteArray& tag, qint64 from, qint64 lastStart) {
    constexpr qint64 kBlock = 64 * 1024;
    qint64 pos = from;
    while (pos <= lastStart) {
        if (!file.seek(pos)) return -1;
        // Counts the start positions to test in this block, not the bytes to read.
        const qint64 starts = std::min(kBlock, lastStart - pos + 1);
        // The extra tag.size() - 1 bytes let a copy that begins at the block's end be seen whole,
        // while none starting after lastStart can match.
        const QByteArray data = file.read(starts + tag.size() - 1);
        if (data.size() < tag.size()) return -1;
        const qsizetype at = data.indexOf(tag);
        if (at >= 0) return pos + at;
        // Advances by the number of starts tested. For a 6-byte tag a full read is 65541 bytes and
        // the step 65536, so neighbouring blocks overlap by 5. The size check above makes the step
        // at least 1, which ends the loop.
        pos += data.size() - tag.size() + 1;
    }
    return -1;
}

} // namespace

QString FormatStreamEntry(uint16_t streamType, uint16_t pid, int remap, uint16_t newPid, int rate,
                          float dataRate, uint16_t caSystemId, const char* language) {
    // Comes first because this entry shows neither PID nor type.
    if (streamType == kStreamTypeNotRunning) return QStringLiteral("Service not running");
    QString suffix;
    if (language && language[0] != 0) {
        // At most three characters are taken, so the code may lack a terminating zero.
        suffix = QStringLiteral(" (") + platform::FromCp1252(language, qsizetype(strnlen(language, 3))) +
                 QLatin1Char(')');
        if (suffix == QLatin1String(" (mlg)")) suffix = QStringLiteral(" (multilingual)");
    }
    const unsigned p = pid;
    const unsigned np = newPid;
    std::string head;
    // With both flags set, PID 0x100 mapped to 0x200 at 3.5 Mbps gives "(0x0100 ==> 0x0200 - 3.500
    // Mbps) - ".
    if (remap && rate)
        head = platform::FormatC("(0x%.4X ==> 0x%.4X - %.3f Mbps) - ", p, np, double(dataRate));
    else if (remap)
        head = platform::FormatC("(0x%.4X ==> 0x%.4X) - ", p, np);
    else if (rate)
        head = platform::FormatC("(0x%.4X - %.3f Mbps) - ", p, double(dataRate));
    else
        head = platform::FormatC("(0x%.4X) - ", p);
    return QString::fromStdString(head) + StreamTypeText(streamType, caSystemId) + suffix;
}

// Converts in place, byte for byte, so the length stays the same. Apply it once to a text:
// converted letters can pass the test again and would be shifted a second time.
void ConvertCyrillicText(char* text, int length) {
    auto* bytes = reinterpret_cast<uint8_t*>(text);
    int high = 0;
    int run = 0;
    bool threeInARow = false;
    for (int i = 0; i < length; ++i) {
        if (bytes[i] > 0xA0) {
            ++high;
            if (++run >= 3) threeInARow = true;
        } else {
            run = 0;
        }
    }
    // Scattered high bytes, as in accented Latin text, leave the text alone. Of 10 characters, 5
    // separate high ones are not enough but 6 are; three in a row suffice at any length.
    if (!threeInARow && high <= length / 2) return;
    for (int i = 0; i < length; ++i)
        bytes[i] = Iso8859_5ToCp1251(bytes[i]);
}

int ReadTextLine(char* buffer, int size, QFile& file) {
    // The buffer is left untouched in this case, unlike at the end of the file, where it becomes
    // an empty string.
    if (size < 2) return 2;
    // QFile stores at most size - 1 characters and a terminating zero; the rest of a longer line
    // comes with the next call.
    const qint64 n = file.readLine(buffer, size);
    if (n <= 0) {
        buffer[0] = 0;
        return 2;
    }
    std::size_t len = strnlen(buffer, std::size_t(n));
    // Two rounds remove CR and LF. The test covers any code below 16, so a tab before a lone LF
    // goes too. An empty line still returns 0, which tells it from the end of the file.
    for (int i = 0; i < 2 && len > 0; ++i) {
        if (static_cast<unsigned char>(buffer[len - 1]) < 16) buffer[--len] = 0;
    }
    return 0;
}

qint64 FindSection(QIODevice& file, const char* tag, int preferSecond, int skipLineEnd, qint64* behind) {
    const QByteArray wanted(tag ? tag : "");
    if (wanted.isEmpty()) return -1;
    // For a file shorter than the tag the last start is negative, and the scan ends at once with
    // -1.
    const qint64 found = FindTag(file, wanted, file.pos(), file.size() - wanted.size());
    if (found < 0) return -1;
    const qint64 afterFirst = found + wanted.size() + (skipLineEnd ? 2 : 0);
    if (preferSecond) {
        // The second copy counts only if it starts within 1000 bytes behind the first.
        const qint64 second = FindTag(file, wanted, afterFirst + 1, afterFirst + 1000);
        if (second >= 0) {
            file.seek(second + wanted.size());
            // Four bytes make up two CR LF pairs, so a '[' in fifth place means that just a blank
            // line separates the tag from the next header. The first copy is then used.
            const QByteArray next = file.read(5);
            // A copy directly followed by the next section holds no data.
            if (next.size() < 5 || next[4] != '[') {
                // Two bytes are skipped here whatever skipLineEnd says.
                if (behind) *behind = second + wanted.size() + 2;
                return second;
            }
        }
    }
    if (behind) *behind = afterFirst;
    return found;
}

int SeekSection(QIODevice& file, const char* tag, int preferSecond, int skipLineEnd) {
    const qint64 start = file.pos();
    qint64 behind = 0;
    if (FindSection(file, tag, preferSecond, skipLineEnd, &behind) < 0) {
        // The search moves the device even when it fails, so the caller's position is restored.
        file.seek(start);
        return 0;
    }
    file.seek(behind);
    return 1;
}

} // namespace project
