/*
 * Shows a platform message box request as a modal QMessageBox and returns the platform's answer
 * code. One list of button and answer pairs carries the whole exchange: it sets which buttons
 * appear, which one is the default and how the click is translated back. Requests reach this code
 * only after InstallQtMessageBoxes has registered the handler.
 */
#include "widgets/messagebox_qt.h"

#include "platform/keys.h"
#include "platform/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace gui {
namespace {
int showBox(const platform::MessageBoxRequest& request) {
    using namespace platform;
    // A box opened inside a device wait must take input again.
    InputHoldbackSuspend letInput;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.title);
    box.setText(request.text);
    switch (request.flags & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    struct Button {
        QMessageBox::StandardButton button;
        int answer;
    };
    QList<Button> buttons;
    switch (request.flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    // MB_OK and type values not listed above get a single OK button.
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // Own texts are matched by position in `buttons`, not by the order on screen, which the style
    // decides. The buttons exist only after setStandardButtons, so this cannot move above it.
    for (qsizetype i = 0; i < request.buttonTexts.size() && i < buttons.size(); ++i)
        box.button(buttons[i].button)->setText(request.buttonTexts[i]);
    const int defaultAnswer = DefaultAnswer(request.flags);
    // If no button carries the default answer, the choice is left to QMessageBox.
    for (const auto& b : buttons)
        if (b.answer == defaultAnswer) box.setDefaultButton(b.button);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& b : buttons)
        if (b.button == clicked) return b.answer;
    // Closed with Escape or the window's close button.
    const unsigned type = request.flags & MB_TYPEMASK;
    // Reached when the result matches none of the buttons; a yes/no box has no cancel answer, so
    // it counts as No.
    if (type == MB_YESNO) return IDNO;
    return type == MB_OK ? IDOK : IDCANCEL;
}
} // namespace

void InstallQtMessageBoxes() {
    platform::SetMessageBoxHandler(&showBox);
}

} // namespace gui
