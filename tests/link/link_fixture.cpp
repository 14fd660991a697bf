/*
 * Gives the link tests a far end on this machine. A pseudo-terminal, answered by a thread or by
 * the simulator, is linked as COM1 in the test's own program folder, where the code under test
 * finds its serial port. SetUp puts the shared project state, ports and time scales back to a
 * known start, and a test then links its device before it sends. Other helpers flood a connection
 * while memory growth is measured, replay stored inputs, and stand in for the message box handler.
 */
#include "tests/link/link_fixture.h"

#include "link/bus_trace.h"
#include "link/modem.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace link_test {

namespace {
// The serial port and the waits expect an application object, as in the program.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so both must outlive this call;
        // hence the statics.
        static int argc = 1;
        static char name[] = "link_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};
// Registered during static initialization, before the tests run; GoogleTest then owns the
// environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace

// Raw mode keeps the terminal from echoing or translating bytes of binary telegrams. The thread
// starts last, when the descriptors and the path it may need are set.
PtyDevice::PtyDevice(Handler handler, bool lines) : lines_(lines), handler_(std::move(handler)) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    slavePath_ = QString::fromLocal8Bit(name);
    thread_ = std::thread([this] { Run(); });
}

// The thread is joined before the descriptors close, for Run still polls master_. The slave stays
// open until here, so the program closing its port does not hang up the master.
PtyDevice::~PtyDevice() {
    stop_ = true;
    thread_.join();
    close(master_);
    close(slave_);
}

// QFile::link does not replace an existing entry, so the old one goes first.
void PtyDevice::LinkAs(const QString& dir, const QString& name) const {
    QFile::remove(dir + "/" + name);
    QFile::link(slavePath_, dir + "/" + name);
}

std::vector<Bytes> PtyDevice::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int PtyDevice::RequestCount() const {
    std::lock_guard lock(mutex_);
    return int(requests_.size());
}

void PtyDevice::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void PtyDevice::Send(const Bytes& bytes) const {
    (void)!write(master_, bytes.data(), bytes.size());
}

// Bytes are gathered in pending, since one read may bring part of a request or several at once;
// the inner loop answers each complete one and leaves the rest for the next read. The handler runs
// on this thread, not on the test's.
void PtyDevice::Run() {
    Bytes pending;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
        uint8_t buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        pending.insert(pending.end(), buffer, buffer + n);
        for (;;) {
            size_t size = 0;
            if (lines_) {
                // Modem commands end with CR LF; "+++" stands alone.
                for (size_t i = 0; i < pending.size(); ++i)
                    if (pending[i] == '\n') {
                        size = i + 1;
                        break;
                    }
                if (!size && pending.size() >= 3 && pending[0] == '+' && pending[1] == '+' &&
                    pending[2] == '+')
                    size = 3;
            } else {
                // Bytes before a 0x55 cannot start a request and are dropped.
                while (!pending.empty() && pending[0] != 0x55)
                    pending.erase(pending.begin());
                // The third byte counts what follows it: 55-AA-03-05-42-B6 has 3 there, so the
                // request is 3 + 3 = 6 bytes long.
                if (pending.size() >= 3 && pending.size() >= size_t(pending[2]) + 3) size = pending[2] + 3;
            }
            if (!size) break;
            const Bytes request(pending.begin(), pending.begin() + long(size));
            pending.erase(pending.begin(), pending.begin() + long(size));
            // The handler is copied under the lock but called outside it, so it can itself ask for
            // RequestCount() or set another handler without a deadlock.
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                handler = handler_;
            }
            const Bytes reply = handler ? handler(request) : Bytes{};
            if (!reply.empty()) (void)!write(master_, reply.data(), reply.size());
        }
    }
}

