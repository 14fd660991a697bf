#include "platform/keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <utility>

namespace platform {
namespace {
bool heldA = false;
bool heldQ = false;
int holdbackDepth = 0;
InputPassThrough::Filter passThrough;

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
            if (!key->isAutoRepeat()) {
                const bool down = type == QEvent::KeyPress;
                if (key->key() == Qt::Key_A)
                    heldA = down;
                else if (key->key() == Qt::Key_Q)
                    heldQ = down;
            }
        } else if (type == QEvent::ApplicationDeactivate) {
            heldA = heldQ = false;
        }
        if (holdbackDepth > 0 && isUserInput(type) && !(passThrough && passThrough(watched, event)))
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
    holdbackDepth = 0;
}
InputHoldbackSuspend::~InputHoldbackSuspend() {
    holdbackDepth = savedDepth_;
}

InputPassThrough::InputPassThrough(Filter lets) : saved_(std::move(passThrough)) {
    passThrough = std::move(lets);
}
InputPassThrough::~InputPassThrough() {
    passThrough = std::move(saved_);
}

namespace detail {
void EnterHoldback() {
    ++holdbackDepth;
}
void LeaveHoldback() {
    if (holdbackDepth > 0) --holdbackDepth;
}
} // namespace detail

} // namespace platform
