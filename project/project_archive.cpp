#include "project/project_archive.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/import_folder.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/sat_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <vector>

namespace project {

namespace {

// General-purpose flag bit 11: the entry name is UTF-8.
constexpr uLong kUtf8NameFlag = 0x800;

bool IsRegularFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString ProgramFolder(bool imported) {
    using platform::ResolveCaseInsensitive;
    return imported ? ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import"))
                    : programDirectory;
}

zip_fileinfo EntryInfo(const QString& path) {
    zip_fileinfo info{};
    const QDateTime time = QFileInfo(path).lastModified();
    info.tmz_date.tm_sec = uInt(time.time().second());
    info.tmz_date.tm_min = uInt(time.time().minute());
    info.tmz_date.tm_hour = uInt(time.time().hour());
    info.tmz_date.tm_mday = uInt(time.date().day());
    info.tmz_date.tm_mon = uInt(time.date().month() - 1);
    info.tmz_date.tm_year = uInt(time.date().year());
    return info;
}

bool AddEntry(zipFile zip, const QString& path, const QByteArray& name, const QByteArray& bytes) {
    const zip_fileinfo info = EntryInfo(path);
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, 0, kUtf8NameFlag, bytes.size() >= 0xFFFFFFFFLL) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

QString EntryName(const QByteArray& raw, uLong flag) {
    if (flag & kUtf8NameFlag) return QString::fromUtf8(raw);
    return platform::FromCp1252(raw.constData(), raw.size());
}

struct StagedEntry {
    QByteArray bytes;
    QString target;
};

// Files beside the project and the databases: LCN tables, the channel table,
// the controller's file list.
constexpr qint64 kMaxOtherEntrySize = platform::kMaxSettingsFileSize;
constexpr int kMaxOtherEntries = 8;
constexpr int kMaxArchiveEntries = 1 + kMaxArchiveSatellites + kMaxOtherEntries;
constexpr qint64 kMaxArchiveTotal =
    kMaxProjectFileSize + kMaxArchiveSatellites * kMaxSatDatabaseSize + kMaxOtherEntries * kMaxOtherEntrySize;

// The largest file a sound archive holds under an entry's file name.
qint64 MaxEntrySize(const QString& fileName) {
    if (fileName.contains(QLatin1String(".w16"), Qt::CaseInsensitive))
        return MaxArchivedFileSize(ArchivedFile::Project);
    if (fileName.endsWith(QLatin1String(".sat"), Qt::CaseInsensitive))
        return MaxArchivedFileSize(ArchivedFile::SatelliteDatabase);
    return MaxArchivedFileSize(ArchivedFile::Other);
}

// The text after the last '/' or '\' of an entry name; empty when it is no
// plain file name.
QString EntryFileName(const QString& entryName) {
    const qsizetype cut = std::max(entryName.lastIndexOf(u'/'), entryName.lastIndexOf(u'\\'));
    const QString base = entryName.mid(cut + 1);
    return platform::IsPlainFileName(base) ? base : QString();
}

// A folder entry names no file: nothing to unpack.
bool IsFolderEntry(const QString& entryName) {
    return entryName.endsWith(u'/') || entryName.endsWith(u'\\');
}

// minizip reads and writes the archive through a file opened and checked here.
voidpf OpenChecked(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ReadChecked(voidpf, voidpf stream, void* buffer, uLong size) {
    const qint64 n = static_cast<QFile*>(stream)->read(static_cast<char*>(buffer), qint64(size));
    return n > 0 ? uLong(n) : 0;
}
uLong WriteChecked(voidpf, voidpf stream, const void* buffer, uLong size) {
    const qint64 n = static_cast<QFile*>(stream)->write(static_cast<const char*>(buffer), qint64(size));
    return n == qint64(size) ? size : 0;
}
ZPOS64_T TellChecked(voidpf, voidpf stream) {
    return ZPOS64_T(static_cast<QFile*>(stream)->pos());
}
long SeekChecked(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<QFile*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->pos();
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->size();
    const qint64 to = base + qint64(offset);
    return to >= 0 && file->seek(to) ? 0 : -1;
}
int CloseChecked(voidpf, voidpf) {
    return 0; // the file is closed by its owner
}
int ErrorChecked(voidpf, voidpf stream) {
    return static_cast<QFile*>(stream)->error() == QFileDevice::NoError ? 0 : 1;
}
zlib_filefunc64_def FileIo(QFile& file) {
    zlib_filefunc64_def io{};
    io.zopen64_file = OpenChecked;
    io.zread_file = ReadChecked;
    io.zwrite_file = WriteChecked;
    io.ztell64_file = TellChecked;
    io.zseek64_file = SeekChecked;
    io.zclose_file = CloseChecked;
    io.zerror_file = ErrorChecked;
    io.opaque = &file;
    return io;
}

// Unpacks the current entry, at most `limit` bytes of it; false on a read or
// checksum error, or when the entry holds more.
bool ExtractCurrent(unzFile zip, qint64 limit, QByteArray& bytes) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (bytes.size() + n > limit) {
            ok = false;
            break;
        }
        bytes.append(buffer, n);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false; // also the CRC check
    return ok;
}

} // namespace

QStringList ArchiveSatelliteNames() {
    QStringList names;
    const int unitCount = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < unitCount; ++u) {
        for (const SatInputEntry& input : Unit(u).satInputs) {
            const QString name = platform::FieldText(input.satelliteName);
            if (name.isEmpty() || name == QLatin1String("unbelegt") || name == QLatin1String("open"))
                continue;
            if (names.contains(name)) continue;
            if (names.size() == kMaxArchiveSatellites) return names;
            names << name;
        }
    }
    return names;
}

