// The bus-controller session against the simulated controller over loopback TCP.
#include "tests/link/link_fixture.h"

#include "link/bus_controller_transfer.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_file_info.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/controller_session.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/simulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using link_test::Bytes;
using project::Header;
using testing_support::ScriptedMessageBoxes;

namespace {

QByteArray Pattern(int size, int seed = 7) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

class SessionTest : public link_test::LinkTest {
public: // the case tables arrange through these
    void SetUp() override {
        LinkTest::SetUp();
        // No desktop key store in tests: nothing is remembered.
        previousStore_ = platform::SetKeyStoreBackend({[](const QString&, QString*) { return false; },
                                                       [](const QString&, const QString&) { return false; },
                                                       [](const QString&) { return false; }});
        QString error;
        auto description = headend_sim::ParseDescription("unit 1 model=0x6005\n  card 1 type=0x20\n", &error);
        ASSERT_TRUE(description) << error.toStdString();
        sim_ = std::make_unique<headend_sim::Simulator>(std::move(*description));
        server_ = std::make_unique<headend_sim::ControllerServer>(&sim_->bus());
        server_->accounts.insert("installer", "secret7");
        ASSERT_TRUE(server_->Listen());
        bus::controllerPort = server_->Port();
        bus::InstallTcpTransport();

        Header().busControllerPresent = 1;
        Header().controlByTcpIp = 1;
        Header().busAddress[0] = 1;
        project::BusController().controllerType = 3;
        platform::SetFieldText(Header().controllerIp, "127.0.0.1");
        platform::SetFieldText(Header().controllerUser, "installer");
        password_ = "secret7";
        cancelDialog_ = false;
        bus::LoginDialogMembers() = {};
        bus::SetLoginDialog([this](bus::LoginMembers& m) {
            ++dialogs_;
            if (cancelDialog_) return false;
            m.password = password_;
            return true;
        });
        bus::controllerProjectId = 0;
        bus::timeSharedNotice.clear();
        bus::sessionCloseRequest = 0;
        project::projectIdCheckArmed = 0;
        project::webReplacementsActive = 0;
    }
    void TearDown() override {
        bus::CloseSession();
        bus::SetLoginDialog(nullptr);
        bus::SetTcpTransport(nullptr);
        bus::controllerPort = 2001;
        server_.reset();
        sim_.reset();
        platform::SetKeyStoreBackend(previousStore_);
        LinkTest::TearDown();
    }
    QString Imported(const QString& name) const { return programDir_.path() + "/BC_Import/" + name; }
    void WriteProgramFile(const QString& name, const QByteArray& bytes) const {
        QFile file(programDir_.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<headend_sim::Simulator> sim_;
    std::unique_ptr<headend_sim::ControllerServer> server_;
    platform::KeyStoreBackend previousStore_;
    QString password_;
    bool cancelDialog_ = false;
    int dialogs_ = 0;
};

TEST_F(SessionTest, LoginOpensTheSessionOnce) {
    EXPECT_EQ(bus::LoginToBusController(), 0);
    EXPECT_TRUE(bus::SessionOpen());
    EXPECT_EQ(server_->Logins(), 1);
    EXPECT_EQ(server_->LoginUsers(), QStringList{"installer"});
    EXPECT_EQ(project::projectIdCheckArmed, 1);
    EXPECT_EQ(project::webReplacementsActive, 0); // the controller keeps no replacement list
    // An open session is used as it is.
    EXPECT_EQ(bus::LoginToBusController(), 0);
    EXPECT_EQ(dialogs_, 1);
    EXPECT_EQ(server_->Connections(), 1);
}

TEST_F(SessionTest, EachRefusalClosesTheSessionAndNoTelegramGoesOut) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> arrange;
        int result;
        const char* box; // empty: none
    };
    const Case cases[] = {
        {"wrong password", [](SessionTest& t) { t.password_ = "guess"; }, bus::kResultLoginRefused,
         "User name or password invalid!"},
        {"login refused", [](SessionTest& t) { t.server_->faults.refuseLogin = true; },
         bus::kResultLoginRefused, "User name or password invalid!"},
        {"updates", [](SessionTest& t) { t.server_->statusFlags = 0x01; }, bus::kResultUpdatesActive,
         "Updates active!\n\nPlease retry later!"},
        {"replacements", [](SessionTest& t) { t.server_->statusFlags = 0x04; },
         bus::kResultReplacementsActive,
         "Initializations or replacements are active!\n\nPlease retry later!"},
        {"newer program required",
         [](SessionTest& t) {
             t.server_->minimumVersion = {7, 11, 0};
         },
         bus::kResultVersionMismatch, "Please use a Trimvo software version > 7.11!"},
        {"dialog cancelled", [](SessionTest& t) { t.cancelDialog_ = true; }, bus::kResultLoginCancelled, ""},
        {"nobody listening", [](SessionTest&) { bus::controllerPort = 1; }, bus::kResultNoConnection,
         "No connection to (127.0.0.1 - Port 1)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); // each case starts afresh
        SetUp();
        c.arrange(*this);
        ScriptedMessageBoxes boxes;
        if (*c.box) boxes.Expect(c.box);
        EXPECT_EQ(bus::LoginToBusController(), c.result);
        EXPECT_FALSE(bus::SessionOpen());
        boxes.Verify();

        // A telegram asks for the login again and is not sent when it fails.
        if (*c.box) boxes.Expect(c.box);
        // No connection is the transaction's own result: it offers a retry.
        if (c.result == bus::kResultNoConnection)
            boxes.Expect("No connection to (127.0.0.1)!\n\nRetry?", platform::IDNO, "Interface Error!");
        sim_->bus().ClearReceived();
        EXPECT_EQ(bus::SendTelegram(0x00, 0, 0, nullptr, 1), c.result);
        EXPECT_TRUE(sim_->bus().Received().isEmpty());
        boxes.Verify();
    }
}

TEST_F(SessionTest, AcceptsTheProgramsOwnVersion) {
    server_->minimumVersion = {7, 10, 99}; // the build number does not count
    EXPECT_EQ(bus::LoginToBusController(), 0);
}

TEST_F(SessionTest, TimeSharedChannelAndProjectIdentityAreAsked) {
    server_->statusFlags = 0x02;
    server_->nextSwitching = "311220241830";
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Next time-shared RF-Channel at the 31.12.2024 at 18:30 !", platform::IDNO);
        EXPECT_EQ(bus::LoginToBusController(), bus::kResultLoginDeclined);
        EXPECT_FALSE(bus::SessionOpen());
        EXPECT_EQ(server_->Logins(), 0);
    }
    server_->statusFlags = 0;
    server_->projectId = 0x00C0FFEE;
    Header().projectId = 0x1234;
    project::projectIdCheckArmed = 1;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Attention, the local open project differs from\nthe project stored on the ZL-4!",
                     platform::IDNO);
        EXPECT_EQ(bus::LoginToBusController(), bus::kResultLoginDeclined);
        EXPECT_EQ(bus::controllerProjectId, 0x00C0FFEEu);
        EXPECT_FALSE(bus::SessionOpen());
    }
    Header().projectId = 0x00C0FFEE;
    EXPECT_EQ(bus::LoginToBusController(), 0);
}

