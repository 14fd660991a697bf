// What the unit overview takes from its rows and what emptying them leaves:
// a row's program text is the card's name as shown, the empty text of an
// emptied channel included; emptied rows take the unit's controls with them
// until the unit is shown.
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "unit/q_system_dlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

// Close takes each row's program texts into its card: a channel that the
// row's card type emptied clears its name; a name the database does not offer
// (no choice in the analog twin's one-entry lists) stays.
TEST_F(UnitOverviewTest, CloseStoresTheRowTextsAsShownAnEmptiedChannelIncluded) {
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 1).cardType = 0x50;
    std::strcpy(Card(0, 1).outputChannel, "K 23");
    std::strcpy(Card(0, 1).programNameA, "Old programme");
    std::strcpy(Card(0, 1).programNameB, "Other old one");
    Window();
    const auto& row1 = Window().RowControls(0);
    Choose(row1.cardType, QStringLiteral("D-Twin 70"));
    Choose(row1.programA, QStringLiteral("Das Erste"));
    Choose(row1.programB, QStringLiteral("ZDFvision"));
    ASSERT_STREQ(Card(0, 0).programNameB, "ZDFvision");
    Choose(row1.cardType, QStringLiteral("T-PAL 69")); // one channel
    ASSERT_EQ(row1.programB->count(), 0);
    ASSERT_EQ(row1.programA->currentText(), QStringLiteral("Das Erste"));
    const auto& row2 = Window().RowControls(1);
    ASSERT_EQ(row2.programA->count(), 1);
    ASSERT_EQ(row2.programA->currentIndex(), -1);

    QTest::mouseClick(Window().findChild<QPushButton*>(QStringLiteral("1330")), Qt::LeftButton);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_STREQ(Card(0, 0).programNameA, "Das Erste");
    EXPECT_STREQ(Card(0, 0).programNameB, "");
    EXPECT_STREQ(Card(0, 1).programNameA, "Old programme");
    EXPECT_STREQ(Card(0, 1).programNameB, "Other old one");
    EXPECT_STREQ(Card(0, 1).outputChannel, "K 23");
}

// The frame empties the rows before it shows a unit again (or none): the
// device type goes with them and the unit's buttons are closed; showing the
// unit gives them back as its layout says.
TEST_F(UnitOverviewTest, ClearRowsEmptiesTheDeviceTypeAndClosesTheUnitControls) {
    PlanUnits(1, kUnitTypeExternal);
    Card(0, 0).cardType = 0x67;
    Window();
    auto* device = Window().findChild<QComboBox*>(QStringLiteral("1061"));
    const char* unitButtons[] = {"1097", "1099", "1098", "1398", "1113", "1111"};
    const auto button = [&](const char* id) { return Window().findChild<QPushButton*>(QLatin1String(id)); };

    Window().ClearRows();
    EXPECT_EQ(device->count(), 0);
    EXPECT_FALSE(device->isEnabled());
    for (const char* id : unitButtons)
        EXPECT_FALSE(button(id)->isEnabled()) << id;
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Window().RowControls(r).cardType->count(), 0) << "row " << r + 1;

    Window().ShowUnit();
    EXPECT_EQ(device->count(), 6);
    EXPECT_EQ(device->currentText(), QStringLiteral("External"));
    EXPECT_TRUE(device->isEnabled());
    // An external unit is neither read nor programmed from here.
    for (const char* id : unitButtons) {
        const bool external =
            std::strcmp(id, "1099") == 0 || std::strcmp(id, "1098") == 0 || std::strcmp(id, "1398") == 0;
        EXPECT_EQ(button(id)->isEnabled(), !external) << id;
    }
    EXPECT_GT(Window().RowControls(0).cardType->count(), 0);

    Unit(0).unitType = kUnitTypeQ8;
    Window().ClearRows();
    Window().ShowUnit();
    EXPECT_EQ(device->currentText(), QStringLiteral("Q-8"));
    for (const char* id : unitButtons)
        EXPECT_TRUE(button(id)->isEnabled()) << id;
}

} // namespace
} // namespace unit_test
