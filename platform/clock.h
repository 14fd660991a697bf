#pragma once
// Time as the program sees it: a millisecond tick count and device waits that
// tests and benchmarks can scale down, so that nothing sleeps for seconds.
#include <QtGlobal>
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (the system tick count).
uint32_t TickCount();

// Moves the tick count forward (tests of timer duties that count elapsed time).
void AdvanceClock(uint32_t ms);

// Waits are multiplied by this factor (1.0 in the program). Sets the factor
// of answer time-outs too.
void SetWaitScale(double scale);
double WaitScale();

// Answer time-outs (waits that end as soon as the device has answered) have a
// factor of their own: tests keep fixed pauses short while a busy machine
// still gets its answers in time. Call after SetWaitScale.
void SetAnswerWaitScale(double scale);
double AnswerWaitScale();

// Pumps paint, timer and socket events for about `ms` milliseconds (scaled)
// while user input is held back. Polls every 10 ms; returns early, with true,
// as soon as `stop` returns true. `stop` is looked at after each event and
// at each poll, so it must take in all that has arrived: bytes it leaves in
// a socket's buffer signal nothing more and are seen only at the next poll.
bool PumpEvents(int ms, const std::function<bool()>& stop = {});
// The same for `ms` milliseconds as they stand (already scaled). A source
// that signals nothing when it is ready (a USB adapter behind its library)
// gives `idle`: the loop then calls it with at most 1 ms at a time (the
// source may return earlier when it is ready) instead of sleeping until the
// next event or heartbeat, and lets through what came meanwhile after each
// turn, so that paint and timers keep going while the source is asked often.
bool PumpEventsFor(qint64 ms, const std::function<bool()>& stop = {},
                   const std::function<void(int ms)>& idle = {});

// Lets through the events that are already waiting, without waiting for
// more, for a few turns of the loop (what one event starts may need the next
// turn: a request flushed, answered, the answer read); returns early, with
// true, as soon as `stop` returns true. A wait that ran out while the thread
// was kept from running calls this before it gives up: what arrived in time
// still counts.
bool PumpPendingEvents(const std::function<bool()>& stop);

} // namespace platform
