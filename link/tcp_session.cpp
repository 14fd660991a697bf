// The bus-controller session and the TCP transport of SendTelegram.
#include "link/tcp_session.h"

#include "link/bus_trace.h"
#include "link/device_wait.h"
#include "link/transport.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/tcp_socket.h"
#include "project/controller_password.h"
#include "project/import_folder.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_state.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace bus {

uint16_t controllerPort = 2001;
uint32_t controllerProjectId = 0;
QString timeSharedNotice;
int sessionCloseRequest = 0;
int sessionStateChanged = 0;

namespace {

using project::Header;

constexpr int kConnectWaitMs = 3010; // 301 rounds of 10 ms
constexpr int kTelegramWaitMs = 3100;
constexpr int kSessionWaitMs = 5500;
constexpr int kMaxNameLength = 200; // LEN = name length + 9 must stay below the long-frame marks
// How long the session must stay quiet after the last answer of a transfer;
// late copies of answers have been seen 100 ms after the first.
constexpr int kLateAnswerWaitMs = 200;
constexpr char kFirmwareSite[] = "(see the firmware page of the controller's supplier)";

// Lives as long as the program, like the session it carries.
platform::TcpSocket* socket = nullptr;
constexpr auto Connected = platform::TcpSocket::State::Connected;
constexpr auto Unconnected = platform::TcpSocket::State::Unconnected;
bool sessionValid = false; // the session counts as open until it is closed here
int answerLength = 0;      // bytes of the last session answer
// The last request got no whole answer of its own: its answer may still come
// and is then no stray.
bool answerOwed = false;
// The controller of this session has echoed a block's offset: from then on
// a block answered with zeros there is another block's answer.
bool offsetsEchoed = false;
std::function<bool(LoginMembers&)> loginDialog;
int waitDepth = 0; // waits of the session in progress (timers run inside them)

struct WaitScope {
    WaitScope() { ++waitDepth; }
    ~WaitScope() { --waitDepth; }
};

platform::TcpSocket& Socket() {
    if (!socket) {
        socket = platform::NewTcpSocket().release();
        // What the controller sends is taken in no faster than it is asked
        // for: a peer that never stops sending fills one answer's room, and
        // the system's buffers hold it back, however long nothing is read.
        socket->SetReadLimit(kSessionAnswerSize);
        // The controller closed the connection: the frame timer closes the session.
        socket->OnDisconnected([] {
            if (sessionValid) sessionCloseRequest = 1;
        });
    }
    return *socket;
}

bool ControllerIsZl4() {
    return project::BusController().controllerType == 3;
}

void Box(const QString& text, unsigned icon) {
    platform::MessageBox(text, QString(), platform::MB_OK | icon);
}

// The byte count of a frame that announces `len`: long frames carry
// (LEN & 0x0F) x 128 body bytes.
int FrameLength(uint8_t len) {
    return len >= 0xF1 ? (len & 0x0F) * 128 + 3 : len + 3;
}

// The checksum byte that makes bytes 2 ... n+2 of a frame sum to 0.
uint8_t Complement(const uint8_t* begin, const uint8_t* end) {
    unsigned sum = 0;
    for (const uint8_t* p = begin; p != end; ++p)
        sum += *p;
    return uint8_t(-sum);
}

// Reads what the socket holds into `buffer` until the frame announced by its
// LEN byte is complete, the wait runs out or the connection is gone.
// `length(len)` gives the frame's byte count. Returns the bytes received.
int Collect(uint8_t* buffer, int capacity, int waitMs, int (*length)(uint8_t)) {
    const WaitScope busy;
    platform::TcpSocket& s = Socket();
    int got = 0;
    auto complete = [&] {
        // The head and the body it announces are taken in one look: a body
        // that came with its head signals nothing more, so a look that left
        // it waiting would see it only at the wait's next heartbeat.
        while (s.BytesAvailable() > 0 && got < capacity) {
            const int want = got < 3 ? 3 - got : std::min(capacity, length(buffer[2])) - got;
            if (want <= 0) break;
            const qint64 n = s.Read(reinterpret_cast<char*>(buffer) + got, want);
            if (n <= 0) break;
            got += int(n);
        }
        if (got >= 3 && got >= std::min(capacity, length(buffer[2]))) return true;
        return s.BytesAvailable() == 0 && s.CurrentState() != Connected;
    };
    // Each look reads what came; a wait that ran out while the thread was
    // kept from running still takes what the system received meanwhile.
    WaitUntil(DeviceClock(waitMs), complete);
    return got;
}

// True when `got` bytes are nothing yet, or the beginning of an answer frame
// whose rest has not come.
bool AnswerBegun(const uint8_t* a, int got) {
    if (got >= 1 && a[0] != 0xAA) return false;
    if (got >= 2 && a[1] != 0x55) return false;
    return got < 3 || (got < FrameLength(a[2]) && FrameLength(a[2]) <= kSessionAnswerSize);
}

bool Send(const uint8_t* bytes, int n) {
    platform::TcpSocket& s = Socket();
    if (s.CurrentState() != Connected) return false;
    answerOwed = true;
    if (s.Write(reinterpret_cast<const char*>(bytes), n) != n) return false;
    s.Flush();
    return true;
}

void Trace(int sent) {
    if (!project::traceEnabled) return;
    const QString request = QStringLiteral("Send = %1").arg(sent);
    const QString answer = QStringLiteral("Send-Error= %1").arg(sent < 0 ? int(Socket().Error()) : 0);
    BusTrace::Instance().Append(request, answer);
    WriteDebugFile(request, answer);
}

void Put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
uint32_t Get24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// "DDMMYYYYhhmm" as "DD.MM.YYYY at hh:mm".
QString SwitchingTime(const uint8_t* p) {
    const QString t = QString::fromLatin1(reinterpret_cast<const char*>(p), 12);
    return t.left(2) + u'.' + t.mid(2, 2) + u'.' + t.mid(4, 4) + QStringLiteral(" at ") + t.mid(8, 2) + u':' +
           t.mid(10, 2);
}

void DecodeStatus(const uint8_t* a) {
    const uint8_t flags = a[6];
    if (!(flags & 0x01) && !(flags & 0x04)) {
        controllerProjectId = 0;
        if (a[2] > 17) {
            // Eight hexadecimal characters; fewer when the answer is shorter.
            const int last = std::min(26, FrameLength(a[2]) - 2);
            QByteArray hex;
            for (int i = 19; i <= last && std::isxdigit(a[i]); ++i)
                hex += char(a[i]);
            controllerProjectId = hex.toUInt(nullptr, 16);
        }
    }
    if (flags & 0x02)
        timeSharedNotice =
            QStringLiteral("Next time-shared RF-Channel at the %1 !").arg(SwitchingTime(a + 7));
    else
        timeSharedNotice.clear();
}

void LoginMessage(int result) {
    using namespace platform;
    switch (result) {
    case kResultNoConnection:
        Box(QStringLiteral("No connection to (%1 - Port %2)!")
                .arg(platform::FieldText(Header().controllerIp))
                .arg(controllerPort),
            MB_ICONWARNING);
        break;
    case kResultLoginTimeout:
        Box(QStringLiteral("Login-Timeout!"), MB_ICONWARNING);
        break;
    case kResultLoginRefused:
        Box(QStringLiteral("User name or password invalid!"), MB_ICONWARNING);
        break;
    case kResultUpdatesActive:
        Box(QStringLiteral("Updates active!\n\nPlease retry later!"), MB_ICONINFORMATION);
        break;
    case kResultReplacementsActive:
        Box(QStringLiteral("Initializations or replacements are active!\n\nPlease retry later!"),
            MB_ICONINFORMATION);
        break;
    default: // 264 was shown with the version; 257 and 261 show nothing
        break;
    }
}

// --------------------------------------------------------------- transport

int TcpConnect() {
    if (ControllerIsZl4()) return LoginToBusController();
    return SessionOpen() ? kResultOk : kResultNoReply;
}

// The session can no longer tell answers from what else comes: the
// connection is dropped at once and the frame timer closes the session, as
// when the controller closes it.
void GiveUpConnection() {
    if (socket) socket->Abort();
    if (sessionValid) sessionCloseRequest = 1;
}

// Drops what waits: what the socket holds and what the system has received
// for it. True when something was dropped that answers no request of ours,
// i.e. the session is out of step. More than an answer owed and a copy of it
// can come to is a peer that does not stop sending: the connection is
// dropped at once and the session is closed as when the controller closes it.
bool DropWaiting() {
    constexpr qint64 kMostOwed = 2 * kSessionAnswerSize;
    const bool owed = answerOwed;
    answerOwed = false;
    if (!socket || !socket->IsOpen()) return false;
    char scratch[kSessionAnswerSize];
    qint64 dropped = 0;
    do {
        for (qint64 n; dropped <= kMostOwed && (n = socket->Read(scratch, sizeof scratch)) > 0;)
            dropped += n;
        if (dropped > kMostOwed) {
            GiveUpConnection();
            return true;
        }
    } while (socket->CurrentState() == Connected && socket->WaitForReadyRead(0));
    return dropped > 0 && !owed;
}

// Before a telegram a late answer to an earlier one is simply dropped.
void TcpFlush() {
    DropWaiting();
}

// After the last answer of a transfer nothing is due; an answer that still
// comes shows that one taken before was a stray (a late copy, another
// block's answer), so the transfer cannot be trusted.
int EndOfTransfer() {
    const WaitScope busy;
    platform::TcpSocket& s = Socket();
    platform::PumpEvents(kLateAnswerWaitMs,
                         [&] { return s.BytesAvailable() > 0 || s.CurrentState() != Connected; });
    return DropWaiting() ? kResultTransferDamaged : kResultOk;
}

int TcpSend(const Telegram& request) {
    return Send(request.bytes, request.Length()) ? kResultOk : kResultNoReply;
}

int TelegramLength(uint8_t len) {
    return len + 3;
}

int TcpReceive(const Telegram&, AnswerTelegram& answer) {
    answer.received = Collect(answer.bytes, kTelegramBuffer, kTelegramWaitMs, TelegramLength);
    if (answer.received == 0) {
        std::memset(answer.bytes, 0, 10);
        return kResultNoReply;
    }
    if (answer.received < answer.bytes[2] + 3) return kResultFragmentary;
    answerOwed = false;
    return kResultOk;
}

// The session stays open between transactions; the frame timer closes it.
void TcpClose() {}

const TransportOps kTcpTransport{"tcp", TcpConnect, TcpFlush, TcpSend, TcpReceive, TcpClose};

} // namespace

