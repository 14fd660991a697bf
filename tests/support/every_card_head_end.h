// A head-end with one card of every dialog class (and the twin QAM codes and
// the FM output cards whose opening used to store), configured as the demo's
// cards are: the tests that open every card dialog start from it.
#pragma once

#include "tests/unit/unit_fixture.h"

#include "link/card_section_codec.h"
#include "project/extended_sections.h"
#include "project/project_state.h"

#include <QPushButton>

namespace testing_support {

inline constexpr char kEveryCardHeadEnd[] =
    "unit 1 model=0x6005\n"
    "  card 1 type=0x81 hw=1 sw=24 option=a\n"
    "  card 2 type=0x68 hw=2 sw=20 option=b\n"
    "  card 3 type=0x61 hw=2 sw=0x31\n"
    "  card 4 type=0x42 hw=0x10 sw=0x22 sound=5.50,5.742\n"
    "  card 5 type=0x52 hw=1 sw=17 fmout=88.50,92.30\n"
    "  card 6 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n"
    "  card 7 type=0x50 hw=1 sw=12 sound=6.50,6.258\n"
    "  card 8 type=0x62 hw=1 sw=53\n"
    "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n"
    "unit 2 model=0x6005\n"
    "  card 1 type=0x6D hw=1 sw=10\n"
    "  card 2 type=0xA2 hw=1 sw=11 fmout=94.80,99.20,103.60,106.40\n"
    "  card 3 type=0x75 hw=1 sw=24\n"
    "  card 4 type=0x6E hw=1 sw=14\n"
    "  card 5 type=0x69 hw=1 sw=0x30\n"
    "  card 6 type=0x96 hw=1 sw=30 tlvstatus=0,0,0,0\n"
    "  card 7 type=0xC6 hw=1 sw=34 rfout=495.2,503.2,511.2,519.2\n"
    "  card 8 type=0xC1 hw=1 sw=22 tlvstatus=0,0,0,0\n"
    "unit 3 model=0x6005\n"
    "  card 1 type=0xC4 hw=1 sw=40 tlvstatus=0,0,0,0\n"
    "  card 2 type=0x84 hw=1 sw=0x30 fmout=98.00,100.40,102.50,104.20,105.10,107.00,107.60,89.70\n"
    "  card 3 type=0x72 hw=1 sw=30\n"
    "  card 4 type=0x90 hw=1 sw=40\n"
    "  card 5 type=0x5B hw=1 sw=0x20\n"
    "  card 6 type=0x66 hw=2 sw=0x20 programs=\"Alpha Radio/R,Beta Radio/R\" fmout=101.80\n"
    "  card 7 type=0xCC hw=1 sw=34 rfout=543.2,551.2 cable=474.0,482.0\n";
inline constexpr int kEveryCardUnits = 3;

} // namespace testing_support

namespace unit_test {

// The head-end above, planned as units of the right count and read with Read
// System, with the card dialects that keep the cards' own sections.
class EveryCardHeadEndTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        bus::InstallCardSectionCodec();
        BeforeReading();
        StartHeadEnd(QString::fromLatin1(testing_support::kEveryCardHeadEnd));
        PlanUnits(testing_support::kEveryCardUnits, project::kUnitTypeQ8);
        project::currentUnit = 0;
        Window().ShowUnit();
        Window().findChild<QPushButton*>(QStringLiteral("1176"))->click(); // Read System
    }
    void TearDown() override {
        project::SetExtendedSectionCodec(nullptr);
        UnitOverviewTest::TearDown();
    }
    // What a test sets up before the head-end is started and read.
    virtual void BeforeReading() {}
};

} // namespace unit_test
