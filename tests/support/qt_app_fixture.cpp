#include "tests/support/qt_app_fixture.h"
#include "tests/support/gui_app.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureQApplication(); }
};
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

QApplication* EnsureQApplication() {
    return &GuiApp();
}

} // namespace testing_support

// The system's font configuration keeps a cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