LoginMembers& LoginDialogMembers() {
    static LoginMembers members;
    return members;
}

void SetLoginDialog(std::function<bool(LoginMembers&)> dialog) {
    loginDialog = std::move(dialog);
}

bool SessionOpen() {
    return sessionValid;
}

bool SessionWaiting() {
    return waitDepth > 0;
}

void CloseSession() {
    if (socket) socket->Abort();
    if (sessionValid) sessionStateChanged = 1;
    sessionValid = false;
    project::sessionOpen = 0;
    sessionCloseRequest = 0;
}

void InstallTcpTransport() {
    SetTcpTransport(&kTcpTransport);
}

void ProgramVersionNumbers(const QString& versionText, int numbers[3]) {
    numbers[0] = numbers[1] = numbers[2] = 0;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    auto it = digits.globalMatch(versionText);
    for (int i = 0; i < 3 && it.hasNext(); ++i)
        numbers[i] = it.next().captured().left(4).toInt();
}

int SendSessionCommand(uint8_t command, uint8_t* q, uint8_t* a) {
    std::memset(a, 0, kSessionAnswerSize);
    answerLength = 0;
    if (command == 0xD6) {
        std::memset(q, 0, 1024);
        q[2] = 3;
    } else if (command == 0xD7) {
        std::memset(q, 0, 1024);
        q[2] = 57;
        const LoginMembers& m = LoginDialogMembers();
        const QByteArray user = platform::ToCp1252(m.user.left(15));
        const QByteArray password = platform::ToCp1252(m.password.left(15));
        std::memcpy(q + 6, user.constData(), size_t(user.size()));
        std::memcpy(q + 21, password.constData(), size_t(password.size()));
        int version[3];
        ProgramVersionNumbers(project::programVersionText, version);
        for (int i = 0; i < 3; ++i) {
            q[53 + 2 * i] = uint8_t(version[i] >> 8);
            q[54 + 2 * i] = uint8_t(version[i]);
        }
    }
    q[0] = 0x55;
    q[1] = 0xAA;
    q[3] = kBusControllerAddress;
    q[4] = command;
    q[5] = uint8_t(-(q[2] + 0xF2 + command));
    const int length = FrameLength(q[2]);
    if (q[2] >= 4) q[length - 1] = Complement(q + 2, q + length - 1);

    // A late answer or a repeated one still waiting would be taken as this
    // request's answer: drop it first, as before every telegram. In a file
    // transfer an answer that waits where none is owed means the answers
    // taken before were not the ones asked for.
    const bool fileCommand = command == 0xD9 || command == 0xDA || command == 0xDB;
    if (DropWaiting() && fileCommand) return kResultTransferDamaged;
    const bool sent = Send(q, length);
    Trace(sent ? length : -1);
    if (!sent) return kResultLoginTimeout;

    const int got = Collect(a, kSessionAnswerSize, kSessionWaitMs, FrameLength);
    // An answer counts only whole, with its checksum, for this command.
    const bool framed = got >= 7 && got >= FrameLength(a[2]) && a[0] == 0xAA && a[1] == 0x55 &&
                        Complement(a + 2, a + got - 1) == a[got - 1];
    if (!framed || a[4] != command) {
        // An answer that comes late or twice is dropped before the next
        // request; bytes that frame no answer at all (a peer that floods)
        // leave nothing to find the next answer by.
        if (!framed && !AnswerBegun(a, got)) GiveUpConnection();
        return kResultLoginTimeout;
    }
    answerLength = got;
    answerOwed = false;

    switch (command) {
    case 0xD6:
        DecodeStatus(a);
        if (a[6] & 0x01) return kResultUpdatesActive;
        if (a[6] & 0x04) return kResultReplacementsActive;
        return kResultOk;
    case 0xD7: {
        if (a[5] != 0) return kResultLoginRefused;
        if (a[2] > 4) {
            const int major = a[6] << 8 | a[7];
            const int minor = a[8] << 8 | a[9];
            int version[3];
            ProgramVersionNumbers(project::programVersionText, version);
            if (version[0] < major || (version[0] == major && version[1] < minor)) {
                Box(QString::asprintf("Please use a Trimvo software version > %d.%02d!", major, minor) +
                        QStringLiteral("\n") + QLatin1String(kFirmwareSite),
                    platform::MB_ICONINFORMATION);
                return kResultVersionMismatch;
            }
        }
        return kResultOk;
    }
    default:
        return a[5] != 0 ? kResultFileError : kResultOk;
    }
}

