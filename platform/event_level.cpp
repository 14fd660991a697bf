#include "platform/event_level.h"

#include <algorithm>

namespace platform {
namespace {
int level = 0;

std::vector<int*>& keptStates() {
    static std::vector<int*> states;
    return states;
}
} // namespace

int EventLevel() {
    return level;
}

void KeepToEventLevel(int* state) {
    std::vector<int*>& states = keptStates();
    if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
}

NestedEvents::NestedEvents() {
    ++level;
    for (int* state : keptStates()) {
        saved_.push_back(*state);
        *state = 0;
    }
}

NestedEvents::~NestedEvents() {
    const std::vector<int*>& states = keptStates();
    for (size_t i = 0; i < saved_.size() && i < states.size(); ++i)
        *states[i] = saved_[i];
    --level;
}

} // namespace platform
