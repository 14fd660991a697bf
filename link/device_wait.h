#pragma once
// The clock of answer waits. Limits are scaled by the answer-wait factor, so
// that tests and benchmarks run the real time-out logic quickly.
#include <QElapsedTimer>
#include <functional>

namespace bus {

class DeviceClock {
public:
    explicit DeviceClock(int ms) { Restart(ms); }
    void Restart(int ms);
    bool Expired() const { return timer_.elapsed() >= limit_; }
    // Unscaled milliseconds left.
    int LeftMs() const;
    // Milliseconds left as they stand.
    qint64 ScaledLeftMs() const { return limit_ - timer_.elapsed(); }

private:
    QElapsedTimer timer_;
    qint64 limit_ = 0;
};

// Lets events through until `ready` holds (true) or the clock runs out (false).
// Each look calls `ready` once, so it may take what it finds.
// A source that signals nothing when it is ready gives `idle`, its own wait
// of at most the milliseconds given (see platform::PumpEventsFor).
bool WaitUntil(const DeviceClock& clock, const std::function<bool()>& ready,
               const std::function<void(int ms)>& idle = {});

} // namespace bus
