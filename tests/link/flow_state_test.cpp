// A user's run the user cancelled sends nothing more, and a box that lets
// events through runs them outside the flow that showed it.
#include "tests/link/link_fixture.h"

#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QCoreApplication>
#include <QTimer>

namespace link_test::flow_states {
namespace {

constexpr uint8_t kUnitAddress = 5;

class FlowStateTest : public LinkTest {
protected:
    void TearDown() override {
        project::singleStep = 0;
        LinkTest::TearDown();
    }
};

// Cancel on the first telegram of a run: the next telegram of the run comes
// back cancelled at once, unsent and unasked; after the run, telegrams go out
// again.
TEST_F(FlowStateTest, RunTheUserCancelledSendsNothingMore) {
    PtyDevice device([](const Bytes& r) { return Answer(r[3], r[4], 0, {0x21, 0x40}); });
    UseDevice(device);
    {
        const bus::UserRun run;
        project::singleStep = 1;
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("--> 55-AA-03-05-42-B6"), platform::IDCANCEL,
                     QStringLiteral("Funktion ausführen?"));
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kUnitAddress), bus::kResultCancelled);
        project::singleStep = 0;
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kUnitAddress), bus::kResultCancelled);
        boxes.Verify();
        EXPECT_TRUE(run.Cancelled());
        EXPECT_EQ(device.RequestCount(), 0);
    }
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, kUnitAddress), bus::kResultOk);
    EXPECT_EQ(device.RequestCount(), 1);
}

// A flow that takes refusals as its answer shows a box; while the box is up
// (its handler lets events through), a timer asks a unit that refuses: that
// refusal is the timer's own and is told.
TEST_F(FlowStateTest, TimerInsideABoxIsOutsideTheFlowThatShowedIt) {
    PtyDevice device([](const Bytes& r) { return Answer(r[3], r[4], 0xC8, {}); });
    UseDevice(device);
    int timerResult = -1;
    QStringList shown;
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
            shown << request.text;
            if (shown.size() == 1)
                while (timerResult == -1)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return int(platform::IDOK);
        });
    QTimer::singleShot(0, [&] { timerResult = bus::SendTelegram(0x42, 0, 0, nullptr, kUnitAddress); });
    {
        const bus::RefusalIsAnswer polled;
        platform::MessageBox(QStringLiteral("The flow's box"));
    }
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(timerResult, 0xC8);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("The flow's box"),
                           QStringLiteral("The base-unit refused the command 0x42!\n\nError code: 0xC8")}));
}

} // namespace
} // namespace link_test::flow_states
