#pragma once
// What a card sequence tells the window that runs it. The unit overview and the
// card dialogs fill this in; link/ itself shows no window.
namespace bus {

class SequenceProgress {
public:
    virtual ~SequenceProgress() = default;
    // Advances the bar by one step while its position is below `limit`.
    virtual void StepProgressUpTo(int limit) = 0;
};

// Steps `progress` when there is one.
inline void StepProgressUpTo(SequenceProgress* progress, int limit) {
    if (progress) progress->StepProgressUpTo(limit);
}

// The firmware-update advice that follows a card status read. The window layer
// installs it; until then the advice is skipped.
using FirmwareAdvice = void (*)(int unit, int slot, bool oneSlot);
void SetFirmwareAdvice(FirmwareAdvice advice);
void AdviseFirmwareUpdate(int unit, int slot, bool oneSlot);

} // namespace bus
