#pragma once
// Moving the project to and from the networked bus controller: the file list
// first, then the project file, its satellite databases, its LCN files and
// the channel table. No window: boxes go through the platform layer.
#include "project/project_file_info.h"

#include <functional>

// The file list of the last send or fetch.
extern project::ProjectFileInfo projectFileInfo;

// `progress` (may be empty) gets the positions 40 and 50, then -1 for each
// further file. 0 success, 1 bad project file name or local file error,
// else the session result of the first failing transfer.
int SendProjectToBusController(const std::function<void(int)>& progress = {});

// Fetches the controller's project into BC_Import, whose files change only
// when every file has come whole. 0 success, 1 local file error or a file
// list that names no plain files, 262 no project on the controller, 263 the
// project file itself is missing, else a session result. `projectFile` (may
// be null) gets the path the project was written to: an existing file whose
// name differs only in case keeps its name.
int FetchProjectFromBusController(QString* projectFile = nullptr);
