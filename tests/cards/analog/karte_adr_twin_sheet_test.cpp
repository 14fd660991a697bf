// The two-channel FM radio sheet and the RDS dialog it opens, run against
// the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_adr_twin_sheet.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::WaitFor;

const char kFmCards[] = "unit 1 model=0x6005\n"
                        "  card 1 type=0x51 hw=0x40 sw=0x15 sound=7.02,7.20 fmout=89.10,101.30\n"
                        "  card 2 type=0x54 hw=1 sw=1 fmout=95.00,99.00\n"
                        "  card 3 type=0x51 hw=0x3F sw=0x15 sound=7.02,7.20 fmout=89.10,101.30\n";

class FmTwinSheetTest : public testing_support::CardSheetTest<Karte_ADR_Twin_Sheet> {
protected:
    FmTwinSheetTest()
        : CardSheetTest(kFmCards, "dialog173", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        serviceControls = 1; // output frequencies may be typed
        RDS_InfomationenDlg::hexadecimalInput = false;
    }
    void TearDown() override {
        serviceControls = 0;
        CardSheetTest::TearDown();
    }
    headend_sim::Card Stored(int slot) { return SimCard(slot); }
};

// Channel A at 108,00 MHz with RDS data edited in the RDS dialog; channel B
// with the dialog's defaults. The card receives the record and both RDS
// frames as worked out by hand.
TEST_F(FmTwinSheetTest, OutputAndRdsDataReachTheCard) {
    Open(0, QStringLiteral("ADR-Twin 51"),
         [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs& modals) {
             s.ReadButton()->click();
             Karte_ADR_Twin_Page* a = s.ChannelPage(0);
             EXPECT_EQ(a->outputFrequency->text(), "89,10");
             EXPECT_EQ(On<QLineEdit>(s.ChannelPage(1), 1301)->text(), "101,30");
             a->outputFrequency->setText(QStringLiteral("108,00"));
             // "ADR" sound disables what only analog sound has, at the next tick.
             a->modulation->setCurrentIndex(1);
             Q_EMIT a->modulation->activated(1);
             EXPECT_TRUE(WaitFor([&] { return !a->carrier2->isEnabled(); }));
             EXPECT_FALSE(a->bandwidth->isEnabled());
             EXPECT_TRUE(a->carrier1->isEnabled());

             modals.Expect(QStringLiteral("dialog197"), [](QDialog* d) {
                 EXPECT_EQ(d->windowTitle(), "RDS Informations");
                 EXPECT_FALSE(On<QPushButton>(d, 2)->isVisible()) << "the sheet programs the data itself";
                 EXPECT_FALSE(On<QComboBox>(d, 1512)->isVisible());
                 On<QLineEdit>(d, 1496)->setText(QStringLiteral("RADIO ONE"));
                 On<QCheckBox>(d, 1495)->setChecked(true);
                 On<QComboBox>(d, 1497)->setCurrentIndex(10); // Pop Music
                 On<QComboBox>(d, 1499)->setCurrentIndex(2);  // National
                 QLineEdit* reference = On<QLineEdit>(d, 1500);
                 reference->setText(QStringLiteral("17"));
                 Q_EMIT reference->textEdited(reference->text());
                 EXPECT_EQ(On<QLineEdit>(d, 1508)->text(), "1211");
                 Close(*d);
             });
             a->rds->click();
             EXPECT_EQ(a->rdsName->text(), "RADIO ONE");
             s.Tabs()->setCurrentIndex(1);
             modals.Expect(QStringLiteral("dialog197"), [](QDialog* d) { Close(*d); });
             s.ChannelPage(1)->rds->click();
             s.ProgramButton()->click();
             EXPECT_EQ(On<QLabel>(&s, 1103)->text(), "The card is restarted!");
             Close(s);
         });
    const headend_sim::Card card = Stored(0);
    // +36/+37: 108,00 MHz is 0800; +29: ADR 0x40; channel B keeps 101,30.
    EXPECT_EQ(card.parameters[11], 0x00);
    EXPECT_EQ(card.parameters[12], 0x08);
    EXPECT_EQ(card.parameters[4] & 0x40, 0x40);
    EXPECT_EQ(card.parameters[24], 0x30);
    EXPECT_EQ(card.parameters[25], 0x01);
    // PI 1211 (Deutschland, National, 17), word 0540 (TP, Pop Music), the
    // first eight name characters; channel B: PI 1001, no name (eight blanks).
    EXPECT_EQ(card.classic.Block(0xB0).toHex(), "12110540524144494f204f4e");
    EXPECT_EQ(card.classic.Block(0xB1).toHex(), "100100002020202020202020");

    // Read into an empty record: the same record and RDS data.
    const CardRecord programmed = Card(0, 0);
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x51;
    Window().ShowUnit();
    testing_support::ReadRecords readBack;
    Open(0, QStringLiteral("ADR-Twin 51"), [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs&) {
        s.ReadButton()->click();
        readBack.Take();
        EXPECT_EQ(s.ChannelPage(0)->outputFrequency->text(), "108,00");
        EXPECT_EQ(s.ChannelPage(0)->rdsName->text(), "RADIO ON");
        s.reject();
    });
    readBack.PutBack();
    const uint8_t* r = Card(0, 0).bytes();
    const uint8_t* p = programmed.bytes();
    for (const auto& [from, to] :
         {std::pair{26, 39}, std::pair{833, 841}, std::pair{848, 851}, std::pair{266, 269}})
        for (int i = from; i <= to; ++i)
            EXPECT_EQ(r[i], p[i]) << "+" << i;
    EXPECT_EQ(std::memcmp(r + 915, p + 915, 8), 0);
}

