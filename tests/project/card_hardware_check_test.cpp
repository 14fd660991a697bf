/*
 * Checks that CheckFilterCardHardware returns 2 and shows a box when a card of type 0xFA or 0xFC
 * has bit 0x80 set in its hardware options and a hardware version below 0x40.
 */
#include "project/card_hardware_check.h"

#include "project/project_record.h"
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(CardHardwareCheckTest, CiInterfaceNeedsFirmware40) {
    // Each passing row breaks one condition: version 0x40 is just high enough, 0x7F lacks the top
    // bit, and 0xF9 and 0xFB are other types.
    struct Case {
        uint8_t type, options, hardwareVersion;
        int result;
    } cases[] = {
        {0xFA, 0x80, 0x39, 2}, {0xFC, 0xFF, 0x00, 2}, {0xFA, 0x80, 0x40, 0},
        {0xFA, 0x7F, 0x10, 0}, {0xF9, 0x80, 0x10, 0}, {0xFB, 0x80, 0x10, 0},
    };
    for (const auto& c : cases) {
        ResetProject();
        Card(2, 5).cardType = c.type;
        Extended(2, 5).header[kHardwareOptionsByte] = c.options;
        g_project.unitIdent[2].cards[5].hardwareVersion = c.hardwareVersion;
        testing_support::ScriptedMessageBoxes boxes;
        // The title counts from one, so unit 2 and slot 5 appear as 3 and 6.
        if (c.result == 2)
            boxes.Expect("The hardware configuration is not supported of the installed on plug-in card!\n\n"
                         "Please review the settings of the hardware configuration!",
                         platform::IDOK, "3. Base-unit - 6. Plug-In Card");
        EXPECT_EQ(CheckFilterCardHardware(2, 5), c.result)
            << std::hex << int(c.type) << " " << int(c.options);
    }
    ResetProject();
}

} // namespace
