// The signal-quality dialogs against the simulated head-end: each dialect's
// reading reaches the shown texts, the timer drives the polls, and a card
// that stops answering leaves no value on screen.
#include "tests/unit/unit_fixture.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "unit/measure/bitfehler_multi_dlg.h"
#include "unit/measure/bitfehler_ukw_dlg.h"
#include "unit/measure/bitfehlermessung_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

using namespace project;

namespace unit_test {
namespace {

// One card per dialect and family, each with readings worked out by hand.
const char kMeasuringHeadEnd[] = "unit 1 model=0x6005\n"
                                 "  card 1 type=0x80\n"
                                 "  measure 1 status=0 value1=0x0002 value2=0 value3=125\n"
                                 "  card 2 type=0x81\n"
                                 "  measure 2 status=0x0C value1=0 value2=200 value3=250\n"
                                 "  card 3 type=0x98\n"
                                 "  measure 1 status=0x0C snr=123 ber=0x1505\n"
                                 "  measure 2 status=0xA5 snr=0xFFF6\n"
                                 "  card 4 type=0xC6\n"
                                 "  measure 1 status=0 snr=80 berf=1.5E-05 temperature=41.5 uptime=12:00\n"
                                 "  card 5 type=0x9A\n"
                                 "  measure 1 status=0 level=55 snr=351 tuning=0x5B per=7 ber=0x1505\n"
                                 "  card 6 type=0xA2\n"
                                 "  measure 1 fm=0x0B,60,42,0xFE,80,3\n"
                                 "  measure 2 fm=0x00,60,42,0xFE,80,3\n";

// Fixture for the measuring dialogs. A test opens one on a slot and input, calls Tick() in place
// of the timer, and compares the shown texts with the readings scripted above. The script counts
// inputs from 1 and the dialogs from 0, so "measure 2" is input 1.
class SignalQualityDlgTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(kMeasuringHeadEnd);
        PlanUnits(1, kUnitTypeQ8);
        // Has to match the card types of the head-end text slot by slot, as the type decides which
        // dialect a dialog speaks.
        const uint8_t types[] = {0x80, 0x81, 0x98, 0xC6, 0x9A, 0xA2};
        for (int slot = 0; slot < 6; ++slot)
            Card(0, slot).cardType = types[slot];
        currentUnit = 0;
    }

    // The slot and input must be in place before OnInitDialog, which sets up the title and the
    // timer for them. show() makes the later visibility checks meaningful, since a child of a
    // hidden window counts as hidden.
    template <typename Dialog> std::unique_ptr<Dialog> Open(int slot, int input) {
        currentSlot = slot;
        auto dialog = std::make_unique<Dialog>();
        dialog->input = input;
        dialog->OnInitDialog();
        dialog->show();
        return dialog;
    }

    // The poll the timer runs.
    static void Tick(MeasurementDialog& d) { d.OnTimer(); }

