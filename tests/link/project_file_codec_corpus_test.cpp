// Replays the project-file corpus with the card sections as the program reads
// and writes them: every file that loads saves, loads and saves again to the
// same bytes and the same records.
#include "link/card_section_codec.h"
#include "project/extended_sections.h"
#include "tests/project/project_file_fixture.h"
#include "tests/support/project_file_corpus.h"

using namespace project;

namespace {

TEST(ProjectFileCodecCorpus, EveryFileThatLoadsSavesStably) {
    bus::InstallCardSectionCodec();
    project_file_fixture::AnyBoxes boxes;
    int loaded = 0;
    testing_support::ReplayProjectFileCorpus(
        [](const QByteArray& first, const QByteArray& second) {
            if (first == second) return;
            qsizetype at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at])
                ++at;
            ADD_FAILURE() << "first difference at byte " << at << " of " << first.size();
        },
        loaded);
    SetExtendedSectionCodec(nullptr);
    FileHooks() = {};
    ResetProject();
    EXPECT_GT(loaded, 0);
}

} // namespace