TEST_F(SessionTest, GatewayConnectsWithoutStatusAndLogin) {
    server_->accounts.clear();
    project::BusController().controllerType = 2;
    project::BusController().modemType = 2;
    platform::SetFieldText(Header().controllerUser, "");
    EXPECT_EQ(bus::LoginToBusController(), 0);
    EXPECT_TRUE(server_->LoginUsers().isEmpty());
}

TEST_F(SessionTest, ExportThenImportGivesTheSameBytes) {
    // Block edges: one block, one byte over, several blocks, empty.
    for (int size : {1017, 1018, 5000, 0}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = Pattern(size, size);
        const QString name = QStringLiteral("data%1.bin").arg(size);
        WriteProgramFile(name, bytes);
        ASSERT_EQ(bus::TransferFileWithBusController(1, 0, name, false), 0);
        EXPECT_EQ(server_->File(name), bytes);
        if (size == 0) continue;
        ASSERT_EQ(bus::TransferFileWithBusController(0, 0, name, false), 0);
        QFile imported(Imported(name));
        ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
        EXPECT_EQ(imported.readAll(), bytes);
    }
    EXPECT_EQ(server_->Logins(), 1);
}

TEST_F(SessionTest, MissingFilesAreFailures) {
    {
        ScriptedMessageBoxes boxes; // quiet: no box
        EXPECT_EQ(bus::TransferFileWithBusController(0, 2, "replace_status.txt", true),
                  bus::kResultNothingToImport);
    }
    ScriptedMessageBoxes boxes;
    boxes.Expect("The file \"nothing.sat\" to be imported cannot be read by the bus controller!");
    EXPECT_EQ(bus::TransferFileWithBusController(0, 1, "nothing.sat", false), bus::kResultNothingToImport);
    EXPECT_FALSE(QFile::exists(Imported("Satelliten/nothing.sat")));
    boxes.Expect("File to be exported cannot be opened!");
    EXPECT_EQ(bus::TransferFileWithBusController(1, 1, "absent.sat", false), 1);
    server_->faults.refuseOpen = true;
    EXPECT_EQ(bus::TransferFileWithBusController(0, 0, "x.dat", false), bus::kResultFileError);
}

TEST_F(SessionTest, HostileNamesAreRefusedBeforeAnythingMoves) {
    for (const char* name : {"../outside.w16", "sub/inner.dat", "C:evil", "..", ""}) {
        SCOPED_TRACE(name);
        ScriptedMessageBoxes boxes;
        boxes.Expect("File to be imported cannot be saved!");
        EXPECT_EQ(bus::TransferFileWithBusController(0, 0, name, false), 1);
    }
    EXPECT_FALSE(QFile::exists(programDir_.path() + "/outside.w16"));
    EXPECT_EQ(server_->Connections(), 0);
}

