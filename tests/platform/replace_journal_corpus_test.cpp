// Replays the fuzz corpus of the journal of files replaced together under the
// sanitizers of the test build: no journal changes a file outside its folder.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/replace_journal_fuzz.cpp"

#include <gtest/gtest.h>

TEST(ReplaceJournalCorpus, ReplaysWithoutFault) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/replace_journal"));
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const auto previous = platform::SetMessageBoxHandler({});
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(replace_journal_fuzz::Run(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            size_t(bytes.size())),
                  0);
    }
    platform::SetMessageBoxHandler(previous);
}
