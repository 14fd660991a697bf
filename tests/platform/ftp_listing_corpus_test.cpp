// Replays the fuzz corpus of the FTP listing reader under the sanitizers of
// the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/ftp_listing_fuzz.cpp"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(FtpListingCorpus, ReplaysWithoutFault) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/ftp_listing"));
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(
            ftp_listing_fuzz::Run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
            0);
    }
}
