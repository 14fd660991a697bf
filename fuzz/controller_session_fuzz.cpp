// Feeds arbitrary controller answers to the session with a networked bus
// controller: a listener on loopback TCP plays the controller and answers each
// request of the login (status, login, replacement list) and of the project
// fetch (file list, project file, the files it names) with the next record of
// the input. When the records run out, the controller hangs up.
// Input: records of FLAGS, LENGTH (2 bytes, high first) and LENGTH bytes (cut
// at the end of the input). FLAGS bit 0 lets the controller mend the frame
// before it goes out: start bytes, the request's command and the checksum
// byte, so that what follows a frame is reached.
// A fetch that succeeds names only plain files and leaves them in BC_Import;
// no file appears outside the program directory.
// The program directory and the controller's listener serve every run of the
// process: a run hands the controller its records, and what a run left in
// the folder is checked and removed in one pass after it.
#include "link/bus_controller_transfer.h"
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/keystore.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace controller_session_fuzz {

// The result of the last fetch, for the replay to look at.
inline int lastResult = -1;

struct Record {
    uint8_t flags = 0;
    QByteArray bytes;
};

inline std::vector<Record> Records(const uint8_t* input, size_t size) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 3 <= size) {
        Record r;
        r.flags = input[at];
        const size_t length = size_t(input[at + 1]) << 8 | input[at + 2];
        at += 3;
        const size_t n = std::min(length, size - at);
        r.bytes = QByteArray(reinterpret_cast<const char*>(input + at), qsizetype(n));
        at += n;
        records.push_back(std::move(r));
    }
    return records;
}

// The byte count of a frame that announces `len` (long frames from 0xF1).
inline int FrameLength(uint8_t len) {
    return len >= 0xF1 ? (len & 0x0F) * 128 + 3 : len + 3;
}

// The controller: cuts the requests by their LEN byte and answers each with
// the next record.
class Controller {
public:
    Controller() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        if (!server_.listen(QHostAddress::LocalHost)) __builtin_trap();
    }
    uint16_t Port() const { return server_.serverPort(); }

    // A new run: its records, and no bytes of an earlier one.
    void Start(std::vector<Record> records) {
        records_ = std::move(records);
        next_ = 0;
        pending_.clear();
    }
    // The end of a run: its connections go, and with them whatever waits to
    // be deleted, so that a run frees what it allocated.
    void Finish() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) {
            s->disconnect();
            s->abort();
            delete s;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void Serve(QTcpSocket* s) {
        pending_ += s->readAll();
        while (pending_.size() >= 3 && pending_.size() >= FrameLength(uint8_t(pending_[2]))) {
            const uint8_t command = pending_.size() > 4 ? uint8_t(pending_[4]) : 0;
            pending_.remove(0, FrameLength(uint8_t(pending_[2])));
            if (next_ >= records_.size()) {
                s->disconnectFromHost();
                return;
            }
            const Record& r = records_[next_++];
            QByteArray frame = r.bytes;
            if ((r.flags & 1) && frame.size() >= 5) {
                frame[0] = char(0xAA);
                frame[1] = char(0x55);
                frame[4] = char(command);
                const int n = std::min<int>(int(frame.size()), FrameLength(uint8_t(frame[2])));
                unsigned sum = 0;
                for (int i = 2; i < n - 1; ++i)
                    sum += uint8_t(frame[i]);
                frame[n - 1] = char(uint8_t(-sum));
            }
            s->write(frame);
            s->flush();
        }
    }

    QTcpServer server_;
    std::vector<Record> records_;
    size_t next_ = 0;
    QByteArray pending_;
};

