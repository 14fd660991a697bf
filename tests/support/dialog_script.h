#pragma once
// Card dialogs run modally from the code under test (the unit overview's
// Details, a take-over that reopens a dialog). A DialogScript runs one action
// on each dialog as it opens, from inside its modal loop; the action must end
// the dialog. Numbered controls are found by their number.
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

class DialogScript {
public:
    DialogScript();
    void Then(std::function<void(QDialog&)> action) { actions_.push_back(std::move(action)); }
    int Opened() const { return opened_; }
    bool Done() const { return actions_.empty(); }

private:
    void poll();

    QTimer timer_;
    std::deque<std::function<void(QDialog&)>> actions_;
    QPointer<QDialog> last_;
    int opened_ = 0;
    bool running_ = false;
};

// The control numbered `id` of the dialog (a failure when there is none).
template <typename W> W* Control(QDialog& dialog, const char* id) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

inline void Click(QDialog& dialog, const char* id) {
    Control<QPushButton>(dialog, id)->click();
}

} // namespace testing_support
