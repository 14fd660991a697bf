/*
 * Builds an event filter that passes left-button clicks on one button and its shortcut, and
 * refuses other events.
 */
#include "widgets/wait_cancel_button.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

platform::InputPassThrough::Filter PressesOf(QAbstractButton* button) {
    // The filter may outlive the button; QPointer then reads null and everything is refused.
    return [button = QPointer<QAbstractButton>(button)](QObject* receiver, QEvent* event) {
        if (!button || !button->isEnabled() || !button->isVisible()) return false;
        const auto type = event->type();
        if (type == QEvent::Shortcut) return receiver == button; // its mnemonic
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (receiver == button) return true;
        QWidget* top = button->window();
        if (receiver != top->windowHandle()) return false;
        // Judged by the button being down, not by the pointer's position, so a button that took
        // the press also gets its release.
        if (type == QEvent::MouseButtonRelease) return button->isDown();
        const QWidget* under = top->childAt(mouse->position().toPoint());
        // childAt finds the innermost widget, so a child inside the button counts as the button.
        return under == button || button->isAncestorOf(under);
    };
}
