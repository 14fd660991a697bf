#pragma once
// Shared set-up of the device-link tests: a fresh project, scaled-down
// waits, and a device on the far side of a real pseudo-terminal that a test
// scripts byte by byte.
#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace headend_sim {
class PtySimulator;
}

namespace link_test {

using Bytes = std::vector<uint8_t>;

// A device behind a pseudo-terminal. Requests are cut by their LEN byte (or,
// in raw mode, by CR) and handed to the handler, whose bytes are written back.
class PtyDevice {
public:
    using Handler = std::function<Bytes(const Bytes& request)>;
    explicit PtyDevice(Handler handler, bool lines = false);
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Links `name` in `dir` to the terminal, as a COM port of the program.
    void LinkAs(const QString& dir, const QString& name) const;
    std::vector<Bytes> Requests() const;
    int RequestCount() const;
    void SetHandler(Handler handler);
    // Writes bytes on the device's own initiative.
    void Send(const Bytes& bytes) const;
    // The device's side of the terminal, for a writer of its own (Flood).
    int Master() const { return master_; }

private:
    void Run();
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    bool lines_;
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A peer that floods: writes without end into `fd` (a socket or a pty's
// master side) from a thread of its own, until it goes or the far side is
// gone. Stalled() once the far side has taken nothing for 20 looks of 10 ms
// in a row (it holds back what it is sent).
class Flood {
public:
    explicit Flood(int fd);
    ~Flood();
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    int64_t Sent() const { return sent_; }
    bool Stalled() const { return stalled_; }
    bool Ended() const { return ended_; }

private:
    void Run();
    int fd_;
    int flags_;
    std::atomic<int64_t> sent_{0};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs the event loop, as it runs while a box is up, until `flood` has
// stalled, ended or sent more than the program could hold without a bound
// (64 MB beyond what the system's socket buffers take); gives the growth of
// the process's resident memory meanwhile.
int64_t MemoryGrowthWhileFlooding(const Flood& flood);

// The answer telegram a device gives: AA 55 LEN ADDR CMD STATUS data CHK.
Bytes Answer(uint8_t address, uint8_t command, uint8_t status, const Bytes& data);

// Runs every file of a fuzz corpus folder (below fuzz/corpus/) through a fuzz
// entry point on a fresh project; the entry point must return 0.
void ReplayCorpus(const char* folder, int (*entry)(const uint8_t*, size_t));

// The bus speeds of the simulated unit at address 1 and of the bus
// controller.
std::pair<int, int> BusSpeeds(headend_sim::PtySimulator& sim);

// A box nobody expected fails the test and is answered No, so that a
// transfer gives up instead of asking again for ever.
class RefuseUnexpectedBoxes {
public:
    RefuseUnexpectedBoxes();
    ~RefuseUnexpectedBoxes();

private:
    platform::MessageBoxHandler previous_;
};

// Answers No to every box and counts them, for paths where any box is wrong.
struct NoToEveryBox {
    NoToEveryBox();
    ~NoToEveryBox();
    platform::MessageBoxHandler previous;
    int shown = 0;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes COM1 of the program a pty with this device behind it.
    void UseDevice(PtyDevice& device);
    // Starts the simulated head-end of this description as the devices
    // behind COM1.
    void UseSimulator(headend_sim::PtySimulator& sim, const QString& description);
    // The same for card sequences of many exchanges in a row: waits with
    // room for a loaded machine, the unit at bus address 1.
    void UseSimulatorForSequences(headend_sim::PtySimulator& sim, const QString& description);

    QTemporaryDir programDir_;
};

} // namespace link_test
