#pragma once
// The card an open card dialog works on (currentUnit, currentSlot): its
// record, the record's bytes and the card type.
#include "project/project_state.h"

#include <cstdint>

namespace cards::current {

inline project::CardRecord& Current() {
    return project::Card(project::currentUnit, project::currentSlot);
}
inline uint8_t* Bytes() {
    return Current().bytes();
}
inline uint8_t Type() {
    return Current().cardType;
}

} // namespace cards::current
