// A card sub-command the unit refuses, in the card actions that send it
// outside a card sequence: the refusal is told once, naming the unit, the
// slot, the sub-command and the code, and no success follows it; a value a
// dialog refuses afterwards names no refusal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/analog/rds_zeitsignal.h"
#include "cards/digital/karte_d_twin4_page.h"
#include "cards/digital/karte_d_twin4_sheet.h"
#include "cards/digital/karte_d_twin4_si.h"
#include "link/card_sequences.h"
#include "platform/codepage.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;

const char kActionCards[] =
    "unit 1 model=0x6005\n"
    "  card 1 type=0xA2 hw=1 sw=0x11 inputs=\"89.10:Radio Eins,95.30:Klassikradio,100.00:Bayern "
    "3,104.20:Jazz "
    "and Lounge FM\" fmout=92.90,94.10,99.80,101.10\n"
    "  card 2 type=0x51 hw=0x40 sw=0x15 sound=7.02,7.20 fmout=89.10,101.30\n"
    "  card 3 type=0x75 hw=1 sw=24\n"
    "  card 4 type=0x76 hw=1 sw=24\n"
    "  stream ids=0x0441,0x0001 fifo=10152 shares=512,256 mode=0x11,0x00\n"
    "  stream service=0x6D66 name=\"Das Erste HD\" pids=2/0x1388,27/0x1389,27/0x1389,4/0x138A\n"
    "  stream pidsA=0x0000,0x0010,0x1388,0x1389,0x138A pidsB=0x0000,0x0010,0x0100,0x0101\n"
    "  card 5 type=0xF4 hw=1 sw=24\n"
    "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class CardRefusalActionsTest : public testing_support::CardSheetTest<Karte_D_Twin4_Sheet> {
protected:
    CardRefusalActionsTest() : CardSheetTest(kActionCards, "dialog189") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Card(0, 0).cardType = 0xA2;
        Card(0, 1).cardType = 0x51;
        PlanRowApart(2, QStringLiteral("D-Twin4 75"));
        PlanRowApart(3, QStringLiteral("D-Twin4 76"));
        PlanRowApart(4, QStringLiteral("D-Twin4 F4"));
    }
    void TearDown() override {
        for (int slot = 2; slot < 5; ++slot)
            bus::SetCardConfigMode(0, slot, false, true);
        CardSheetTest::TearDown();
    }
    // The unit refuses card sub-command `sub` with 0xC8 from now on.
    void Refuse(uint8_t sub) {
        sim_.Edit([sub](headend_sim::Simulator& s) {
            headend_sim::Faults& f = s.bus().At(1)->faults;
            f.refusal = 0xC8;
            f.refusalCommand = 0xE7;
            f.refusalSub = sub;
        });
    }
    // Runs the dialog `D` named `name` on the card in `slot`; `inside` acts
    // on it, which is then closed.
    template <typename D>
    void RunDialog(int slot, const char* name, const std::function<void(D&)>& prepare,
                   const std::function<void(QDialog*)>& inside) {
        currentUnit = 0;
        currentSlot = slot;
        testing_support::ModalDialogs modals;
        modals.Expect(QString::fromLatin1(name), [&](QDialog* d) {
            inside(d);
            if (d->isVisible()) d->accept(); // Escape would program the RDS data
        });
        D dialog;
        if (prepare) prepare(dialog);
        if constexpr (requires { dialog.DoModal(); })
            dialog.DoModal();
        else
            dialog.exec();
        EXPECT_TRUE(modals.Done());
    }
};

QString RefusalBox(int slot, uint8_t sub) {
    return QString::asprintf("1. Base-unit - %d. Plug-In Card: The card refused the sub-command 0x%.2X!\n\n"
                             "Error code: 0xC8",
                             slot + 1, sub);
}

TEST_F(CardRefusalActionsTest, EachActionNamesTheRefusalOnceAndNoSuccess) {
    const auto click = [](int button) {
        return [button](QDialog* d) { On<QPushButton>(d, button)->click(); };
    };
    const auto clockDialog = [&](int button) {
        return [=, this] { RunDialog<RDS_Zeitsignal>(0, "dialog245", {}, click(button)); };
    };
    const auto rdsDialog = [&](int slot, int programming, int button) {
        return [=, this] {
            RunDialog<RDS_InfomationenDlg>(
                slot, "dialog197", [programming](RDS_InfomationenDlg& d) { d.programmingFlag = programming; },
                click(button));
        };
    };
    const auto kxpDialog = [&](int button) {
        return [=, this] { RunDialog<Karte_D_Twin4_SI>(3, "dialog207", {}, click(button)); };
    };
    const struct {
        const char* action;
        int slot;
        uint8_t sub;
        std::function<void()> run;
        QString asked = {}; // a question the action asks before it sends, answered Yes
    } cases[] = {
        {"Set CT-Configuration", 0, 0xA3, clockDialog(1872)},
        {"Analyse data stream", 0, 0x28, rdsDialog(0, 1, 1752)},
        {"Program RDS-Data", 1, 0x30, rdsDialog(1, 0, 2)},
        {"Program PID-Filter", 2, 0x13,
         [&] {
             Window().ShowUnit();
             Open(2, [](Karte_D_Twin4_Sheet& s) {
                 s.Tabs()->setCurrentIndex(2);
                 On<QPushButton>(s.Options(), 1418)->click();
                 s.reject();
             });
         }},
        {"Set Service/PID-Filter", 3, 0x69, kxpDialog(1596),
         QStringLiteral(
             "1. Unit / 4. Card: PID-Filter Warning!: All Pass-Filters are not drop!\n\nContinue?|")},
        {"Read Service/PID-Filter", 3, 0x68, kxpDialog(1600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Refuse(c.sub);
        EXPECT_EQ(testing_support::BoxesShownBy(c.run).join(u'|').toStdString(),
                  (c.asked + RefusalBox(c.slot, c.sub)).toStdString());
    }
}

// A refused output rate stops Program card before anything is sent: the
// refusal that the clock-source dialog met just before is not its own.
TEST_F(CardRefusalActionsTest, RefusedValueAfterARefusalNamesNoRefusal) {
    Refuse(0xA3);
    EXPECT_EQ(testing_support::BoxesShownBy([&] {
                  RunDialog<RDS_Zeitsignal>(0, "dialog245", {},
                                            [](QDialog* d) { On<QPushButton>(d, 1872)->click(); });
              }),
              QStringList{RefusalBox(0, 0xA3)});
    platform::SetFieldText(Card(0, 4).programNameA, "Bouquet"); // a named output takes 1,000 to 7,500 MS/s
    Window().ShowUnit();
    Open(4, [&](Karte_D_Twin4_Sheet& s) {
        s.PageA()->outputRate->setEditText(QStringLiteral("7,501"));
        const QStringList boxes = testing_support::BoxesShownBy([&] { s.ProgramButton()->click(); });
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("The entered output symbol rate is invalid!")));
        s.reject();
    });
}

} // namespace
} // namespace unit_test
