#include "platform/event_level.h"

#include <QThread>

namespace platform {
namespace {
// The waits and boxes letting events through now; the modal loops count
// themselves in their thread.
int nested = 0;
} // namespace

int EventLevel() {
    return nested + QThread::currentThread()->loopLevel();
}

NestedEvents::NestedEvents() {
    ++nested;
}

NestedEvents::~NestedEvents() {
    --nested;
}

FlowState& FlowState::operator=(int value) {
    value_ = value;
    level_ = EventLevel();
    return *this;
}

FlowScope::FlowScope(FlowState& state, int value)
    : state_(state), value_(state.value_), level_(state.level_) {
    state_ = value;
}

FlowScope::~FlowScope() {
    state_.value_ = value_;
    state_.level_ = level_;
}

} // namespace platform
