#pragma once
// The TV norm in effect and its channel table: which channels the card dialogs
// offer as output channels, with their vision-carrier and centre frequencies.
// The norm is named in NORM_TV.CFG; its table comes from "<norm>.TVN" beside the
// program, or from the built-in norm B/G plan.
#include <array>
#include <cstddef>
#include <cstdint>

class QString;

namespace project {

inline constexpr int kChannelTableSize = 121;   // at most 120 channel rows and the free row
inline constexpr int kBuiltInChannelRows = 101; // the free row of the built-in table is row 101
inline constexpr int kTvNormNameSize = 21;
inline constexpr char kDefaultTvNorm[] = "Norm B,G";

#pragma pack(push, 1)
struct ChannelTableRow {
    char label[6];        // "K 2"
    char label2[6];       // second label column
    char visionText[6];   // vision carrier in MHz, "48,2"
    char centreText[6];   // centre frequency in MHz, "50,5"
    uint8_t visionBcd[2]; // MHz x 10 as four packed BCD digits, high digits first
    uint8_t centreBcd[2];
};
#pragma pack(pop)
static_assert(sizeof(ChannelTableRow) == 28);
static_assert(offsetof(ChannelTableRow, label2) == 6);
static_assert(offsetof(ChannelTableRow, visionText) == 12);
static_assert(offsetof(ChannelTableRow, centreText) == 18);
static_assert(offsetof(ChannelTableRow, visionBcd) == 24);
static_assert(offsetof(ChannelTableRow, centreBcd) == 26);

using ChannelTable = std::array<ChannelTableRow, kChannelTableSize>;

extern ChannelTable channelTable;
// Number of channel rows; the row at this index is the free row ("frei").
extern int channelRowCount;
// Channel raster in 0.1 MHz: above f comes f + channelSpacing1 while f is below
// channelSpacingLimit, else f + channelSpacing2.
extern int channelSpacing1;
extern int channelSpacingLimit;
extern int channelSpacing2;
extern char tvNormRunning[kTvNormNameSize];

// The norm B/G plan: 101 channel rows, the free row, the remaining rows empty.
ChannelTable BuiltInChannelTable();

// Reads the norm's name from NORM_TV.CFG into tvNormRunning. 1 when the file
// was opened (a file without "[TV_Norm]" leaves the name as it was); 0 when it
// was not, and the norm becomes "Norm B,G".
int ReadTvNorm();

// The user chose a norm: when NORM_TV.CFG exists it is rewritten with the new
// name and the name is in effect (1 when written); without the file nothing is
// written and "Norm B,G" is in effect (0).
int ChooseTvNorm(const QString& name);

// Reads "<tvNormRunning>.TVN": the channel spacings and the rows. Returns the
// rows read - 1 (-1 when the file has no "[RF-Channels]", with the table
// cleared), or 0 when the file cannot be opened (table unchanged). A norm name
// that is not a plain file name counts as a missing file.
int ReadChannelTableFile();

// Reads NORM_TV.CFG first when asked, sets the B/G spacings for "Norm B,G",
// then loads the norm's table file. Without a usable file (missing, or no row
// read) the built-in table is in effect with 101 channel rows.
void LoadChannelTable(bool readNormFile);

} // namespace project
