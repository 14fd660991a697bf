// Replays the project-file corpus with the card sections as the program reads
// and writes them: every file that loads saves, loads and saves again to the
// same bytes and the same records.
#include "fuzz/project_round_trip.h"
#include "link/card_section_codec.h"
#include "project/extended_sections.h"
#include "tests/project/project_file_fixture.h"

#include <QDir>
#include <QFile>

using namespace project;

namespace {

TEST(ProjectFileCodecCorpus, EveryFileThatLoadsSavesStably) {
    const QDir corpus(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_file"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    bus::InstallCardSectionCodec();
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
        if (first != second) {
            qsizetype at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at])
                ++at;
            ADD_FAILURE() << "first difference at byte " << at << " of " << first.size();
        }
    }
    SetExtendedSectionCodec(nullptr);
    FileHooks() = {};
    ResetProject();
    EXPECT_GT(loaded, 0);
}

} // namespace
