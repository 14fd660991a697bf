// Replays the corpora of the DOM parser and card reader fuzz targets (hostile
// documents found or written by hand) under the sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/card_xml_fuzz.cpp"
#include "fuzz/xml_dom_fuzz.cpp"

#include "project/project_record.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void Replay(const char* corpus, int (*run)(const uint8_t*, std::size_t)) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/") + corpus);
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        project::ResetProject();
        EXPECT_EQ(run(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())), 0);
    }
}

TEST(XmlCorpus, DomParserReplaysWithoutFault) {
    Replay("xml_dom", xml_dom_fuzz::Run);
}

TEST(XmlCorpus, CardReaderReplaysWithoutFault) {
    Replay("card_xml", card_xml_fuzz::Run);
}

} // namespace
