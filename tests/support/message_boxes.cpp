/*
 * Takes over the program's message box handler for a while and answers boxes in code. The scripted
 * form matches boxes against a first-in, first-out list and reports differences as test failures;
 * the other form accepts whatever comes and returns it as text. Both put the earlier handler back
 * when they end.
 */
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {
// An unexpected box gets the choice that ends what asked: a failing test
// stops at once instead of retrying until its time limit.
int EndingAnswer(unsigned flags) {
    switch (flags & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
    case platform::MB_YESNOCANCEL:
    case platform::MB_RETRYCANCEL:
        return platform::IDCANCEL;
    case platform::MB_ABORTRETRYIGNORE:
        return platform::IDABORT;
    case platform::MB_YESNO:
        return platform::IDNO;
    default:
        return platform::IDOK;
    }
}
} // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    previous_ =
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) { return Answer(r); });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    Verify();
    // The installed handler holds this object's address, so it must be replaced before the object
    // goes; nested scripts have to end in reverse order.
    platform::SetMessageBoxHandler(std::move(previous_));
}

ScriptedMessageBoxes& ScriptedMessageBoxes::Expect(const QString& text, int answer, const QString& title) {
    expected_.push_back({text, title, answer});
    return *this;
}

int ScriptedMessageBoxes::Answer(const platform::MessageBoxRequest& request) {
    shown_.push_back(request);
    if (expected_.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << request.text.toStdString() << "\" titled \""
                      << request.title.toStdString() << "\"";
        return EndingAnswer(request.flags);
    }
    // Copied because pop_front() destroys the entry, which is used up even when the text or title
    // then differs.
    const Expected next = expected_.front();
    expected_.pop_front();
    EXPECT_TRUE(request.text.contains(next.text)) << "box \"" << request.text.toStdString() << "\" where \""
                                                  << next.text.toStdString() << "\" was expected";
    // Only a null title skips the check; an empty, non-null one is compared.
    if (!next.title.isNull()) {
        EXPECT_EQ(request.title.toStdString(), next.title.toStdString());
    }
    return next.answer;
}

void ScriptedMessageBoxes::Verify() {
    for (const auto& left : expected_)
        ADD_FAILURE() << "expected message box never shown: \"" << left.text.toStdString() << "\"";
    expected_.clear();
}

QStringList BoxesShownBy(const std::function<void()>& run) {
    QStringList boxes;
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
            boxes << request.title + QStringLiteral(": ") + request.text;
            return platform::DefaultAnswer(request.flags);
        });
    run();
    // The handler refers to the local list, so it must not outlast this call.
    platform::SetMessageBoxHandler(previous);
    return boxes;
}

} // namespace testing_support
