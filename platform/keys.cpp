/*
 * Tracks two held keys and swallows user input while a wait runs. One application-wide event
 * filter updates the key flags first and decides about blocking afterwards, so the flags stay
 * current even for events it swallows. A wait is bracketed by EnterHoldback and LeaveHoldback,
 * which move a depth counter and a stack of modal-window snapshots together. The two scope classes
 * override that shared, unlocked state and put it back when they end.
 */
#include "platform/keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <utility>
#include <vector>

namespace platform {
namespace {
bool heldA = false;
bool heldQ = false;
int holdbackDepth = 0;
InputPassThrough::Filter passThrough;
// Per wait, innermost last: the modal windows that were up when it began.
std::vector<std::vector<QPointer<QWindow>>> modalAtHold;

std::vector<QPointer<QWindow>> ModalWindowsUp() {
    std::vector<QPointer<QWindow>> up;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isModal() && w->isVisible()) up.emplace_back(w);
    return up;
}

// A modal window opened inside the innermost wait (a question, a file
// dialog) asks its user: its input goes through, and the modality keeps it
// from every other window.
bool ModalOpenedInWait() {
    if (modalAtHold.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal) return false;
    // A window already up when the wait began stays blocked. QPointer turns null when its window
    // dies, so a new window at the same address is not mistaken for the old one.
    for (const QPointer<QWindow>& w : modalAtHold.back())
        if (w == modal) return false;
    return true;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

class KeyStateFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat can report releases while the key is still down, which would make the
            // flag flicker.
            if (!key->isAutoRepeat()) {
                const bool down = type == QEvent::KeyPress;
                if (key->key() == Qt::Key_A)
                    heldA = down;
                else if (key->key() == Qt::Key_Q)
                    heldQ = down;
            }
        } else if (type == QEvent::ApplicationDeactivate) {
            // Once another application has the focus, the release may never arrive here and the
            // key would seem held forever.
            heldA = heldQ = false;
        }
        if (holdbackDepth > 0 && isUserInput(type) && !(passThrough && passThrough(watched, event)) &&
            !ModalOpenedInWait())
            return true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

bool IsKeyHeld(HeldKey key) {
    return key == HeldKey::A ? heldA : heldQ;
}

void SetKeyHeld(HeldKey key, bool held) {
    (key == HeldKey::A ? heldA : heldQ) = held;
}

void InstallKeyStateFilter(QCoreApplication* app) {
    static KeyStateFilter* filter = nullptr;
    if (filter || !app) return;
    filter = new KeyStateFilter(app);
    app->installEventFilter(filter);
}

bool InputHeldBack() {
    return holdbackDepth > 0;
}

InputHoldbackSuspend::InputHoldbackSuspend() : savedDepth_(holdbackDepth) {
    // Waits nested inside the suspension count from zero: a saved depth of 2 becomes 0, an inner
    // wait takes it to 1 and back, and the destructor restores 2.
    holdbackDepth = 0;
}
InputHoldbackSuspend::~InputHoldbackSuspend() {
    holdbackDepth = savedDepth_;
}

InputPassThrough::InputPassThrough(Filter lets) : saved_(std::move(passThrough)) {
    // The outer filter is not consulted while this one is installed, so an empty `lets` lets
    // nothing through.
    passThrough = std::move(lets);
}
InputPassThrough::~InputPassThrough() {
    passThrough = std::move(saved_);
}

namespace detail {
void EnterHoldback() {
    ++holdbackDepth;
    // The snapshot is taken before the wait pumps events, so a modal window missing from it must
    // have opened later.
    modalAtHold.push_back(ModalWindowsUp());
}
void LeaveHoldback() {
    if (holdbackDepth > 0) --holdbackDepth;
    if (!modalAtHold.empty()) modalAtHold.pop_back();
}
} // namespace detail

} // namespace platform
