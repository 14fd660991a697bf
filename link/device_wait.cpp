#include "link/device_wait.h"

#include "platform/clock.h"

#include <cmath>

namespace bus {

void DeviceClock::Restart(int ms) {
    limit_ = std::llround(std::max(0, ms) * platform::AnswerWaitScale());
    timer_.start();
}

int DeviceClock::LeftMs() const {
    const double scale = platform::AnswerWaitScale();
    const qint64 left = limit_ - timer_.elapsed();
    if (left <= 0 || scale <= 0) return 0;
    return int(std::ceil(double(left) / scale));
}

bool WaitUntil(const DeviceClock& clock, const std::function<bool()>& ready,
               const std::function<void(int ms)>& idle) {
    // Every look runs `ready` once and its answer stands: a look may take what
    // it finds.
    for (;;) {
        // The thread may have been kept from running past the limit while
        // the answer came: what is already waiting is looked at first.
        if (clock.Expired()) return platform::PumpPendingEvents(ready);
        if (platform::PumpEventsFor(std::max<qint64>(1, clock.ScaledLeftMs()), ready, idle)) return true;
    }
}

} // namespace bus
