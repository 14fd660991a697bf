// Replays the fuzz corpus of the archive import under the sanitizers of the
// test build.
#define LLVMFuzzerTestOneInput ProjectArchiveFuzzOneInput
#include "fuzz/project_archive_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

TEST(ProjectArchiveCorpus, ReplaysWithoutFault) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_archive"));
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(ProjectArchiveFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                             size_t(bytes.size())),
                  0);
    }
}