QStringList ProjectArchiveFiles() {
    using platform::ResolveCaseInsensitive;
    const bool imported = importedSatDatabaseActive != 0;
    QStringList candidates;
    candidates << projectPath;
    if (!projectPath.isEmpty()) candidates << LcnSidecarPath(projectPath);
    const QString norm = PlainNameField(Header().tvNormName, sizeof Header().tvNormName);
    if (!norm.isEmpty())
        candidates << ResolveCaseInsensitive(ProgramFolder(imported), norm + QStringLiteral(".tvn"));
    candidates << ResolveCaseInsensitive(programDirectory, QStringLiteral("trimvo_pc.cfg"));
    candidates << ResolveCaseInsensitive(SatDatabaseFolder(imported), QStringLiteral("lcn_database.dat"));
    for (const QString& name : ArchiveSatelliteNames())
        candidates << SatDatabasePath(name, imported);

    QStringList files;
    for (const QString& path : candidates)
        if (IsRegularFile(path)) files << path;
    return files;
}

QByteArray ArchiveEntryName(const QString& localPath) {
    QString name = QFileInfo(localPath).absoluteFilePath();
    name.replace(u'\\', u'/');
    return name.toUtf8();
}

qint64 MaxArchivedFileSize(ArchivedFile kind) {
    switch (kind) {
    case ArchivedFile::Project:
        return kMaxProjectFileSize;
    case ArchivedFile::SatelliteDatabase:
        return kMaxSatDatabaseSize;
    case ArchivedFile::Other:
        break;
    }
    return kMaxOtherEntrySize;
}

qint64 ArchiveLimits::Room(const QString& fileName) const {
    if (entries_ >= kMaxArchiveEntries) return -1;
    return std::min(MaxEntrySize(fileName), kMaxArchiveTotal - total_);
}

qint64 MaxArchiveFileSize() {
    // Deflate adds a few bytes per block to what does not compress; each
    // entry adds its headers with the name twice; the archive ends with its
    // directory and a comment of at most 64 kB.
    return kMaxArchiveTotal + kMaxArchiveTotal / 8 + kMaxArchiveEntries * 4 * (kMaxArchiveEntryName + 256) +
           65536 + 1024;
}

namespace {

// Writes the archive of `files` into `fd`.
ArchiveWriteResult WriteArchiveInto(int fd, const QString& zipPath, const QStringList& files) {
    using Status = ArchiveWriteResult::Status;
    ArchiveWriteResult result;
    QFile file;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) return result;
    zlib_filefunc64_def io = FileIo(file);
    const QByteArray zipName = platform::EncodeFileName(zipPath);
    zipFile zip = zipOpen2_64(zipName.constData(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip) return result;
    result.status = Status::Written;
    ArchiveLimits limits;
    for (const QString& path : files) {
        const QByteArray name = ArchiveEntryName(path);
        const QString fileName = EntryFileName(QString::fromUtf8(name));
        if (name.size() > kMaxArchiveEntryName || fileName.isEmpty()) {
            result = {Status::UnfitName, path};
            break;
        }
        const qint64 room = limits.Room(fileName);
        QByteArray bytes;
        const platform::FileRead read = platform::ReadRegularFile(path, std::max<qint64>(room, 0), bytes);
        // Gone or no regular file since it was listed: left out like a missing file.
        if (read == platform::FileRead::Missing) continue;
        if (read == platform::FileRead::TooLarge || room < 0) {
            result = {Status::TooLarge, path};
            break;
        }
        if (!AddEntry(zip, path, name, bytes)) {
            result.status = Status::Failed;
            break;
        }
        limits.Take(bytes.size());
    }
    if (zipClose(zip, nullptr) != ZIP_OK && result.status == Status::Written) result.status = Status::Failed;
    // What the import would not open is not left behind as an archive.
    struct stat written = {};
    if (result.status == Status::Written &&
        (!file.flush() || ::fstat(fd, &written) != 0 || written.st_size > MaxArchiveFileSize()))
        result.status = Status::Failed;
    return result;
}

} // namespace

