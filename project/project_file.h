#pragma once
// The project file (.w16): the project record cut into sections, each behind a
// bracketed header line. The writer builds the whole image, writes it to a
// temporary file beside the target and renames it over the target. The reader
// works on a scratch copy and takes it over only when the file was accepted,
// so that a refused, declined or unreadable file leaves the current project,
// its path and its title as they were.
#include "platform/files.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace project {

// No project file comes near this; a larger one is refused as damaged.
inline constexpr qint64 kMaxProjectFileSize = 64 * 1024 * 1024;

// What the file code needs of the rest of the program. Unset hooks do nothing.
struct ProjectFileHooks {
    // Around a save while the controller's replacements are applied: put the
    // planned cards back into the records, and afterwards the spares again.
    std::function<void()> revertReplacements;
    std::function<void()> applyReplaceStatusFile;
    // A loaded project names its TV norm: make it the norm in effect and reload
    // the channel table without reading NORM_TV.CFG. Only plain names arrive.
    std::function<void(const QString& normName)> applyTvNorm;
    // The frame's status pane 4.
    std::function<void()> updateInterfacePane;
    // The frame after a successful load: the title, the channel overview,
    // the unit window on currentUnit (or closed when there is no unit).
    std::function<void()> projectLoaded;
    // The frame after a successful save: the title and the project overview.
    std::function<void()> projectSaved;
    // The local time written into the file's date line.
    std::function<QDateTime()> now;
    // The frame's File Save as, offered when the file was changed on disk
    // since it was read or saved here; true when the project was saved.
    std::function<bool()> saveAs;
};
ProjectFileHooks& FileHooks();

// The program's version text (string 130); the file's trailer and the
// newer-version question compare with it.
extern QString programVersionText;

// The project file as this program last read or wrote it: a save replaces it
// only while it still holds that; changed on disk since, the user is asked
// (overwrite, Save as, or cancel) before anything is replaced.
platform::KnownFile& ProjectFileKnown();

// Writes the project to `projectPath`. 1 written (or saved elsewhere through
// Save as, when the file had changed); 0 when the file could not be created,
// written, closed or renamed (the old file is then intact), when the path is
// longer than a project path holds, or when the file had changed on disk and
// the user cancelled. No box but that question.
int SaveProjectFile();

// Reads the project file at `path` into the project. 1 loaded (projectPath is
// then the file's path, or for a .q10 file the same name ending in w16); 0 when
// it could not be opened (a path longer than a project path holds counts as
// such), was refused or the user declined it, all after a box, with the
// project untouched.
int LoadProjectFile(const QString& path);
// The same for `projectPath` (the start-up load of a file named on the command line).
int LoadProjectFile();

// The reader on an image already in memory; `path` is where it came from.
int LoadProjectImage(const QByteArray& image, const QString& path);

// The image SaveProjectFile writes, with the given project id (0, which
// means "none", is written as 1). Touches nothing but what building the
// extended sections changes.
bool BuildProjectImage(QByteArray& image, uint32_t projectId);

// Satellite and norm names from project files become file names: only plain
// names count, others are treated like a missing database.
QString PlainNameField(const char* field, std::size_t size);

// Save to `projectPath` with the box on failure. 1 saved, 0 not.
int SaveToCurrentPath();

// The device-parameter set of the load: cards whose full parameters should be
// stored in the project.
bool IsDeviceParamCardType(uint8_t type);

} // namespace project
