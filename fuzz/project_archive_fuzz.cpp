// Feeds one input as a project archive to the import. Whatever the archive
// holds, nothing may be written outside the import folder and its
// "Satelliten" folder, and an archive that is not imported must leave the
// folder exactly as it was.
#include "project/project_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// A folder in memory where the system has one: the target's time goes to the
// import, not to the disk.
QString TemporaryBase() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
               ? shm + QStringLiteral("/archive-fuzz-XXXXXX")
               : QString();
}

struct ArchiveFuzzFolders {
    QTemporaryDir root = TemporaryBase().isEmpty() ? QTemporaryDir() : QTemporaryDir(TemporaryBase());
    QString input = root.filePath(QStringLiteral("input.zip"));
    QString import = root.filePath(QStringLiteral("BC_Import"));
};

ArchiveFuzzFolders& Folders() {
    static ArchiveFuzzFolders folders;
    return folders;
}

// What a previous import left: one project and one database.
void PrepareImportFolder(const QString& import) {
    QDir(import).removeRecursively();
    QDir().mkpath(import + QStringLiteral("/Satelliten"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    };
    write(import + QStringLiteral("/before.w16"), "previous project");
    write(import + QStringLiteral("/Satelliten/before.sat"), "previous database");
}

// Every file below `root` with its contents, by path relative to it.
QMap<QString, QByteArray> Contents(const QString& root) {
    QMap<QString, QByteArray> contents;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        contents.insert(QDir(root).relativeFilePath(path),
                        file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return contents;
}

bool InsideImportFolder(const QString& relative) {
    const QStringList parts = relative.split(u'/');
    if (parts.size() == 2) return parts[0] == QLatin1String("BC_Import");
    return parts.size() == 3 && parts[0] == QLatin1String("BC_Import") &&
           parts[1] == QLatin1String("Satelliten");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace project;
    ArchiveFuzzFolders& folders = Folders();
    PrepareImportFolder(folders.import);
    {
        QFile input(folders.input);
        if (!input.open(QIODevice::WriteOnly)) __builtin_trap();
        input.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QMap<QString, QByteArray> before = Contents(folders.root.path());

    const ArchiveImportResult result = ImportProjectArchive(folders.input, folders.import);

    const QMap<QString, QByteArray> after = Contents(folders.root.path());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it.key() != QLatin1String("input.zip") && !InsideImportFolder(it.key())) __builtin_trap();
    if (result.status != ArchiveImportStatus::Ok && after != before) __builtin_trap();
    // The project is an entry whose name holds ".w16" anywhere, not only at its end.
    if (!result.projectFile.isEmpty() &&
        (!QFileInfo(result.projectFile).fileName().contains(QLatin1String(".w16"), Qt::CaseInsensitive) ||
         !InsideImportFolder(QDir(folders.root.path()).relativeFilePath(result.projectFile))))
        __builtin_trap();
    if (result.status == ArchiveImportStatus::Ok && !QFileInfo(result.projectFile).isFile()) __builtin_trap();
    return 0;
}
