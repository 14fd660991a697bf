#pragma once
// Changing a base unit's type.
#include "project/project_record.h"

namespace project {

// A new unit type. The X/Y-input units (Q-5, Q-2 twin) keep their supply as
// the letter 'E' or 'A', the others as bits of the configuration word: a
// change between the two starts from the new kind's default.
inline void SetUnitType(BaseUnitRecord& unit, uint8_t type) {
    auto letters = [](uint8_t t) { return t == kUnitTypeQ5 || t == kUnitTypeQ2Twin; };
    if (letters(type) != letters(unit.unitType)) unit.lnbPower = letters(type) ? 'A' : 0;
    unit.unitType = type;
}

} // namespace project
