// The router's input page keeps the program packet of an input it does not
// show: under global processing with one ASI output input D does not exist,
// and storing the page switches it off but leaves its name.
#include "tests/cards/routing/router_plan_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <cstring>

namespace router_test {
namespace {

class RouterInputNamesTest : public RouterPlanTest {};

TEST_F(RouterInputNamesTest, HiddenInputKeepsItsProgramPacket) {
    SetHardware(0, 1, 0);
    EnableInputs(0xF);
    std::memcpy(ExtBytes() + routing::InputBlockName(3), "Packet D", 9);
    std::memcpy(ExtBytes() + routing::InputBlockName(2), "Packet C", 9);
    PlanSheet& sheet = Sheet(1);
    Karte_Router_Page* p = sheet.input;
    ASSERT_FALSE(p->inputs[3].group->isVisibleTo(p));
    EXPECT_EQ(p->inputs[2].packetEdit->text(), QStringLiteral("Packet C"));
    ASSERT_EQ(p->OnKillActive(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(ExtBytes() + routing::InputBlockName(3)), "Packet D");
    EXPECT_STREQ(reinterpret_cast<const char*>(ExtBytes() + routing::InputBlockName(2)), "Packet C");
    EXPECT_EQ(ExtBytes()[routing::InputEnabled(3)] & 1, 0);
}

} // namespace
} // namespace router_test
