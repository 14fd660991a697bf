#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "unit/diseqc_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

class DiseqcTest : public UnitOverviewTest {
protected:
    template <typename W> W* Control(DiseqcDlg& d, int id) { return d.findChild<W*>(QString::number(id)); }
};

TEST_F(DiseqcTest, CodesAndSatelliteBitOfEachInput) {
    PlanUnits(1, kUnitTypeQ8);
    uint8_t* m = Unit(0).multiswitchData;
    // Box 1 off: inputs 18 V, 18 V/22k + B, 14 V, 14 V/22k. Box 2 on.
    const uint8_t box1[6] = {0, 1, 3 | 4, 0, 2, 0};
    std::memcpy(m, box1, 6);
    m[12] = 1;
    m[13] = 2 | 4;
    DiseqcDlg dialog;
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1346)->isChecked());
    const char* shown[5] = {"18 V ", "18 V / 22kHz", "14 V ", "14 V / 22kHz", "14 V "};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Control<QComboBox>(dialog, 1331 + i)->currentText(), shown[i]);
        EXPECT_FALSE(Control<QComboBox>(dialog, 1341 + i)->isEnabled());
    }
    EXPECT_EQ(Control<QComboBox>(dialog, 1342)->currentIndex(), 1); // B stays while DiSEqC 2.0 is off

    Control<QComboBox>(dialog, 1332)->setCurrentIndex(2); // 14 V keeps satellite B
    Control<QComboBox>(dialog, 1335)->setCurrentIndex(1);
    dialog.accept();
    const uint8_t stored[6] = {0, 1, 0 | 4, 0, 2, 3};
    EXPECT_EQ(std::memcmp(m, stored, 6), 0);

    DiseqcDlg second;
    second.SetBox(1);
    EXPECT_EQ(second.findChild<QLabel*>(QStringLiteral("1350"))->text(), "Extern6:");
    EXPECT_EQ(Control<QComboBox>(second, 1331)->currentText(), "14 V / 22kHz");
    EXPECT_TRUE(Control<QComboBox>(second, 1341)->isEnabled());
    // The unit's exchange moves box 1 only.
    EXPECT_FALSE(Control<QPushButton>(second, 1347)->isEnabled());
    Control<QCheckBox>(second, 1346)->click();
    second.reject(); // unchecking is kept after Cancel
    EXPECT_EQ(m[12], 0);
}

TEST_F(DiseqcTest, ProgramBoxReachesTheUnitsBoxAndReadBoxReadsTheSlot) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n  card 1 type=0x70\n"));
    PlanUnits(1, kUnitTypeQ8);
    DiseqcDlg dialog;
    Control<QCheckBox>(dialog, 1346)->click();
    Control<QComboBox>(dialog, 1331)->setCurrentIndex(1);
    Control<QComboBox>(dialog, 1343)->setCurrentIndex(1);
    dialog.OnProgramBox();
    QByteArray sent;
    sim_.Edit([&](headend_sim::Simulator& s) { sent = s.bus().Received().last(); });
    // AA 55 LEN ADDR 03 CHK | slot 1, 0x30, the seven box bytes, zeros
    EXPECT_EQ(uint8_t(sent[4]), 0x03);
    EXPECT_EQ(sent.mid(6, 15).toHex(' '), "01 30 01 03 00 04 00 00 00 00 00 00 00 00 00");

    // The unit keeps the box apart from the card in slot 1.
    sim_.Edit([&](headend_sim::Simulator& s) {
        const headend_sim::BaseUnit* unit = s.bus().UnitAt(1);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(unit->multiswitch.data()), 7).toHex(' '),
                  "01 03 00 04 00 00 00");
        EXPECT_EQ(unit->cards[0].type, 0x70);
    });

    // Read Box is the read of slot 1 (AA 55 05 ADDR 00 CHK | slot 1): a unit
    // that does not answer it leaves the project as it was.
    dialog.OnReadBox();
    sim_.Edit([&](headend_sim::Simulator& s) { sent = s.bus().Received().last(); });
    EXPECT_EQ(sent.left(7).toHex(' '), "55 aa 05 01 00 fa 01");
    Unit(0).multiswitchData[3] = 4;
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = true; });
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("does not reply"), platform::IDNO);
    dialog.OnReadBox();
    EXPECT_EQ(Unit(0).multiswitchData[3], 4);
}

} // namespace
} // namespace unit_test
