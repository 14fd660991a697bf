/*
 * Checks the hardware configuration dialog of a base unit against the project data and a simulated
 * head end. The tests plan one unit of a given type, open the dialog and work its controls by
 * number. Results are then read from the unit and header records or from the simulator's own
 * state. Message boxes are scripted, so an expected box has to be queued before the call that
 * raises it.
 */
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "unit/base_unit_configuration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

class HardwareConfigurationTest : public UnitOverviewTest {
protected:
    // Controls carry their number as object name. A number or widget type that does not match
    // yields null, so both must fit the dialog.
    template <typename W> W* Control(BaseUnitConfiguration& d, int id) {
        return d.findChild<W*>(QString::number(id));
    }
};

TEST_F(HardwareConfigurationTest, StoresTheSettingsByUnitType) {
    struct Case {
        uint8_t type;
        bool rfShown;
        uint8_t stored; // lnbPower after LNC, RF and constant fan are chosen
        bool changeButton;
    } cases[] = {
        {kUnitTypeW16, true, 0x70, true},
        {kUnitTypeQ8, false, 0x50, true},       // never the RF bit, even with the hidden box checked
        {kUnitTypeExternal, true, 0x00, false}, // no unit: the byte stays 0
    };
    for (const auto& c : cases) {
        PlanUnits(1, c.type);
        Unit(0).lnbPower = 0x10;
        unitSettingsChanged = 0;
        BaseUnitConfiguration dialog;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Hardware configuration of the 1. Base-Unit");
        EXPECT_EQ(Control<QCheckBox>(dialog, 2118)->isVisible(), c.rfShown);
        auto* lnc = Control<QCheckBox>(dialog, 2117);
        EXPECT_EQ(lnc->isChecked(), c.type != kUnitTypeExternal);
        if (!lnc->isChecked()) lnc->setChecked(true);
        Control<QCheckBox>(dialog, 2118)->setChecked(true);
        auto* fan = Control<QComboBox>(dialog, 2129);
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
        // signal is sent by hand.
        fan->setCurrentIndex(1);
        Q_EMIT fan->activated(1);
        EXPECT_EQ(Control<QPushButton>(dialog, 2123)->isVisible(), c.changeButton);
        EXPECT_EQ(unitSettingsChanged, c.changeButton ? 1 : 0);
        // Of these 20 characters the first 16 are stored.
        Control<QLineEdit>(dialog, 2113)->setText(QStringLiteral("Roof east wing 12345"));
        Control<QLineEdit>(dialog, 2125)->setText(QStringLiteral("257"));
        dialog.accept();
        EXPECT_EQ(Unit(0).lnbPower, c.stored) << int(c.type);
        EXPECT_STREQ(Unit(0).unitDescription, "Roof east wing 1");
        EXPECT_EQ(Header().busAddress[0], 1); // 257 keeps its low byte; OK checks no range
    }
}

TEST_F(HardwareConfigurationTest, SatSwitchBoxIsTheInvertedFlag) {
    PlanUnits(1, kUnitTypeW16);
    Unit(0).unitOptionFlags = 0x02;
    BaseUnitConfiguration dialog;
    auto* installed = Control<QCheckBox>(dialog, 2120);
    // Bit 0x02 set means no switch, so the box starts unchecked; the click clears the bit at once,
    // without waiting for OK.
    EXPECT_FALSE(installed->isChecked());
    installed->click();
    EXPECT_EQ(Unit(0).unitOptionFlags, 0x00);
    dialog.reject(); // the flag stays changed after Cancel
    EXPECT_EQ(Unit(0).unitOptionFlags, 0x00);
    PlanUnits(1, kUnitTypeQ8); // no switch on eight-slot units
    BaseUnitConfiguration q8;
    EXPECT_FALSE(Control<QCheckBox>(q8, 2120)->isEnabled());
    EXPECT_EQ(Unit(0).unitOptionFlags, 0x02);
}

