#pragma once
// The project archive: one ZIP file with the project and the files it depends
// on (LCN sidecar, channel table, PC settings, LCN database, satellite
// databases), and its import into BC_Import beside the program.
#include <QString>
#include <QStringList>

namespace project {

inline constexpr int kMaxArchiveSatellites = 50;

// The satellites the inputs of the project's units name, first use first,
// without "unbelegt", "open" and repeats; at most kMaxArchiveSatellites.
QStringList ArchiveSatelliteNames();

// The existing files that go into the archive, in archive order.
QStringList ProjectArchiveFiles();

// The entry name of a local file: its full path with '/' separators, UTF-8.
QByteArray ArchiveEntryName(const QString& localPath);

// Writes `files` deflated under their entry names. The archive appears under
// `zipPath` only when complete. False when it could not be written.
bool WriteProjectArchive(const QString& zipPath, const QStringList& files);

// Where an entry lands under `importDir` (BC_Import): the text after its last
// '/' or '\', in the "Satelliten" folder when the name holds "Satelliten".
// Empty when that text is no plain file name.
QString ArchiveEntryTarget(const QString& entryName, const QString& importDir);

enum class ArchiveImportStatus { Ok, OpenFailed, Damaged };
struct ArchiveImportResult {
    ArchiveImportStatus status = ArchiveImportStatus::OpenFailed;
    QString projectFile; // the last ".w16" target; empty when there was none
};

// Unpacks the archive into `importDir` and its "Satelliten" folder. Every
// entry is unpacked and checked first; files are replaced only when all of
// them are sound and every name is acceptable, otherwise nothing changes.
ArchiveImportResult ImportProjectArchive(const QString& zipPath, const QString& importDir);

} // namespace project
