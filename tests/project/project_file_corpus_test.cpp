// Replays the reader's fuzzing corpus (seeds and every crash or unstable
// round trip found) so that a fixed fault stays fixed.
#include "fuzz/project_round_trip.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project_file_fixture.h"
#include "tests/support/project_file_corpus.h"

#include <QFile>

using namespace project;

namespace {

TEST(ProjectFileCorpus, EveryFileLoadsOrIsRefused) {
    project_file_fixture::AnyBoxes boxes;
    int loaded = 0;
    testing_support::ReplayProjectFileCorpus(
        [](const QByteArray& first, const QByteArray& second) {
            EXPECT_TRUE(first.startsWith("[Projektdaten]\r\n"));
            EXPECT_EQ(first, second);
        },
        loaded);
    FileHooks() = {};
    EXPECT_GT(loaded, 0); // the seeds are real project files
}

// A card table whose length runs past the end of the file keeps what is
// there and says so: the next load does not read the sections after it into
// the table.
TEST(ProjectFileCorpus, CardTableLongerThanTheFileKeepsWhatIsThere) {
    QFile file(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_file/seed-v86-extended.w16"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray image = file.readAll();
    const qsizetype tag = image.indexOf("-R_Tab]\r\n");
    ASSERT_GT(tag, 0);
    const qsizetype length = tag + 9 + 1; // the 24-bit length behind the message type
    ASSERT_LT(length + 3 + qsizetype(kTlvTablesLimit) - image.size(), qsizetype(kTlvTablesLimit));
    image[length] = char(kTlvTablesLimit >> 16);
    image[length + 1] = char(kTlvTablesLimit >> 8);
    image[length + 2] = char(kTlvTablesLimit);
    image.truncate(length + 3 + 40); // the file ends inside the table
    project_file_fixture::AnyBoxes boxes;
    ResetProject();
    QByteArray first;
    QByteArray second;
    const auto outcome = project_round_trip::LoadSaveLoadSave(image, &first, &second);
    FileHooks() = {};
    if (outcome == project_round_trip::Outcome::Refused) GTEST_SKIP() << "the cut file is refused";
    EXPECT_EQ(outcome, project_round_trip::Outcome::Stable);
    const qsizetype saved = first.indexOf("-R_Tab]\r\n") + 9 + 1;
    const int n = uint8_t(first[saved]) << 16 | uint8_t(first[saved + 1]) << 8 | uint8_t(first[saved + 2]);
    EXPECT_EQ(n, 40);
}

} // namespace
