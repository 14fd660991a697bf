#pragma once
// For a child process that a test ends at a chosen step of putting files in
// place: it ends itself as kill -9 would just before step `step` (0: never)
// and keeps the last step it reached, which it prints when it went through.
#include "platform/files.h"

#include <csignal>

namespace testing_support {

inline int& ReplaceStepReached() {
    static int reached = 0;
    return reached;
}

inline void KillBeforeReplaceStep(int step) {
    static int stopAt = 0;
    stopAt = step;
    platform::SetReplaceStepHook([](int reached) {
        ReplaceStepReached() = reached;
        if (reached == stopAt) std::raise(SIGKILL);
    });
}

} // namespace testing_support
