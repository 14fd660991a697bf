/*
 * Builds the list of projects in a folder without loading any of them. ScanProjectFiles picks the
 * files, ReadEntry opens each one and reads only its first part, and ReadOverviewHeader finds the
 * header in those bytes and copies five texts into the entry. A failure ends only that entry's
 * work: its state changes from Ok and the scan goes on.
 */
#include "project/project_overview.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/project_record.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstring>

namespace project {

namespace {

// The header follows its section line near the start of the file; nothing
// beyond this is read.
constexpr qint64 kHeaderSearchLimit = 64 * 1024;

void ReadEntry(const QString& path, ProjectOverviewEntry& entry) {
    QFile file;
    if (!platform::OpenRegularFile(path, file)) {
        entry.state = ProjectOverviewEntry::State::Unreadable;
        return;
    }
    ReadOverviewHeader(file.read(OverviewReadLimit()), entry);
}

} // namespace

qint64 OverviewReadLimit() {
    return kHeaderSearchLimit + qint64(sizeof(ProjectHeader));
}

void ReadOverviewHeader(const QByteArray& start, ProjectOverviewEntry& entry) {
    static const QByteArray tag = "[Projektdaten]\r\n";
    const qsizetype at = start.indexOf(tag);
    // The tag takes 16 bytes and the header 824, so of the 66360 bytes read at most, a tag at
    // 65520 is the last that leaves room for a whole header.
    if (at < 0 || at > kHeaderSearchLimit ||
        start.size() - (at + tag.size()) < qsizetype(sizeof(ProjectHeader))) {
        entry.state = ProjectOverviewEntry::State::Damaged;
        return;
    }
    ProjectHeader header;
    std::memcpy(&header, start.constData() + at + tag.size(), sizeof header);
    entry.name1 = platform::FieldText(header.customerName1);
    entry.name2 = platform::FieldText(header.customerName2);
    entry.street = platform::FieldText(header.customerStreet);
    entry.city = platform::FieldText(header.customerCity);
    entry.controllerIp = platform::FieldText(header.controllerIp);
}

QList<ProjectOverviewEntry> ScanProjectFiles(const QString& directory) {
    QList<ProjectOverviewEntry> entries;
    QDirIterator it(directory, QDir::Files);
    // Only accepted files count towards the limit, unreadable and damaged ones included.
    while (it.hasNext() && entries.size() < kMaxOverviewEntries) {
        it.next();
        const QString found = it.fileName();
        if (!found.endsWith(QLatin1String(".w16"), Qt::CaseInsensitive)) continue;
        ProjectOverviewEntry entry;
        entry.fileName = found;
        // Drops the four characters of the extension: "Haus.W16" gives "Haus".
        entry.name = found.left(found.size() - 4);
        ReadEntry(it.filePath(), entry);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace project
