// The toolbar pictures and the window icon are read at start from raw files
// of the resources: they must be what the drawing code draws today, and the
// frame must find them.
#include "app/frame_icons.h"
#include "tests/support/gui_app.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QByteArray resourceBytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stale file means a drawing changed without `render_frame_icons resources`.
TEST(FrameIcons, ResourcesHoldWhatTheDrawingDraws) {
    testing_support::GuiApp();
    EXPECT_EQ(resourceBytes(frame_icons::kToolbarStripPath), frame_icons::DrawToolbarStrip());
    const QImage window(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/icons/trimvo.png"));
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(resourceBytes(frame_icons::kWindowIconPath), frame_icons::WindowIconBytes(window));
}

TEST(FrameIcons, IconsFromTheResourcesMatchTheirPictures) {
    testing_support::GuiApp();
    for (int p : {int(frame_icons::kNew), int(frame_icons::kProgramUnit), frame_icons::kUnit1 + 19}) {
        const QIcon icon = frame_icons::ToolbarIcon(p);
        ASSERT_FALSE(icon.isNull()) << p;
        const QImage shown = icon.pixmap(frame_icons::kToolbarIconSize)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, frame_icons::DrawToolbarPicture(p)) << p;
    }
    EXPECT_TRUE(frame_icons::ToolbarIcon(frame_icons::kPictureCount).isNull());
    const QIcon window = frame_icons::WindowIcon();
    ASSERT_FALSE(window.isNull());
    const QImage expected(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/icons/trimvo.png"));
    EXPECT_EQ(window.pixmap(frame_icons::kWindowIconSize)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace
