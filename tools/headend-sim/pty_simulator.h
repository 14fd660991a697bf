#pragma once
// The simulated head-end on a fresh pseudo-terminal, for tests.
//
// Tests of link/ open SlavePath() as their serial port (or point COMn at it
// with a symlink in the program directory) and talk to the simulator over a
// real tty:
//
//   headend_sim::PtySimulator sim;
//   ASSERT_TRUE(sim.Start("unit 1 model=0x6005\ncard 1 type=0x81\n")) << sim.Error().toStdString();
//   ... open sim.SlavePath() and run the exchange ...
//   sim.Edit([](headend_sim::Simulator& s) { s.bus().At(1)->faults.silent = true; });
//
// By default the simulator runs on the calling thread's event loop: it
// answers whenever that thread pumps events, as the program's waits do
// (platform::PumpEvents). A QCoreApplication must exist. A test that waits
// without pumping events (a plain blocking read) starts it with
// Threading::OwnThread instead; Edit() then runs on the simulator's thread
// and returns when done, so state is never touched from two threads.
#include "tools/headend-sim/simulator.h"

#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace headend_sim {

class PtySimulator {
public:
    enum class Threading { SameThread, OwnThread };

    PtySimulator() = default;
    ~PtySimulator();
    PtySimulator(const PtySimulator&) = delete;
    PtySimulator& operator=(const PtySimulator&) = delete;

    // Parses the description and starts serving; false with Error() set on failure.
    bool Start(const QString& description, Threading threading = Threading::SameThread);
    void Stop();

    QString SlavePath() const { return pty_.slavePath; }
    QString Error() const { return error_; }

    // Runs `edit` with the simulator on its own thread (faults, devices,
    // modem, the received requests) and returns when it is done.
    void Edit(const std::function<void(Simulator&)>& edit);

private:
    Pty pty_;
    Simulator* simulator_ = nullptr;
    QThread* thread_ = nullptr;
    QString error_;
};

} // namespace headend_sim
