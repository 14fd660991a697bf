#pragma once
// Time as the program sees it: a millisecond tick count and device waits that
// tests and benchmarks can scale down, so that nothing sleeps for seconds.
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (the system tick count).
uint32_t TickCount();

// Moves the tick count forward (tests of timer duties that count elapsed time).
void AdvanceClock(uint32_t ms);

// Waits are multiplied by this factor (1.0 in the program).
void SetWaitScale(double scale);
double WaitScale();

// Pumps paint, timer and socket events for about `ms` milliseconds (scaled)
// while user input is held back. Polls every 10 ms; returns early, with true,
// as soon as `stop` returns true.
bool PumpEvents(int ms, const std::function<bool()>& stop = {});

} // namespace platform