// The RDS name the card would keep (the program name's first eight
// characters while none was set) is shown; Escape leaves the record alone.
TEST_F(FmTwinSheetTest, OpeningShowsTheRdsNameWithoutStoringIt) {
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x51;
    std::strcpy(Card(0, 0).programNameA, "Radio Regenbogen");
    std::strcpy(reinterpret_cast<char*>(Card(0, 0).bytes() + 936), "Klassik Radio"); // channel B's
    Window().ShowUnit();
    const CardRecord before = Card(0, 0);
    Open(0, QStringLiteral("ADR-Twin 51"), [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs&) {
        EXPECT_EQ(s.ChannelPage(0)->rdsName->text(), "Radio Re");
        EXPECT_EQ(s.ChannelPage(1)->rdsName->text(), "Klassik ");
        s.reject();
    });
    for (int i = 0; i < int(sizeof(CardRecord)); ++i)
        if (Card(0, 0).bytes()[i] != before.bytes()[i]) ADD_FAILURE() << "byte " << i;
}

// The terrestrial card keeps its input (stored on every unit type), and FM
// frequencies outside 87,50 ... 108,00 MHz are refused with nothing sent.
TEST_F(FmTwinSheetTest, TerrestrialCardStoresItsInputAndRefusesOutOfBandFrequencies) {
    Open(1, QStringLiteral("ADR-Twin 54"), [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs&) {
        s.ReadButton()->click();
        EXPECT_FALSE(s.ChannelPage(0)->rds->isVisible());
        EXPECT_TRUE(WaitFor([&] { return s.ChannelPage(0)->input->isEnabled(); }));
        const headend_sim::Card before = Stored(1);
        const struct {
            int channel;
            int control;
            const char* text;
            const char* message;
        } refused[] = {{0, 1301, "87,4", "The output frequency of channel A is invalid!"},
                       {0, 1301, "108,1", "The output frequency of channel A is invalid!"},
                       {0, 1294, "86,0", "The input frequency of channel A is invalid!"},
                       {1, 1301, "120", "The output frequency of channel B is invalid!"}};
        for (const auto& c : refused) {
            SCOPED_TRACE(c.text);
            QLineEdit* edit = On<QLineEdit>(s.ChannelPage(c.channel), c.control);
            const QString old = edit->text();
            edit->setText(QString::fromLatin1(c.text));
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(QString::fromLatin1(c.message), platform::IDOK, "Wrong input!");
            s.ProgramButton()->click();
            boxes.Verify();
            EXPECT_EQ(s.ActivePage(), c.channel);
            EXPECT_EQ(Stored(1).parameters, before.parameters);
            edit->setText(old);
        }
        s.ChannelPage(0)->inputFrequency->setText(QStringLiteral("104,5"));
        s.ChannelPage(0)->input->setCurrentIndex(5);
        s.ChannelPage(1)->input->setCurrentIndex(2);
        s.ProgramButton()->click();
        Close(s);
    });
    const auto p = Stored(1).parameters;
    EXPECT_EQ(p[2], 0x50) << "104,50 MHz as 0450";
    EXPECT_EQ(p[3], 0x04);
    EXPECT_EQ(p[13], 5) << "channel A's input";
    EXPECT_EQ(p[25], 0x99) << "channel B's output 99,00 stands";
    EXPECT_EQ(p[26], 2) << "channel B's input";
}