TEST_F(SessionTest, SplitAnswersAreAssembled) {
    server_->faults.splitAnswers = true;
    server_->PutFile("big.dat", Pattern(2500));
    ASSERT_EQ(bus::TransferFileWithBusController(0, 0, "big.dat", false), 0);
    QFile imported(Imported("big.dat"));
    ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
    EXPECT_EQ(imported.readAll(), Pattern(2500));
    // Telegrams too.
    EXPECT_EQ(bus::SendTelegram(0x00, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(project::Card(0, 0).cardType, 0x20);
}

TEST_F(SessionTest, DroppedConnectionFailsAndKeepsTheLocalFile) {
    QDir().mkpath(programDir_.path() + "/BC_Import");
    QFile old(Imported("project.w16"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old project");
    old.close();
    server_->PutFile("project.w16", Pattern(4000));
    server_->faults.dropAfterBlocks = 2;
    EXPECT_NE(bus::TransferFileWithBusController(0, 0, "project.w16", false), 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old project"));
    EXPECT_EQ(QDir(programDir_.path() + "/BC_Import").entryList(QDir::Files), QStringList{"project.w16"});
    EXPECT_EQ(bus::sessionCloseRequest, 1);
}

// A controller that answers a block twice, the copy at once or so late that
// it is taken for the next block's answer, and refuses the last block: the
// export fails (a write block's answer names no block, so only the answer
// that should not be there shows it) and the next file is not blamed.
TEST_F(SessionTest, RepeatedBlockAnswerFailsItsOwnFile) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "copy late" : "copy at once");
        TearDown();
        SetUp();
        WriteProgramFile("three.bin", Pattern(2500)); // blocks 0, 1, 2
        WriteProgramFile("next.bin", Pattern(1500, 2));
        server_->faults.repeatBlock = 1;
        server_->faults.repeatLate = late;
        server_->faults.refuseBlock = 2;
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_EQ(bus::TransferFileWithBusController(1, 0, "three.bin", false), bus::kResultTransferDamaged);
        EXPECT_FALSE(server_->HasFile("three.bin"));
        // The session is in step again: the next file gets its own answers.
        server_->faults = {};
        EXPECT_EQ(bus::TransferFileWithBusController(1, 0, "next.bin", false), 0);
        EXPECT_EQ(server_->File("next.bin"), Pattern(1500, 2));
    }
}

// Answers that are not the ones asked for fail an import, and the file of
// the same name in BC_Import stays as it was, with nothing beside it.
TEST_F(SessionTest, StrayReadAnswersFailTheImportAndKeepTheLocalFile) {
    const struct {
        const char* name;
        std::function<void(headend_sim::ControllerFaults&)> arrange;
    } cases[] = {
        {"the block before's offset and data", [](auto& f) { f.staleBlock = 2; }},
        {"every file answer twice", [](auto& f) { f.repeatCommands = "\xD9\xDA\xDB"; }},
        // The copy of block 0 (offset 0, as from a controller that echoes no
        // offset) is taken for block 1; block 1's own answer then waits.
        {"read answers twice, the copies late",
         [](auto& f) {
             f.repeatCommands = "\xDA";
             f.repeatLate = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QDir().mkpath(programDir_.path() + "/BC_Import");
        QFile old(Imported("project.w16"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old project");
        old.close();
        server_->PutFile("project.w16", Pattern(4000)); // blocks 0-3
        c.arrange(server_->faults);
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_EQ(bus::TransferFileWithBusController(0, 0, "project.w16", false),
                  bus::kResultTransferDamaged);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old project"));
        old.close();
        EXPECT_EQ(QDir(programDir_.path() + "/BC_Import").entryList(QDir::Files), QStringList{"project.w16"});
    }
}

// An answer that comes after its wait ended fails that command only: it is
// dropped before the next request, which gets its own answer.
TEST_F(SessionTest, LateBlockAnswerPutsNoLaterCommandBehind) {
    server_->PutFile("late.dat", Pattern(2500, 3));
    server_->PutFile("next.dat", Pattern(1500, 5));
    server_->faults.delayBlock = 1;
    server_->faults.delayMs = int(6500 * platform::AnswerWaitScale());
    EXPECT_NE(bus::TransferFileWithBusController(0, 0, "late.dat", false), 0);
    platform::PumpEventsFor(server_->faults.delayMs); // the late answer arrives meanwhile
    ASSERT_EQ(bus::TransferFileWithBusController(0, 0, "next.dat", false), 0);
    QFile imported(Imported("next.dat"));
    ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
    EXPECT_EQ(imported.readAll(), Pattern(1500, 5));
    EXPECT_FALSE(QFile::exists(Imported("late.dat")));
}

// A block's data starts at byte 9; bytes 6-8 of the answer hold the offset,
// or zeros on a controller that does not echo it.
TEST_F(SessionTest, ImportTakesBlocksWithTheirOffsetOrZeros) {
    server_->PutFile("big.dat", Pattern(2500, 9));
    for (bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "zeros" : "echo");
        bus::CloseSession(); // a controller of its own
        server_->faults.zeroBlockOffset = zero;
        QFile::remove(Imported("big.dat"));
        ASSERT_EQ(bus::TransferFileWithBusController(0, 0, "big.dat", false), 0);
        QFile imported(Imported("big.dat"));
        ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
        EXPECT_EQ(imported.readAll(), Pattern(2500, 9));
    }
}

// Delays of a late answer, from just after a late copy up to the whole
// answer wait, in the controller's milliseconds.
constexpr int kLateAnswerDelaysMs[] = {100, 350, 700, 2000, 5500};

// The controller answers block 0 of a two-block file, sends a copy of that
// answer 100 ms later, and then answers block 1 late (`refused`: with a
// refusal). Waits are scaled alike, so that events come in the order they
// would on the wire.
void CopyOfBlock0ThenLateBlock1(headend_sim::ControllerFaults& f, const char* file, int delayMs,
                                bool refused) {
    platform::SetWaitScale(platform::AnswerWaitScale());
    const double scale = platform::AnswerWaitScale();
    f = headend_sim::ControllerFaults::LateCopyOfFirstBlock(file, int(100 * scale), int(delayMs * scale),
                                                            refused);
}

// The copy is taken for block 1's answer, and the refusal comes after any
// wait for more answers: only what the controller reports to hold shows
// that the file is not there. So too when block 1 never got there.
TEST_F(SessionTest, ExportFailsWhenALateCopyStandsForTheLastBlock) {
    WriteProgramFile("lcn_database.dat", Pattern(1255));
    std::vector<std::pair<QString, std::function<void()>>> cases;
    for (int delay : kLateAnswerDelaysMs)
        cases.emplace_back(QStringLiteral("refused after %1 ms").arg(delay), [this, delay] {
            CopyOfBlock0ThenLateBlock1(server_->faults, "lcn_database.dat", delay, true);
        });
    cases.emplace_back("never answered", [this] {
        CopyOfBlock0ThenLateBlock1(server_->faults, "lcn_database.dat", 0, false);
        server_->faults.delayBlock = -1;
        server_->faults.ignoreBlock = 1;
    });
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name.toStdString());
        bus::CloseSession();
        arrange();
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_NE(bus::TransferFileWithBusController(1, 0, "lcn_database.dat", false), 0);
        EXPECT_FALSE(server_->HasFile("lcn_database.dat"));
    }
    // Stored in full, it counts.
    server_->faults = {};
    EXPECT_EQ(bus::TransferFileWithBusController(1, 0, "lcn_database.dat", false), 0);
    EXPECT_EQ(server_->File("lcn_database.dat"), Pattern(1255));
}

// On an import the copy of block 0 carries more than the last block holds:
// it is no answer to it, at every delay of the block's own answer, and the
// local file stays as it was.
TEST_F(SessionTest, ImportRefusesALateCopyForTheLastBlock) {
    const QString local = Imported("Satelliten/lcn_database.dat");
    QDir().mkpath(QFileInfo(local).path());
    QFile old(local);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old database");
    old.close();
    server_->PutFile("lcn_database.dat", Pattern(1255));
    for (int delay : kLateAnswerDelaysMs) {
        SCOPED_TRACE(delay);
        bus::CloseSession();
        CopyOfBlock0ThenLateBlock1(server_->faults, "lcn_database.dat", delay, false);
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_EQ(bus::TransferFileWithBusController(0, 1, "lcn_database.dat", false),
                  bus::kResultTransferDamaged);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old database"));
        old.close();
    }
}

// A controller that has echoed an offset echoes them all: a block answered
// with zeros is then another block's answer, even one of the length asked
// for (a file of whole blocks, whose last block's answer comes late).
TEST_F(SessionTest, ZeroOffsetFromAControllerThatEchoesIsAStray) {
    server_->PutFile("first.dat", Pattern(2500, 1));
    server_->PutFile("whole.dat", Pattern(2 * 1017, 2));
    ASSERT_EQ(bus::TransferFileWithBusController(0, 0, "first.dat", false), 0); // offsets echoed
    CopyOfBlock0ThenLateBlock1(server_->faults, "whole.dat", 700, false);
    link_test::RefuseUnexpectedBoxes boxes;
    EXPECT_EQ(bus::TransferFileWithBusController(0, 0, "whole.dat", false), bus::kResultTransferDamaged);
    EXPECT_FALSE(QFile::exists(Imported("whole.dat")));
}

// The fetched project goes in place all at once, as every import writes: a
// link at a file's name in BC_Import is written through and stays a link.
TEST_F(SessionTest, FetchedProjectWritesThroughLinks) {
    project::ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    server_->PutFile("Hotel.w16", Pattern(3000, 1));
    server_->PutFile("Astra.sat", Pattern(1500, 2));
    QDir().mkpath(programDir_.path() + "/BC_Import");
    WriteProgramFile("kept.w16", "old");
    ASSERT_EQ(symlink(QFile::encodeName(programDir_.path() + "/kept.w16").constData(),
                      QFile::encodeName(Imported("Hotel.w16")).constData()),
              0);
    QString written;
    ASSERT_EQ(FetchProjectFromBusController(&written), 0);
    EXPECT_EQ(written, Imported("Hotel.w16"));
    EXPECT_TRUE(QFileInfo(Imported("Hotel.w16")).isSymLink());
    QFile kept(programDir_.path() + "/kept.w16");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), Pattern(3000, 1));
    QFile satellite(Imported("Satelliten/Astra.sat"));
    ASSERT_TRUE(satellite.open(QIODevice::ReadOnly));
    EXPECT_EQ(satellite.readAll(), Pattern(1500, 2));
}

// Each fetched file is held until the last has come, each no larger than an
// archive holds a file of its kind: one the controller announces larger is
// not read at all (its first block would be refused) and nothing is written.
TEST_F(SessionTest, FetchRefusesFilesLargerThanAnArchiveHoldsOfTheirKind) {
    const int kib = 1024;
    const struct {
        const char* name;
        const char* file; // the file announced larger, as it lands in BC_Import
        int size;
        bool taken;
    } cases[] = {
        {"a file list over 1 MB", "zl4_fileinfo.dat", 1024 * kib + 1, false},
        {"a satellite database over 256 KB", "Satelliten/Astra.sat", 256 * kib + 1, false},
        {"an LCN database over 1 MB", "Satelliten/lcn_database.dat", 1024 * kib + 1, false},
        {"a channel table over 1 MB", "PAL.tvn", 1024 * kib + 1, false},
        {"a satellite database of 256 KB", "Satelliten/Astra.sat", 256 * kib, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        project::ProjectFileInfo info;
        info.projectFileName = "Hotel.w16";
        info.satelliteNames = QStringList{"Astra"};
        info.fileNames = QStringList{"lcn_database.dat", "PAL.tvn"};
        const QMap<QString, QByteArray> files{{"zl4_fileinfo.dat", info.ToBytes()},
                                              {"Hotel.w16", Pattern(3000, 1)},
                                              {"Astra.sat", Pattern(1500, 2)},
                                              {"lcn_database.dat", Pattern(1200, 3)},
                                              {"PAL.tvn", Pattern(800, 4)}};
        for (auto f = files.begin(); f != files.end(); ++f)
            server_->PutFile(f.key(), f.value());
        const QString announced = QFileInfo(c.file).fileName();
        server_->PutFile(announced, Pattern(c.size, 5));
        ScriptedMessageBoxes boxes;
        if (c.taken) {
            ASSERT_EQ(FetchProjectFromBusController(), 0);
            QFile taken(Imported(c.file));
            ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
            EXPECT_EQ(taken.readAll(), Pattern(c.size, 5));
            continue;
        }
        server_->faults.blockFile = announced;
        server_->faults.refuseBlock = 0;
        boxes.Expect("File to be imported cannot be saved!\n\n (" +
                     QDir::toNativeSeparators(Imported(c.file)) + ")");
        EXPECT_EQ(FetchProjectFromBusController(), 1);
        boxes.Verify();
        EXPECT_FALSE(QDir(programDir_.path() + "/BC_Import").exists());
    }
}

// An import goes through the one writer: a device node in the import folder
// stays what it is, with one box that says so; a link to a file is written
// through.
TEST_F(SessionTest, ImportReplacesOnlyRegularFiles) {
    QDir().mkpath(programDir_.path() + "/BC_Import");
    server_->PutFile("node.dat", Pattern(100));
    const QByteArray node = QFile::encodeName(Imported("node.dat"));
    if (mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_EQ(mkfifo(node.constData(), 0666), 0);
    }
    struct stat before = {};
    ASSERT_EQ(stat(node.constData(), &before), 0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("This is no regular file; it was left unchanged."); // one box for the refusal
        EXPECT_NE(bus::TransferFileWithBusController(0, 0, "node.dat", false), 0);
        boxes.Verify();
    }
    struct stat after = {};
    ASSERT_EQ(stat(node.constData(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_rdev, before.st_rdev);

    WriteProgramFile("real.dat", "old");
    server_->PutFile("linked.dat", Pattern(100, 4));
    ASSERT_EQ(symlink(QFile::encodeName(programDir_.path() + "/real.dat").constData(),
                      QFile::encodeName(Imported("linked.dat")).constData()),
              0);
    ASSERT_EQ(bus::TransferFileWithBusController(0, 0, "linked.dat", false), 0);
    QFile real(programDir_.path() + "/real.dat");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), Pattern(100, 4));
}

TEST_F(SessionTest, TelegramsPassThroughTheSession) {
    EXPECT_EQ(bus::SendTelegram(0x00, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(project::Card(0, 0).cardType, 0x20);
    ASSERT_EQ(sim_->bus().Received().size(), 1);
    EXPECT_EQ(uint8_t(sim_->bus().Received()[0][3]), 1); // the unit's bus address
}

// The thread kept from running for the whole answer wait (a loaded
// machine): a wait limit of 0 ms stands for that moment. The answer the
// controller sent meanwhile still counts, on the first try.
TEST_F(SessionTest, AnswerThatCameWhileTheThreadWaitedForItsTurnCounts) {
    ASSERT_EQ(bus::SendTelegram(0x00, 0, 0, nullptr, 1), 0); // the session is open
    project::Card(0, 0).cardType = 0;
    link_test::RefuseUnexpectedBoxes boxes;
    platform::SetAnswerWaitScale(0);
    EXPECT_EQ(bus::SendTelegram(0x00, 0, 0, nullptr, 1), 0);
    platform::SetAnswerWaitScale(0.3);
    EXPECT_EQ(project::Card(0, 0).cardType, 0x20);
    EXPECT_EQ(sim_->bus().Received().size(), 2) << "asked once";
}

TEST_F(SessionTest, ReplacementListIsFetchedAtLogin) {
    server_->PutFile("replace_status.txt", "Card,1,2,2,3\nNote,9,9,9,9\nCard,17,8,4,1\n");
    ScriptedMessageBoxes boxes;
    boxes.Expect("of the following active replacements (Web-Interface):\n\n"
                 "Base unit Addr.001, Card #2 --> Base unit Addr. 002, Card #3\n"
                 "Base unit Addr.017, Card #8 --> Base unit Addr. 004, Card #1\n");
    EXPECT_EQ(bus::LoginToBusController(), 0);
    EXPECT_EQ(project::webReplacementsActive, 1);
    EXPECT_TRUE(QFile::exists(Imported("tmp/replace_status.txt")));
}

// BC_Import/tmp, or the import folder itself, a link to a folder elsewhere:
// the login neither removes the old replacement list there nor fetches a new
// one into it, and names the link.
TEST_F(SessionTest, ReplacementListGoesThroughNoLinkedFolder) {
    server_->PutFile("replace_status.txt", "Card,1,2,2,3\n");
    for (const QString& linked : {QStringLiteral("BC_Import/tmp"), QStringLiteral("bc_import")}) {
        SCOPED_TRACE(linked.toStdString());
        bus::CloseSession();
        QTemporaryDir outside;
        const QString old =
            outside.filePath(linked.contains(u'/') ? "replace_status.txt" : "tmp/replace_status.txt");
        QDir().mkpath(QFileInfo(old).path());
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Card,9,9,9,9\n");
        file.close();
        const QString link = programDir_.path() + "/" + linked;
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_TRUE(QFile::link(outside.path(), link));
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link), platform::IDOK,
                     QStringLiteral("File Error!"));
        EXPECT_EQ(bus::LoginToBusController(), 0);
        boxes.Verify();
        EXPECT_EQ(project::webReplacementsActive, 0);
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{linked.contains(u'/') ? "replace_status.txt" : "tmp"});
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("Card,9,9,9,9\n"));
        QFile::remove(link);
        QDir(Imported({})).removeRecursively();
    }
}

