// Replays the answer-check fuzz corpus (hostile answers found or written by
// hand) under the sanitizers of the test build.
#include "fuzz/answer_check_fuzz.cpp"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(AnswerCorpus, ReplaysWithoutFault) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/answer_check"));
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        project::ResetProject();
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
            0);
    }
}
