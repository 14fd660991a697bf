#include "project/import_folder.h"

#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace project {

namespace {

const QString kImportFolderName = QStringLiteral("BC_Import");

QString Absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The program directory, absolute, with its slash.
QString DataFolder() {
    QString data = Absolute(programDirectory);
    if (!data.endsWith(u'/')) data += u'/';
    return data;
}

// True when nothing at all is under `path`, not even a dangling link.
bool NothingThere(const QString& path) {
    struct stat st = {};
    return ::lstat(platform::EncodeFileName(path).constData(), &st) != 0;
}

} // namespace

QString ImportFolderPath(const QString& subfolder) {
    const QString base = platform::ResolveCaseInsensitive(programDirectory, kImportFolderName);
    return subfolder.isEmpty() ? base : platform::ResolveCaseInsensitive(base, subfolder);
}

bool InImportFolder(const QString& path) {
    const QString data = DataFolder();
    const QString absolute = Absolute(path);
    if (!absolute.startsWith(data)) return false;
    const QString first = absolute.mid(data.size()).section(u'/', 0, 0);
    // BC_Import itself is no file in it.
    return first.compare(kImportFolderName, Qt::CaseInsensitive) == 0 &&
           absolute.size() > data.size() + first.size();
}

bool ImportWayIsClear(const QString& path) {
    return !InImportFolder(path) || platform::NoLinkOnTheWay(DataFolder(), path);
}

namespace {

template <typename Write> platform::WriteResult WriteOnClearWay(const QString& path, const Write& write) {
    using Outcome = platform::WriteResult::Outcome;
    if (!ImportWayIsClear(path)) return Outcome::Refused;
    // No link on the way: the folders made here lie in the data folder.
    if (InImportFolder(path) && !QDir().mkpath(QFileInfo(path).path())) return Outcome::Failed;
    return write(path);
}

} // namespace

platform::WriteResult WriteImportFile(const QString& path, const QByteArray& bytes) {
    return WriteOnClearWay(path, [&](const QString& p) { return platform::WriteFileAtomically(p, bytes); });
}

platform::WriteResult WriteImportFile(const QString& path, const platform::FileFiller& fill) {
    return WriteOnClearWay(path, [&](const QString& p) { return platform::WriteFileAtomically(p, fill); });
}

platform::WriteResult RewriteImportFile(const QString& path, const QByteArray& bytes,
                                        platform::KnownFile& known, const QString& what, bool* saveAs) {
    if (saveAs) *saveAs = false;
    platform::KnownFile asked = known;
    for (;;) {
        const platform::WriteResult written = WriteOnClearWay(
            path, [&](const QString& p) { return platform::RewriteKnownFile(p, bytes, asked); });
        if (written) known = asked;
        if (!written.Changed()) return written;
        // What the file holds as the user is asked is what Overwrite may replace.
        platform::FileStamp seen;
        if (!platform::StampOfFile(path, seen)) seen = platform::FileStamp();
        const platform::ChangedFileAnswer answer =
            platform::AskAboutChangedFile(what, path, saveAs != nullptr);
        if (answer == platform::ChangedFileAnswer::Overwrite) {
            asked.Remember(path, seen);
            continue;
        }
        if (answer == platform::ChangedFileAnswer::SaveAs) {
            *saveAs = true;
        } else {
            platform::MessageBox(QStringLiteral("Nothing was saved; the file was left as it is:\n\n%1")
                                     .arg(QDir::toNativeSeparators(path)),
                                 QStringLiteral("Information!"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        return written;
    }
}

platform::WriteResult ReplaceImportFiles(const std::vector<std::pair<QString, QByteArray>>& files,
                                         platform::LinkTarget links, const QString& importFolder) {
    // The writer refuses a link on the way from the import folder's parent,
    // the import folder itself counted.
    return platform::ReplaceFilesTogether(files, links, importFolder);
}

bool RemoveImportFile(const QString& path) {
    if (!ImportWayIsClear(path)) return false;
    return QFile::remove(path) || NothingThere(path);
}

bool RenameImportFile(const QString& from, const QString& to) {
    return ImportWayIsClear(from) && ImportWayIsClear(to) && QFile::rename(from, to);
}

void MakeImportFolder(const QString& subfolder, const QString& importFolder) {
    if (importFolder.isEmpty()) return;
    QStringList way{Absolute(importFolder)};
    if (!subfolder.isEmpty()) way << platform::ResolveCaseInsensitive(way.front(), subfolder);
    for (const QString& folder : way) {
        if (NothingThere(folder)) {
            if (!QDir().mkdir(folder)) return;
            continue;
        }
        // A link, or anything else under the name, is left as it is, and so
        // is the way on through it.
        struct stat st = {};
        if (::lstat(platform::EncodeFileName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    }
}

void RecoverImportFolder() {
    if (programDirectory.isEmpty()) return;
    const QString import = ImportFolderPath();
    // The import folder itself is on the way as the folders in it are.
    platform::RecoverReplacedFiles(import, programDirectory);
    platform::RecoverReplacedFiles(platform::ResolveCaseInsensitive(import, QStringLiteral("Satelliten")),
                                   programDirectory);
}

} // namespace project
