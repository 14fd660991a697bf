/*
 * Checks how a wanted window rectangle is fitted to a screen, first as plain arithmetic on made-up
 * rectangles through FittedGeometry, then on real dialogs through RestoreGeometry. The dialog
 * tests measure against the primary screen's available area. They call EnsureQApplication first,
 * because Qt can neither build a widget nor name a screen without an application object.
 */
#include "widgets/window_geometry.h"

#include "tests/support/qt_app_fixture.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(WindowGeometryTest, StoredRectanglesAreFittedToTheScreenAndTheMinimum) {
    const QRect screen(1920, 0, 1280, 1024); // a second monitor right of the first
    const QSize minimum(400, 300);
    const struct {
        QRect wanted;
        QRect fitted;
        const char* what;
    } cases[] = {
        {{2000, 100, 600, 400}, {2000, 100, 600, 400}, "on the screen: kept"},
        {{2000, 100, 100, 30}, {2000, 100, 400, 300}, "shrunk to nothing: grown to the minimum"},
        {{2000, 100, 0, 0}, {2000, 100, 400, 300}, "empty: the minimum"},
        {{2000, 100, -5, -5}, {2000, 100, 400, 300}, "negative size: the minimum"},
        {{1800, 0, 5000, 4000}, {1920, 0, 1280, 1024}, "larger than the screen: the screen"},
        {{3100, 900, 600, 400}, {2600, 624, 600, 400}, "hanging over the right and bottom: moved in"},
        {{-4000, -300, 600, 400}, {1920, 0, 600, 400}, "on a monitor no longer there: moved in"},
    };
    // For the window hanging over the edge, the screen ends at x = 1920 + 1280 = 3200 and y =
    // 1024, so 600x400 lands at 3200 - 600 = 2600 and 1024 - 400 = 624.
    for (const auto& c : cases)
        EXPECT_EQ(FittedGeometry(c.wanted, minimum, screen), c.fitted) << c.what;

    // A minimum the screen cannot hold wins, placed at the screen's corner.
    EXPECT_EQ(FittedGeometry({2500, 500, 300, 200}, {1500, 1100}, screen), QRect(1920, 0, 1500, 1100));
}

TEST(WindowGeometryTest, RestoringKeepsAWindowAtLeastItsLaidOutSize) {
    testing_support::EnsureQApplication();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A text that needs more room than thirty pixels"), &dialog));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Starts right of the screen and smaller than the label needs, so the restore has to both move
    // and grow the window.
    RestoreGeometry(&dialog, QRect(area.right() + 500, area.top() + 10, 100, 30));
    EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
    EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
    EXPECT_TRUE(area.contains(dialog.geometry()));
}

// Restored to the whole screen, a window with a frame (the offscreen screen
// draws a thin one) is fitted so that its frame lies on the screen too.
TEST(WindowGeometryTest, ARestoredWindowKeepsItsFrameOnTheScreen) {
    testing_support::EnsureQApplication();
    QDialog dialog;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    RestoreGeometry(&dialog, area);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Without a frame the two rectangles are equal, and the check below would prove nothing about
    // the frame.
    ASSERT_NE(dialog.frameGeometry(), dialog.geometry()) << "no frame drawn";
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));
}

} // namespace
