#pragma once
// The one way the program asks the user something or tells him a result.
// The window layer installs a handler that shows a real box; tests install a
// scripted responder that answers the boxes it expects and fails on others.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Buttons, icons and answers have the values of the Windows message-box flags
// and results: buttons and icon combine with |, and callers compare answers
// by these names.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;

enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

struct MessageBoxRequest {
    QString text;
    QString title;
    unsigned flags = MB_OK;
    // Labels for the buttons in their order, where the standard ones would
    // not say what they do; the answers stay those of the standard buttons.
    QStringList buttonTexts;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a box and returns the answer. Without a handler the first button's
// answer is returned (OK, Yes, Abort or Retry), as a box dismissed with Enter.
int MessageBox(const QString& text, const QString& title = QString(), unsigned flags = MB_OK);
// The same, with labels of its own for the buttons.
int MessageBox(const QString& text, const QString& title, unsigned flags, const QStringList& buttonTexts);

// Installs a handler and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer Enter gives for a button set.
int DefaultAnswer(unsigned flags);

// The caption of boxes shown without a title of their own.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

} // namespace platform