TEST_F(HardwareConfigurationTest, PowerSuppliesAreReadAndProgrammed) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6004 supplies=2\n"));
    PlanUnits(1, kUnitTypeW16);
    BaseUnitConfiguration dialog;
    // Button 2116 stays disabled until the supplies have been read from the unit.
    EXPECT_FALSE(Control<QPushButton>(dialog, 2116)->isEnabled());
    dialog.OnReadConfiguration();
    EXPECT_TRUE(Control<QRadioButton>(dialog, 2111)->isChecked());
    EXPECT_TRUE(Control<QPushButton>(dialog, 2116)->isEnabled());
    Control<QRadioButton>(dialog, 2114)->setChecked(true);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Power supply configuration programmed successfully!"));
    dialog.OnProgramConfiguration();
    boxes.Verify();
    // Starts as true so that the check fails if the edit never runs.
    bool two = true;
    sim_.Edit([&](headend_sim::Simulator& s) { two = s.bus().UnitAt(1)->twoPowerSupplies; });
    EXPECT_FALSE(two);
    dialog.OnReadConfiguration();
    EXPECT_TRUE(Control<QRadioButton>(dialog, 2114)->isChecked());
}

TEST_F(HardwareConfigurationTest, ProgramChangesNowSendsDescriptionAndSupply) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6004\n"));
    PlanUnits(1, kUnitTypeW16);
    BaseUnitConfiguration dialog;
    Control<QLineEdit>(dialog, 2113)->setText(QStringLiteral("Tower"));
    // setText emits textChanged but not textEdited, so the user's typing has to be imitated.
    Q_EMIT Control<QLineEdit>(dialog, 2113)->textEdited(QStringLiteral("Tower"));
    Control<QCheckBox>(dialog, 2117)->click();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Parameters programmed successfully!"));
        dialog.OnProgramChangesNow();
    }
    QByteArray description;
    sim_.Edit([&](headend_sim::Simulator& s) {
        const auto& d = s.bus().UnitAt(1)->description;
        description = QByteArray(reinterpret_cast<const char*>(d.data()), 5);
    });
    EXPECT_EQ(description, "Tower");
    EXPECT_EQ(unitSettingsChanged, 0);

    // A unit that does not answer: the link's box, and the button stays.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = true; });
    Control<QCheckBox>(dialog, 2117)->click();
    // Children of a hidden window report isVisible as false, so the dialog must be shown before
    // the button is checked.
    dialog.show();
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("does not reply"), platform::IDNO);
    dialog.OnProgramChangesNow();
    boxes.Verify();
    EXPECT_TRUE(Control<QPushButton>(dialog, 2123)->isVisible());
}

TEST_F(HardwareConfigurationTest, ProgramBusAddressOfTheLoneUnit) {
    StartHeadEnd(QStringLiteral("unit 4 model=0x6005\n"));
    PlanUnits(1, kUnitTypeQ8);
    BaseUnitConfiguration dialog;
    auto* field = Control<QLineEdit>(dialog, 2125);
    // The values just outside both valid ranges: 0 and 21 around 1-20, 240 and 242 around 241. No
    // prompt about a single unit is expected, as the range is checked first.
    for (int invalid : {0, 21, 240, 242}) {
        field->setText(QString::number(invalid));
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The new bus address is invalid!\n\n Valid address range: 1-20, 241 !"));
        dialog.OnProgramBusAddress();
    }
    // The lone unit already sits at 4, so asking for 4 is refused.
    field->setText(QStringLiteral("4"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Only one base unit may be connected!"))
            .Expect(QStringLiteral("The new bus address '4' is already in use!"));
        dialog.OnProgramBusAddress();
    }
    field->setText(QStringLiteral("241"));
    {
        ScriptedMessageBoxes boxes;
        // The project holds address 1 and the field 241, so the old address '4' can only have come
        // from the bus.
        boxes.Expect(QStringLiteral("Only one base unit may be connected!"))
            .Expect(QStringLiteral("The bus address '4' has been changed to '241' !"));
        dialog.OnProgramBusAddress();
    }
    EXPECT_EQ(quietMode, 0);
    EXPECT_EQ(Header().busAddress[0], 1); // the project changes only with OK
    {
        ScriptedMessageBoxes boxes;
        // Reading back finds 241, which shows that the simulated unit itself has moved.
        boxes.Expect(QStringLiteral("Only one device may be connected!"))
            .Expect(QStringLiteral("The bus address of the connected device: '241'"));
        dialog.OnReadUnknownBusAddress();
    }
}

} // namespace
} // namespace unit_test
