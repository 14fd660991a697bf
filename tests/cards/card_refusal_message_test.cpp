// A card sub-command the base unit refuses (a status above 128) stops the run
// with one message that names the unit, the slot and the refusal: in the card
// dialog's Program card and in Program unit.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvbt_pal.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"

#include <QPushButton>
#include <QStringList>
#include <cstring>
#include <functional>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

// The unit refuses the second settings block (sub-command 0x25) with 0xC8.
const char kCards[] = "unit 1 model=0x6005 refuse=0xC8:0xE7:0x25\n"
                      "  card 1 type=0x69 hw=1 sw=0x30\n"
                      "  card 2 type=0x69 hw=1 sw=0x30\n";

const char kRefusal[] = "The card refused the sub-command 0x25!\n\nError code: 0xC8";

class CardRefusalTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    CardRefusalTest() : CardSheetTest(kCards, "dialog196") {}
    // A card whose option blocks were read once: Program sends both blocks.
    void PlanRow(int row) {
        Choose(Window().RowControls(row).cardType, QStringLiteral("T-PAL 69"));
        CardRecord& c = Card(0, row);
        c.deviceParamsStored = 1;
        c.byte(card_field::kOptionBlocksRead) = 1;
        c.bytes()[card_field::kSettingsBlock1] = 0x01;
        std::strcpy(c.outputChannel, "K 21");
        c.bytes()[36] = 0x12;
        c.bytes()[37] = 0x47;
    }
};

TEST_F(CardRefusalTest, ProgramCardNamesTheRefusal) {
    PlanRow(0);
    Open(0, [&](Karte_DVBT_PAL& d) {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(kRefusal), platform::IDOK, "1. Base-unit - 1. Plug-In Card");
        d.ProgramButton()->click();
        boxes.Verify();
        d.reject();
    });
}

TEST_F(CardRefusalTest, ProgramUnitNamesTheRefusalOfTheSlotItStopsAt) {
    PlanRow(0);
    PlanRow(1);
    Window().ShowUnit();
    const QStringList boxes = testing_support::BoxesShownBy([&] { Window().ProgramUnit(); });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("1. Base-unit - 1. Plug-In Card: ") +
                                 QString::fromLatin1(kRefusal)});
}

// Program System, whose run sends the first settings block before the card
// is identified: a refusal of that block names itself, then the run says
// that not every card was programmed.
TEST_F(CardRefusalTest, ProgramSystemNamesTheRefusal) {
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().At(1)->faults.refusalSub = 0x23; });
    PlanRow(0);
    PlanRow(1);
    Window().ShowUnit();
    const QStringList boxes = testing_support::BoxesShownBy(
        [&] { Window().findChild<QPushButton*>(QStringLiteral("1175"))->click(); });
    EXPECT_EQ(boxes,
              (QStringList{QStringLiteral("1. Base-unit - 1. Plug-In Card: The card refused the sub-command "
                                          "0x23!\n\nError code: 0xC8"),
                           QStringLiteral("Information!: Not all plug-in cards could programmed without any "
                                          "error! n\nPlease check the device configuration \nand retry the "
                                          "programming operation!")}));
}

// The unit refuses the card record itself (command 0x03), as a unit does
// that will not take it: Program card, Program unit and Program System each
// stop there with one box that names the command, where they went on or
// ended in silence before.
const char kRecordRefused[] = "unit 1 model=0x6005 refuse=0xE0:0x03\n"
                              "  card 1 type=0x69 hw=1 sw=0x30\n"
                              "  card 2 type=0x69 hw=1 sw=0x30\n";

class RecordRefusalTest : public CardRefusalTest {
protected:
    QString HeadEnd() const override { return QString::fromLatin1(kRecordRefused); }
};

TEST_F(RecordRefusalTest, EveryRunStopsAtTheRefusedRecordWithOneBox) {
    const QString refusal = QStringLiteral("1. Base-unit - 1. Plug-In Card: The card refused the command "
                                           "0x03!\n\nError code: 0xE0");
    const QString notAll = QStringLiteral("Information!: Not all plug-in cards could programmed without any "
                                          "error! n\nPlease check the device configuration \nand retry the "
                                          "programming operation!");
    PlanRow(0);
    PlanRow(1);
    Window().ShowUnit();
    QStringList boxes;
    Open(0, [&](Karte_DVBT_PAL& d) {
        boxes = testing_support::BoxesShownBy([&] { d.ProgramButton()->click(); });
        d.reject();
    });
    EXPECT_EQ(boxes, QStringList{refusal}) << "Program card";

    // The second card's record is refused too: a run that went on would say so.
    boxes = testing_support::BoxesShownBy([&] { Window().ProgramUnit(); });
    EXPECT_EQ(boxes, QStringList{refusal}) << "Program unit";

    boxes = testing_support::BoxesShownBy(
        [&] { Window().findChild<QPushButton*>(QStringLiteral("1175"))->click(); });
    EXPECT_EQ(boxes, (QStringList{refusal, notAll})) << "Program System";
}

} // namespace
} // namespace unit_test
