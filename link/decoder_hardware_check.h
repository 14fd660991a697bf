#pragma once
// Before a four-input decoder card is read or programmed: asks the card what
// its hardware can do and keeps the answer in the card's hardware options.
// (The filter-card check needs no card and lives in project/.)

namespace bus {

// Types 0xCA-0xCD with firmware 0x20 or later only; others pass. 0 fine, 2 the
// hardware cannot do what the project asks (told) or the card did not answer.
// `programming`: the check runs before the card is programmed.
int CheckDecoderHardware(int unit, int slot, bool programming);

} // namespace bus
