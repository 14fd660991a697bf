#pragma once
// Device waits and boxes let events through in the middle of an action, so
// that a timer's handler may run inside it and send telegrams of its own.
// What an action sets for its own telegrams (a refusal taken as the answer,
// busy answers passed through, quiet mode, a run the user cancelled) holds
// only at the level it was set at: while events are let through, each state
// kept here is put aside and cleared, and given back afterwards.
#include <vector>

namespace platform {

// How many event loops a wait or a box runs inside one another now.
int EventLevel();

// `state` holds at the level it is set at. Registered once; the int lives
// as long as the program.
void KeepToEventLevel(int* state);

// Held while a wait or a box lets events through.
class NestedEvents {
public:
    NestedEvents();
    ~NestedEvents();
    NestedEvents(const NestedEvents&) = delete;
    NestedEvents& operator=(const NestedEvents&) = delete;

private:
    std::vector<int> saved_;
};

} // namespace platform
