/*
 * Runs a Simulator on the master side of a fresh pseudo-terminal, on the caller's thread or on one
 * of its own, with Edit as the way in that Start uses too.
 */
#include "tools/headend-sim/pty_simulator.h"

#include <QThread>
#include <unistd.h>

namespace headend_sim {

PtySimulator::~PtySimulator() {
    Stop();
}

bool PtySimulator::Start(const QString& text, Threading threading) {
    // An earlier run ends before the new text is parsed, so a failed Start also leaves nothing
    // running.
    Stop();
    auto description = ParseDescription(text, &error_);
    if (!description) return false;
    auto pty = OpenPty(&error_);
    if (!pty) return false;
    pty_ = *pty;
    simulator_ = new Simulator(std::move(*description));
    if (threading == Threading::OwnThread) {
        thread_ = new QThread;
        simulator_->moveToThread(thread_);
        thread_->start();
    }
    const int master = pty_.master;
    Edit([master](Simulator& s) { s.Serve(master); }); // the notifiers belong to the serving thread
    return true;
}

void PtySimulator::Stop() {
    if (simulator_ && !thread_)
        delete simulator_;
    else if (simulator_)
        simulator_->deleteLater(); // on its own thread, as that thread ends
    simulator_ = nullptr;
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    if (pty_.slave >= 0) ::close(pty_.slave);
    pty_ = Pty{};
}

void PtySimulator::Edit(const std::function<void(Simulator&)>& edit) {
    if (!simulator_) return;
    if (!thread_) {
        edit(*simulator_);
        return;
    }
    Simulator* s = simulator_;
    // The lambda may hold `edit` by reference only because this call blocks until it has run.
    // Called from the simulator's own thread it would wait for itself forever.
    QMetaObject::invokeMethod(
        s, [s, &edit] { edit(*s); }, Qt::BlockingQueuedConnection);
}

} // namespace headend_sim
