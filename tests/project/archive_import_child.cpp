// Imports a project archive as File > "Import project archive" does, and ends
// itself as kill -9 would just before step N of putting the files in place.
// Arguments: the archive, the import folder, N. Exit status 0 when the import
// went through without reaching step N; it then prints how many steps it took.
#include "project/project_archive.h"
#include "tests/support/kill_at_step.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    testing_support::KillBeforeReplaceStep(std::atoi(argv[3]));
    const auto result =
        project::ImportProjectArchive(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (result.status != project::ArchiveImportStatus::Ok) return 1;
    std::printf("%d\n", testing_support::ReplaceStepReached());
    return 0;
}
