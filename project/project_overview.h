#pragma once
// The project files of a folder with the customer data and controller address
// stored in each, for the project overview.
#include <QByteArray>
#include <QList>
#include <QString>

namespace project {

inline constexpr int kMaxOverviewEntries = 100;

struct ProjectOverviewEntry {
    enum class State { Ok, Unreadable, Damaged };
    QString fileName; // as found, with its extension
    QString name;     // the file name without ".w16"
    QString name1;
    QString name2;
    QString street;
    QString city;
    QString controllerIp;
    State state = State::Ok;
};

// The *.w16 files of `directory` (the extension in any case), in the order the
// file system lists them, at most 100. A file that cannot be opened or holds
// no complete project header keeps its name and is marked.
QList<ProjectOverviewEntry> ScanProjectFiles(const QString& directory);

// Nothing of a file beyond this is read for its entry.
qint64 OverviewReadLimit();
// Fills the customer data and controller address of `entry` from the start of
// a project file (at most OverviewReadLimit() bytes); marks it damaged when
// no complete header follows its section line there.
void ReadOverviewHeader(const QByteArray& start, ProjectOverviewEntry& entry);

} // namespace project
