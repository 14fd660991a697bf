#pragma once
// The NIT configuration of a bus controller: a ZL 3 programmed and read over
// the control bus, a ZL 4 given the whole project.
#include <cstdint>

namespace nit {

inline constexpr uint8_t kControllerAddress = 242;
inline constexpr int kStaticRows = 112;
inline constexpr int kZl3LcnEntries = 200;
inline constexpr int kDescriptorBuffer = 80; // five pages of 16 bytes
inline constexpr int kNetworkNameLength = 50;

// The network name as a network_name_descriptor (tag 0x40, length, name; an
// empty name is one blank) into `buffer` of at least 70 bytes; its length.
int BuildNetworkNameDescriptor(uint8_t* buffer);

// Asks the controller's device code; false (after the message) when it is not
// a ZL 3 or ZL 4.
bool CheckBusController();

// Programs the NIT settings of the project into a ZL 3. Every check (LCN
// table, controller, version, table size) is made before the first telegram
// that changes the controller. True with the success message shown.
bool ProgramNitZl3();

// Transmits the saved project with its files to a ZL 4 over its TCP session
// (logging in when needed). On success asks whether to log out now, which
// sets the session's close request. True when transmitted.
bool ProgramNitZl4();

// Reads the NIT settings of a ZL 3 into the project. The project changes only
// when every telegram succeeded.
bool ReadNitZl3();

} // namespace nit
