// Replays the controller-session fuzz corpus (status, login and file answers
// that are cut short, too long, for another command or without checksum)
// over loopback TCP under the sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/controller_session_fuzz.cpp"
#include "tests/link/link_fixture.h"

TEST(ControllerSessionCorpus, ReplaysWithoutFault) {
    link_test::ReplayCorpus("controller_session", [](const uint8_t* input, size_t size) {
        return controller_session_fuzz::Run(input, size);
    });
}

// The hand-made seeds reach as far as they were written to.
TEST(ControllerSessionCorpus, SeedsReachTheirResult) {
    const struct {
        const char* seed;
        int result;
    } cases[] = {
        {"fetch_valid", 0},
        {"replacements_then_no_project", bus::kResultFileError},
        {"fetch_parent_folder", 1},
        {"project_file_missing", bus::kResultNothingToImport},
        {"block_shorter_than_size", bus::kResultTransferDamaged}, // a damaged transfer, no refusal
        {"status_cut_short", bus::kResultNoConnection},
        {"login_for_other_command", bus::kResultLoginTimeout},
        {"updates_active", bus::kResultUpdatesActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        QFile file(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/controller_session/") + c.seed);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        project::ResetProject();
        controller_session_fuzz::Run(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     size_t(bytes.size()));
        EXPECT_EQ(controller_session_fuzz::lastResult, c.result);
    }
}
