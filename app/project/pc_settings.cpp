/*
 * Reads and writes the per-computer settings file, which holds the interface name and the recent
 * projects in tagged sections. Both directions work on the shared interfaceName and
 * recentProjects, and the section tags and line ends written must match what the reader looks for.
 */
#include "app/project/pc_settings.h"
#include "app/project/project_document.h"

#include "app/project/config_field.h"
#include "app/project/project_state.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <QFile>
#include <QSaveFile>

namespace project {
namespace {

constexpr int kRecentLineLimit = 500; // the rest of a recent line: at most 499 bytes

QString SettingsPath() {
    return platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("trimvo_pc.cfg"));
}

QByteArray ProjectTag(int number) {
    return QByteArrayLiteral("[PROJECT_") + QByteArray::number(number) + ']';
}

} // namespace

// Returns 0 only when the file cannot be opened; a missing section leaves its variable as it was
// and still gives 1.
int ReadPcSettings() {
    QFile file(SettingsPath());
    if (!file.open(QIODevice::ReadOnly)) return 0;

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
        recentProjects[std::size_t(k - 1)] = BoundedPath(platform::FromCp1252(line.constData(), line.size()));
    }
    return 1;
}

void WritePcSettings(bool moveCurrentToTop) {
    QSaveFile file(SettingsPath());
    if (!file.open(QIODevice::WriteOnly)) return;
    // Done after the open succeeded, so a failed open leaves the list in memory unchanged.
    if (moveCurrentToTop) MoveProjectToTop(recentProjects, BoundedPath(projectPath));

    QByteArray bytes = QByteArrayLiteral("[SETUP-PC]\r\n");
    bytes.append(interfaceName, sizeof interfaceName);
    bytes.append("\r\n");
    for (int i = 0; i < kRecentProjects; ++i) {
        const QString& path = recentProjects[std::size_t(i)];
        // Empty entries are left out without renumbering: with entries 1 and 3 filled, the tags
        // are [PROJECT_1] and [PROJECT_3].
        if (path.isEmpty()) continue;
        bytes.append(ProjectTag(i + 1));
        bytes.append("\r\n");
        bytes.append(platform::ToCp1252(path));
        // A lone line feed, because the reader strips only that; a carriage return would become
        // part of the path.
        bytes.append('\n');
    }
    file.write(bytes);
    // QSaveFile replaces the old file only here, so a failed write leaves the previous settings in
    // place.
    file.commit();
}

} // namespace project
