#pragma once
// GUI tests need one QApplication; it lives for the whole test run. Modal
// dialogs opened by the code under test are answered by ModalDialogs
// (tests/support/modal_dialogs.h).
#include <QApplication>
#include <QDialog>
#include <QString>

namespace testing_support {

QApplication* EnsureQApplication();

} // namespace testing_support
