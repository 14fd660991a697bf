#include "tests/support/qt_app_fixture.h"
#include "tests/support/gui_app.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPoint>
#include <gtest/gtest.h>

namespace testing_support {
namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureQApplication(); }
};
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The pointer is the display's, not a test's: where one test leaves it, the
// next one's windows would find it (the stream pages take the item under it
// as the one chosen). Each test starts with it where the first one found it,
// as when it runs alone.
class PointerAtStart : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // Some tests run on a QCoreApplication, which has no pointer.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        static const QPoint start = QCursor::pos();
        QCursor::setPos(start);
    }
};
[[maybe_unused]] const bool kPointerAtStart = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAtStart);
    return true;
}();

} // namespace

QApplication* EnsureQApplication() {
    return &GuiApp();
}

} // namespace testing_support

// The system's font configuration keeps a cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
