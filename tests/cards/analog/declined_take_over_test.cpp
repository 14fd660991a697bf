// A card of another type than planned, met by Read card: declined, the
// take-over leaves the record as planned, byte for byte, whether the dialog
// is then left by Escape or by Close; taken, the installed type stays.
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"

#include <QComboBox>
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

// A demo card planned as another type of its family.
struct PlannedCard {
    int unit;
    int row;
    const char* installed; // the card's type as the type combo names it
    const char* planned;
    const char* dialog;
    const char* readButton;
};
// The satellite-to-FM card of unit 14 planned as satellite-to-PAL; the QAM
// card 0x61 of unit 1 planned as a 0x60.
const PlannedCard kQpsk{13, 0, "QPSK-PAL 66", "QPSK-PAL 68", "dialog172", "1288"};
const PlannedCard kQam{0, 2, "D-QAM 61", "D-QAM 60", "dialog144", "1125"};

class DemoTakeOverTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        allCardTypes = 1;
    }
    void TearDown() override {
        allCardTypes = 0;
        DemoHeadEndTest::TearDown();
    }
    void Plan(const PlannedCard& p) {
        p_ = p;
        Window().SelectUnit(p.unit);
        Window().ShowUnit();
        ASSERT_EQ(Window().RowControls(p.row).cardType->currentText(), p.installed);
        Choose(Window().RowControls(p.row).cardType, QString::fromLatin1(p.planned));
        ASSERT_EQ(Window().RowControls(p.row).cardType->currentText(), p.planned);
        // The installed card holds other settings than the plan (parameter
        // 9, record +34), so that a read the take-over declines would show.
        sim_.Edit([&](headend_sim::Simulator& s) {
            uint8_t& setting =
                s.bus().UnitAt(Header().busAddress[p.unit])->cards[size_t(p.row)].parameters[9];
            setting = uint8_t(Card(p.unit, p.row).bytes()[34] ^ 0x01);
        });
    }
    CardRecord& Record() { return Card(p_.unit, p_.row); }
    // Details, then `inside` on the dialog (and on the one a take-over reopens).
    void Details(const std::function<void(QDialog&, testing_support::ModalDialogs&)>& inside) {
        testing_support::OpenFromDetails<QDialog>(Window().RowControls(p_.row).details,
                                                  QString::fromLatin1(p_.dialog), inside);
    }
    void Details(const std::function<void(QDialog&)>& inside) {
        Details([&](QDialog& d, testing_support::ModalDialogs&) { inside(d); });
    }
    // Read card, answering the take-over question.
    void ReadCard(QDialog& d, int answer) const {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(kNotEqual, answer, QStringLiteral("Card type %1 identified!").arg(p_.installed));
        Click(d, p_.readButton);
        boxes.Verify();
    }

private:
    PlannedCard p_{};
};

TEST_F(DemoTakeOverTest, DeclinedLeavesTheRecordAsPlanned) {
    for (const PlannedCard& p : {kQpsk, kQam}) {
        SCOPED_TRACE(p.planned);
        Plan(p);
        // A Close without a read first, so that both ways out start from what
        // the dialog stores.
        Details([](QDialog& d) { Click(d, "1"); });
        const CardRecord planned = Record();
        for (const Leave leave : {Leave::Escape, Leave::Close}) {
            SCOPED_TRACE(leave == Leave::Escape ? "Escape" : "Close");
            Details([&](QDialog& d) {
                ReadCard(d, platform::IDNO);
                LeaveBy(d, leave);
            });
            EXPECT_EQ(Differences(Record().bytes(), planned.bytes(), sizeof planned), "");
            EXPECT_EQ(Window().RowControls(p.row).cardType->currentText(), p.planned);
        }
    }
}

TEST_F(DemoTakeOverTest, TakenOverTypeStaysAfterEscapeInTheReopenedDialog) {
    Plan(kQpsk);
    Details([&](QDialog& d, testing_support::ModalDialogs& modals) {
        modals.Expect(QStringLiteral("dialog172"), [](QDialog* reopened) {
            testing_support::WaitFor([] { return cardRereadPending == 0; });
            LeaveBy(*reopened, Leave::Escape);
        });
        ReadCard(d, platform::IDYES);
        EXPECT_FALSE(d.isVisible()) << "taken over, the dialog closes";
    });
    EXPECT_EQ(Card(kQpsk.unit, kQpsk.row).cardType, 0x66);
    EXPECT_EQ(Window().RowControls(kQpsk.row).cardType->currentText(), "QPSK-PAL 66");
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
