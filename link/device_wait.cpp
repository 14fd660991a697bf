#include "link/device_wait.h"

#include "platform/clock.h"

#include <cmath>

namespace bus {

void DeviceClock::Restart(int ms) {
    limit_ = std::llround(std::max(0, ms) * platform::WaitScale());
    timer_.start();
}

int DeviceClock::LeftMs() const {
    const double scale = platform::WaitScale();
    const qint64 left = limit_ - timer_.elapsed();
    if (left <= 0 || scale <= 0) return 0;
    return int(std::ceil(double(left) / scale));
}

bool WaitUntil(const DeviceClock& clock, const std::function<bool()>& ready) {
    for (;;) {
        if (ready()) return true;
        if (clock.Expired()) return false;
        platform::PumpEvents(std::max(1, clock.LeftMs()), ready);
    }
}

} // namespace bus
