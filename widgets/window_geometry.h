#pragma once
// Window sizes and positions the program restores (from a project or its
// settings) may come from another screen or from a damaged file: they are
// fitted to the screen and never made smaller than the window can be drawn.
#include <QRect>
#include <QSize>

class QWidget;

// `wanted` cut to the screen area and grown to `minimum` (which wins where the
// two disagree), then moved so that as much of it as possible is on `screen`.
QRect FittedGeometry(const QRect& wanted, const QSize& minimum, const QRect& screen);

// Gives the window `wanted`, fitted to the available area of the screen it is
// on (or the primary screen) and to its minimum size.
void RestoreGeometry(QWidget* window, const QRect& wanted);
