#pragma once
// Held-key state for the keys that break device waits: A ends a wait early,
// Q abandons a serial answer wait. The state is kept by an application event
// filter, which also holds back user input while a device wait runs.
#include <functional>

class QCoreApplication;
class QEvent;
class QObject;

namespace platform {

enum class HeldKey { A, Q };

bool IsKeyHeld(HeldKey key);
void SetKeyHeld(HeldKey key, bool held);

// Installs the filter on the application (once).
void InstallKeyStateFilter(QCoreApplication* app);

// True while a device wait pumps events: mouse and key input is dropped then,
// except that presses and releases of A and Q update the held-key state, and
// that a modal window opened inside the wait (a question, a file dialog)
// takes its user's input.
bool InputHeldBack();

// Lets input through while a box or dialog opened inside a wait is shown.
class InputHoldbackSuspend {
public:
    InputHoldbackSuspend();
    ~InputHoldbackSuspend();
    InputHoldbackSuspend(const InputHoldbackSuspend&) = delete;
    InputHoldbackSuspend& operator=(const InputHoldbackSuspend&) = delete;

private:
    int savedDepth_;
};

// While it lives, device waits let through the input `lets` accepts (the
// object the event is sent to, the event): the presses of the one button
// that cancels the wait, so that the press ends the wait it falls in.
// Everything else stays held back. The innermost scope holds.
class InputPassThrough {
public:
    using Filter = std::function<bool(QObject* receiver, QEvent* event)>;
    explicit InputPassThrough(Filter lets);
    ~InputPassThrough();
    InputPassThrough(const InputPassThrough&) = delete;
    InputPassThrough& operator=(const InputPassThrough&) = delete;

private:
    Filter saved_;
};

namespace detail {
void EnterHoldback();
void LeaveHoldback();
} // namespace detail

} // namespace platform
