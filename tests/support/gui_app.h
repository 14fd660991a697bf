#pragma once
// The one QApplication of a GUI test program (offscreen), created on first use.
class QApplication;

namespace testing_support {
QApplication& GuiApp();
}
