/*
 * Opens and saves the project through the shared projectPath and untitled, and builds the title,
 * dialog and menu texts that show them. The save routine takes its target from projectPath, so a
 * save under a new name sets that state first and puts it back on failure. The LCN table travels
 * as a sidecar whose name is derived from the project's, and it is copied only after the project
 * itself is saved. Path limits are counted in stored bytes, not in QString characters.
 */
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/pc_settings.h"

#include <QDir>
#include <QFileInfo>
#include <climits>

namespace project {

namespace {

// An LCN table is a few kilobytes; a larger "sidecar" is not one.
constexpr qint64 kMaxSidecarSize = 16 * 1024 * 1024;

QString PatternInProjectDirectory() {
    const QString dir = projectDirectory.isEmpty() ? programDirectory : projectDirectory;
    return QDir(dir).filePath(QStringLiteral("*.w16"));
}

// Copies the old sidecar over the new one; nothing when there is no old one.
void CopySidecar(const QString& from, const QString& to) {
    const QFileInfo source(from);
    const QString existing = platform::ResolveCaseInsensitive(source.path(), source.fileName());
    // Saving under the same name makes both paths one file; there is nothing to copy then.
    if (QFileInfo(existing).absoluteFilePath() == QFileInfo(to).absoluteFilePath()) return;
    QByteArray bytes;
    if (platform::ReadRegularFile(existing, kMaxSidecarSize, bytes) != platform::FileRead::Ok) return;
    const platform::WriteResult written = WriteImportFile(to, bytes);
    // A failure already reported by the writer is not shown a second time.
    if (!written && !written.Reported())
        platform::MessageBox(QStringLiteral("The LCN-Table could not be saved beside the project!\n\n%1")
                                 .arg(QDir::toNativeSeparators(to)),
                             QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

QString ProjectTitle(const QString& baseTitle) {
    if (untitled) return baseTitle;
    // Both texts go in with one arg call, so a "%2" inside the title is not taken for a
    // placeholder.
    return QStringLiteral("%1 - [ %2 ]").arg(baseTitle, projectPath);
}

QString OpenDialogProposal() {
    return projectPath.isEmpty() ? PatternInProjectDirectory() : projectPath;
}

// Goes by untitled, not by an empty path: an untitled project may still have a projectPath, which
// is not proposed here.
QString SaveAsDialogProposal() {
    return untitled ? PatternInProjectDirectory() : projectPath;
}

bool OpenProject(const QString& path) {
    return LoadProjectFile(path) == 1;
}

bool SaveProject() {
    if (untitled) return false;
    return SaveToCurrentPath() == 1;
}

bool CheckPathLength(const QString& path, PathUse use, bool tell) {
    const QByteArray bytes = platform::EncodeFileName(path);
    qsizetype longestName = 0;
    for (const QByteArray& name : bytes.split('/'))
        longestName = std::max(longestName, name.size());
    // Project paths must also fit a line of the recent list. An "ü" counts one byte there while
    // the 1252 page holds the whole path; otherwise the file name's own bytes count, so 300
    // Cyrillic letters make 600 and exceed 498.
    const qsizetype listed = use == PathUse::Project ? RecentPathBytes(path).size() : 0;
    QString rule;
    if (listed > kMaxRecentPathLength) {
        rule = QStringLiteral("The path has %1 characters; a project path may have at most %2.")
                   .arg(listed)
                   .arg(kMaxRecentPathLength);
    } else if (bytes.size() > PATH_MAX - 1) {
        // PATH_MAX includes the terminating null, hence the one less; NAME_MAX does not.
        rule = QStringLiteral("The path has %1 characters; a path may have at most %2.")
                   .arg(bytes.size())
                   .arg(PATH_MAX - 1);
    } else if (longestName > NAME_MAX) {
        rule = QStringLiteral("A name in the path has %1 characters; a name may have at most %2.")
                   .arg(longestName)
                   .arg(NAME_MAX);
    }
    if (rule.isEmpty()) return true;
    if (tell)
        platform::MessageBox(QStringLiteral("The path is too long!\n\n") + rule,
                             QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

namespace {

QString NamedSidecar(const QString& projectFile) {
    QString sidecar = projectFile;
    // Only the extension's three characters go and the dot stays: "plan.w16" becomes "plan.lcn".
    sidecar.chop(std::min<qsizetype>(3, sidecar.size()));
    return sidecar + QStringLiteral("lcn");
}

} // namespace

QString LcnSidecarName(const QString& projectFile) {
    return QFileInfo(NamedSidecar(projectFile)).fileName();
}

QString LcnSidecarPath(const QString& projectFile) {
    const QString sidecar = NamedSidecar(projectFile);
    // Found beside the project in any case, as the project is: a project
    // fetched again may be opened under an older file's spelling.
    const QFileInfo info(sidecar);
    const QString found = platform::ResolveCaseInsensitive(info.path(), info.fileName());
    return QFileInfo::exists(found) ? found : sidecar;
}

bool SaveProjectAs(const QString& path) {
    QString oldSidecar;
    // Both bits, 0x80 and 0x01, must be set for the table to be copied. Its path is taken now,
    // before projectPath changes.
    if ((Header().nitOptions & 0x81) == 0x81 && !projectPath.isEmpty())
        oldSidecar = LcnSidecarPath(projectPath);

    const QString previousPath = projectPath;
    const int previousUntitled = untitled;
    projectPath = path; // a path too long is refused by the save
    untitled = 0;       // the title after the save names the file
    if (!SaveToCurrentPath()) {
        projectPath = previousPath;
        untitled = previousUntitled;
        return false;
    }
    // The project is already saved here, so a failed copy only warns and the result stays true.
    if (!oldSidecar.isEmpty()) CopySidecar(oldSidecar, LcnSidecarPath(projectPath));
    return true;
}

void MoveProjectToTop(std::array<QString, 10>& list, const QString& current) {
    if (current.isEmpty() || current.contains(u'*')) return;
    // An unlisted path starts from the last slot, whose entry drops out. A listed one starts from
    // its own: with C current, A, B, C, D becomes C, A, B, D.
    std::size_t index = list.size() - 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].isEmpty() && list[i] == current) {
            index = i;
            break;
        }
    }
    // Runs from the back so that an entry is moved on before its slot is overwritten.
    for (std::size_t i = index; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = current;
}

QString RecentMenuText(int index, const QString& path) {
    QString shown = path;
    if (path.size() > 60) {
        const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (isSeparator(path[i])) {
                if (first < 0) first = i;
                last = i;
            }
        }
        // Keeps the text up to the first separator and from the last one on: "/home/.../plan.w16"
        // style paths shrink to "/.../plan.w16". A long file name can still exceed 60 characters.
        if (first >= 0) shown = path.left(first + 1) + QStringLiteral("...") + path.mid(last);
    }
    // The path is inserted last, so a "%" sequence in it is not replaced.
    return QStringLiteral("&%1: %2").arg(index + 1).arg(shown);
}

} // namespace project
