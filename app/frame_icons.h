#pragma once
// The frame's pictures: the toolbar buttons and the window icon.
//
// They are drawn by the functions below, but not at start: render_frame_icons
// draws them once into raw pixel files of the resources, which the frame
// reads. Drawing them at start made the font database load a bold face and
// lay out text before the first paint, and a PNG window icon made the image
// reader look through the image-format plugins; a raw file needs neither.
// After a change of the drawing, run
//   build/app/render_frame_icons resources
// (the frame test compares the files with a fresh drawing).
#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace frame_icons {

// The toolbar pictures, in the order of their strip.
enum Picture : int {
    kNew,
    kOpen,
    kSave,
    kPrint,
    kRemote,
    kChannels,
    kCardTypes,
    kProgramUnit,
    kReadUnit,
    kUnit1, // the base-unit buttons 1 ... 20 follow
    kPictureCount = kUnit1 + 20,
};

inline constexpr int kToolbarIconSize = 24;
inline constexpr int kWindowIconSize = 64;

// Resource paths of the raw files (RGBA, 8 bits each, premultiplied, rows top
// to bottom): the toolbar pictures one below the other, and the window icon.
inline constexpr const char* kToolbarStripPath = ":/icons/toolbar.rgba";
inline constexpr const char* kWindowIconPath = ":/icons/window.rgba";

// Draws one toolbar picture as the strip holds it.
QImage DrawToolbarPicture(int picture);
// All toolbar pictures drawn as the strip file's bytes.
QByteArray DrawToolbarStrip();
// The window icon's bytes from its picture (any size, scaled to 64 x 64).
QByteArray WindowIconBytes(const QImage& picture);

// The pictures from the resources; a null icon when a file is missing or has
// the wrong length.
QIcon ToolbarIcon(int picture);
QIcon WindowIcon();

} // namespace frame_icons
