#pragma once
// Device waits and boxes let events through in the middle of an action, and a
// modal dialog, a box or a menu runs an event loop of its own, so that a
// timer's handler may run inside an action and send telegrams of its own.
// What an action sets for its own telegrams (a refusal taken as the answer,
// busy answers passed through, quiet mode, a user's run) is a FlowState: it
// holds in the event loop it was set in and reads as not set in any loop run
// inside it, whichever kind of loop that is.

namespace platform {

// How deep event loops run inside one another now: the modal loops (a
// dialog's, a box's, a menu's) and the waits and boxes that let events through.
int EventLevel();

// Held while a wait or a box lets events through.
class NestedEvents {
public:
    NestedEvents();
    ~NestedEvents();
    NestedEvents(const NestedEvents&) = delete;
    NestedEvents& operator=(const NestedEvents&) = delete;
};

// A value an action sets for its own exchanges.
class FlowState {
public:
    // The value set in the event loop running now; 0 in any other.
    operator int() const { return level_ == EventLevel() ? value_ : 0; }
    // Sets the value for the event loop running now.
    FlowState& operator=(int value);

private:
    friend class FlowScope;
    int value_ = 0;
    int level_ = 0;
};

// Sets a flow state while it lives and gives back what it held on every way
// out. The one way the flows set their states.
class FlowScope {
public:
    FlowScope(FlowState& state, int value);
    ~FlowScope();
    FlowScope(const FlowScope&) = delete;
    FlowScope& operator=(const FlowScope&) = delete;

private:
    FlowState& state_;
    int value_;
    int level_;
};

} // namespace platform
