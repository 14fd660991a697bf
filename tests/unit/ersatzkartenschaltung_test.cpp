/*
 * Runs the spare card dialog against a simulated head-end and checks both sides of a replacement:
 * the card records in the project and the parameter bytes held by the simulated cards. The fixture
 * plans units that match the simulated ones; a test then picks cards through the dialog's combo
 * boxes, scripts the message boxes it expects and calls OnActivateSpareCard. Faults are set in the
 * simulator beforehand or in the middle of a run, which shows what the project keeps when a step
 * is refused. The last test leaves the dialog out and drives TransmitToReplacedCard through the
 * global current unit and slot.
 */
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "project/unit_status.h"
#include "tools/headend-sim/simulator.h"
#include "unit/ersatzkartenschaltung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <cstring>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

// Two QAM twin cards in one eight-slot unit, the one in slot 1 running with
// its own parameters, the one in slot 2 kept as a spare with its RF off.
const char kHeadEnd[] = "unit 1 model=0x6005\n"
                        "  card 1 type=0x70 hw=1 sw=30\n"
                        "  card 2 type=0x70 hw=1 sw=30\n"
                        "unit 2 model=0x6001\n"
                        "  card 1 type=0x70 hw=1 sw=30\n"
                        "unit 3 model=0x6006\n";

// Unit() and Card() count units and slots from 0, while UnitAt() takes the bus address, which
// starts at 1: Card(1, 0) in the project is the card at cards[0] of UnitAt(2).
class SpareCardTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kHeadEnd));
        // PlanUnits gives all three units the eight-slot type, so the types of the second and
        // third are overwritten afterwards, not before.
        PlanUnits(3, kUnitTypeQ8);
        Unit(1).unitType = kUnitTypeQ5;
        Unit(2).unitType = kUnitTypeQ2Twin;
        for (int u = 0; u < 3; ++u)
            Card(u, 0).cardType = 0x70;
        Card(0, 1).cardType = 0x70;
        std::strcpy(Card(0, 0).programNameA, "Das Erste");
        std::strcpy(Card(0, 0).programNameB, "ZDF");
        sim_.Edit([](headend_sim::Simulator& s) {
            // Each byte from 2 on carries its own index, so a shifted or partial copy shows up:
            // byte 5 holds 0x25, byte 13 holds 0x2D. Byte 4 is then overwritten because its bit
            // 0x10 is the RF-off flag that the tests look at.
            auto& failed = s.bus().UnitAt(1)->cards[0].parameters;
            for (int i = 2; i < 28; ++i)
                failed[size_t(i)] = uint8_t(0x20 + i);
            failed[4] = 0x00; // channel flags A: RF on
            s.bus().UnitAt(1)->cards[1].parameters[4] = 0x10;
        });
    }
    // Slots count from 0 and -1 means nothing selected: the slot lists have a leading entry, so
    // slot 5 is index 6 and -1 is index 0. setCurrentIndex does not emit activated, which Qt
    // reserves for user choices, so the signal is emitted by hand. Units go first, so that their
    // handlers have run before the slots are set.
    void Choose(Ersatzkartenschaltung& d, int failedUnit, int failedSlot, int spareUnit, int spareSlot) {
        auto* fu = d.findChild<QComboBox*>(QStringLiteral("1272"));
        auto* su = d.findChild<QComboBox*>(QStringLiteral("1274"));
        fu->setCurrentIndex(failedUnit);
        Q_EMIT fu->activated(failedUnit);
        su->setCurrentIndex(spareUnit);
        Q_EMIT su->activated(spareUnit);
        d.findChild<QComboBox*>(QStringLiteral("1273"))->setCurrentIndex(failedSlot + 1);
        d.findChild<QComboBox*>(QStringLiteral("1275"))->setCurrentIndex(spareSlot + 1);
    }
    // Returns a copy taken inside Edit, so a test can compare the bytes after the simulator has
    // been released. The address starts at 1, the slot at 0.
    std::array<uint8_t, 28> SimCard(int address, int slot) {
        std::array<uint8_t, 28> p{};
        sim_.Edit([&](headend_sim::Simulator& s) {
            p = s.bus().UnitAt(uint8_t(address))->cards[size_t(slot)].parameters;
        });
        return p;
    }
};

