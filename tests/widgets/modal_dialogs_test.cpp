// The modal-dialog driver of the GUI tests: what it answers, and that it fails
// a test on a dialog nobody expected, on one left open and on an answer never
// used, without letting the test hang.
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QDialog>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::ModalDialogs;

// Blocks until something closes the dialog, which in these tests is the ModalDialogs driver. The
// object name is what the driver compares with the expected name.
int Exec(const char* name) {
    QDialog dialog;
    dialog.setObjectName(QString::fromLatin1(name));
    return dialog.exec();
}

// The failure messages `run` reports.
std::vector<std::string> FailuresOf(const std::function<void()>& run) {
    testing::TestPartResultArray results;
    {
        // Catches failures of this thread only while it lives. The inner block ends it before the
        // messages are read, so later failures count against the real test again.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

class ModalDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::EnsureQApplication(); }
};

// The answer to dialog1 opens dialog2 before it accepts its own dialog, so the driver has to serve
// the second answer while the first is still running. The start value -1 is neither Accepted nor
// Rejected.
TEST_F(ModalDialogsTest, AnswersInOrderAlsoADialogOpenedByAnAnswer) {
    ModalDialogs modals;
    int inner = -1;
    modals.Expect(QStringLiteral("dialog1"), [&](QDialog* outer) {
        inner = Exec("dialog2");
        outer->accept();
    });
    modals.Expect(QStringLiteral("dialog2"), [](QDialog* d) { d->reject(); });
    EXPECT_EQ(Exec("dialog1"), QDialog::Accepted);
    EXPECT_EQ(inner, QDialog::Rejected);
    EXPECT_EQ(modals.Answered(), 2);
    EXPECT_TRUE(modals.Done());
}

// In each case the driver must report the failure and also close the dialog, or exec() would never
// return.
TEST_F(ModalDialogsTest, FailsAndClosesWhatTheTestDidNotExpect) {
    struct Case {
        const char* what;
        std::function<void(ModalDialogs&)> expect;
        std::vector<std::string> failures; // parts of the messages, in order
    } const cases[] = {
        {"no answer queued", [](ModalDialogs&) {}, {"unexpected modal dialog dialog1"}},
        {"another name",
         [](ModalDialogs& m) { m.Expect(QStringLiteral("dialog2"), [](QDialog* d) { d->accept(); }); },
         {"unexpected modal dialog dialog1, expected dialog2",
          "expected modal dialog never opened: dialog2"}},
        {"left open",
         [](ModalDialogs& m) { m.Expect(QStringLiteral("dialog1"), [](QDialog*) {}); },
         {"modal dialog dialog1 left open by its answer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -1;
        const auto failures = FailuresOf([&] {
            // Lives inside the intercepted call, so what the driver reports up to its destruction
            // is caught too. The "another name" case yields two messages: one for the wrong
            // dialog, one for the answer left over.
            ModalDialogs modals;
            c.expect(modals);
            result = Exec("dialog1");
        });
        EXPECT_EQ(result, QDialog::Rejected);
        // Stops the test on a differing count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(failures.size(), c.failures.size());
        for (std::size_t i = 0; i < failures.size(); ++i)
            EXPECT_NE(failures[i].find(c.failures[i]), std::string::npos) << failures[i];
    }
}

} // namespace
