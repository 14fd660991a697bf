// Replays the reader's fuzzing corpus (seeds and every crash or unstable
// round trip found) so that a fixed fault stays fixed.
#include "fuzz/project_round_trip.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project_file_fixture.h"

#include <QDir>
#include <QFile>

using namespace project;

namespace {

TEST(ProjectFileCorpus, EveryFileLoadsOrIsRefused) {
    const QDir corpus(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_file"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    project_file_fixture::AnyBoxes boxes;
    int loaded = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ResetProject();
        QByteArray first;
        QByteArray second;
        const auto outcome = project_round_trip::LoadSaveLoadSave(file.readAll(), &first, &second);
        if (outcome == project_round_trip::Outcome::Refused) continue;
        ++loaded;
        EXPECT_EQ(outcome, project_round_trip::Outcome::Stable);
        EXPECT_TRUE(first.startsWith("[Projektdaten]\r\n"));
        EXPECT_EQ(first, second);
    }
    FileHooks() = {};
    EXPECT_GT(loaded, 0); // the seeds are real project files
}

} // namespace