// A program reference typed outside 1 to 255 draws the range message and
// is put back inside; the PI code follows what the field then holds.
TEST_F(FmTwinSheetTest, ProgramReferenceOutsideItsRangeIsReported) {
    testing_support::ScriptedMessageBoxes boxes;
    Open(0, QStringLiteral("ADR-Twin 51"),
         [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs& modals) {
             modals.Expect(QStringLiteral("dialog197"), [&](QDialog* d) {
                 QLineEdit* reference = On<QLineEdit>(d, 1500);
                 const struct {
                     const char* typed;
                     bool refused;
                     const char* shown;
                     const char* pi; // country 1, range "Lokal"
                 } cases[] = {{"300", true, "255", "10FF"},
                              {"0", true, "1", "1001"},
                              {"255", false, "255", "10FF"},
                              {"17", false, "17", "1011"}};
                 for (const auto& c : cases) {
                     SCOPED_TRACE(c.typed);
                     if (c.refused) boxes.Expect("Please enter an integer between 1 and 255.");
                     QTest::keyClick(reference, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClicks(reference, QString::fromLatin1(c.typed));
                     boxes.Verify();
                     EXPECT_EQ(reference->text(), c.shown);
                     EXPECT_EQ(On<QLineEdit>(d, 1508)->text(), c.pi);
                 }
                 Close(*d);
             });
             s.ChannelPage(0)->rds->click();
             EXPECT_EQ(Card(0, 0).bytes()[268], 0x11);
             EXPECT_EQ(Card(0, 0).bytes()[269], 0x10);
             s.reject();
         });
}

// Firmware below 0x40 has no RDS data: Read and Program leave them alone,
// even with a PI code of 0.
TEST_F(FmTwinSheetTest, OldFirmwareIsReadAndProgrammedWithoutRds) {
    Open(2, QStringLiteral("ADR-Twin 51"), [&](Karte_ADR_Twin_Sheet& s, testing_support::ModalDialogs&) {
        s.ReadButton()->click();
        s.ProgramButton()->click();
        EXPECT_EQ(On<QLabel>(&s, 1103)->text(), "The card is restarted!");
        Close(s);
    });
    EXPECT_TRUE(Stored(2).classic.Block(0xB0).isEmpty());
}

// The RDS dialog's own programming (the satellite-to-PAL card's way): the
// unit and the installed card are checked first; Escape sends nothing.
TEST_F(FmTwinSheetTest, ProgramRdsDataChecksTheInstalledCardFirst) {
    currentUnit = 0;
    currentSlot = 0;
    Card(0, 0).cardType = 0x52; // planned otherwise than installed
    testing_support::ScriptedMessageBoxes boxes;
    testing_support::ModalDialogs modals;
    const auto run = [&](const std::function<void(QDialog*)>& inside) {
        RDS_InfomationenDlg dialog;
        dialog.programmingFlag = 0;
        modals.Expect(QStringLiteral("dialog197"), [&](QDialog* d) {
            inside(d);
            Close(*d);
        });
        dialog.DoModal();
    };
    run([&](QDialog* d) {
        On<QLineEdit>(d, 1496)->setText(QStringLiteral("AB\x01"));
        // A PI code typed in hexadecimal sets the entries it is made of.
        On<QCheckBox>(d, 1509)->click();
        EXPECT_FALSE(On<QComboBox>(d, 1498)->isEnabled());
        QLineEdit* pi = On<QLineEdit>(d, 1508);
        pi->setText(QStringLiteral("G"));
        Q_EMIT pi->textEdited(pi->text());
        EXPECT_EQ(On<QLineEdit>(d, 1500)->text(), "1") << "no number: the entries stay";
        boxes.Expect("The PI-Code is not a hexadecimal number!", platform::IDOK, "Wrong input!");
        Close(*d);
        boxes.Verify();
        EXPECT_TRUE(d->isVisible());
        pi->setText(QStringLiteral("D1F3"));
        Q_EMIT pi->textEdited(pi->text());
        EXPECT_EQ(On<QComboBox>(d, 1498)->currentText(), "(13) Deutschland");
        EXPECT_EQ(On<QComboBox>(d, 1499)->currentText(), "International");
        EXPECT_EQ(On<QLineEdit>(d, 1500)->text(), "243");
        On<QCheckBox>(d, 1509)->click();
        EXPECT_TRUE(On<QComboBox>(d, 1498)->isEnabled());
        EXPECT_EQ(pi->text(), "D1F3");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
        EXPECT_TRUE(d->isVisible()) << "Escape neither closes nor sends";
        boxes.Expect("The selected card type and the installed card type are not equal!", platform::IDOK,
                     "1. Plug-in card");
        On<QPushButton>(d, 2)->click();
        boxes.Verify();
    });
    EXPECT_TRUE(Stored(0).classic.Block(0x30).isEmpty());
    EXPECT_EQ(Stored(0).parameters[11], 0x10) << "the record was not programmed (89,10 stands)";

    Card(0, 0).cardType = 0x51;
    run([&](QDialog* d) { On<QPushButton>(d, 2)->click(); });
    // PI D1F3, the word with bit 11, "AB", a control character as a blank
    // and five padding blanks.
    EXPECT_EQ(Stored(0).classic.Block(0x30).toHex(), "d1f308004142202020202020");
    EXPECT_TRUE(modals.Done());
}

} // namespace
} // namespace unit_test
