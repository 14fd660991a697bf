/*
 * Passes each question to the installed handler, or answers it from the flags alone when there is
 * none. Handler and default caption sit in function-local statics, so they are ready even if used
 * during static initialisation.
 */
#include "platform/messagebox.h"

#include "platform/event_level.h"

namespace platform {
namespace {
MessageBoxHandler& handlerSlot() {
    static MessageBoxHandler handler;
    return handler;
}
QString& applicationTitle() {
    static QString title = QStringLiteral("Trimvo Software");
    return title;
}
} // namespace

int DefaultAnswer(unsigned flags) {
    // For example, MB_YESNO | MB_DEFBUTTON2 is 0x104: the type mask leaves 0x4 and the answer is
    // IDNO.
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    if ((flags & MB_DEFBUTTON3) != 0) {
        switch (flags & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return IDIGNORE;
        case MB_YESNOCANCEL:
            return IDCANCEL;
        // Sets without a third button fall through to the choice between first and second.
        default:
            break;
        }
    }
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE:
        return second ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL:
        return second ? IDNO : IDYES;
    case MB_YESNO:
        return second ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return second ? IDCANCEL : IDRETRY;
    default:
        return IDOK;
    }
}

int MessageBox(const QString& text, const QString& title, unsigned flags) {
    return MessageBox(text, title, flags, QStringList());
}

int MessageBox(const QString& text, const QString& title, unsigned flags, const QStringList& buttonTexts) {
    // Only a null title takes the application's caption; an empty but non-null one is passed on as
    // it is.
    MessageBoxRequest request{text, title.isNull() ? applicationTitle() : title, flags, buttonTexts};
    if (handlerSlot()) {
        // The box lets events through until it is answered.
        const NestedEvents nested;
        return handlerSlot()(request);
    }
    return DefaultAnswer(flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

void SetApplicationTitle(const QString& title) {
    applicationTitle() = title;
}
QString ApplicationTitle() {
    return applicationTitle();
}

} // namespace platform
