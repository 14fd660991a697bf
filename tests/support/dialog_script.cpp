/*
 * Polls every 5 ms for the active modal dialog and hands a newly seen one to the next action in
 * the queue.
 */
#include "tests/support/dialog_script.h"

#include <QApplication>

namespace testing_support {

DialogScript::DialogScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

void DialogScript::poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog == last_ || running_) return;
    // As a QPointer this clears when the dialog is destroyed, so a later dialog at the same
    // address still counts as new.
    last_ = dialog;
    ++opened_;
    if (actions_.empty()) {
        ADD_FAILURE() << "a dialog opened that the test did not expect";
        dialog->reject();
        return;
    }
    auto action = std::move(actions_.front());
    actions_.pop_front();
    running_ = true;
    action(*dialog);
    running_ = false;
    if (dialog->isVisible()) { // the action must end the dialog; a test never hangs on it
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
    }
}

} // namespace testing_support
