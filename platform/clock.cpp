/*
 * Gives a millisecond tick count and waits that keep Qt events running until a time limit passes
 * or the caller's condition holds. PumpEvents scales its time and hands it to PumpEventsFor, which
 * runs the loop; PumpPendingEvents only drains what already waits, in a few turns. The clock
 * offset and the scale factors are plain globals without a lock.
 */
#include "platform/clock.h"
#include "platform/event_level.h"
#include "platform/keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace platform {
namespace {
uint32_t clockOffset = 0;
double waitScale = 1.0;
double answerWaitScale = 1.0;

const QElapsedTimer& startTimer() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

uint32_t TickCount() {
    // The sum wraps as unsigned arithmetic, so a uint32_t difference stays right across the wrap:
    // 5 - 0xFFFFFFFB gives 10.
    return static_cast<uint32_t>(startTimer().elapsed()) + clockOffset;
}

void AdvanceClock(uint32_t ms) {
    clockOffset += ms;
}

void SetWaitScale(double scale) {
    waitScale = scale < 0 ? 0 : scale;
    answerWaitScale = waitScale;
}
double WaitScale() {
    return waitScale;
}

void SetAnswerWaitScale(double scale) {
    answerWaitScale = scale < 0 ? 0 : scale;
}
double AnswerWaitScale() {
    return answerWaitScale;
}

bool PumpEvents(int ms, const std::function<bool()>& stop) {
    // A negative `ms` counts as 0; 25 ms at a factor of 0.1 round to 3.
    return PumpEventsFor(std::llround(std::max(0, ms) * waitScale), stop);
}

bool PumpEventsFor(qint64 limit, const std::function<bool()>& stop, const std::function<void(int ms)>& idle) {
    QElapsedTimer elapsed;
    elapsed.start();
    // A 10 ms heartbeat wakes the loop between events: `stop` is checked at
    // least that often, since some of what it looks at (a port's line state,
    // a held key) signals nothing when it changes.
    QTimer heartbeat;
    heartbeat.setInterval(10);
    if (!idle) heartbeat.start();
    detail::EnterHoldback();
    bool stopped = false;
    for (;;) {
        // Asked before the time is looked at, so a limit of 0 still notices a condition that
        // already holds.
        if (stop && stop()) {
            stopped = true;
            break;
        }
        const qint64 left = limit - elapsed.elapsed();
        if (left <= 0) break;
        if (idle) {
            // Short turns keep paint and timers going while the source is asked often.
            idle(int(std::min<qint64>(left, 1)));
            if (QCoreApplication::instance()) {
                // Raises the level only while events run: `stop` and `idle` still see the caller's
                // flow states, handlers do not.
                const NestedEvents nested;
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            continue;
        }
        // With 4 ms left the beat comes after 4, not 10, which keeps the overrun small.
        if (left < 10) heartbeat.setInterval(int(left));
        if (QCoreApplication::instance()) {
            const NestedEvents nested;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else
            QThread::msleep(std::min<qint64>(left, 10));
    }
    detail::LeaveHoldback();
    return stopped;
}

bool PumpPendingEvents(const std::function<bool()>& stop) {
    if (stop()) return true;
    if (!QCoreApplication::instance()) return false;
    detail::EnterHoldback();
    bool stopped = false;
    for (int turn = 0; turn < 4 && !stopped; ++turn) {
        {
            const NestedEvents nested;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        stopped = stop();
    }
    detail::LeaveHoldback();
    return stopped;
}

} // namespace platform