// Writes must not block, or the thread would never see stop_ once the receiver stops reading. The
// former flags are put back by the destructor.
Flood::Flood(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

Flood::~Flood() {
    stop_ = true;
    thread_.join();
    fcntl(fd_, F_SETFL, flags_);
}

// Sends until stopped or until the connection fails. Twenty looks in a row without progress, about
// 200 ms when each poll times out, count as stalled; a later successful write takes that back.
// Sockets use MSG_NOSIGNAL because a closed peer would otherwise end the process with SIGPIPE.
void Flood::Run() {
    struct stat st {};
    const bool socket = fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    char chunk[4096];
    std::memset(chunk, 0x11, sizeof chunk);
    int emptyLooks = 0;
    while (!stop_) {
        pollfd p{fd_, POLLOUT, 0};
        const int r = poll(&p, 1, 10);
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
        ssize_t n = -1;
        if (r > 0)
            n = socket ? send(fd_, chunk, sizeof chunk, MSG_NOSIGNAL) : write(fd_, chunk, sizeof chunk);
        if (n > 0) {
            sent_ += n;
            emptyLooks = 0;
            stalled_ = false;
        } else if (r > 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        } else if (++emptyLooks >= 20) {
            stalled_ = true;
        }
    }
    // True only when the connection broke the loop, not when the destructor stopped it.
    ended_ = !stop_;
}

namespace {
// The second field of statm is the resident size in pages, hence the multiplication.
int64_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The most the system buffers on a connection: the largest receive and send buffers.
int64_t socketBuffers() {
    // Each of these files holds minimum, default and maximum; index 2 picks the maximum. An
    // unreadable file adds 0.
    int64_t total = 0;
    for (const char* path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().simplified().split(' ').value(2).toLongLong();
    }
    return total;
}
} // namespace

int64_t MemoryGrowthWhileFlooding(const Flood& flood) {
    // What the system can buffer comes on top of the 64 MiB, so passing this limit means the
    // receiver really took the data in.
    const int64_t enough = (int64_t(64) << 20) + socketBuffers();
    const int64_t before = residentBytes();
    // The limit only keeps a broken build from hanging; the flood decides.
    platform::PumpEventsFor(600000,
                            [&] { return flood.Stalled() || flood.Ended() || flood.Sent() > enough; });
    return residentBytes() - before;
}

// The length byte counts address, command, status, data and checksum, so data may have at most 251
// bytes. The checksum brings the sum from the length byte on to 0 modulo 256: address 5, command
// 0x42, status 0 and data 21 40 give AA 55 06 05 42 00 21 40 52.
Bytes Answer(uint8_t address, uint8_t command, uint8_t status, const Bytes& data) {
    Bytes a{0xAA, 0x55, uint8_t(data.size() + 4), address, command, status};
    a.insert(a.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 2; i < a.size(); ++i)
        sum += a[i];
    a.push_back(uint8_t(-sum));
    return a;
}

// An empty or misnamed folder fails instead of passing with nothing replayed. The project is reset
// before each file so that no result depends on the file before it.
void ReplayCorpus(const char* folder, int (*entry)(const uint8_t*, size_t)) {
    const QDir dir(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(folder));
    const auto files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        project::ResetProject();
        EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
    }
}

void LinkTest::SetUp() {
    project::ResetProject();
    project::programDirectory = programDir_.path();
    std::strcpy(project::interfaceName, "COM1");
    project::interfaceChecked = 0;
    project::modemOnline = 0;
    project::quietMode = 0;
    project::singleStep = 0;
    project::traceEnabled = 0;
    project::busyPassThrough = 0;
    project::serialBaudRate = 19200;
    bus::CloseSerialPort();
    bus::CloseModemPort();
    bus::BusTrace::Instance().Clear();
    platform::SetKeyHeld(platform::HeldKey::A, false);
    platform::SetKeyHeld(platform::HeldKey::Q, false);
    // Pauses of 3 s become 150 ms; answer time-outs 900 ms, so that a busy
    // machine still gets its answers in time.
    platform::SetWaitScale(0.05);
    platform::SetAnswerWaitScale(0.3);
}

// Ports close here, while the devices that are members of a derived fixture still exist.
void LinkTest::TearDown() {
    bus::CloseSerialPort();
    bus::CloseModemPort();
    platform::SetWaitScale(1.0);
}

// The device is not owned and must outlive the test's use of the port.
void LinkTest::UseDevice(PtyDevice& device) {
    device.LinkAs(programDir_.path(), QStringLiteral("COM1"));
}

void LinkTest::UseSimulator(headend_sim::PtySimulator& sim, const QString& description) {
    ASSERT_TRUE(sim.Start(description)) << sim.Error().toStdString();
    QFile::remove(programDir_.path() + "/COM1"); // a link left by an earlier start would win
    QFile::link(sim.SlavePath(), programDir_.path() + "/COM1");
}

// Replaces the scales of SetUp with longer ones: a 3 s pause lasts 600 ms. Bus address 1 matches a
// "unit 1" in the description.
void LinkTest::UseSimulatorForSequences(headend_sim::PtySimulator& sim, const QString& description) {
    UseSimulator(sim, description);
    platform::SetWaitScale(0.2);
    platform::SetAnswerWaitScale(0.4); // answers still arrive in time on a busy machine
    project::Header().busAddress[0] = 1;
}

// Returns the speed of unit 1 first, then the controller's; the description must provide both.
std::pair<int, int> BusSpeeds(headend_sim::PtySimulator& sim) {
    std::pair<int, int> speeds;
    sim.Edit([&](headend_sim::Simulator& s) {
        speeds = {s.bus().UnitAt(1)->busSpeed,
                  static_cast<headend_sim::BusController*>(s.bus().Controller())->busSpeed};
    });
    return speeds;
}

// Answers No after recording the failure, so the code under test runs on. Handlers nest, so such
// objects must be destroyed in reverse order.
RefuseUnexpectedBoxes::RefuseUnexpectedBoxes()
    : previous_(platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
          ADD_FAILURE() << "unexpected message box: " << r.text.toStdString();
          return platform::IDNO;
      })) {}

RefuseUnexpectedBoxes::~RefuseUnexpectedBoxes() {
    platform::SetMessageBoxHandler(previous_);
}

// The handler holds this object's address, so the object must stay in place until its destructor
// restores the former handler.
NoToEveryBox::NoToEveryBox() {
    previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest&) {
        ++shown;
        return int(platform::IDNO);
    });
}

NoToEveryBox::~NoToEveryBox() {
    platform::SetMessageBoxHandler(std::move(previous));
}

} // namespace link_test
