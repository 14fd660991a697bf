#pragma once
// GUI tests need one QApplication; it lives for the whole test run. Modal
// dialogs opened by the code under test are answered from a timer.
#include <QApplication>
#include <QDialog>
#include <QString>
#include <functional>

namespace testing_support {

QApplication* EnsureQApplication();

// Waits (from the event loop) for the modal dialog named `objectName` and
// hands it to `answer`, which must close it. Call before the code that opens it.
void AnswerModal(const QString& objectName, std::function<void(QDialog*)> answer);

// True once every dialog queued with AnswerModal has been answered.
bool AllModalsAnswered();

} // namespace testing_support
