// The user's Cancel in single-step mode ends the run of the unit overview it
// falls in, whichever button started it, and the run says so in its status
// line: no unit after it is asked, and no failure box follows.
#include "tests/unit/unit_fixture.h"

#include "link/send_telegram.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/single_step_answers.h"
#include "tools/headend-sim/bus.h"
#include "tools/headend-sim/simulator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace unit_test {
namespace {

class UserCancelTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QStringLiteral("unit 1 model=0x6005\nunit 2 model=0x6005\nunit 3 model=0x6005\n"));
        PlanUnits(3, project::kUnitTypeQ8);
    }
    void TearDown() override {
        project::singleStep = 0;
        UnitOverviewTest::TearDown();
    }
};

TEST_F(UserCancelTest, CancelInSingleStepEndsTheRunWithOneLine) {
    const struct {
        const char* button;
        const char* name;
    } runs[] = {{"1176", "Read System"}, {"1175", "Program System"}, {"1099", "Read"}, {"1098", "Program"}};
    Window().ShowUnit();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        project::singleStep = 1;
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("--> 55-AA-"), platform::IDCANCEL, QStringLiteral("Funktion ausführen?"));
        QTest::mouseClick(Window().findChild<QPushButton*>(QString::fromLatin1(run.button)), Qt::LeftButton);
        boxes.Verify();
        EXPECT_EQ(Window().StatusText()->text(), bus::CancelledRunLine());
        EXPECT_EQ(Window().m_busy, 0);
    }
}

// Two cards in one unit: a Cancel inside the first card's read ends the Read
// there, although the unit's loop goes on past a card whose steps failed. No
// telegram goes out after it, whatever the user would answer.
class UserCancelInsideACardTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n"
                                    "  card 1 type=0x70 hw=1 sw=30\n"
                                    "  card 2 type=0x70 hw=1 sw=30\n"));
        PlanUnits(1, project::kUnitTypeQ8);
    }
    void TearDown() override {
        project::singleStep = 0;
        UnitOverviewTest::TearDown();
    }
    int Requests() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = int(s.bus().Received().size()); });
        return n;
    }
};

TEST_F(UserCancelInsideACardTest, NoTelegramFollowsTheCancel) {
    Window().ShowUnit();
    bool firstCardRead = false;
    int cancelledAt = -1;     // telegrams asked before the Cancel
    int requestsAtCancel = 0; // telegrams the head-end had received then
    testing_support::SingleStepAnswers answers([&](const QStringList& b) {
        using testing_support::SingleStepAnswers;
        if (cancelledAt >= 0) return int(platform::IDYES); // would send it
        if (!firstCardRead) {
            // Read card (0x00) of slot 1.
            firstCardRead = SingleStepAnswers::Command(b) == QStringLiteral("00") && b.size() > 6 &&
                            b[6] == QStringLiteral("01");
            return int(platform::IDYES);
        }
        cancelledAt = int(answers.asked.size());
        requestsAtCancel = Requests();
        return int(platform::IDCANCEL);
    });
    project::singleStep = 1;
    QTest::mouseClick(Window().findChild<QPushButton*>(QStringLiteral("1099")), Qt::LeftButton);
    project::singleStep = 0;
    ASSERT_GE(cancelledAt, 0) << "a telegram followed the first card's read";
    EXPECT_EQ(answers.asked.size(), cancelledAt + 1) << "nothing is asked after the Cancel";
    EXPECT_EQ(Requests(), requestsAtCancel) << "nothing went out after the Cancel";
    EXPECT_EQ(answers.others, QStringList());
    EXPECT_EQ(Window().StatusText()->text(), bus::CancelledRunLine());
}

} // namespace
} // namespace unit_test
