// The user's Cancel in single-step mode ends the run of the unit overview it
// falls in, whichever button started it, and the run says so in its status
// line: no unit after it is asked, and no failure box follows.
#include "tests/unit/unit_fixture.h"

#include "link/send_telegram.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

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

} // namespace
} // namespace unit_test
