// A card of another type than planned, met by Read card: declined, the
// take-over leaves the record as planned, byte for byte, whether the dialog
// is then left by Escape or by Close; taken, the installed type stays.
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace project;

namespace unit_test::declined_take_over {
namespace {

using testing_support::Click;
using testing_support::Differences;

const char kNotEqual[] = "The selected card type and the installed\ncard type are not equal!\n\nContinue?";

enum class Leave { Escape, Close };

void LeaveBy(QDialog& d, Leave leave) {
    if (leave == Leave::Escape)
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        Click(d, "1");
    EXPECT_FALSE(d.isVisible());
}

// The demo's satellite-to-FM card (unit 14, slot 1, a 0x66) planned as the
// satellite-to-PAL type 0x68.
class DemoTakeOverTest : public DemoHeadEndTest {
protected:
    static constexpr int kUnit = 13;
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        allCardTypes = 1;
        Window().SelectUnit(kUnit);
        Window().ShowUnit();
        ASSERT_EQ(Card(kUnit, 0).cardType, 0x66);
        Choose(Window().RowControls(0).cardType, QStringLiteral("QPSK-PAL 68"));
        ASSERT_EQ(Card(kUnit, 0).cardType, 0x68);
    }
    void TearDown() override {
        allCardTypes = 0;
        DemoHeadEndTest::TearDown();
    }
    // Details, then `inside` on the dialog (and on the one a take-over reopens).
    void Details(const std::function<void(QDialog&, testing_support::ModalDialogs&)>& inside) {
        testing_support::OpenFromDetails<QDialog>(Window().RowControls(0).details,
                                                  QStringLiteral("dialog172"), inside);
    }
    void Details(const std::function<void(QDialog&)>& inside) {
        Details([&](QDialog& d, testing_support::ModalDialogs&) { inside(d); });
    }
    // Read card, answering the take-over question.
    static void ReadCard(QDialog& d, int answer) {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(kNotEqual, answer, "Card type QPSK-PAL 66 identified!");
        Click(d, "1288");
        boxes.Verify();
    }
};

TEST_F(DemoTakeOverTest, DeclinedLeavesTheRecordAsPlanned) {
    // A Close without a read first, so that both ways out start from what
    // the dialog stores.
    Details([](QDialog& d) { Click(d, "1"); });
    const CardRecord planned = Card(kUnit, 0);
    for (const Leave leave : {Leave::Escape, Leave::Close}) {
        SCOPED_TRACE(leave == Leave::Escape ? "Escape" : "Close");
        Details([&](QDialog& d) {
            ReadCard(d, platform::IDNO);
            LeaveBy(d, leave);
        });
        EXPECT_EQ(Differences(Card(kUnit, 0).bytes(), planned.bytes(), sizeof planned), "");
        EXPECT_EQ(Window().RowControls(0).cardType->currentText(), "QPSK-PAL 68");
    }
}

TEST_F(DemoTakeOverTest, TakenOverTypeStaysAfterEscapeInTheReopenedDialog) {
    Details([&](QDialog& d, testing_support::ModalDialogs& modals) {
        modals.Expect(QStringLiteral("dialog172"), [](QDialog* reopened) {
            testing_support::WaitFor([] { return cardRereadPending == 0; });
            LeaveBy(*reopened, Leave::Escape);
        });
        ReadCard(d, platform::IDYES);
        EXPECT_FALSE(d.isVisible()) << "taken over, the dialog closes";
    });
    EXPECT_EQ(Card(kUnit, 0).cardType, 0x66);
    EXPECT_EQ(Window().RowControls(0).cardType->currentText(), "QPSK-PAL 66");
}

// The analog modulator dialog's own Read card: the card is a 0x44, the plan
// says 0x42.
const char kAnalogCards[] = "unit 1 model=0x6001\n"
                            "  card 1 type=0x44 hw=1 sw=0x22 sound=6.50,5.742\n";

class AnalogTakeOverTest : public testing_support::CardSheetTest<QDialog> {
protected:
    AnalogTakeOverTest() : CardSheetTest(kAnalogCards, "dialog131", kUnitTypeQ5) {}
};

TEST_F(AnalogTakeOverTest, DeclinedLeavesTheRecordAsPlanned) {
    Open(0, QStringLiteral("Analog 42"), [](QDialog& d) {
        testing_support::Control<QLineEdit>(d, "1032")->setText(QStringLiteral("6,500"));
        testing_support::Control<QLineEdit>(d, "1033")->setText(QStringLiteral("5,742"));
        Close(d);
    });
    const CardRecord planned = Card(0, 0);
    for (const Leave leave : {Leave::Escape, Leave::Close}) {
        SCOPED_TRACE(leave == Leave::Escape ? "Escape" : "Close");
        Open(0, [&](QDialog& d) {
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(kNotEqual, platform::IDNO, "Card type Analog 44 identified!");
            Click(d, "1044");
            boxes.Verify();
            LeaveBy(d, leave);
        });
        EXPECT_EQ(Differences(Card(0, 0).bytes(), planned.bytes(), sizeof planned), "");
    }
}

} // namespace
} // namespace unit_test::declined_take_over
