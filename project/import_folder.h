#pragma once
// BC_Import under the program directory: where a project fetched from the bus
// controller or unpacked from a project archive is put, all its files or none.
//
// Every write of the program below BC_Import (its tmp and Satelliten too)
// goes through the functions here, which put nothing through a link to a
// folder: BC_Import itself, in any spelling, or a folder in it that is a link
// would lead the files out of the data folder. Such a write is refused before
// anything changes, and the user is told which link it is. A link at a file's
// own name is no folder on the way and is treated as each writer says.
#include "platform/files.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace project {

// BC_Import under the program directory, or its folder `subfolder` (both
// matched without regard to case), whether or not it is there.
QString ImportFolderPath(const QString& subfolder = QString());

// True when `path` lies below BC_Import of the program directory.
bool InImportFolder(const QString& path);

// False, once the user is told which link it is, when `path` lies below
// BC_Import and the way to it from the program directory passes a link.
// Paths elsewhere pass.
bool ImportWayIsClear(const QString& path);

// Replaces `path` with `bytes` as platform::WriteFileAtomically does (a link
// at the file's name is written through), once the way to it is clear; the
// folders missing on the way are made. A path outside BC_Import is written
// as WriteFileAtomically writes it. Files the user names in a file dialog go
// through here too: the dialogs start in the project's folder, which is
// BC_Import for an imported project.
platform::WriteResult WriteImportFile(const QString& path, const QByteArray& bytes);
// The same, for contents written piece by piece.
platform::WriteResult WriteImportFile(const QString& path, const platform::FileFiller& fill);

// WriteImportFile for a file a window rewrites whole, as
// platform::RewriteKnownFile writes it. When the file was changed on disk
// since the window read or last wrote it, the user is asked first (`what`
// names it): Overwrite writes it (and asks again should it change once more
// while the box is open); Cancel writes nothing and says so; Save As, offered
// when `saveAs` is given, writes nothing here and sets *saveAs for the caller
// to run. Either leaves the file and `known` as they were: Changed.
platform::WriteResult RewriteImportFile(const QString& path, const QByteArray& bytes,
                                        platform::KnownFile& known, const QString& what,
                                        bool* saveAs = nullptr);

// Replaces the files together as platform::ReplaceFilesTogether does, each of
// them below `importFolder`, whose own way from its parent counts too.
platform::WriteResult ReplaceImportFiles(const std::vector<std::pair<QString, QByteArray>>& files,
                                         platform::LinkTarget links,
                                         const QString& importFolder = ImportFolderPath());

// Removes the file `path`, once the way to it is clear; true when it is gone.
bool RemoveImportFile(const QString& path);

// Renames the file `from` to `to`, once the way to each is clear.
bool RenameImportFile(const QString& from, const QString& to);

// Makes `importFolder` and its folder `subfolder` where nothing is under their
// names. Nothing is made through a link, and nothing is said: whatever is
// there stays as it is, and the writes above refuse a link when they come.
void MakeImportFolder(const QString& subfolder, const QString& importFolder = ImportFolderPath());

// Puts BC_Import (and its Satelliten) back in order after a fetch or an
// archive import that was cut short while it put its files in place (the
// program killed): the old files whole, or, when every new file was already
// in place, the new ones. Run at start-up, before anything is read from there.
void RecoverImportFolder();

} // namespace project
