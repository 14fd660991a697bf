#include "widgets/window_geometry.h"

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
    window->setGeometry(FittedGeometry(wanted, MinimumSize(window), AvailableArea(window, wanted)));
}
