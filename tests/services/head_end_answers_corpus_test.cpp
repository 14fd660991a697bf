// Replays the fuzz corpus of the log-book and head-end status answers (cut
// short, too long, busy, for another device) through a pseudo-terminal under
// the sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/head_end_answers_fuzz.cpp"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QByteArray Seed(const QString& name) {
    QFile file(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/head_end_answers/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

int RunSeed(const QByteArray& bytes) {
    project::ResetProject();
    return head_end_answers_fuzz::Run(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      size_t(bytes.size()));
}

TEST(HeadEndAnswersCorpus, ReplaysWithoutFault) {
    const QStringList files =
        QDir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/head_end_answers")).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(RunSeed(Seed(name)), 0);
    }
}

// The hand-made seeds reach as far as they were written to.
TEST(HeadEndAnswersCorpus, SeedsReachTheirResult) {
    RunSeed(Seed("log_classic"));
    EXPECT_EQ(head_end_answers_fuzz::lastEntries, 2);
    RunSeed(Seed("log_four_input"));
    EXPECT_EQ(head_end_answers_fuzz::lastEntries, 2);
    RunSeed(Seed("log_busy"));
    EXPECT_EQ(head_end_answers_fuzz::lastEntries, 0);
    RunSeed(Seed("status_w16"));
    EXPECT_EQ(head_end_answers_fuzz::lastTemperature, 45);
    RunSeed(Seed("status_splitter"));
    EXPECT_EQ(head_end_answers_fuzz::lastTemperature, 40);
}

} // namespace
