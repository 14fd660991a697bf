// Replays the fuzz corpus of the small files and texts taken from outside (the
// LCN table, Karten.cfg, the remote-start file, the command line) under the
// sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/workstation_files_fuzz.cpp"

#include "project/card_catalogue.h"
#include "project/project_record.h"

#include <gtest/gtest.h>

TEST(WorkstationFilesCorpus, ReplaysWithoutFault) {
    // The path is built from the source directory, so the test does not depend on where it is
    // started.
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/workstation_files"));
    const auto files = dir.entryList(QDir::Files);
    // A missing or empty folder would otherwise let the loop run zero times and the test pass
    // without replaying anything.
    ASSERT_FALSE(files.isEmpty());
    using namespace project;
    // These settings are globals shared with other tests in the process, so they are saved here
    // and put back after the replay.
    const QString savedDirectory = programDirectory;
    const int savedFlags[] = {serviceControls, openOverviewAtStart, allCardTypes,
                              singleStep,      remoteStartPending,  loginAutoConfirm};
    char savedTexts[5][16];
    char* texts[5] = {interfaceName, interfaceName2, controllerIp, controllerUser, controllerPassword};
    // The sizes are taken from the arrays themselves, because sizeof on an element of texts would
    // give the size of a pointer. Each must fit the 16 bytes of its row in savedTexts.
    const std::size_t sizes[5] = {sizeof interfaceName, sizeof interfaceName2, sizeof controllerIp,
                                  sizeof controllerUser, sizeof controllerPassword};
    for (int i = 0; i < 5; ++i)
        std::memcpy(savedTexts[i], texts[i], sizes[i]);
    const auto previous = platform::SetMessageBoxHandler({});
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Starts each input from an empty project, so a failure depends less on the files replayed
        // before it.
        project::ResetProject();
        EXPECT_EQ(workstation_files_fuzz::Run(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              size_t(bytes.size())),
                  0);
    }
    ResetCardCatalogue();
    ResetProject();
    projectPath.clear();
    programDirectory = savedDirectory;
    serviceControls = savedFlags[0];
    openOverviewAtStart = savedFlags[1];
    allCardTypes = savedFlags[2];
    singleStep = savedFlags[3];
    remoteStartPending = savedFlags[4];
    loginAutoConfirm = savedFlags[5];
    for (int i = 0; i < 5; ++i)
        std::memcpy(texts[i], savedTexts[i], sizes[i]);
    platform::SetMessageBoxHandler(previous);
}
