#pragma once
// Satellite program databases: one ".sat" file per satellite, read into and
// written from two fixed tables. Every reader of the format goes through here.
#include "platform/files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

namespace project {

inline constexpr int kSatAnalogPrograms = 120;
inline constexpr int kSatDigitalPrograms = 150;
inline constexpr int kSatStreams = 9;
inline constexpr int kSatNameLength = 15; // satellite names: 1 to 15 characters
// Both tables full, every field at its longest, come to about 45 KB; no
// database is larger than this.
inline constexpr qint64 kMaxSatDatabaseSize = 256 * 1024;

#pragma pack(push, 1)
struct AnalogSatProgram {
    char name[21];
    char polarisation;     // 'h', 'v' low band, 'H', 'V' high band
    char frequency[6];     // MHz, up to 5 digits
    char soundCarrier1[6]; // "7,020"
    char soundCarrier2[6];
    char audioMode;      // 'A', 'S', 'M', '2'
    char audioBandwidth; // 'P', '2', '5'
    char deemphasis;     // 'P', '5', 'J'
};
static_assert(sizeof(AnalogSatProgram) == 43);

struct DigitalSatProgram {
    char name[21];
    char streams[kSatStreams][21];
    char polarisation;
    char frequency[6];  // MHz
    char symbolRate[6]; // kS/s
    char codeRate[5];   // "auto", "1/2" ...
    char tsId[6];       // decimal text
    char onId[6];
    char standard; // '0' DVB-S packet, '2' DVB-S2 transponder
};
static_assert(sizeof(DigitalSatProgram) == 241);
#pragma pack(pop)

// The image of one file. Used entries are contiguous from the first; the first
// empty name ends them. The digital table holds the DVB-S packets first and the
// DVB-S2 transponders after them.
struct SatDatabaseTables {
    AnalogSatProgram analog[kSatAnalogPrograms];
    DigitalSatProgram digital[kSatDigitalPrograms];

    void clear();
    int analogCount() const;
    int digitalCount() const;
};

enum class SatFileResult {
    Ok,
    CannotOpen,  // the file could not be opened for reading
    Invalid,     // wrong signature or section header, or the file ends inside a record
    CannotWrite, // the file could not be created or written
};

// The bytes of a file for the tables.
QByteArray FormatSatDatabase(const SatDatabaseTables& tables);
// Reads a file image. On Invalid the tables keep the programs read whole
// before the failure; nothing of what they held before stays. Who writes such
// tables back under the file's name asks first.
SatFileResult ParseSatDatabase(const QByteArray& bytes, SatDatabaseTables& tables);

// File versions of the two above, without messages. The write goes to a
// temporary file that replaces the old one only once complete.
SatFileResult ReadSatDatabase(const QString& path, SatDatabaseTables& tables,
                              platform::KnownFile* known = nullptr);
SatFileResult WriteSatDatabase(const QString& path, const SatDatabaseTables& tables);

// Reads (storing 0) or writes (storing 1) the file at `path`, whose last three
// characters are replaced by "sat", and tells the user of a failure
// ("File Error!" boxes). Returns what happened. With `known`, a read notes
// what the file held and a write rewrites it as RewriteImportFile does: a file
// changed on disk since is replaced only when the user says so
// (CannotWrite, without a further box, when he does not).
SatFileResult SerializeSatDatabase(int storing, const QString& path, SatDatabaseTables& tables,
                                   platform::KnownFile* known = nullptr);

// A satellite name that may become a file name: 1 to 15 characters, no path
// separator, no "..", no control character.
bool IsValidSatelliteName(const QString& name);

// The folder "Satelliten" in the program directory, or below "BC_Import" for
// the imported databases (names matched without regard to case).
QString SatDatabaseFolder(bool imported);
// The file of a satellite in that folder (an existing file of the name in any
// case wins); empty when the name is not valid.
QString SatDatabasePath(const QString& satelliteName, bool imported);
// The satellites of a folder: the files "*.sat" (any case) whose name has 4 to
// 19 characters, named without their extension, sorted case-insensitively.
QStringList ListSatDatabases(bool imported);

// Reads the database of a satellite from the folder the project uses
// (imported while importedSatDatabaseActive is set). `path` receives the file
// path. An invalid name counts as a missing file.
SatFileResult LoadSatDatabase(const QString& satelliteName, SatDatabaseTables& tables,
                              QString* path = nullptr);

} // namespace project
