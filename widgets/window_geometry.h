#pragma once
// Window sizes and positions the program restores (from a project or its
// settings) may come from another screen or from a damaged file: they are
// fitted to the screen and never made smaller than the window can be drawn.
// Under a window manager the frame it draws around a window (title bar and
// borders) is fitted with it.
#include <QRect>
#include <QSize>

class QWidget;

// `wanted` cut to the screen area and grown to `minimum` (which wins where the
// two disagree), then moved so that as much of it as possible is on `screen`.
QRect FittedGeometry(const QRect& wanted, const QSize& minimum, const QRect& screen);

// Gives the window `wanted`, fitted with its frame to the available area of
// the screen it is on (or the primary screen) and to its minimum size, and
// keeps it so once its frame is known (KeepFrameOnScreen).
void RestoreGeometry(QWidget* window, const QRect& wanted);

// When the window is shown, and again when the window manager has framed it,
// moves it (and where needed shrinks it, down to its minimum size) so that
// its frame lies on the available area of its screen.
void KeepFrameOnScreen(QWidget* window);
