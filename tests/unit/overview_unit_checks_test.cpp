// Checks of a unit's own hardware met from the unit overview: the remote
// supply a unit cannot switch, the SI tables of a filter card, and a unit
// identified as another type than planned.
#include "tests/unit/unit_fixture.h"

#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_system_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <cstring>

using namespace project;
namespace field = project::card_field;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

QPushButton* ButtonOf(QWidget* w, int id) {
    return w->findChild<QPushButton*>(QString::number(id));
}

// The configuration words (0xF1 with the marker bit) the unit at address 1 got.
QList<QByteArray> ConfigurationWords(headend_sim::PtySimulator& sim) {
    QList<QByteArray> words;
    sim.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& r : s.bus().Received())
            if (r.size() >= 9 && uint8_t(r[3]) == 1 && uint8_t(r[4]) == 0xF1 && (uint8_t(r[6]) & 0x08))
                words << r.mid(6, 2);
    });
    return words;
}

// A unit whose firmware cannot switch the remote supply: the jumper box, the
// word without the supply bit, and the box unticked, so that OK keeps the
// record as the unit was programmed.
TEST_F(UnitOverviewTest, RemoteSupplyTheUnitRefusesIsUntickedAfterProgramChangesNow) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005 firmware=19,0x40\n"));
    PlanUnits(1, kUnitTypeQ8);
    Unit(0).lnbPower = 0;
    Window();
    ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog266"), [&](QDialog* d) {
        auto* lnc = d->findChild<QCheckBox*>(QStringLiteral("2117"));
        ASSERT_FALSE(lnc->isChecked());
        QTest::mouseClick(lnc, Qt::LeftButton, {}, QPoint(5, lnc->height() / 2));
        ASSERT_TRUE(lnc->isChecked());
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The connected base-unit does not support this function!\n\nPlease set "
                                    "the corresponding jumpers on the mainboard!"),
                     platform::IDOK,
                     QStringLiteral("1. Base-unit - Remote supply powering (LNC-Inputs / RF-Output)"));
        boxes.Expect(QStringLiteral("Parameters programmed successfully!"));
        QTest::mouseClick(ButtonOf(d, 2123), Qt::LeftButton);
        boxes.Verify();
        EXPECT_FALSE(lnc->isChecked()) << "the box shows what the unit was sent";
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(ButtonOf(&Window(), 1113), Qt::LeftButton);
    ASSERT_TRUE(modals.Done());
    EXPECT_EQ(ConfigurationWords(sim_), QList<QByteArray>{QByteArray("\x08\x15", 2)});
    EXPECT_EQ(Unit(0).lnbPower & 0x10, 0) << "the record says what the unit holds";

    modals.Expect(QStringLiteral("dialog266"), [&](QDialog* d) {
        EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("2117"))->isChecked());
        d->reject();
    });
    QTest::mouseClick(ButtonOf(&Window(), 1113), Qt::LeftButton);
    EXPECT_TRUE(modals.Done());
}

// A filter card whose drop list takes the NIT away from the barker channel:
// Program stops at the card with a warning, not with an error box.
TEST_F(UnitOverviewTest, IllegalSiTablesOfAFilterCardAreAWarning) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n"
                                "  card 1 type=0x76 hw=1 sw=30\n"));
    PlanUnits(1, kUnitTypeQ8);
    CardRecord& card = Card(0, 0);
    card.cardType = 0x76;
    card.deviceParamsStored = 1;
    std::strcpy(card.outputChannel, "K 21");
    field::SetWord(card, field::kPidDropList.count, 1);
    field::SetWord(card, field::kPidDropList.values, 0x0010);
    Window();
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The configuration of the SI_Tabs is illegal!"), platform::IDOK,
                 QStringLiteral("1. Unit / 1. Card: PID-Filter Error!"));
    QTest::mouseClick(ButtonOf(&Window(), 1098), Qt::LeftButton);
    boxes.Verify();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].flags & platform::MB_ICONMASK, unsigned(platform::MB_ICONWARNING));
    EXPECT_EQ(Window().m_busy, 0);
}

// A slot of rows 6-8 met on a unit that answers as the five-slot series: the
// box says so, and the open overview already shows the unit as it now is.
TEST_F(UnitOverviewTest, UnitIdentifiedAsFiveSlotSeriesIsShownAtOnce) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6001 firmware=4,0x12\n"));
    PlanUnits(1, kUnitTypeQ8);
    Window();
    auto* device = Window().findChild<QComboBox*>(QStringLiteral("1061"));
    ASSERT_EQ(device->currentText(), QStringLiteral("Q-8"));
    ASSERT_FALSE(Window().RowControls(5).details->isHidden());
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Should be read out the card type?"), platform::IDYES);
    boxes.Expect(QStringLiteral("Q-5 Serie identified!\n\nThe cards 6-8 will be ignored!"));
    QTest::mouseClick(Window().RowControls(5).details, Qt::LeftButton);
    boxes.Verify();
    EXPECT_EQ(Unit(0).unitType, kUnitTypeQ5);
    EXPECT_EQ(device->currentText(), QStringLiteral("Q-5 Serie"));
    EXPECT_EQ(identifiedSlotCount, 5);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Window().RowControls(r).cardType->isHidden(), r >= 5) << "row " << r + 1;
}

} // namespace
} // namespace unit_test
