// The largest card dialogs (the two-output router, the four-input service
// filter), opened as the unit overview opens them, lie on a 1024 x 768 screen
// together with the frame drawn around them, and their pages keep the room
// they need. The offscreen screen draws a thin frame of its own; the test
// script runs this on an X server of that size under a window manager
// (openbox) and without one (tests/scripts/window_manager_test.sh).
#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/modal_dialogs.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace project;

namespace {

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(CardFrameFitTest, TheLargestCardDialogsLieOnTheScreenWithTheirFrame) {
    testing_support::GuiApp();
    const bool managed = qEnvironmentVariableIntValue("TRIMVO_EXPECT_WINDOW_MANAGER") != 0;
    for (const uint8_t type : {uint8_t(0xC1), uint8_t(0x96)}) {
        SCOPED_TRACE(type);
        ResetProject();
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
        Card(0, 0).cardType = type;
        currentUnit = 0;
        currentSlot = 0;
        const CardDialogClass* kind = FindCardDialogClass(type);
        ASSERT_TRUE(kind && kind->create);
        std::unique_ptr<CardDialogBase> dialog = kind->create();
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog%1").arg(kind->templateId), [&](QDialog* d) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            ASSERT_EQ(d->screen()->geometry().size(), QSize(1024, 768));
            // A window manager frames the dialog after it is mapped.
            if (managed) {
                EXPECT_TRUE(QTest::qWaitFor([d] { return d->frameGeometry() != d->geometry(); }, 5000))
                    << "no window manager framed the dialog";
            }
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(d->frameGeometry()); }, 5000))
                << "frame " << Describe(d->frameGeometry()).toStdString() << " on "
                << Describe(screen).toStdString();
            auto* area = d->findChild<QScrollArea*>(QStringLiteral("sheetArea"));
            ASSERT_TRUE(area);
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                << "pages " << area->widget()->minimumSizeHint().width() << " wide in "
                << area->viewport()->width();
            d->reject();
        });
        dialog->DoModal(nullptr);
        modals.Verify();
    }
    ResetProject();
}

} // namespace