int LoginToBusController() {
    using namespace platform;
    if (SessionOpen()) return kResultOk;
    project::ProjectHeader& header = Header();
    LoginMembers& m = LoginDialogMembers();
    const QString projectIp = FieldText(header.controllerIp);
    if (!projectIp.isEmpty()) {
        const QString user = FieldText(header.controllerUser);
        // Only a saved password fills the field: a login asks again for one
        // that was typed, so that the dialog's focus goes to the password.
        QString password;
        if (!project::LoadControllerPassword(projectIp, user, &password)) password.clear();
        m.password = password;
        m.ip = projectIp;
        m.user = user;
    }
    if (!loginDialog || !loginDialog(m)) return kResultLoginCancelled;

    if (!projectIp.isEmpty() && projectIp != m.ip) {
        if (MessageBox(
                QStringLiteral("The entered IP-Address (%1) does not match with the IP-Address (%2) of the "
                               "project data!\n\nThe entered IP-Address will be take over in the project "
                               "data!")
                    .arg(m.ip, projectIp),
                QString(), MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
            return kResultLoginCancelled;
    }
    SetFieldText(header.controllerIp, m.ip);

    platform::TcpSocket& s = Socket();
    s.Abort();
    s.ConnectToHost(m.ip, controllerPort);
    const WaitScope busy;
    const DeviceClock connectClock(kConnectWaitMs);
    if (!WaitUntil(connectClock,
                   [&] { return s.CurrentState() == Connected || s.CurrentState() == Unconnected; }) ||
        s.CurrentState() != Connected) {
        s.Abort();
        LoginMessage(kResultNoConnection);
        return kResultNoConnection;
    }
    sessionValid = true;
    project::sessionOpen = 1;
    sessionCloseRequest = 0;
    offsetsEchoed = false;

    uint8_t request[kSessionRequestSize];
    uint8_t answer[kSessionAnswerSize];
    if (!m.user.isEmpty()) { // an IP gateway has no status and no login
        project::lastBusActivityTick = TickCount();
        int r = SendSessionCommand(0xD6, request, answer);
        if (r == kResultLoginTimeout) r = kResultNoConnection;
        if (r != kResultOk) {
            CloseSession();
            LoginMessage(r);
            return r;
        }
        if (!timeSharedNotice.isEmpty()) {
            if (MessageBox(
                    QStringLiteral("Attention, during a online connection no time-shared RF-Channels are "
                                   "executed!\n\n%1\n\nDo ZL 4 Login?")
                        .arg(timeSharedNotice),
                    QString(), MB_YESNO | MB_ICONQUESTION) == IDNO) {
                CloseSession();
                timeSharedNotice.clear();
                return kResultLoginDeclined;
            }
        }
        r = SendSessionCommand(0xD7, request, answer);
        if (r != kResultOk) {
            CloseSession();
            LoginMessage(r);
            return r;
        }
    }

    if (project::projectIdCheckArmed && header.projectId != 0 && controllerProjectId != 0 &&
        header.projectId != controllerProjectId) {
        if (MessageBox(
                QStringLiteral("Attention, the local open project differs from\nthe project stored on the "
                               "ZL-4!\n\nContinue anyway?"),
                QString(), MB_YESNO | MB_ICONQUESTION) == IDNO) {
            CloseSession();
            return kResultLoginDeclined;
        }
    }

    project::projectIdCheckArmed = 1;
    sessionCloseRequest = 0;
    project::webReplacementsActive = 0;
    if (ImportReplaceStatus() == kResultOk) {
        project::webReplacementsActive = 1;
        ShowWebReplacements();
    }
    sessionStateChanged = 1;
    project::deviceParametersChanged = 0;
    project::lastBusActivityTick = TickCount();
    return kResultOk;
}

namespace {

QString ExportPath(int kind, const QString& name) {
    using platform::ResolveCaseInsensitive;
    const QString programDir = project::programDirectory;
    switch (kind) {
    case 1: {
        const QString base = project::importedSatDatabaseActive
                                 ? ResolveCaseInsensitive(programDir, QStringLiteral("BC_Import"))
                                 : programDir;
        return ResolveCaseInsensitive(ResolveCaseInsensitive(base, QStringLiteral("Satelliten")), name);
    }
    case 2:
        return project::projectPath;
    case 3:
        return project::LcnSidecarPath(project::projectPath);
    default:
        return ResolveCaseInsensitive(programDir, name);
    }
}

// Where an imported file of `kind` lands; no folder is made.
QString ImportPath(int kind, const QString& name) {
    const QString folder = project::ImportFolderPath(kind == 1   ? QStringLiteral("Satelliten")
                                                     : kind == 2 ? QStringLiteral("tmp")
                                                                 : QString());
    return platform::ResolveCaseInsensitive(folder, name);
}

// Opens `name` for reading: 0 and the size the controller gives, or the
// open's result.
int OpenForReading(const QByteArray& name, uint8_t* request, uint8_t* answer, uint32_t* size) {
    std::memset(request, 0, kSessionRequestSize);
    request[2] = uint8_t(name.size() + 9);
    request[6] = 0;
    request[10] = uint8_t(name.size());
    std::memcpy(request + 11, name.constData(), size_t(name.size()));
    const int r = SendSessionCommand(0xD9, request, answer);
    if (r != kResultOk) return r;
    // Too short to hold a size: a damaged answer, no refusal.
    if (answerLength < 11) return kResultTransferDamaged;
    *size = Get24(answer + 7);
    return kResultOk;
}

// Ends the transfer of `name`, `size` bytes, once its last block is answered.
// A block's answer may be a late copy of an earlier one while the block's own
// is still to come: a write answer names no block, nor does a read answer
// from a controller that leaves the offset zero. So the controller is asked
// to open the file for reading again; it answers in order, so an answer
// still due comes first and fails the open, whenever it comes within the
// answer wait, and a file it holds otherwise shows in the size. A file that
// is not there at its size then was not transferred whole: the transfer is
// damaged, which a refusal of the file (262) is not.
int ConfirmTransfer(const QByteArray& name, uint32_t size, uint8_t* request, uint8_t* answer) {
    uint32_t held = 0;
    const int r = OpenForReading(name, request, answer, &held);
    if (r == kResultFileError || (r == kResultOk && held != size)) return kResultTransferDamaged;
    if (r != kResultOk) return r;
    return EndOfTransfer();
}

int Export(QFile& file, const QByteArray& name) {
    uint8_t request[kSessionRequestSize] = {};
    uint8_t answer[kSessionAnswerSize];
    const qint64 size = file.size();
    if (size > kMaxTransferSize) return kResultFileError;
    request[2] = uint8_t(name.size() + 9);
    request[6] = 1;
    Put24(request + 7, uint32_t(size));
    request[10] = uint8_t(name.size());
    std::memcpy(request + 11, name.constData(), size_t(name.size()));
    int r = SendSessionCommand(0xD9, request, answer);
    if (r != kResultOk) return r;
    for (qint64 offset = 0; offset < size; offset += kFileBlock) {
        const qint64 n = std::min<qint64>(size - offset, kFileBlock);
        request[2] = 0xF8;
        Put24(request + 6, uint32_t(offset));
        if (file.read(reinterpret_cast<char*>(request + 9), n) != n) return 1;
        r = SendSessionCommand(0xDB, request, answer);
        if (r != kResultOk) return r;
    }
    // The last block's answer may stand for a refusal still to come.
    return ConfirmTransfer(name, uint32_t(size), request, answer);
}

// `path`: where the file goes, named when it is refused as larger than `maxSize`.
int Import(const QByteArray& name, bool quiet, qint64 maxSize, const QString& path, QByteArray& bytes) {
    uint8_t request[kSessionRequestSize];
    uint8_t answer[kSessionAnswerSize];
    uint32_t size = 0;
    int r = OpenForReading(name, request, answer, &size);
    if (r != kResultOk) return r;
    if (size == 0 || size > maxSize) {
        // It may be a late copy of an earlier open answer, with another file's size.
        r = EndOfTransfer();
        if (r != kResultOk) return r;
        if (size > maxSize) {
            // No sound file of its kind is that large: nothing is asked for or held.
            ReportImportNotSaved(path);
            return 1;
        }
        // Nothing arrives: the local file stays as it was, and the caller
        // learns that nothing was imported.
        if (!quiet)
            Box(QStringLiteral("The file \"%1\" to be imported cannot be read by the bus controller!")
                    .arg(platform::FromCp1252(name)),
                platform::MB_ICONWARNING);
        return kResultNothingToImport;
    }
    bytes.clear();
    bytes.reserve(qsizetype(size));
    for (uint32_t offset = 0; offset < size; offset += kFileBlock) {
        request[2] = 7;
        Put24(request + 6, offset);
        r = SendSessionCommand(0xDA, request, answer);
        if (r != kResultOk) return r;
        // The data from byte 9 to the checksum: the bytes asked for, or more
        // up to a full block (some controllers answer every block in full,
        // the last one padded). A shorter answer lacks data.
        const int n = int(std::min<uint32_t>(size - offset, kFileBlock));
        const int carried = answerLength - 10;
        if (carried < n) return kResultTransferDamaged; // no refusal
        // Bytes 6-8 echo the offset, or are zero on controllers that never
        // echo it.
        const uint32_t echoed = Get24(answer + 6);
        const bool inStep = echoed == offset || (echoed == 0 && !offsetsEchoed);
        if (carried > kFileBlock || !inStep) {
            // Another block's answer: this block's own may still come.
            answerOwed = true;
            return kResultTransferDamaged;
        }
        if (echoed != 0) offsetsEchoed = true;
        bytes.append(reinterpret_cast<const char*>(answer + 9), n);
    }
    // A late copy of an earlier block's answer, taken for the last block,
    // carries enough bytes and, from a controller that zeroes offsets, the
    // offset expected.
    return ConfirmTransfer(name, size, request, answer);
}

// A name the controller may give: a plain file name short enough for the open.
bool TransferableName(const QString& name, const QByteArray& wireName) {
    return platform::IsPlainFileName(name) && wireName.size() <= kMaxNameLength;
}

} // namespace

int FetchFileFromBusController(int kind, const QString& name, bool quiet, qint64 maxSize, QString* path,
                               QByteArray* bytes) {
    const QByteArray wireName = platform::ToCp1252(name);
    if (!TransferableName(name, wireName)) {
        Box(QStringLiteral("File to be imported cannot be saved!\n\n (%1)").arg(name),
            platform::MB_ICONWARNING);
        return 1;
    }
    *path = ImportPath(kind, name);
    // Nothing is fetched that could not be put in place: not through a link.
    if (!project::ImportWayIsClear(*path)) return 1;
    const int r = LoginToBusController();
    if (r != kResultOk) return r;
    return Import(wireName, quiet, maxSize, *path, *bytes);
}

void ReportImportNotSaved(const QString& path) {
    Box(QStringLiteral("File to be imported cannot be saved!\n\n (%1)").arg(QDir::toNativeSeparators(path)),
        platform::MB_ICONWARNING);
}

int TransferFileWithBusController(int mode, int kind, const QString& name, bool quiet) {
    const bool exporting = mode & 1;
    const QByteArray wireName = platform::ToCp1252(name);
    if (exporting) {
        if (!TransferableName(name, wireName)) {
            Box(QStringLiteral("File to be exported cannot be opened!\n\n (%1)").arg(name),
                platform::MB_ICONWARNING);
            return 1;
        }
        QFile file;
        if (!platform::OpenRegularFile(ExportPath(kind, name), file)) {
            Box(QStringLiteral("File to be exported cannot be opened!\n\n (%1)")
                    .arg(QDir::toNativeSeparators(ExportPath(kind, name))),
                platform::MB_ICONWARNING);
            return 1;
        }
        const int r = LoginToBusController();
        if (r != kResultOk) return r;
        return Export(file, wireName);
    }
    QString path;
    QByteArray bytes;
    const int r = FetchFileFromBusController(kind, name, quiet, kMaxTransferSize, &path, &bytes);
    if (r != kResultOk) return r;
    // The local file is replaced only once every block has arrived.
    const platform::WriteResult written = project::WriteImportFile(path, bytes);
    if (!written) {
        if (!written.Reported()) ReportImportNotSaved(path);
        return 1;
    }
    return kResultOk;
}

int ImportReplaceStatus() {
    const QString path = ImportPath(2, QStringLiteral("replace_status.txt"));
    if (!project::RemoveImportFile(path)) return 1;
    return TransferFileWithBusController(0, 2, QStringLiteral("replace_status.txt"), true);
}

void ShowWebReplacements() {
    QByteArray bytes;
    if (platform::ReadRegularFile(ImportPath(2, QStringLiteral("replace_status.txt")),
                                  platform::kMaxSettingsFileSize, bytes) != platform::FileRead::Ok)
        return;
    bytes.replace("\r\n", "\n");
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QString text =
        QStringLiteral("Some functions of the Trimvo are disabled because\nof the following active "
                       "replacements (Web-Interface):\n\n");
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine(256).trimmed().split(',');
        if (fields.size() < 5 || fields[0] != "Card") continue;
        if (text.size() >= 950) continue;
        int n[4];
        for (int i = 0; i < 4; ++i)
            n[i] = fields[i + 1].left(9).trimmed().toInt();
        text += QString::asprintf("Base unit Addr.%03d, Card #%d --> Base unit Addr. %03d, Card #%d\n", n[0],
                                  n[1], n[2], n[3]);
    }
    Box(text, platform::MB_ICONINFORMATION);
}

} // namespace bus
