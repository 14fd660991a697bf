/*
 * Keeps the running TV channel plan: a table of labels with vision and centre frequencies, the
 * channel spacings and the name of the norm. A built-in plan is computed at compile time and is in
 * place from the start. Loading takes the norm name, either already set or read from the settings
 * file, opens the table file of that name and overwrites the globals from its sections. If that
 * yields no usable rows, the built-in table is copied back. Frequencies are held both as text and
 * as packed BCD in 0.1 MHz, and the two must agree.
 */
#include "project/channel_table.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "project/config_field.h"
#include "project/project_state.h"

#include <QBuffer>
#include <QFile>
#include <cstring>

namespace project {
namespace {

// Spacings and limit are in 0.1 MHz, the unit SpacingValue returns: 7 MHz, 8 MHz and 300 MHz. In
// the built-in plan the 7 MHz raster ends at 294.2 MHz and the 8 MHz raster starts at 303.2 MHz.
constexpr int kBgSpacing1 = 70;
constexpr int kBgSpacing2 = 80;
constexpr int kBgSpacingLimit = 3000;

// Gives "K 5" or "K 21". The number must stay below 100, as only two digits are formed.
constexpr void PutLabel(char (&field)[6], char band, int number) {
    int i = 0;
    field[i++] = band;
    field[i++] = ' ';
    if (number >= 10) field[i++] = char('0' + number / 10);
    field[i++] = char('0' + number % 10);
    field[i] = 0;
}

// Tenths of a MHz as "48,2".
constexpr void PutFrequencyText(char (&field)[6], int tenths) {
    // The digits come out lowest first and are then copied in reverse. The value may be at most
    // 9999, because "999,9" and its terminator fill the six characters.
    char digits[5] = {};
    int n = 0;
    int whole = tenths / 10;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    int i = 0;
    while (n > 0)
        field[i++] = digits[--n];
    field[i++] = ',';
    field[i++] = char('0' + tenths % 10);
    field[i] = 0;
}

// One decimal digit goes into each half byte: 8552 (855.2 MHz) gives 0x85 and 0x52.
constexpr void PutBcd(uint8_t (&bcd)[2], int tenths) {
    bcd[0] = uint8_t((tenths / 1000 % 10) << 4 | (tenths / 100 % 10));
    bcd[1] = uint8_t((tenths / 10 % 10) << 4 | (tenths % 10));
}

constexpr void PutRow(ChannelTableRow& row, char band, int number, int vision, int centre) {
    PutLabel(row.label, band, number);
    PutLabel(row.label2, band, number);
    PutFrequencyText(row.visionText, vision);
    PutFrequencyText(row.centreText, centre);
    PutBcd(row.visionBcd, vision);
    PutBcd(row.centreBcd, centre);
}

constexpr ChannelTable MakeBuiltInTable() {
    ChannelTable table{};
    int r = 0;
    for (int k = 2; k <= 4; ++k) {
        // Vision carriers are cut to tenths, so 48.25 MHz is 482. The centre lies 23 tenths higher
        // in a 7 MHz channel (50.5 MHz for K 2) and 28 higher in an 8 MHz one.
        const int vision = 482 + (k - 2) * 70;
        PutRow(table[r++], 'K', k, vision, vision + 23);
    }
    PutRow(table[r++], 'D', 73, 730, 730);
    PutRow(table[r++], 'S', 2, 1122, 1130);
    PutRow(table[r++], 'S', 3, 1192, 1210);

    // 7 MHz raster: S 4 ... S 10, K 5 ... K 12, S 11 ... S 20.
    int vision = 1262;
    // Both `vision` and the row index run on from one call to the next, so the calls must stay in
    // frequency order: after S 4 to S 10, K 5 starts at 1262 + 7 x 70 = 1752.
    auto seven = [&](char band, int first, int last) {
        for (int n = first; n <= last; ++n, vision += 70)
            PutRow(table[r++], band, n, vision, vision + 23);
    };
    seven('S', 4, 10);
    seven('K', 5, 12);
    seven('S', 11, 20);

    // 8 MHz raster: S 21 ... S 41, K 21 ... K 69.
    vision = 3032;
    auto eight = [&](char band, int first, int last) {
        for (int n = first; n <= last; ++n, vision += 80)
            PutRow(table[r++], band, n, vision, vision + 28);
    };
    eight('S', 21, 41);
    eight('K', 21, 69);

    // The row after the last channel is the free entry. Its BCD bytes stay zero from the
    // initialisation, matching the text "000,0".
    ChannelTableRow& freeRow = table[r];
    const char frei[] = "frei";
    const char zero[] = "000,0";
    for (int i = 0; i < 5; ++i) {
        freeRow.label[i] = frei[i];
        freeRow.label2[i] = frei[i];
    }
    for (int i = 0; i < 6; ++i) {
        freeRow.visionText[i] = zero[i];
        freeRow.centreText[i] = zero[i];
    }
    return table;
}

constexpr ChannelTable kBuiltInTable = MakeBuiltInTable();
static_assert(kBuiltInTable[kBuiltInChannelRows].label[0] == 'f', "101 channel rows before the free row");
// Checks the end of the raster: K 69 is the 70th channel of the 8 MHz run, 3032 + 69 x 80 = 8552.
// A changed start, step or channel range stops the build here.
static_assert(kBuiltInTable[kBuiltInChannelRows - 1].visionBcd[0] == 0x85 &&
              kBuiltInTable[kBuiltInChannelRows - 1].visionBcd[1] == 0x52);

QString NormFilePath() {
    return platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("NORM_TV.CFG"));
}

int Nibble(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// A number field of the table file in MHz, with a decimal comma or point.
double MegahertzValue(const char* field, std::size_t size) {
    std::string value(field, platform::FieldLength(field, size));
    for (char& c : value) {
        if (c == ',') c = '.';
    }
    return platform::AtofC(value);
}

// The frequency text of a table row (comma or point) as four packed BCD digits
// of MHz x 10; the value is formatted "%4.0f" and its first four characters
// make the two bytes, a blank or any other non-digit giving 0.
void FrequencyTextToBcd(const char (&text)[6], uint8_t (&bcd)[2]) {
    // "48,2" becomes 482 and is padded to " 482", which packs to 0x04 0x82. Without the fixed
    // width the digits would move one place to the left.
    std::string digits = platform::FormatC("%4.0f", MegahertzValue(text, sizeof text) * 10.0);
    digits.resize(4, ' ');
    bcd[0] = uint8_t(Nibble(digits[0]) << 4 | Nibble(digits[1]));
    bcd[1] = uint8_t(Nibble(digits[2]) << 4 | Nibble(digits[3]));
}

// A spacing field in MHz (comma or point) in 0.1 MHz, cut to an integer.
int SpacingValue(const char* field, std::size_t size) {
    // The test below is written as a negated range so that a value that is not a number also ends
    // in 0. "7,0" gives 70.
    const double tenths = MegahertzValue(field, size) * 10.0;
    // Out-of-range values would make the cast undefined; such a file is damaged.
    if (!(tenths > -2147483648.0 && tenths < 2147483648.0)) return 0;
    return int(tenths);
}

} // namespace

constinit ChannelTable channelTable = kBuiltInTable;
// Counts the channels without the free row that follows them, for the built-in table as well as
// for one read from a file.
int channelRowCount = kBuiltInChannelRows;
int channelSpacing1 = kBgSpacing1;
int channelSpacingLimit = kBgSpacingLimit;
int channelSpacing2 = kBgSpacing2;
char tvNormRunning[kTvNormNameSize] = "Norm B,G";

// Returns a copy of the constant plan, whatever has been loaded into channelTable.
ChannelTable BuiltInChannelTable() {
    return kBuiltInTable;
}

int ReadTvNorm() {
    QBuffer file;
    // Without the settings file the norm falls back to the default. A file lacking the section
    // still returns 1 and leaves the running name as it was.
    if (!OpenSettingsFile(NormFilePath(), file)) {
        platform::SetFieldText(tvNormRunning, kDefaultTvNorm);
        return 0;
    }
    if (SeekConfigSection(file, QByteArrayLiteral("[TV_Norm]")))
        ReadConfigField(kTvNormNameSize, tvNormRunning, file);
    return 1;
}

int ChooseTvNorm(const QString& name) {
    const QString path = NormFilePath();
    // A norm can be chosen only where the settings file already exists; otherwise the default is
    // set and no file is created.
    if (!QFile::exists(path)) {
        platform::SetFieldText(tvNormRunning, kDefaultTvNorm);
        return 0;
    }
    platform::SetFieldText(tvNormRunning, name);
    QByteArray bytes = QByteArrayLiteral("[TV_Norm]\r\n");
    // The name is written from the field, not from the argument, so the file holds what is
    // actually running. The field is set before the write and keeps the new name even if the write
    // fails. The channel table is not reloaded here.
    bytes.append(tvNormRunning, qsizetype(platform::FieldLength(tvNormRunning, sizeof tvNormRunning)));
    bytes.append("\r\n");
    return platform::WriteFileAtomically(path, bytes) ? 1 : 0;
}

int ReadChannelTableFile() {
    const QString name = platform::FieldText(tvNormRunning) + QStringLiteral(".TVN");
    // The norm's name may come from a project file: it must not lead elsewhere.
    if (!platform::IsPlainFileName(name)) return 0;
    QBuffer file;
    if (!OpenSettingsFile(platform::ResolveCaseInsensitive(programDirectory, name), file)) return 0;
    const qint64 size = file.size();
    // Cleared only once the file is open, so a refused name or a missing file leaves the current
    // table intact.
    std::memset(channelTable.data(), 0, sizeof channelTable);

    if (SeekConfigSection(file, QByteArrayLiteral("[Channel-Spacing]"))) {
        char spacing1[5], limit[6], spacing2[5];
        // The fields are read in file order, with the limit between the two spacings.
        ReadConfigField(sizeof spacing1, spacing1, file);
        ReadConfigField(sizeof limit, limit, file);
        ReadConfigField(sizeof spacing2, spacing2, file);
        channelSpacing1 = SpacingValue(spacing1, sizeof spacing1);
        channelSpacingLimit = SpacingValue(limit, sizeof limit);
        channelSpacing2 = SpacingValue(spacing2, sizeof spacing2);
    }

    int rows = 0;
    if (SeekConfigSection(file, QByteArrayLiteral("[RF-Channels]"))) {
        // A row is label, vision text, second label and centre text, then one more byte for the
        // line feed. Reading stops at the end of the file or when the table is full.
        while (rows < kChannelTableSize) {
            ChannelTableRow& row = channelTable[std::size_t(rows)];
            ReadConfigField(sizeof row.label, row.label, file);
            ReadConfigField(sizeof row.visionText, row.visionText, file);
            ReadConfigField(sizeof row.label2, row.label2, file);
            ReadConfigField(sizeof row.centreText, row.centreText, file);
            char lineFeed;
            file.getChar(&lineFeed);
            FrequencyTextToBcd(row.visionText, row.visionBcd);
            FrequencyTextToBcd(row.centreText, row.centreBcd);
            ++rows;
            if (file.pos() >= size) break;
        }
    }
    // The last row read is the free one and is not counted. Without the channel section this gives
    // -1, and with a single row 0; the caller takes both as no usable table.
    return rows - 1;
}

void LoadChannelTable(bool readNormFile) {
    // With false, the name already in tvNormRunning is used, such as one set by ChooseTvNorm.
    if (readNormFile) ReadTvNorm();
    if (std::strncmp(tvNormRunning, kDefaultTvNorm, sizeof tvNormRunning) == 0) {
        // The default spacings are set before the file is read, so a spacing section in the
        // default norm's own file still overrides them.
        channelSpacing1 = kBgSpacing1;
        channelSpacing2 = kBgSpacing2;
        channelSpacingLimit = kBgSpacingLimit;
    }
    const int rows = ReadChannelTableFile();
    if (rows > 0) {
        channelRowCount = rows;
    } else {
        // No usable file: the built-in plan, never an empty or stale table.
        channelTable = kBuiltInTable;
        channelRowCount = kBuiltInChannelRows;
    }
}

} // namespace project
