#include "project/pc_settings.h"
#include "project/project_document.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/config_field.h"
#include "project/project_state.h"

#include <QBuffer>

namespace project {
namespace {

constexpr int kRecentLineLimit = kMaxRecentPathLength + 2; // readLine keeps one for its terminator

QString SettingsPath() {
    return platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("trimvo_pc.cfg"));
}

QByteArray ProjectTag(int number) {
    return QByteArrayLiteral("[PROJECT_") + QByteArray::number(number) + ']';
}

bool IsUtf8(const QByteArray& bytes) {
    return platform::DecodeFileName(bytes).toUtf8() == bytes;
}

// A path the list gives back as the same file. A line break would end its line
// early; a name with bytes that are not UTF-8 is kept as those bytes, which
// read back as a name in the 1252 page: either would name another file.
bool Listable(const QString& path) {
    return !path.contains(u'\n') && !path.contains(u'\r') && IsUtf8(platform::EncodeFileName(path));
}

// The line as written: in the 1252 page, or, for a path that page cannot
// hold, as the UTF-8 bytes of its name. When both readings name a file, the
// line cannot tell which it meant: empty, so that the entry is left out.
QString RecentPathFromBytes(const QByteArray& bytes) {
    const QString narrow = platform::FromCp1252(bytes.constData(), bytes.size());
    if (!IsUtf8(bytes)) return narrow;
    const QString name = QString::fromUtf8(bytes);
    if (name == narrow || !platform::FileExists(name)) return narrow;
    return platform::FileExists(narrow) ? QString() : name;
}

} // namespace

// Paths are kept in the 1252 page as before; one that page cannot hold (a
// name in another script) is kept as the bytes of the file name itself.
QByteArray RecentPathBytes(const QString& path) {
    const QByteArray narrow = platform::ToCp1252(path);
    if (platform::FromCp1252(narrow.constData(), narrow.size()) == path) return narrow;
    return platform::EncodeFileName(path);
}

int ReadPcSettings() {
    QBuffer file;
    if (!OpenSettingsFile(SettingsPath(), file)) return 0;

    if (SeekConfigSection(file, QByteArrayLiteral("[SETUP-PC]"))) {
        // Six raw bytes, taken only when all are there; the field keeps its terminator.
        const QByteArray bytes = file.read(sizeof interfaceName);
        if (bytes.size() == qsizetype(sizeof interfaceName)) {
            std::copy(bytes.begin(), bytes.end(), interfaceName);
            interfaceName[sizeof interfaceName - 1] = 0;
        }
    }

    for (int k = 1; k <= kRecentProjects; ++k) {
        if (!SeekConfigSection(file, ProjectTag(k))) continue;
        QByteArray line = file.readLine(kRecentLineLimit);
        if (line.endsWith('\n')) line.chop(1);
        // Only what the writer writes is taken: a longer line cut short, or
        // one with a carriage return, would name another file.
        if (line.size() > kMaxRecentPathLength || line.contains('\r')) continue;
        recentProjects[std::size_t(k - 1)] = RecentPathFromBytes(line);
    }
    return 1;
}

void WritePcSettings(bool moveCurrentToTop) {
    // The list changes only when it could be written.
    auto recent = recentProjects;
    // A path the list cannot give back whole would name another file; such a
    // project is still saved and opened, only not listed.
    if (moveCurrentToTop && Listable(projectPath) && CheckPathLength(projectPath, PathUse::Project, false))
        MoveProjectToTop(recent, projectPath);

    QByteArray bytes = QByteArrayLiteral("[SETUP-PC]\r\n");
    bytes.append(interfaceName, sizeof interfaceName);
    bytes.append("\r\n");
    for (int i = 0; i < kRecentProjects; ++i) {
        const QString& path = recent[std::size_t(i)];
        if (path.isEmpty() || !Listable(path)) continue;
        bytes.append(ProjectTag(i + 1));
        bytes.append("\r\n");
        bytes.append(RecentPathBytes(path));
        bytes.append('\n');
    }
    // A file that already holds these bytes is left alone: start-up rebuilds
    // the recent menu every time, and a rewrite would only cost a sync.
    const QString path = SettingsPath();
    QByteArray present;
    if ((platform::ReadRegularFile(path, bytes.size() + 1, present) == platform::FileRead::Ok &&
         present == bytes) ||
        platform::WriteFileAtomically(path, bytes))
        recentProjects = recent;
}

} // namespace project