// Whatever arrived lies below the program directory, under BC_Import; it is
// removed, so that the next run finds the folder empty. BC_Import and the
// folders of its own the program makes in it (tmp, Satelliten) stay, so that
// no run pays for making them again.
inline void CheckAndEmptyFolder(const QString& root) {
    namespace fs = std::filesystem;
    const fs::path base(root.toStdString());
    const fs::path import = base / "BC_Import";
    std::vector<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_directory() && !it->is_symlink()) {
            if (path != import && path.parent_path() != import) folders.push_back(path);
            continue;
        }
        const auto [end, _] = std::mismatch(import.begin(), import.end(), path.begin(), path.end());
        if (end != import.end() || path.parent_path() == base) __builtin_trap();
        fs::remove(path);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        fs::remove(*it);
}

// The folder beside the program and the controller, for the life of the process.
struct Peer {
    Peer() {
        if (!programDir.isValid()) __builtin_trap();
    }
    QTemporaryDir programDir;
    Controller controller;
};
inline Peer& ThePeer() {
    static Peer peer;
    return peer;
}

// The scales of the program's waits. The replay keeps the session's; the
// fuzzer cuts them to a millisecond or two, as the controller runs in this
// thread and answers within the wait's first turn of the event loop.
struct Waits {
    double wait = 0.01;
    double answer = 0.01;
};
inline constexpr Waits kFuzzWaits{0.0002, 0.0004};

inline int Run(const uint8_t* input, size_t size, Waits waits = {}) {
    if (size > 20000) return 0;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "controller_session_fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    Peer& peer = ThePeer();
    const QString previousDirectory = project::programDirectory;
    project::programDirectory = peer.programDir.path();
    platform::SetWaitScale(waits.wait);
    platform::SetAnswerWaitScale(waits.answer);
    const auto previousBoxes = platform::SetMessageBoxHandler(
        [](const platform::MessageBoxRequest& box) { return platform::DefaultAnswer(box.flags); });
    const auto previousStore = platform::SetKeyStoreBackend(
        {[](const QString&, QString*) { return false; }, [](const QString&, const QString&) { return false; },
         [](const QString&) { return false; }});

    peer.controller.Start(Records(input, size));
    bus::controllerPort = peer.controller.Port();
    bus::InstallTcpTransport();
    project::ProjectHeader& h = project::Header();
    h.busControllerPresent = 1;
    h.controlByTcpIp = 1;
    project::BusController().controllerType = 3;
    platform::SetFieldText(h.controllerIp, "127.0.0.1");
    platform::SetFieldText(h.controllerUser, "installer");
    bus::LoginDialogMembers() = {};
    bus::SetLoginDialog([](bus::LoginMembers& m) {
        m.password = QStringLiteral("secret7");
        return true;
    });
    bus::controllerProjectId = 0;
    bus::sessionCloseRequest = 0;
    project::projectIdCheckArmed = 0;

    const int r = FetchProjectFromBusController();
    lastResult = r;
    static constexpr int kResults[] = {0,   1,   bus::kResultNoConnection,  257, 258, 259, 260, 261, 262, 263,
                                       264, 265, bus::kResultLoginCancelled};
    if (std::find(std::begin(kResults), std::end(kResults), r) == std::end(kResults)) __builtin_trap();
    if (r == 0) {
        if (!platform::IsPlainFileName(projectFileInfo.projectFileName)) __builtin_trap();
        for (const QString& name : projectFileInfo.satelliteNames + projectFileInfo.fileNames)
            if (!platform::IsPlainFileName(name)) __builtin_trap();
        if (!QFileInfo::exists(project::ImportFolderPath() + u'/' + projectFileInfo.projectFileName))
            __builtin_trap();
    }
    CheckAndEmptyFolder(peer.programDir.path());

    bus::CloseSession();
    peer.controller.Finish();
    bus::SetLoginDialog(nullptr);
    bus::SetTcpTransport(nullptr);
    bus::controllerPort = 2001;
    platform::SetKeyStoreBackend(previousStore);
    platform::SetMessageBoxHandler(previousBoxes);
    platform::SetWaitScale(1.0);
    project::programDirectory = previousDirectory;
    return 0;
}

} // namespace controller_session_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return controller_session_fuzz::Run(input, size, controller_session_fuzz::kFuzzWaits);
}
#endif
