#pragma once
// Base-unit identification and the unit's own settings (satellite inputs,
// description, configuration word with the remote supply).
#include <functional>

namespace bus {

// Called when identification has changed the type of a unit, before any box
// about it; the unit overview shows the unit again.
using UnitTypeNotice = std::function<void(int unit)>;
void SetUnitTypeNotice(UnitTypeNotice notice);

// Identifies the current base unit and sets its unit type: 1 identified (or
// no unit configured), 0 failed.
int IdentifyBaseUnit();

// Reads (0x50) or writes (0x51) the inputs, description and configuration
// word of a unit of types 1-3, when forced or when unitSettingsChanged is
// set: 1 done or nothing to do, 0 failed.
int TransferRemoteSupply(int command, int unit, bool force);

} // namespace bus
