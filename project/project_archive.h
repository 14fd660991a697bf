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

// What an archive may hold, the same for writing one and for importing it, so
// that every archive the program writes imports again: entry names of at most
// kMaxArchiveEntryName bytes, as many entries as a project, its databases and
// its tables make, each no larger than a sound file of its kind (by its file
// name: a project, a satellite database, another file) and all of them
// together no more than those files can hold.
inline constexpr int kMaxArchiveEntryName = 1023;
enum class ArchivedFile { Project, SatelliteDatabase, Other };
// The largest file of its kind an archive holds. A project fetched from the
// bus controller is held whole before it is written: its files are held to
// the same sizes.
qint64 MaxArchivedFileSize(ArchivedFile kind);
class ArchiveLimits {
public:
    // The most bytes the next entry may hold when its file name (the text
    // after the last '/' or '\') is `fileName`; -1 when no further entry fits.
    qint64 Room(const QString& fileName) const;
    // Counts an entry of `size` bytes.
    void Take(qint64 size) {
        ++entries_;
        total_ += size;
    }

private:
    int entries_ = 0;
    qint64 total_ = 0;
};

// No archive of entries within ArchiveLimits comes near this; the import
// opens no larger file.
qint64 MaxArchiveFileSize();

struct ArchiveWriteResult {
    // Refused: the chosen name is too long, leads to no regular file or lies
    // behind a link below BC_Import; the writer has said so.
    enum class Status { Written, Failed, TooLarge, UnfitName, Refused };
    Status status = Status::Failed;
    QString file; // the file refused (TooLarge, UnfitName)
};

// Writes `files` deflated under their entry names, as every file of the
// program is written (platform::WriteFileAtomically: a link is written
// through, a name leading to anything but a regular file refused, the
// temporary a new file of its own; below BC_Import through WriteImportFile,
// refused behind a link to a folder). The archive appears under `zipPath` only
// when complete. A file the import would refuse (larger than
// ArchiveLimits allow, or a name it would not unpack) is not archived: the
// archive is not written and the file named.
ArchiveWriteResult WriteProjectArchive(const QString& zipPath, const QStringList& files);

// Where an entry lands under `importDir` (BC_Import): the text after its last
// '/' or '\', in the "Satelliten" folder when the name holds "Satelliten".
// Empty when that text is no plain file name.
QString ArchiveEntryTarget(const QString& entryName, const QString& importDir);

// NoProject: no entry names a ".w16" file. Refused: a name in BC_Import leads
// to no regular file, and the writer has said so. WriteFailed: the files
// could not be written.
enum class ArchiveImportStatus { Ok, OpenFailed, Damaged, NoProject, Refused, WriteFailed };
struct ArchiveImportResult {
    ArchiveImportStatus status = ArchiveImportStatus::OpenFailed;
    QString projectFile; // the last ".w16" target
};

// Unpacks the archive into `importDir` and its "Satelliten" folder. The archive
// is opened only when it is a regular file of at most MaxArchiveFileSize bytes
// (never waited on, never a terminal); else OpenFailed. Folder entries are
// passed over. Every entry is
// unpacked and checked first; the files are replaced all together
// (platform::ReplaceFilesTogether) only when all of them are sound, every name
// is acceptable and one is a project, otherwise nothing changes.
ArchiveImportResult ImportProjectArchive(const QString& zipPath, const QString& importDir);

} // namespace project
