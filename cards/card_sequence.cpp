/*
 * Runs a device sequence as a list of steps while keeping the progress bar and text in line; link
 * code inside an action moves the same bar through StepProgressUpTo.
 */
#include "cards/card_sequence.h"

#include "link/send_telegram.h"
#include "link/telegram.h"
#include "platform/messagebox.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

namespace cards {

const char* const kNotAddressableText = "The card is not addressable!";

bool CardBusStep(int transportResult) {
    if (transportResult == bus::kResultNoCard)
        platform::MessageBox(QString::fromLatin1(kNotAddressableText), QStringLiteral("Information!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    return transportResult == bus::kResultOk;
}

bool CardSequenceRunner::Run(const CardSteps& steps, const std::function<void()>& end) {
    // Only the outermost Run clears running_, and after `end`, so a sequence started inside an
    // action or `end` does not release the waiting timers early.
    const bool outer = !running_;
    running_ = true;
    bool ok = true;
    for (const CardStep& step : steps) {
        if (step.position >= 0) SetPosition(step.position);
        if (!step.text.isEmpty()) SetText(step.text);
        if (step.action && !step.action()) {
            ok = false;
            break;
        }
    }
    if (end) end();
    if (outer) running_ = false;
    return ok;
}

void CardSequenceRunner::SetPosition(int position) {
    if (bar_) bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
}

void CardSequenceRunner::SetText(const QString& text) {
    if (text_) text_->setText(text);
}

int CardSequenceRunner::Position() const {
    return bar_ ? bar_->value() : 0;
}

void CardSequenceRunner::StepProgressUpTo(int limit) {
    if (!bar_) return;
    // With step 5 and limit 70, position 68 goes to 70 and then stays; a limit below the bar does
    // not pull it back.
    const int next = std::min(Position() + stepSize_, limit);
    if (next > Position()) SetPosition(next);
}

} // namespace cards