ArchiveWriteResult WriteProjectArchive(const QString& zipPath, const QStringList& files) {
    using Status = ArchiveWriteResult::Status;
    if (!CheckPathLength(zipPath, PathUse::File)) return {Status::Refused, {}};
    ArchiveWriteResult result;
    // Below BC_Import (where the dialog starts for an imported project) no
    // archive is put through a link.
    const platform::WriteResult written = WriteImportFile(zipPath, [&](int fd) {
        result = WriteArchiveInto(fd, zipPath, files);
        return result.status == Status::Written;
    });
    if (written.Reported()) return {Status::Refused, {}};
    if (!written && result.status == Status::Written) result.status = Status::Failed;
    return result;
}

QString ArchiveEntryTarget(const QString& entryName, const QString& importDir) {
    const QString base = EntryFileName(entryName);
    if (base.isEmpty()) return {};
    QString folder = importDir;
    if (entryName.contains(QLatin1String("Satelliten")))
        folder = platform::ResolveCaseInsensitive(importDir, QStringLiteral("Satelliten"));
    return platform::ResolveCaseInsensitive(folder, base);
}

ArchiveImportResult ImportProjectArchive(const QString& zipPath, const QString& importDir) {
    ArchiveImportResult result;
    // Opened as every file the user names is: a FIFO or a terminal is never
    // waited on nor read, nor does a terminal become the program's own.
    QFile file;
    if (!platform::OpenRegularFile(zipPath, file) || file.size() > MaxArchiveFileSize()) return result;
    zlib_filefunc64_def io = FileIo(file);
    const QByteArray zipName = platform::EncodeFileName(zipPath);
    unzFile zip = unzOpen2_64(zipName.constData(), &io);
    if (!zip) return result;

    result.status = ArchiveImportStatus::Damaged;
    // Each entry is bounded by what a sound file of its kind holds, and so are
    // their number and their sum: a small archive never fills the disk.
    ArchiveLimits limits;
    std::vector<StagedEntry> entries;
    QString projectFile;
    int status = unzGoToFirstFile(zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char raw[kMaxArchiveEntryName + 1];
        if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof raw)
            break;
        const QString name = EntryName(QByteArray(raw, qsizetype(info.size_filename)), info.flag);
        // Common zip tools list every folder ("C:/Trimvo/") before its files;
        // the import puts everything into its own two folders.
        if (IsFolderEntry(name)) continue;
        const QString target = ArchiveEntryTarget(name, importDir);
        if (target.isEmpty()) break;
        const qint64 limit = limits.Room(EntryFileName(name));
        if (limit < 0 || qint64(info.uncompressed_size) > limit) break; // refused before a byte is unpacked
        StagedEntry entry{{}, target};
        if (!ExtractCurrent(zip, limit, entry.bytes)) break;
        limits.Take(entry.bytes.size());
        if (target.contains(QLatin1String(".w16"), Qt::CaseInsensitive)) projectFile = target;
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    if (status != UNZ_END_OF_LIST_OF_FILE) return result;
    // Nothing is put in place before every entry is unpacked and checked, and
    // then all of them or none.
    if (projectFile.isEmpty()) {
        result.status = ArchiveImportStatus::NoProject;
        return result;
    }
    // A folder under an entry's name is the user's and stays; the archive is
    // sound, so the name is given. A link is replaced, wherever it leads.
    for (const StagedEntry& entry : entries) {
        struct stat st = {};
        if (::lstat(platform::EncodeFileName(entry.target).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            platform::ReportNoRegularFile(entry.target);
            result.status = ArchiveImportStatus::Refused;
            return result;
        }
    }
    std::vector<std::pair<QString, QByteArray>> files;
    for (StagedEntry& entry : entries)
        files.emplace_back(entry.target, std::move(entry.bytes));
    const platform::WriteResult written = ReplaceImportFiles(files, platform::LinkTarget::Replace, importDir);
    if (!written) {
        result.status = written.Reported() ? ArchiveImportStatus::Refused : ArchiveImportStatus::WriteFailed;
        return result;
    }
    MakeImportFolder(QStringLiteral("Satelliten"), importDir);
    result.status = ArchiveImportStatus::Ok;
    result.projectFile = projectFile;
    return result;
}

} // namespace project
