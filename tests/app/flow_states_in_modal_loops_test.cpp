// What a flow sets for its own telegrams does not reach a timer that fires
// inside a modal dialog the flow opens: the controller login's loop runs
// outside any flow, so a refusal there is told.
#include "tests/unit/unit_fixture.h"

#include "app/bc_login_dlg.h"
#include "link/send_telegram.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "unit/bus_address_ops.h"

#include <QDialog>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace unit_test::modal_flow_states {
namespace {

class FlowStatesInModalLoopsTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        // The head-end refuses with code 200, which is 0xC8: the same number the box text and the
        // result below are checked against.
        StartHeadEnd(QStringLiteral("unit 1 model=0x6005 refuse=200\n"));
        PlanUnits(1, project::kUnitTypeQ8);
    }
    void TearDown() override {
        // Single step is a global, so it is cleared here as well, in case a test ends with it
        // still on.
        project::singleStep = 0;
        UnitOverviewTest::TearDown();
    }
};

// A timer inside the login dialog asks the unit, which refuses everything.
TEST_F(FlowStatesInModalLoopsTest, RefusalInsideTheLoginDialogIsToldWhateverFlowOpenedIt) {
    // Holds a flow's state for as long as the object lives. Each row of the table fills one member
    // and leaves the other two empty, so the three states are tried one at a time.
    struct Flow {
        std::optional<bus::RefusalIsAnswer> refusal;
        std::optional<QuietScope> quiet;
        std::unique_ptr<bus::UserRun> run;
    };
    const struct {
        const char* name;
        std::function<void(Flow&)> start;
    } flows[] = {
        {"a refusal taken as the answer", [](Flow& f) { f.refusal.emplace(); }},
        {"quiet mode", [](Flow& f) { f.quiet.emplace(); }},
        {"a run the user cancelled",
         [](Flow& f) {
             f.run = std::make_unique<bus::UserRun>();
             project::singleStep = 1;
             testing_support::ScriptedMessageBoxes boxes;
             boxes.Expect(QStringLiteral("--> 55-AA-"), platform::IDCANCEL,
                          QStringLiteral("Funktion ausführen?"));
             // With single step on, the telegram first asks in a box. The scripted Cancel there
             // yields kResultCancelled and marks the surrounding run as cancelled, which is the
             // state this row wants.
             EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), bus::kResultCancelled);
             boxes.Verify();
             // Switched off before the dialog opens, or the telegram sent in there would raise the
             // single-step question too.
             project::singleStep = 0;
             EXPECT_TRUE(f.run->Cancelled());
         }},
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.name);
        // Declared before the dialog runs and destroyed at the end of the pass, so the flow's
        // state is in force during the whole of Run.
        Flow held;
        flow.start(held);
        // No telegram result expected here is -1, so this value remaining would show that the
        // dialog's callback never sent.
        int result = -1;
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The base-unit refused the command 0x42!\n\nError code: 0xC8"),
                     platform::IDOK, QStringLiteral("1. Base-unit"));
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog244"), [&](QDialog* login) {
            uint8_t q[2] = {};
            // Sent from within the dialog's own loop while `held` is still alive. Without a
            // separation of the two, the flow's state would swallow the refusal box or cancel the
            // telegram.
            result = bus::SendTelegram(0x42, 0, 0, q, 1);
            login->reject();
        });
        bus::LoginMembers members;
        EXPECT_FALSE(BC_Login::Run(members, nullptr));
        EXPECT_TRUE(modals.Done());
        boxes.Verify();
        EXPECT_EQ(result, 0xC8);
    }
}

} // namespace
} // namespace unit_test::modal_flow_states
