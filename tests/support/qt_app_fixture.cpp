#include "tests/support/qt_app_fixture.h"
#include "tests/support/gui_app.h"

#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace testing_support {
namespace {

struct PendingModal {
    QString objectName;
    std::function<void(QDialog*)> answer;
};
std::deque<PendingModal>& Pending() {
    static std::deque<PendingModal> pending;
    return pending;
}

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureQApplication(); }
};
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

void PollModal() {
    if (Pending().empty()) return;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->objectName() == Pending().front().objectName && dialog->isVisible()) {
        PendingModal next = std::move(Pending().front());
        Pending().pop_front();
        next.answer(dialog);
    }
    if (!Pending().empty()) QTimer::singleShot(5, PollModal);
}

} // namespace

QApplication* EnsureQApplication() {
    return &GuiApp();
}

void AnswerModal(const QString& objectName, std::function<void(QDialog*)> answer) {
    const bool idle = Pending().empty();
    Pending().push_back({objectName, std::move(answer)});
    if (idle) QTimer::singleShot(5, PollModal);
}

bool AllModalsAnswered() {
    const bool all = Pending().empty();
    Pending().clear();
    return all;
}

} // namespace testing_support

// The system's font configuration keeps a cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
