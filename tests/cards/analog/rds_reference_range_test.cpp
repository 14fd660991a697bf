// The RDS data of a multi-output FM card: a program reference outside 1 to
// 255 draws the range message, and the controls taken after the reference
// (the source flags, the PS extension) keep what was taken last, also in
// what Close stores.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/rds_infomationen_dlg.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace project;

namespace unit_test {
namespace {

class RdsReferenceRangeTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n  card 1 type=0x82 hw=1 sw=0x30\n"));
        PlanUnits(1, kUnitTypeQ8);
        currentUnit = 0;
        currentSlot = 0;
        Card(0, 0).cardType = 0x82;
    }
    uint16_t Word(int at) { return uint16_t(Card(0, 0).bytes()[at] | Card(0, 0).bytes()[at + 1] << 8); }
};

template <typename W> W* On(QDialog* d, int number) {
    W* w = d->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << number;
    return w;
}

// Output 1: sources at +786, PI at +754. The radio text source is ticked,
// then 300 is pasted as the reference: the message, the tick goes back to
// what was taken last (not ticked), and Close stores that with reference 255.
TEST_F(RdsReferenceRangeTest, ReferenceOutOfRangeKeepsTheLaterControls) {
    Card(0, 0).bytes()[786] = 0x80; // PS from the stream
    Card(0, 0).bytes()[754] = 0x11; // country 1, "Lokal", reference 17
    Card(0, 0).bytes()[755] = 0x10;
    testing_support::ModalDialogs modals;
    testing_support::ScriptedMessageBoxes boxes;
    modals.Expect(QStringLiteral("dialog197"), [&](QDialog* d) {
        auto* radioText = On<QCheckBox>(d, 1503);
        QTest::mouseClick(radioText, Qt::LeftButton);
        EXPECT_TRUE(radioText->isChecked());
        QLineEdit* reference = On<QLineEdit>(d, 1500);
        reference->setFocus();
        QTest::keyClick(reference, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(QStringLiteral("300"));
        boxes.Expect("Please enter an integer between 1 and 255.");
        QTest::keyClick(reference, Qt::Key_V, Qt::ControlModifier);
        boxes.Verify();
        EXPECT_EQ(reference->text(), "255");
        EXPECT_FALSE(radioText->isChecked()) << "taken after the reference: as taken last";
        EXPECT_TRUE(On<QCheckBox>(d, 1501)->isChecked());
        On<QPushButton>(d, 1)->click();
    });
    RDS_InfomationenDlg dialog;
    dialog.outputIndex = 0;
    dialog.DoModal();
    EXPECT_TRUE(modals.Done());
    EXPECT_EQ(Word(786), 0x80) << "the radio text source keeps its value";
    EXPECT_EQ(Word(754), 0x10FF);
}

} // namespace
} // namespace unit_test
