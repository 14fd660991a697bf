#include "tests/support/modal_dialogs.h"

#include "tests/support/gui_app.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace testing_support {
namespace {

// The dialog running in exec(): visible and modal to the whole application.
QDialog* RunningModalDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog->windowModality() != Qt::ApplicationModal) return nullptr;
    return dialog;
}

std::string Name(const QDialog* dialog) {
    return dialog->objectName().toStdString();
}

} // namespace

ModalDialogs::ModalDialogs() {
    GuiApp();
    PollSoon();
}

ModalDialogs::~ModalDialogs() {
    Verify();
}

ModalDialogs& ModalDialogs::Expect(const QString& objectName, std::function<void(QDialog*)> answer) {
    pending_.push_back({objectName, std::move(answer)});
    return *this;
}

void ModalDialogs::Verify() {
    for (const Pending& left : pending_)
        ADD_FAILURE() << "expected modal dialog never opened: " << left.objectName.toStdString();
    pending_.clear();
}

// Each poll is a timer of its own: a timer does not fire again while its own
// event runs, and an answer runs inside one (with the modal loops it opens).
void ModalDialogs::PollSoon() {
    QTimer::singleShot(5, &lifetime_, [this] { Poll(); });
}

void ModalDialogs::Poll() {
    PollSoon();
    QDialog* dialog = RunningModalDialog();
    // An answer that runs the event loop sees its own dialog here.
    if (!dialog || std::find(answering_.begin(), answering_.end(), dialog) != answering_.end()) return;
    if (pending_.empty() || pending_.front().objectName != dialog->objectName()) {
        ADD_FAILURE() << "unexpected modal dialog " << Name(dialog)
                      << (pending_.empty() ? std::string()
                                           : ", expected " + pending_.front().objectName.toStdString());
        dialog->reject();
        return;
    }
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    ++answered_;
    QPointer<QDialog> answered(dialog);
    answering_.push_back(answered);
    next.answer(dialog);
    answering_.pop_back();
    // The answer must end the dialog: a test never hangs on it.
    if (answered && answered->isVisible()) {
        ADD_FAILURE() << "modal dialog " << Name(answered) << " left open by its answer";
        answered->reject();
    }
}

} // namespace testing_support
