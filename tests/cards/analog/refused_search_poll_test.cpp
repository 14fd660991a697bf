// A channel search whose poll the unit refuses: the refusal is told once and
// ends the search, and no box sends the user to the signal as if the card
// had found nothing.
#include "tests/unit/unit_fixture.h"

#include "platform/messagebox.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/bus.h"
#include "tools/headend-sim/simulator.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>

using namespace project;

namespace unit_test::refused_search_poll {
namespace {

const char kSearchingCards[] = "unit 1 model=0x6005\n"
                               "  card 1 type=0x68 hw=2 sw=0x20 programs=\"Alpha TV,Beta TV/S\"\n"
                               "  card 2 type=0x84 hw=1 sw=0x30\n"
                               "  card 3 type=0x69 hw=1 sw=0x30 rfin=474.0\n"
                               "  program 4740 name=\"Das Erste\" audio=101:deu\n";

class AnalogSearchPollRefusedTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kSearchingCards));
        PlanUnits(1, kUnitTypeQ8);
        allCardTypes = 1;
    }
    // allCardTypes is a global that outlives the fixture, so it is reset for the tests that run
    // afterwards.
    void TearDown() override {
        allCardTypes = 0;
        UnitOverviewTest::TearDown();
    }
    // From now on the unit refuses the card sub-command `sub` with 200.
    void Refuse(uint8_t sub) {
        // The fault is set on the unit, not on one card, and names a single sub-command, so each
        // call replaces the refusal of the case before it.
        sim_.Edit([&](headend_sim::Simulator& s) {
            headend_sim::Faults& f = s.bus().UnitAt(1)->faults;
            f.refusal = 200;
            f.refusalCommand = 0xE7;
            f.refusalSub = sub;
        });
    }
    // Counts over the whole log, whichever card was addressed. Byte 4 is the command and byte 8
    // the sub-command; the size check keeps shorter requests from being read past their end.
    int Sent(uint8_t sub) {
        int sent = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& request : s.bus().Received())
                if (request.size() > 8 && uint8_t(request[4]) == 0xE7 && uint8_t(request[8]) == sub) ++sent;
        });
        return sent;
    }
};

TEST_F(AnalogSearchPollRefusedTest, RefusedPollIsToldOnceAndEndsTheSearch) {
    const struct {
        int row;
        const char* type;
        const char* dialog;
        const char* search; // the search button
        uint8_t poll;       // the poll's sub-command
    } cases[] = {
        {0, "QPSK-PAL 68", "dialog172", "1314", 0x02},
        {1, "FM-Multi 84", "dialog219", "1698", 0x06},
        {2, "T-PAL 69", "dialog196", "1314", 0x02}, // tuned to a channel with a signal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(Window().RowControls(c.row).cardType, QString::fromLatin1(c.type));
        Refuse(c.poll);
        // The log is not cleared between the cases, and rows 0 and 2 both poll with 0x02, so only
        // the difference from here on belongs to this case.
        const int before = Sent(c.poll);
        testing_support::ScriptedMessageBoxes boxes;
        // The refusal 200 appears as 0xC8. The sub-command is padded to two hex digits, 0x06 for
        // the FM card, and the title counts cards from 1, so row 1 is card 2.
        boxes.Expect(QStringLiteral("The card refused the sub-command 0x%1!\n\nError code: 0xC8")
                         .arg(c.poll, 2, 16, QLatin1Char('0')),
                     platform::IDOK, QStringLiteral("1. Base-unit - %1. Plug-In Card").arg(c.row + 1));
        testing_support::OpenFromDetails<QDialog>(
            Window().RowControls(c.row).details, QString::fromLatin1(c.dialog),
            std::function<void(QDialog&)>([&](QDialog& d) {
                testing_support::Click(d, c.search);
                // The refusal comes some time after the click, while the search is running, so the
                // dialog must stay open until the box has been shown.
                ASSERT_TRUE(testing_support::WaitFor([&] { return !boxes.Shown().empty(); }, 60000));
                d.reject();
            }));
        boxes.Verify();
        // A search that went on after the refusal would have polled again and raised this count;
        // exactly one poll shows that it ended there.
        EXPECT_EQ(Sent(c.poll) - before, 1);
    }
}

} // namespace
} // namespace unit_test::refused_search_poll
