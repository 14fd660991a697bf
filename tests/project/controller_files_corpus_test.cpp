// Replays the fuzz corpus of the controller's files (the project's file list
// and the replacement list) under the sanitizers of the test build.
#include "fuzz/controller_files_fuzz.cpp"

#include <gtest/gtest.h>

TEST(ControllerFilesCorpus, ReplaysWithoutFault) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/controller_files"));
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
