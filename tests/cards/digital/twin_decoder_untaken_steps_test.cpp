// The twin decoder's exchanges that the card never took: a step held back in
// single-step mode leaves nothing in the record after Escape, and a search
// poll the unit refuses is told once and ends the search.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "link/card_chains_dvb_pal.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/single_step_answers.h"
#include "tools/headend-sim/bus.h"
#include "tools/headend-sim/simulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>

using namespace project;

namespace unit_test::untaken_steps {
namespace {

using testing_support::Pick;
using testing_support::SingleStepAnswers;
using testing_support::WaitFor;

const char kTwinDecoder[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xD5 hw=1 sw=0x20\n"
                            "  program 1 name=\"Das Erste HD\" audio=deu:0x1402 subtitles=deu\n"
                            "  program 1 name=\"ZDF\" audio=deu:0x1202 subtitles=deu\n"
                            "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class TwinDecoderUntakenTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    TwinDecoderUntakenTest() : CardSheetTest(kTwinDecoder, "dialog212") {}
    void TearDown() override {
        singleStep = 0;
        CardSheetTest::TearDown();
    }
};

// Channel A's TV norm chosen, then Program card in single-step mode: the
// norm's own telegram (sub-command 0x21) answered No never reaches the card,
// so Escape gives back the record's norm; answered Yes, the card took it and
// it stays.
TEST_F(TwinDecoderUntakenTest, StepHeldBackInSingleStepModeIsDroppedByEscape) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("DVB-PAL D5"));
    uint8_t& norm = Card(0, 0).bytes()[bus::dvb_pal::kTvNorm[0]];
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held back" : "sent");
        norm = 0;
        SingleStepAnswers answers([&](const QStringList& b) {
            const bool norm = b.size() > 8 && b[4] == QStringLiteral("E7") && b[8] == QStringLiteral("21");
            return int(held && norm ? platform::IDNO : platform::IDYES);
        });
        Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
            Pick(s.Page(0)->tvNorm, 1);
            singleStep = 1;
            s.ProgramButton()->click();
            singleStep = 0;
            ASSERT_EQ(norm, 1) << "Program card stores the controls";
            QTest::keyClick(&s, Qt::Key_Escape);
            EXPECT_FALSE(s.isVisible());
        });
        EXPECT_EQ(answers.heldBack, held ? 1 : 0) << answers.others.join(u'|').toStdString();
        EXPECT_EQ(norm, held ? 0 : 1);
    }
}

// The unit refuses the search's poll (sub-command 0x02): the refusal is told
// once and ends the search, and no box sends the user to the antenna.
class RefusedSearchPollTest : public TwinDecoderUntakenTest {
protected:
    QString HeadEnd() const override {
        return QString::fromLatin1(kTwinDecoder)
            .replace(QStringLiteral("unit 1 model=0x6005\n"),
                     QStringLiteral("unit 1 model=0x6005 refuse=200:0xE7:0x02\n"));
    }
    int Polls() {
        int polls = 0;
        sim_.Edit([&](headend_sim::Simulator& sim) {
            for (const QByteArray& request : sim.bus().Received())
                if (request.size() > 8 && uint8_t(request[4]) == 0xE7 && uint8_t(request[8]) == 0x02) ++polls;
        });
        return polls;
    }
};

TEST_F(RefusedSearchPollTest, RefusedPollIsToldOnceAndEndsTheSearch) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("DVB-PAL D5"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The card refused the sub-command 0x02!\n\nError code: 0xC8"), platform::IDOK,
                 QStringLiteral("1. Base-unit - 1. Plug-In Card"));
    Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        s.Page(0)->search->click();
        ASSERT_TRUE(WaitFor([&] { return !boxes.Shown().empty(); }, 60000));
        EXPECT_FALSE(s.Page(0)->programList);
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Polls(), 1);
}

} // namespace
} // namespace unit_test::untaken_steps
