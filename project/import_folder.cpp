#include "project/import_folder.h"

#include "platform/files.h"
#include "project/project_state.h"

namespace project {

void RecoverImportFolder() {
    if (programDirectory.isEmpty()) return;
    const QString import = platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import"));
    platform::RecoverReplacedFiles(import);
    platform::RecoverReplacedFiles(platform::ResolveCaseInsensitive(import, QStringLiteral("Satelliten")),
                                   import);
}

} // namespace project
