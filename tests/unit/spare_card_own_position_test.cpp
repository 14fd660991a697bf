// A failed card chosen as its own spare: the switching would clear its record
// and program the card blank. It is refused before a telegram goes out.
#include "tests/unit/unit_fixture.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/simulator.h"
#include "unit/ersatzkartenschaltung.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>

using namespace project;

namespace unit_test {
namespace {

class SpareCardOwnPositionTest : public DemoHeadEndTest {
protected:
    // Finds the project's unit index for a bus address by searching the header's list. An address
    // the project lacks records a failure, which does not stop the test, and gives index 0.
    static int UnitAt(int address) {
        for (int u = 0; u < Header().unitCount; ++u)
            if (Header().busAddress[u] == address) return u;
        ADD_FAILURE() << "no unit at " << address;
        return 0;
    }
};

TEST_F(SpareCardOwnPositionTest, IsRefusedBeforeAnythingIsSentOrChanged) {
    StartDemo();
    const struct {
        int address, slot; // slot 1-8
        uint8_t type;
    } cases[] = {{7, 1, 0x5B}, {2, 3, 0x70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("card %1 at %2").arg(c.slot).arg(c.address).toStdString());
        // The project counts slots from 0, the dialog's card lists from 1: card 3 at address 2 is
        // Card(unit, 2) here but entry 3 in the lists below.
        const int unit = UnitAt(c.address), slot = c.slot - 1;
        ASSERT_EQ(Card(unit, slot).cardType, c.type);
        // Copies by value, taken before the dialog exists, so that a change made by opening it or
        // by choosing in it would show up in the comparison too.
        const CardRecord cardBefore = Card(unit, slot);
        const auto extendedBefore = std::make_unique<ExtendedCardRecord>(g_project.extendedFor(unit, slot));

        Ersatzkartenschaltung dialog;
        dialog.show();
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
        // signal is sent by hand. Both sides get their unit before either gets its card.
        for (const char* combo : {"1272", "1274"}) {
            auto* units = dialog.findChild<QComboBox*>(QString::fromLatin1(combo));
            units->setCurrentIndex(unit);
            Q_EMIT units->activated(unit);
        }
        for (const char* combo : {"1273", "1275"}) {
            auto* cards = dialog.findChild<QComboBox*>(QString::fromLatin1(combo));
            cards->setCurrentIndex(c.slot);
            Q_EMIT cards->activated(c.slot);
        }
        // Forgets what was received up to here, so that the count below starts with the click.
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });

        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The spare card must not be the failed plug-in card itself!\n\nThe "
                                    "switching of the spare card was not executed!"),
                     platform::IDOK, QStringLiteral("Information!"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1271")), Qt::LeftButton);
        boxes.Verify();
        EXPECT_EQ(boxes.Shown().size(), 1u);

        // Starts at -1 so that a 0 can only come from the simulator's own count.
        int sent = -1;
        sim_.Edit([&](headend_sim::Simulator& s) { sent = int(s.bus().Received().size()); });
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(std::memcmp(&Card(unit, slot), &cardBefore, sizeof cardBefore), 0);
        EXPECT_EQ(
            std::memcmp(&g_project.extendedFor(unit, slot), extendedBefore.get(), sizeof(ExtendedCardRecord)),
            0);
        EXPECT_FALSE(dialog.projectChanged);
        // Both lists still name the card's program.
        auto* failedCards = dialog.findChild<QComboBox*>(QStringLiteral("1273"));
        EXPECT_TRUE(failedCards->itemText(c.slot).contains(QString::fromLatin1(cardBefore.programNameA)));
    }
}

} // namespace
} // namespace unit_test
