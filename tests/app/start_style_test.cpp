// The start style hands out the extension buttons' pictures unread; when a
// button shows one it must be the picture the desktop's style gives.
#include "app/start_style.h"
#include "tests/support/gui_app.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleOption>
#include <gtest/gtest.h>

namespace {

QImage picture(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(StartStyle, ExtensionPicturesAreTheDesktopStylesWhenShown) {
    testing_support::GuiApp();
    auto* style = new app::StartStyle; // owned by the bar below
    QMenuBar bar;
    bar.setStyle(style);
    QStyle* desktop = style->baseStyle();
    for (const QStyle::StandardPixmap p :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon deferred = style->standardIcon(p, &option, &bar);
            ASSERT_FALSE(deferred.isNull());
            const QImage expected = picture(desktop->standardIcon(p, &option, &bar));
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(picture(deferred), expected) << int(p) << " " << int(direction);
            EXPECT_EQ(picture(QIcon(deferred)), expected); // a copy reads the same picture
        }
        EXPECT_EQ(picture(style->standardIcon(p, nullptr, &bar)),
                  picture(desktop->standardIcon(p, nullptr, &bar)));
    }
    // Every other picture comes straight from the desktop's style.
    EXPECT_EQ(picture(style->standardIcon(QStyle::SP_MessageBoxWarning)),
              picture(desktop->standardIcon(QStyle::SP_MessageBoxWarning)));
}

} // namespace
