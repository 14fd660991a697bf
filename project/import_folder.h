#pragma once
// BC_Import under the program directory: where a project fetched from the bus
// controller or unpacked from a project archive is put, all its files or none.

namespace project {

// Puts BC_Import (and its Satelliten) back in order after a fetch or an
// archive import that was cut short while it put its files in place (the
// program killed): the old files whole, or, when every new file was already
// in place, the new ones. Run at start-up, before anything is read from there.
void RecoverImportFolder();

} // namespace project
