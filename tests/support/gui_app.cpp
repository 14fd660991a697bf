#include "tests/support/gui_app.h"

#include <QApplication>
#include <clocale>

namespace testing_support {
QApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        // Offscreen on a 1024 x 768 screen (the smallest the windows are laid
        // out for), unless a test is run on a display of its own on purpose.
        if (!qEnvironmentVariableIsSet("TRIMVO_TEST_ON_DISPLAY"))
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" TRIMVO_TEST_SUPPORT_DIR "/offscreen_screen.json");
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}
} // namespace testing_support

// The GUI libraries keep caches (fonts, plugins) until exit; leak reports from
// them are noise, so GUI test programs run without the leak check.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
