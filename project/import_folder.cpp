#include "project/import_folder.h"

#include "platform/files.h"
#include "project/project_state.h"

namespace project {

void RecoverImportFolder() {
    if (programDirectory.isEmpty()) return;
    const QString import = platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import"));
    // The import folder itself is on the way as the folders in it are.
    platform::RecoverReplacedFiles(import, programDirectory);
    platform::RecoverReplacedFiles(platform::ResolveCaseInsensitive(import, QStringLiteral("Satelliten")),
                                   programDirectory);
}

} // namespace project