    // Reads the text even when the field or the whole dialog is hidden, which the test of the
    // silent card depends on. The id must exist, as the result of findChild is used unchecked.
    static QString Value(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id))->text(); }
    // Searches for a plain QWidget so that it works for a control of whatever kind.
    static bool Shown(QDialog& d, int id) { return d.findChild<QWidget*>(QString::number(id))->isVisible(); }

    static void Shoot(QWidget& w, const QString& name) {
        const QString dir = QStringLiteral("/work/shots/levels");
        if (!QDir().mkpath(dir)) return;
        w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_F(SignalQualityDlgTest, PollsEverySecondAndSlowerOverTheModem) {
    auto d = Open<BitfehlermessungDlg>(0, 0);
    EXPECT_EQ(d->Timer()->interval(), 1000);
    EXPECT_TRUE(d->Timer()->isActive());
    // Closing must stop the timer, or a dialog no longer on screen would go on polling the card.
    d->accept();
    EXPECT_FALSE(d->Timer()->isActive());
    // The interval is chosen while the dialog opens, so the flag is needed only around Open(). It
    // is global and is cleared before the check, so it cannot leak into later tests.
    modemOnline = 1;
    auto slow = Open<BitfehlermessungDlg>(0, 0);
    modemOnline = 0;
    EXPECT_EQ(slow->Timer()->interval(), 2000);
}

TEST_F(SignalQualityDlgTest, SubCommandReadingsOfBothReceivers) {
    auto direct = Open<BitfehlermessungDlg>(0, 0);
    Tick(*direct);
    EXPECT_FALSE(Shown(*direct, 1373)) << "this type reports no C/N";
    // value1 is the high word and value2 the low word of an error count per 1e8 bits. Here 2 *
    // 65536 = 131072, which gives 1.31E-003.
    EXPECT_EQ(Value(*direct, 1374), "1.3E-003"); // 2 * 65536 / 1e8
    EXPECT_EQ(direct->findChild<QLabel*>("1673")->text(), "Packet error (TEI):");
    Shoot(*direct, "dialog180-subcommand");

    // The second input of 0x81 is its second receiver (sub-command 0xC6).
    auto second = Open<BitfehlermessungDlg>(1, 1);
    Tick(*second);
    EXPECT_EQ(second->windowTitle(), "Signal quality (DVB-S)");
    // This receiver's readings lie above what the dialog states exactly, so C/N and margin appear
    // as lower bounds.
    EXPECT_EQ(Value(*second, 1373), "> 24 dB");
    // With value1 at 0 only the low word counts: 200 / 1e8 = 2.0E-006.
    EXPECT_EQ(Value(*second, 1374), "2.0E-006");
    EXPECT_EQ(Value(*second, 1375), "> 18.1 dB");
}

TEST_F(SignalQualityDlgTest, ParameterStreamAndXmlReadings) {
    auto dvbs = Open<BitfehlermessungDlg>(2, 0);
    Tick(*dvbs);
    EXPECT_EQ(dvbs->windowTitle(), "Tuner A (DVB-S)");
    // C/N arrives in tenths of a dB, so snr=123 is 12.3 dB.
    EXPECT_EQ(Value(*dvbs, 1373), "12.3 dB");
    // From ber=0x1505: 0x15 is 21, shown as 2.1, and the low byte 5 is the negative exponent.
    EXPECT_EQ(Value(*dvbs, 1374), "2.1E-005");
    EXPECT_EQ(Value(*dvbs, 1375), "5.4 dB");

    auto s2 = Open<BitfehlermessungDlg>(2, 1);
    Tick(*s2);
    EXPECT_EQ(s2->windowTitle(), "Tuner B (DVB-S2)");
    // The reading is signed: 0xFFF6 is -10 tenths. The margin below it stops at 0.0 dB and does
    // not turn negative.
    EXPECT_EQ(Value(*s2, 1373), "-1.0 dB");
    EXPECT_EQ(Value(*s2, 1375), "0.0 dB");
    EXPECT_EQ(Value(*s2, 1376), "QPSK 5/6");
    EXPECT_EQ(Value(*s2, 1377), "Present");
    // The bit error rate field is hidden for DVB-S2; the same dialog showed it for the DVB-S
    // input.
    EXPECT_FALSE(Shown(*s2, 1374));
    Shoot(*s2, "dialog180-dvbs2");

    auto xml = Open<BitfehlermessungDlg>(3, 0);
    Tick(*xml);
    EXPECT_EQ(xml->windowTitle(), "Tuner A (DVB-S)");
    EXPECT_EQ(Value(*xml, 1373), "8.0 dB");
    // The card sends 1.5E-05 as text; it is shown with the three-digit exponent the other dialects
    // use.
    EXPECT_EQ(Value(*xml, 1374), "1.5E-005");
    // A double-click on the C/N label shows the card's temperature and up time.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The double-click only switches the title over. The temperature and up time appear with the
    // next poll, so a Tick has to follow.
    QApplication::sendEvent(xml->findChild<QLabel*>("1683"), &click);
    Tick(*xml);
    EXPECT_EQ(xml->windowTitle(), QString::fromUtf8("41.5\u00b0C - 12:00 (DVB-S)"));
}

TEST_F(SignalQualityDlgTest, ResetPerStaysOpenAndIsSentOnce) {
    auto d = Open<BitfehlermessungDlg>(0, 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape would normally close a QDialog. Here it asks for a reset of the packet error count,
    // and the dialog has to stay open to show the count afterwards.
    QApplication::sendEvent(d.get(), &escape);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->PerResetRequested());
    // The request waits for the next poll, which sends it and clears the flag, so later polls do
    // not repeat the reset.
    Tick(*d);
    EXPECT_FALSE(d->PerResetRequested());
}

TEST_F(SignalQualityDlgTest, CardThatStopsAnsweringClosesWithoutItsLastValues) {
    auto d = Open<BitfehlermessungDlg>(2, 0);
    Tick(*d);
    // Makes sure a value was on screen, otherwise the empty field checked at the end would prove
    // nothing.
    ASSERT_EQ(Value(*d, 1373), "12.3 dB");
    // From here on the simulated unit no longer replies, so the next poll fails.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().At(1)->faults.silent = true; });
    testing_support::ScriptedMessageBoxes boxes;
    // The failed poll raises a message box; answering No makes the dialog give up and close.
    boxes.Expect(QString(), platform::IDNO);
    Tick(*d);
    boxes.Verify();
    EXPECT_FALSE(d->isVisible());
    // With the timer still running, the closed dialog would poll the silent card and raise the box
    // again.
    EXPECT_FALSE(d->Timer()->isActive());
    EXPECT_EQ(Value(*d, 1373), "") << "a stopped card shows no value as if it were live";
}

TEST_F(SignalQualityDlgTest, TerrestrialInputOfTheMultiInputCard) {
    // The record counts inputs from 1, so this is the dialog's input 0. The kind is set before
    // Open() because the dialog takes its terrestrial layout from the record.
    Extended(0, 4).bytes()[ext::InputKind(1)] = 0x15; // terrestrial
    auto d = Open<Bitfehler_Multi_Dlg>(4, 0);
    Tick(*d);
    EXPECT_EQ(d->windowTitle(), "Signal quality (Tuner A)");
    EXPECT_EQ(Value(*d, 2270), QString::fromUtf8("55 dB\u00b5V"));
    // snr=351 would be 35.1 dB; above 35.0 the dialog shows only the bound.
    EXPECT_EQ(Value(*d, 1373), "> 35.0 dB");
    EXPECT_EQ(Value(*d, 2426), "2.1E-005");
    EXPECT_EQ(Value(*d, 2432), "7");
    EXPECT_EQ(Value(*d, 2429), "8k");
    EXPECT_EQ(Value(*d, 2431), "QPSK");
    EXPECT_EQ(Value(*d, 2434), "1/8");
    EXPECT_EQ(d->findChild<QLabel*>("2428")->text(), "Transmission:");
    Shoot(*d, "dialog285-terrestrial");
}

TEST_F(SignalQualityDlgTest, FmInputsOfTheConverter) {
    // Input 0 is titled "Input 1", and the title is already there before the first poll.
    auto d = Open<Bitfehler_UKW_Dlg>(5, 0);
    EXPECT_EQ(d->windowTitle(), "Signal quality (Input 1)");
    Tick(*d);
    EXPECT_EQ(Value(*d, 2270), QString::fromUtf8("60 dB\u00b5V"));
    // The fourth byte of the reading is signed: 0xFE is -2.
    EXPECT_EQ(Value(*d, 2274), "-2 kHz");
    EXPECT_EQ(Value(*d, 2275), "80 %");
    EXPECT_TRUE(d->findChild<QCheckBox*>("1378")->isChecked());
    EXPECT_TRUE(d->findChild<QCheckBox*>("1773")->isChecked());
    EXPECT_FALSE(d->findChild<QCheckBox*>("1774")->isChecked());
    Shoot(*d, "dialog274-fm");

    // The second input reports the same numbers with a first byte of 0x00 in place of 0x0B, so
    // that byte alone decides whether they are shown.
    auto unlocked = Open<Bitfehler_UKW_Dlg>(5, 1);
    Tick(*unlocked);
    // The reported level of 60 is held back in favour of the text. Its three trailing blanks are
    // part of the comparison.
    EXPECT_EQ(Value(*unlocked, 2270), "No Signal!   ");
    EXPECT_EQ(Value(*unlocked, 2273), "");
    EXPECT_FALSE(unlocked->findChild<QCheckBox*>("1378")->isChecked());
}

} // namespace
} // namespace unit_test
