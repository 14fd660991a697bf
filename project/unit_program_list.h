#pragma once
// The programs each base unit can receive: built from the satellite databases
// named on its inputs, with the frequency converted to the input's
// intermediate frequency. The overview's program combos and the program-name
// helpers read these lists.
#include <QString>

namespace project {

// Rebuilds the unit's list from the databases of its inputs. A database that
// cannot be opened (or whose satellite name is no plain file name) or is
// invalid is reported and ends the loading of this unit.
void LoadUnitSatelliteDatabases(int unit);

// Reloads every unit's list, compares the tuning of each card whose program
// is found there and offers to update it; tells how many channels were
// updated and returns that number.
int SynchronizeProgramData();

} // namespace project