// A bare listener in place of the controller: records the program's frames
// (short ones only) and answers each with the hand-made frame given for its
// command.
class HandMadeController {
public:
    explicit HandMadeController(QHash<uint8_t, QByteArray> given) : answers(std::move(given)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        bus::controllerPort = server_.serverPort();
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = server_.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                buffer_ += peer->readAll();
                while (buffer_.size() >= 3 && buffer_.size() >= uint8_t(buffer_[2]) + 3) {
                    const QByteArray frame = buffer_.left(uint8_t(buffer_[2]) + 3);
                    buffer_.remove(0, frame.size());
                    frames << frame;
                    QList<QByteArray>& next = sequences[uint8_t(frame[4])];
                    peer->write(next.isEmpty() ? answers.value(uint8_t(frame[4])) : next.takeFirst());
                }
            });
        });
    }
    QList<QByteArray> frames;
    QHash<uint8_t, QByteArray> answers;
    // Answers given in turn before `answers` is used.
    QHash<uint8_t, QList<QByteArray>> sequences;

private:
    QTcpServer server_;
    QByteArray buffer_;
};

const QByteArray kStatusAnswer = QByteArray::fromHex("aa5505f2d6000033");        // no flags
const QByteArray kLoginAnswer = QByteArray::fromHex("aa5504f2d70033");           // accepted
const QByteArray kNothingToOpen = QByteArray::fromHex("aa5508f2d900000000002d"); // open: size 0

