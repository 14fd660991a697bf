#pragma once
// Scripted answers for the boxes a test expects. A box that was not expected
// fails the test; boxes expected but never shown fail it when the script ends.
#include "platform/messagebox.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();

    // The next box must contain `text` (and, when given, have `title`); it is
    // answered with `answer`.
    ScriptedMessageBoxes& Expect(const QString& text, int answer = platform::IDOK,
                                 const QString& title = QString());
    // Every box shown so far, in order.
    const std::vector<platform::MessageBoxRequest>& Shown() const { return shown_; }
    // Fails when expected boxes are left over; clears them.
    void Verify();

private:
    struct Expected {
        QString text;
        QString title;
        int answer;
    };
    int Answer(const platform::MessageBoxRequest& request);

    std::deque<Expected> expected_;
    std::vector<platform::MessageBoxRequest> shown_;
    platform::MessageBoxHandler previous_;
};

// The boxes `run` shows, "title: text" each, answered as Enter answers them.
QStringList BoxesShownBy(const std::function<void()>& run);

} // namespace testing_support
