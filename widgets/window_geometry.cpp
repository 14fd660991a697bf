#include "widgets/window_geometry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QRect AvailableArea(const QWidget* window, const QRect& wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize MinimumSize(const QWidget* window) {
    return window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1));
}

// The frame drawn around the shown window; none before the window manager
// has framed it, or without one.
QMargins OwnFrame(const QWidget* window) {
    if (!window->isVisible()) return {};
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins m(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                     frame.bottom() - client.bottom());
    return m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0 ? QMargins() : m;
}

// The window's own frame once it is framed, else that of another framed
// window of the program (a window manager frames them alike).
QMargins FrameMargins(const QWidget* window) {
    const QMargins own = OwnFrame(window);
    if (!own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !(other->windowType() == Qt::Window || other->windowType() == Qt::Dialog))
            continue;
        const QMargins m = OwnFrame(other);
        if (!m.isNull()) return m;
    }
    return {};
}

void FitWithFrame(QWidget* window, const QRect& wanted) {
    const QRect client = AvailableArea(window, wanted).marginsRemoved(FrameMargins(window));
    const QRect fitted = FittedGeometry(wanted, MinimumSize(window), client);
    if (fitted != window->geometry()) window->setGeometry(fitted);
}

// Fits the window when it is shown and once more when its frame first shows
// (a window manager frames a window after it is mapped); later moves and
// sizes are the user's.
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("frameKeeper"));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (event->spontaneous()) break; // back from the task bar
            framed_ = !OwnFrame(window_).isNull();
            FitWithFrame(window_, window_->geometry());
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (!framed_ && window_->isVisible() && !OwnFrame(window_).isNull()) {
                framed_ = true;
                FitWithFrame(window_, window_->geometry());
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* window_;
    bool framed_ = false;
};

} // namespace

QRect FittedGeometry(const QRect& wanted, const QSize& minimum, const QRect& screen) {
    QSize size = wanted.size().expandedTo(QSize(0, 0));
    if (screen.isValid()) size = size.boundedTo(screen.size());
    size = size.expandedTo(minimum);
    if (!screen.isValid()) return QRect(wanted.topLeft(), size);
    const int x = std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - size.width()));
    const int y = std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void RestoreGeometry(QWidget* window, const QRect& wanted) {
    FitWithFrame(window, wanted);
    KeepFrameOnScreen(window);
}

void KeepFrameOnScreen(QWidget* window) {
    if (!window->findChild<FrameKeeper*>(QStringLiteral("frameKeeper"), Qt::FindDirectChildrenOnly))
        new FrameKeeper(window);
}