TEST_F(SpareCardTest, SpareTakesOverTheFailedCard) {
    Ersatzkartenschaltung dialog;
    EXPECT_TRUE(
        dialog.findChild<QComboBox*>(QStringLiteral("1273"))->itemText(1).endsWith(" - Das Erste / ZDF"));
    Choose(dialog, 0, 0, 0, 1);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The spare card was successful activated!"));
    dialog.OnActivateSpareCard();
    boxes.Verify();
    EXPECT_EQ(boxes.Shown().back().text, "The spare card was successful activated!");

    const auto failed = SimCard(1, 0), spare = SimCard(1, 1);
    EXPECT_TRUE(failed[4] & 0x10); // the failed card is off
    EXPECT_FALSE(spare[4] & 0x10); // the spare is on ...
    // Byte 4 is left out of the comparison because the RF flag was checked separately above.
    for (int i = 5; i < 14; ++i)   // ... with the failed card's parameters
        EXPECT_EQ(spare[size_t(i)], 0x20 + i) << i;
    EXPECT_EQ(Card(0, 0).cardType, 0x70);
    EXPECT_STREQ(Card(0, 0).programNameA, "");
    // Compares exactly four characters, so the check does not depend on what follows them in the
    // field.
    EXPECT_EQ(std::string(Card(0, 0).outputChannel, 4), "free");
    EXPECT_TRUE(Card(0, 0).channelFlagsA & 0x10);
    EXPECT_STREQ(Card(0, 1).programNameA, "Das Erste");
    EXPECT_TRUE(dialog.projectChanged);
}

TEST_F(SpareCardTest, ClosingBoxNamesTheStepThatFailed) {
    Ersatzkartenschaltung dialog;
    Choose(dialog, 0, 0, 0, 1);
    // The failed card refuses its final deactivation (progress 90 comes just before it).
    auto* progress = dialog.findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    // The fault is armed only at 90 because both cards sit in the same unit: set from the start,
    // it would also refuse the 0x03 commands needed earlier. The lambda runs directly within the
    // signal, so the refusal is in place before the dialog goes on to its next step. The code 200
    // appears in the box as 0xC8.
    QObject::connect(progress, &QProgressBar::valueChanged, [this](int value) {
        if (value != 90) return;
        sim_.Edit([](headend_sim::Simulator& s) {
            s.bus().UnitAt(1)->faults.refusal = 200;
            s.bus().UnitAt(1)->faults.refusalCommand = 0x03;
        });
    });
    ScriptedMessageBoxes boxes;
    boxes.Expect("The card refused the command 0x03!\n\nError code: 0xC8", platform::IDOK,
                 "1. Base-unit - 1. Plug-In Card");
    boxes.Expect(
        QStringLiteral("The spare card was successful activated!\n\n Please check the deactivation of "
                       "the failed card!\n\nNot done: the deactivation of the failed card."));
    dialog.OnActivateSpareCard();
    boxes.Verify();
    EXPECT_EQ(boxes.Shown().back().text.toStdString(),
              "The spare card was successful activated!\n\n Please check the deactivation of the failed "
              "card!\n\nNot done: the deactivation of the failed card.");
}

TEST_F(SpareCardTest, RefusalsLeaveBothRecordsAsTheyWere) {
    // Each row leads to exactly one box. The indices are those of Choose, so spareSlot 2 is the
    // third card of the first unit.
    struct Case {
        const char* name;
        int failedUnit, failedSlot, spareUnit, spareSlot;
        QString box;
    } cases[] = {
        {"no failed card", 0, -1, 0, 1, "Please select the failed plug-in card!"},
        {"no spare", 0, 0, 0, -1, "Please select the spare card!"},
        {"five-slot unit, card 6", 1, 5, 0, 1, "Q-5 Serie identified!\n\nThe cards 6-8 will be ignored!"},
        {"two-slot unit", 2, 0, 0, 1, "The connected device is incompatible!"},
        {"spare slot empty", 0, 0, 0, 2, "The spare card is not addressable!"},
        {"other type", 0, 0, 0, 1,
         "The type of spare card is not equivalent to the type of the failed card!"},
    };
    // Empties the third slot on the device for the "spare slot empty" row.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[2].type = 0; });
    Unit(1).unitType = kUnitTypeQ8; // the list offers card 6; the device refuses it
    for (const auto& c : cases) {
        // Only the last row, whose text starts with "The type", gets 0x73 in parameter byte 1
        // against the failed card's 0x70; the other rows get the matching value back.
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().UnitAt(1)->cards[1].parameters[1] = c.box.startsWith("The type") ? 0x73 : 0x70;
        });
        // A slot of -1 cannot index a record, so rows without a selection watch slot 0 instead.
        const CardRecord failedBefore = Card(c.failedUnit, std::max(0, c.failedSlot));
        const CardRecord spareBefore = Card(c.spareUnit, std::max(0, c.spareSlot));
        Ersatzkartenschaltung dialog;
        Choose(dialog, c.failedUnit, c.failedSlot, c.spareUnit, c.spareSlot);
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.box);
        dialog.OnActivateSpareCard();
        boxes.Verify();
        EXPECT_EQ(
            std::memcmp(&Card(c.failedUnit, std::max(0, c.failedSlot)), &failedBefore, sizeof failedBefore),
            0)
            << c.name;
        EXPECT_EQ(std::memcmp(&Card(c.spareUnit, std::max(0, c.spareSlot)), &spareBefore, sizeof spareBefore),
                  0)
            << c.name;
        EXPECT_FALSE(dialog.projectChanged) << c.name;
    }
    EXPECT_FALSE(SimCard(1, 0)[4] & 0x10); // the failed card was never switched off
}