// An open answer: AA 55 08 F2 D9, the status, mode 0, the size in 24 bits,
// checksum.
QByteArray OpenAnswer(uint32_t size, uint8_t status = 0) {
    QByteArray a = QByteArray::fromHex("aa5508f2d9") + char(status) + char(0) + char(size >> 16) +
                   char(size >> 8) + char(size);
    unsigned sum = 0;
    for (int i = 2; i < a.size(); ++i)
        sum += uint8_t(a[i]);
    return a + char(-sum);
}

// A read answer with LEN `len` and offset 0 that carries `data` from byte 9,
// padded with 0xEE up to the checksum.
QByteArray ReadAnswer(uint8_t len, const QByteArray& data) {
    QByteArray a(len >= 0xF1 ? (len & 0x0F) * 128 + 3 : len + 3, '\xEE');
    a.replace(0, 9, QByteArray::fromHex("aa55") + char(len) + QByteArray::fromHex("f2da00000000"));
    const QByteArray carried = data.left(a.size() - 10);
    a.replace(9, carried.size(), carried);
    unsigned sum = 0;
    for (int i = 2; i < a.size() - 1; ++i)
        sum += uint8_t(a[i]);
    a[a.size() - 1] = char(-sum);
    return a;
}

// Frames worked out by hand from the frame table, so that a mistake shared by
// the program and the simulator still fails.
TEST_F(SessionTest, FramesOnTheWireMatchTheTable) {
    HandMadeController raw({
        {0xD6, kStatusAnswer},
        {0xD7, kLoginAnswer},
        {0xD9, QByteArray::fromHex("aa5508f2d900000000002d")}, // open: size 0
    });
    EXPECT_EQ(bus::LoginToBusController(), 0);
    const QList<QByteArray>& frames = raw.frames;
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], QByteArray::fromHex("55aa03f2d635"));
    const QByteArray login = frames[1];
    ASSERT_EQ(login.size(), 60);
    EXPECT_EQ(login.left(6), QByteArray::fromHex("55aa39f2d7fe"));
    EXPECT_EQ(login.mid(6, 15), QByteArray("installer").leftJustified(15, '\0'));
    EXPECT_EQ(login.mid(21, 15), QByteArray("secret7").leftJustified(15, '\0'));
    EXPECT_EQ(login.mid(36, 17), QByteArray(17, '\0'));
    EXPECT_EQ(login.mid(53, 6), QByteArray::fromHex("0007000a0000"));
    // "replace_status.txt" (18 characters): LEN 27, import mode, no size.
    const QByteArray open = frames[2];
    EXPECT_EQ(open.left(11), QByteArray::fromHex("55aa1bf2d91a0000000012"));
    EXPECT_EQ(open.mid(11, 18), QByteArray("replace_status.txt"));
    for (const QByteArray& frame : {login, open}) {
        unsigned sum = 0;
        for (int i = 2; i < frame.size(); ++i)
            sum += uint8_t(frame[i]);
        EXPECT_EQ(sum & 0xFF, 0u);
    }
}

