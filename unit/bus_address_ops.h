#pragma once
// Bus-address exchanges shared by the hardware configuration and the bus
// address dialog: asking the lone device for its address and moving a device
// to a new address.
#include "platform/event_level.h"

#include <QString>
#include <cstdint>

// Sets the device link's quiet mode for the exchanges of a scope
// (platform/event_level.h says how far it reaches).
class QuietScope : platform::FlowScope {
public:
    QuietScope();
};

// True when a device answers command 0x10 at `address` (quiet: no boxes).
bool BusAddressAnswers(uint8_t address);

// Asks `prompt` (OK/Cancel), then reads the address of the one device on the
// bus and tells it in `found` (with %d) or says that none answered.
void ReadUnknownBusAddress(const QString& prompt, const QString& found);

// Sets the device at `oldAddress` to `newAddress` and reads it
// back; a failed step ends silently (the link has reported it). True and the
// success message when the read-back shows the new address.
bool MoveBusAddress(uint8_t oldAddress, uint8_t newAddress);
