#pragma once
// The card sequence runner: Read card, Program card and every other device
// sequence of a card dialog is a list of steps (progress position, progress
// text, action). The runner shows each step's position and text, runs its
// action and stops at the first action that fails; the sequence's common end
// runs in every case. A failed transport step has already reported itself
// ("Retry?"); only answer 144 of the card gets the dialog's own box, through
// CardBusStep.
//
// The runner is also the progress that the link's own sequences step while
// they run inside an action (bus::SequenceProgress): each call advances the
// bar by the step size, never beyond the limit the sequence gives.
#include "link/sequence_progress.h"

#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;

namespace cards {

struct CardStep {
    int position = -1;            // progress bar when the step starts; -1 leaves it
    QString text;                 // progress text when the step starts; empty leaves it
    std::function<bool()> action; // false stops the sequence
};
using CardSteps = std::vector<CardStep>;

// "The card is not addressable!" titled "Information!".
extern const char* const kNotAddressableText;

// The result of a bus command of a card step: true for success. Answer 144
// (no card) shows the "not addressable" box first.
bool CardBusStep(int transportResult);

class CardSequenceRunner : public bus::SequenceProgress {
public:
    CardSequenceRunner(QLabel* text, QProgressBar* bar) : text_(text), bar_(bar) {}

    // Runs `steps` in order; true when every step went through. `end` runs
    // afterwards whether the sequence stopped or not (may be empty).
    bool Run(const CardSteps& steps, const std::function<void()>& end = {});
    // True while Run is inside a sequence; timers of the dialog wait.
    bool Running() const { return running_; }

    void SetPosition(int position);
    void SetText(const QString& text);
    int Position() const;
    // The bar's advance for each StepProgressUpTo (1 unless set).
    void SetStepSize(int step) { stepSize_ = step; }
    void StepProgressUpTo(int limit) override;

private:
    QLabel* text_;
    QProgressBar* bar_;
    int stepSize_ = 1;
    bool running_ = false;
};

} // namespace cards