// Read answers worked out by hand for a file of 20 bytes: one that carries the
// 20 bytes or more, up to a full block (LEN 0xF8, as controllers that always
// answer a full block frame it), gives the 20 bytes; a shorter one is
// refused, and so is one longer than a block. Nothing is written then.
TEST_F(SessionTest, ReadAnswerCarriesTheBytesNeededUpToAFullBlock) {
    const QByteArray file = "twenty bytes of data";
    const struct {
        const char* name;
        uint8_t len; // data bytes carried: LEN - 7, or (LEN & 0x0F) x 128 - 7
        int result;
    } cases[] = {
        {"the 20 bytes", 27, 0},
        {"a full block", 0xF8, 0},
        {"a byte short", 26, bus::kResultTransferDamaged}, // damaged, no refusal
        {"more than a block", 0xF9, bus::kResultTransferDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus::CloseSession();
        QFile::remove(Imported("r.dat"));
        HandMadeController raw({
            {0xD6, kStatusAnswer}, {0xD7, kLoginAnswer}, {0xD9, kNothingToOpen}, // no replacement list
        });
        ASSERT_EQ(bus::LoginToBusController(), 0);
        raw.answers[0xD9] = OpenAnswer(20);
        raw.answers[0xDA] = ReadAnswer(c.len, file);
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_EQ(bus::TransferFileWithBusController(0, 0, "r.dat", false), c.result);
        QFile imported(Imported("r.dat"));
        if (c.result == 0) {
            ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
            EXPECT_EQ(imported.readAll(), file);
        } else {
            EXPECT_FALSE(imported.exists());
        }
    }
}

// A file list that comes damaged (a block short of its bytes, or the file
// reported at another size once read) is a failed transfer, not a controller
// without a project: no box says there is none, and nothing is written.
TEST_F(SessionTest, DamagedFileListIsNoEmptyController) {
    const QByteArray block = Pattern(project::ProjectFileInfo::kSize);
    const struct {
        const char* name;
        QList<QByteArray> opens; // after the login's
        QList<QByteArray> reads;
    } cases[] = {
        {"a block short", {OpenAnswer(1052)}, {ReadAnswer(0xF8, block), ReadAnswer(30, block.mid(1017))}},
        {"another size once read",
         {OpenAnswer(1052), OpenAnswer(1000)},
         {ReadAnswer(0xF8, block), ReadAnswer(0xF8, block.mid(1017))}},
        {"refused once read",
         {OpenAnswer(1052), OpenAnswer(0, 1)},
         {ReadAnswer(0xF8, block), ReadAnswer(0xF8, block.mid(1017))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus::CloseSession();
        HandMadeController raw({{0xD6, kStatusAnswer}, {0xD7, kLoginAnswer}, {0xD9, kNothingToOpen}});
        raw.sequences[0xD9] = QList<QByteArray>{kNothingToOpen} + c.opens;
        raw.sequences[0xDA] = c.reads;
        link_test::RefuseUnexpectedBoxes boxes;
        EXPECT_EQ(FetchProjectFromBusController(), bus::kResultTransferDamaged);
        EXPECT_FALSE(QDir(programDir_.path() + "/BC_Import").exists());
    }
}

// A controller on loopback, on a thread of its own, that answers the login by
// hand and the first telegram with 25 data bytes; the test then floods on
// its connection. Asked to open "zl4_fileinfo.dat", it gives its size and
// floods in place of the first block's answer.
class FloodingController {
public:
    FloodingController() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FloodingController() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        flood_.reset();
        close(listener_);
        if (connection_ >= 0) close(connection_);
    }
    uint16_t Port() const { return port_; }
    // The connection, once its first telegram is answered.
    int Connection() {
        thread_.join();
        return connection_;
    }
    // The flood in place of a block's answer, once it runs.
    link_test::Flood& FloodInPlaceOfARead() {
        thread_.join();
        return *flood_;
    }

private:
    void Serve() {
        connection_ = accept(listener_, nullptr, nullptr);
        QByteArray buffer;
        char chunk[512];
        for (ssize_t n; connection_ >= 0 && (n = read(connection_, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, n);
            while (buffer.size() >= 3 && buffer.size() >= uint8_t(buffer[2]) + 3) {
                const QByteArray frame = buffer.left(uint8_t(buffer[2]) + 3);
                buffer.remove(0, frame.size());
                QByteArray answer;
                switch (uint8_t(frame[4])) {
                case 0xD6:
                    answer = kStatusAnswer;
                    break;
                case 0xD7:
                    answer = kLoginAnswer;
                    break;
                case 0xD9:
                    answer = frame.mid(11, uint8_t(frame[10])) == "zl4_fileinfo.dat" ? OpenAnswer(1052)
                                                                                     : kNothingToOpen;
                    break;
                case 0xDA:
                    flood_ = std::make_unique<link_test::Flood>(connection_);
                    return;
                default: {
                    const Bytes a = link_test::Answer(uint8_t(frame[3]), uint8_t(frame[4]), 0, Bytes(25, 7));
                    answer = QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(a.size()));
                }
                }
                (void)!write(connection_, answer.constData(), size_t(answer.size()));
                if (uint8_t(frame[3]) != 0xF2) return;
            }
        }
    }

    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::unique_ptr<link_test::Flood> flood_;
};

// A controller that floods after an answer: the session takes in no more
// than an answer's room however long the program runs meanwhile (as while
// a box is up); the next telegram finds more waiting than any answer, drops
// the connection and fails, and the frame timer is asked to close the session.
TEST_F(SessionTest, FloodingControllerCostsBoundedMemoryAndLosesTheSession) {
    FloodingController peer;
    bus::controllerPort = peer.Port();
    uint8_t q[150] = {};
    ASSERT_EQ(bus::SendTelegram(0x46, 0, 0, q, 1), 0);
    EXPECT_EQ(q[24], 7);
    link_test::Flood flood(peer.Connection());
    ASSERT_LT(link_test::MemoryGrowthWhileFlooding(flood), 16 << 20);
    // Held back: it stopped well short of what a reader without a bound takes.
    // Whether it is stalled at this moment tells nothing: after a stall the
    // system now and then still takes a window's worth into its own buffers.
    EXPECT_FALSE(flood.Ended());
    EXPECT_LT(flood.Sent(), int64_t(64) << 20);

    ScriptedMessageBoxes boxes;
    boxes.Expect("Device with bus address 1 does not reply!", platform::IDNO);
    EXPECT_EQ(bus::SendTelegram(0x46, 0, 0, q, 1), bus::kResultNoReply);
    boxes.Verify();
    EXPECT_EQ(bus::sessionCloseRequest, 1);
    platform::PumpEventsFor(600000, [&] { return flood.Ended(); });
    EXPECT_TRUE(flood.Ended()) << "the connection stands";
}

// A controller that floods in place of a block's answer during a fetch: the
// fetch fails without calling the controller empty, and the session gives
// the connection up at once instead of leaving it standing with the flood
// waiting behind it.
TEST_F(SessionTest, FloodDuringAFetchClosesTheConnection) {
    FloodingController peer;
    bus::controllerPort = peer.Port();
    link_test::RefuseUnexpectedBoxes boxes;
    EXPECT_EQ(FetchProjectFromBusController(), bus::kResultLoginTimeout);
    EXPECT_EQ(bus::sessionCloseRequest, 1);
    link_test::Flood& flood = peer.FloodInPlaceOfARead();
    // The limit only keeps a broken build from hanging.
    platform::PumpEventsFor(10000, [&] { return flood.Ended(); });
    EXPECT_TRUE(flood.Ended()) << "the connection stands";
}

} // namespace
