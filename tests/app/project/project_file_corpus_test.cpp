// Replays the reader's fuzzing corpus (seeds and every crash found) so that a
// fixed crash stays fixed.
#include "app/project/project_file.h"
#include "app/project/project_record.h"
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
        if (LoadProjectImage(file.readAll(), QStringLiteral("corpus.w16")) == 1) {
            ++loaded;
            QByteArray written;
            EXPECT_TRUE(BuildProjectImage(written, 0));
            EXPECT_TRUE(written.startsWith("[Projektdaten]\r\n"));
        }
    }
    EXPECT_GT(loaded, 0); // the seeds are real project files
}

} // namespace