TEST_F(SpareCardTest, SpareRefusedAfterSwitchOffKeepsTheFailedCardsRecord) {
    // The failed card is read and switched off; then the spare (in another
    // unit) refuses to be programmed. The failed card's data stay in the
    // project, so that it can be programmed again.
    sim_.Edit([](headend_sim::Simulator& s) {
        // Switching a card off also uses command 0x03, so the refusal is limited to the spare's
        // unit at address 2; the failed card at address 1 still obeys.
        s.bus().UnitAt(2)->faults.refusal = 200;
        s.bus().UnitAt(2)->faults.refusalCommand = 0x03;
    });
    const CardRecord failedBefore = Card(0, 0), spareBefore = Card(1, 0);
    Ersatzkartenschaltung dialog;
    Choose(dialog, 0, 0, 1, 0);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The card refused the command 0x03!\n\nError code: 0xC8", platform::IDOK,
                 "2. Base-unit - 1. Plug-In Card");
    boxes.Expect(
        QStringLiteral("The failed card has been switched off, but the spare card could not be activated!"));
    dialog.OnActivateSpareCard();
    boxes.Verify();
    EXPECT_TRUE(SimCard(1, 0)[4] & 0x10); // switched off on the device
    // Project and device differ on purpose here: the whole record is unchanged although the card's
    // RF is off.
    EXPECT_EQ(std::memcmp(&Card(0, 0), &failedBefore, sizeof failedBefore), 0);
    EXPECT_EQ(std::memcmp(&Card(1, 0), &spareBefore, sizeof spareBefore), 0);
    EXPECT_FALSE(dialog.projectChanged);
}

TEST_F(SpareCardTest, WebInterfaceReplacementsAreShownAndBlocked) {
    // The entry belongs to the replacing card in slot 1 and points to its partner counted from 0,
    // so partnerUnit 1 and partnerSlot 0 are shown as "Addr.2" and "Card #1". It is filled in
    // before the dialog is built, since the list text is checked straight after.
    auto& r = unit_status::Replacement(0, 1);
    r.replacingPartner = 1;
    r.partnerUnit = 1;
    r.partnerSlot = 0;
    Ersatzkartenschaltung dialog;
    EXPECT_TRUE(dialog.findChild<QComboBox*>(QStringLiteral("1273"))
                    ->itemText(2)
                    .endsWith("Activated Replacement for Card #1 in Addr.2 (WEB-Interface)"));
    Choose(dialog, 0, 0, 0, 1);
    ScriptedMessageBoxes boxes;
    boxes.Expect(
        QStringLiteral("Replacement not possible because one of the selected card is\nalready part of a "
                       "replacement activated by the WEB-Interface!"));
    dialog.OnActivateSpareCard();
}

TEST_F(SpareCardTest, CardDialogKeepsTheReplacedCardInStep) {
    // Card 2 stands in for card 1, which the web interface took out of service.
    webReplacementsActive = 1;
    auto& mine = unit_status::Replacement(0, 1);
    mine.replacingPartner = 1;
    mine.partnerUnit = 0;
    mine.partnerSlot = 0;
    unit_status::Replacement(0, 0).savedFlagsA = 0x01;
    unit_status::Replacement(0, 0).savedFlagsB = 0x02;
    // TransmitToReplacedCard takes no arguments; the card it works from is given by these globals.
    currentUnit = 0;
    currentSlot = 1;
    std::strcpy(Card(0, 1).programNameA, "Arte");
    Card(0, 1).channelFlagsA = 0x00;
    Card(0, 1).bytes()[396] = 20;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Transmit parameters to the replaced card?"), platform::IDYES);
        TransmitToReplacedCard();
    }
    EXPECT_STREQ(Card(0, 0).programNameA, "Arte");
    // The saved flags win over those of card 2, with the RF-off bit added: 0x01 | 0x10 = 0x11, and
    // for B 0x02 | 0x10 = 0x12 in byte 835. Byte 396 is not copied as it stands either: 20 arrives
    // as 17.
    EXPECT_EQ(Card(0, 0).channelFlagsA, 0x11); // its own flags, RF off
    EXPECT_EQ(Card(0, 0).bytes()[835], 0x12);
    EXPECT_EQ(Card(0, 0).bytes()[396], 17);
    // The two records still differ in the flags and in byte 396, so a plain byte comparison would
    // ask again; those differences have to count as in step.
    TransmitToReplacedCard(); // in step now: no question
    currentSlot = 0;          // the replaced card itself stands in for nobody
    TransmitToReplacedCard();
    // This is a global, so it is put back by hand for whatever runs next.
    webReplacementsActive = 0;
}

} // namespace
} // namespace unit_test
