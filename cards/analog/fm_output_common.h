#pragma once
// What the multi-program FM cards share: the deviation ("Audio Hub") byte
// against the 37-entry hub combo, and the dialogs behind their "Level
// control" and "RDS clock time source" buttons.
#include <cstdint>

namespace fm_output {

// Hub byte 40 + 2 x dB (22 ... 58) and the combo index of a combo of `count`
// entries from +9,0 dB down: index = count - byte + 21.
int HubIndex(int count, uint8_t hub);
uint8_t HubByte(int count, int index);

// The RF levels of the current card's programs (dialog 224), modal.
void OpenFmLevelDialog();
// The clock-time source of the current card, modal, without a parent.
void OpenClockSourceDialog();

} // namespace fm_output
