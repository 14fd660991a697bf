/*
 * Checks that StoreOutputSymbolRate puts the rate of output 1 into card bytes 846 and 847 and
 * returns 1, or shows an error box and returns 0.
 */
#include "widgets/output_symbol_rate_combo.h"

#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <cstring>

using namespace project;

// The rate comes from the chosen entry, or from what was typed when the box
// is editable.
TEST(OutputSymbolRateCombo, TakesChosenOrTypedText) {
    testing_support::EnsureQApplication();
    ResetProject();
    currentUnit = 1;
    currentSlot = 2;
    std::strcpy(Card(1, 2).programNameB, "ZDF");
    testing_support::ScriptedMessageBoxes boxes;

    QComboBox combo;
    combo.addItems({"6,900", "6,875"});
    combo.setCurrentIndex(1);
    EXPECT_EQ(1, StoreOutputSymbolRate(nullptr, &combo, 1));
    // Two decimal digits per byte, low byte first: 6,875 becomes 0x75 and 0x68.
    EXPECT_EQ(0x75, Card(1, 2).bytes()[846]);
    EXPECT_EQ(0x68, Card(1, 2).bytes()[847]);

    combo.setEditable(true);
    combo.setEditText("8,0");
    // Queued before the call that opens the box.
    boxes.Expect("The entered output symbol rate is invalid!", platform::IDOK, "Error RF-Output B !");
    EXPECT_EQ(0, StoreOutputSymbolRate(nullptr, &combo, 1));
    // The rejected entry leaves the earlier rate in place.
    EXPECT_EQ(0x68, Card(1, 2).bytes()[847]);

    // Missing decimals count as zeros: 7,2 is stored as 7,200.
    combo.setEditText("7,2");
    EXPECT_EQ(1, StoreOutputSymbolRate(nullptr, &combo, 1));
    EXPECT_EQ(0x00, Card(1, 2).bytes()[846]);
    EXPECT_EQ(0x72, Card(1, 2).bytes()[847]);
    currentUnit = 0;
    currentSlot = 0;
}
