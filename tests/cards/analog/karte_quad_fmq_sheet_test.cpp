// The four-channel FM converter's sheet against the simulated card over a
// pseudo-terminal: what Program card leaves in the card, worked out by hand
// from the record layout, and the same pages after Read card into an empty
// project.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_quad_fmq_pages.h"
#include "cards/analog/karte_quad_fmq_sheet.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "widgets/clabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <cstring>
#include <functional>
#include <string>

using namespace project;

namespace unit_test {
namespace {

// Slot 1 as the demo has it; slot 2 holds an FM twin card.
const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0xA2 hw=1 sw=11 status=0x01,0x10 fmout=89.60,91.40,100.50,104.90"
                      " inputs=\"89.10:Radio Eins,95.30:Klassikradio,100.00:Bayern 3,"
                      "104.20:Jazz and Lounge FM\"\n"
                      "  card 2 type=0x52 hw=1 sw=17 fmout=88.50,92.30\n";

using testing_support::On;

// Everything the two pages show, for comparing two states of the card.
std::string PageValues(Karte_Quad_FMQ_Sheet& s) {
    QStringList v;
    for (int i = 0; i < fmq::kChannels; ++i) {
        const Karte_Quad_FMQ_Input& in = *s.InputPage();
        const Karte_Quad_FMQ_Output& out = *s.OutputPage();
        v << in.name[i]->text() << in.frequency[i]->text() << in.attenuation[i]->currentText()
          << out.name[i]->text() << out.frequency[i]->text() << out.audioMode[i]->currentText()
          << out.deviation[i]->currentText() << QString::number(out.active[i]->isChecked())
          << QString::number(out.rds[i]->isChecked());
    }
    return v.join(u'|').toStdString();
}

class FmqSheetTest : public testing_support::CardSheetTest<Karte_Quad_FMQ_Sheet> {
protected:
    FmqSheetTest() : CardSheetTest(kCards, "dialog273", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    void TearDown() override {
        cardRereadPending = 0;
        CardSheetTest::TearDown();
    }
    headend_sim::Card Stored(int slot) { return SimCard(slot); }
};

// The answer of a programme-slot read: [slot][service][second service][0][name][0].
QByteArray Slot(headend_sim::Card& card, int slot) {
    return card.classic.Answer(0x04, QByteArray(1, char(slot))).value_or(QByteArray());
}

TEST_F(FmqSheetTest, ProgramCardLeavesTheHandWorkedBytesAndReadCardShowsThemAgain) {
    std::string programmed;
    Open(0, QStringLiteral("FM-Quad A2"),
         [&](Karte_Quad_FMQ_Sheet& s, testing_support::ModalDialogs& modals) {
             s.ReadButton()->click();
             Karte_Quad_FMQ_Input& in = *s.InputPage();
             Karte_Quad_FMQ_Output& out = *s.OutputPage();
             EXPECT_EQ(On<QLabel>(&s, 1207)->text(), "FM-Quad A2");
             const char* names[] = {"Radio Eins", "Klassikradio", "Bayern 3", ""}; // the fourth is too long
             const char* inputs[] = {"89,10", "95,30", "100,00", "104,20"};
             const char* outputs[] = {"89,60", "91,40", "100,50", "104,90"};
             for (int i = 0; i < fmq::kChannels; ++i) {
                 EXPECT_EQ(in.name[i]->text(), names[i]) << i;
                 EXPECT_EQ(in.frequency[i]->text(), inputs[i]) << i;
                 EXPECT_EQ(out.frequency[i]->text(), outputs[i]) << i;
                 EXPECT_EQ(out.audioMode[i]->currentText(), "Auto") << i;
                 EXPECT_EQ(out.deviation[i]->currentIndex(), 18) << "0,0 dB, output " << i;
                 EXPECT_TRUE(out.active[i]->isChecked()) << i;
             }
             EXPECT_EQ(out.name[3]->text(), "Jazz and Lounge FM") << "the output page shows it whole";
             // Status bytes 0x01 and 0x10: inputs without bit 0, outputs as they are.
             EXPECT_EQ(in.status[0]->text(), "OK");
             EXPECT_NE(out.status[0]->text(), "OK");
             EXPECT_EQ(in.status[1]->text(), out.status[1]->text());
             EXPECT_NE(in.status[1]->text(), "OK");

             in.name[0]->setText(QStringLiteral("Radio 1"));
             in.name[0]->setModified(true);
             in.frequency[2]->setText(QStringLiteral("88,0"));
             in.attenuation[1]->setCurrentIndex(7); // 3.5 dB
             s.Tabs()->setCurrentIndex(1);
             out.frequency[0]->setText(QStringLiteral("100,00"));
             out.audioMode[0]->setCurrentIndex(0);
             out.deviation[0]->setCurrentIndex(0); // +9,0 dB
             out.active[0]->setChecked(false);
             out.frequency[1]->setText(QStringLiteral("107,5"));
             out.rds[1]->setChecked(true);
             out.deviation[2]->setCurrentIndex(36); // -9,0 dB
             out.audioMode[3]->setCurrentIndex(0);
             out.rds[3]->setChecked(true);
             modals.Expect(QStringLiteral("dialog197"), [](QDialog* d) {
                 EXPECT_EQ(d->windowTitle(), "RDS-Configuration of the 3. Programs");
                 On<QLineEdit>(d, 1496)->setText(QStringLiteral("JAZZ"));
                 Close(*d);
             });
             out.rdsData[2]->click();
             s.ProgramButton()->click();
             EXPECT_EQ(On<QLabel>(&s, 1103)->text(), "");
             EXPECT_EQ(out.frequency[0]->text(), "100,00") << "the active page shows the record again";
             s.Tabs()->setCurrentIndex(0);
             EXPECT_EQ(in.frequency[2]->text(), "88,00");
             programmed = PageValues(s);
             Close(s);
         });
    headend_sim::Card card = Stored(0);
    const auto& p = card.parameters;
    // Program card's 27 bytes: +27/+28 input 1, +29, +40/+41 input 2, +42 and
    // +44 the attenuations of inputs 1 and 2, +34/+35/+36/+37 output 1 (Mono,
    // off; +9,0 dB = 58; 100,00 MHz), +833/+834 input 3 (88,00), +835,
    // +842/+843 input 4, +844/+846 attenuations 3 and 4, +840/+841/+848/+849
    // output 2 (Auto, 0,0 dB = 40, 107,50 MHz).
    const uint8_t expected[28] = {0,    0xA2, 0x10, 0x89, 0x00, 0x30, 0x95, 0x00, 0x07, 0x80,
                                  0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x00, 0x20, 0x04,
                                  0x00, 0x00, 0x01, 0x28, 0x50, 0x07, 0x00, 0x00};
    for (int i = 1; i < 28; ++i)
        EXPECT_EQ(p[size_t(i)], expected[i]) << "parameter " << i;
    // Outputs 3 and 4 in the auxiliary block: Auto at -9,0 dB (22) on 100,50;
    // Mono at 0,0 dB on 104,90.
    EXPECT_EQ(card.classic.Block(0x00).toHex().toStdString(), "0116500000289004" + std::string(32, '0'));
    EXPECT_EQ(Slot(card, 1).toHex(), QByteArray("010000000000526164696f203100"));
    EXPECT_EQ(Slot(card, 3).mid(6), QByteArray("Bayern 3", 9));
    EXPECT_EQ(Slot(card, 4).mid(6), QByteArray("Jazz and Lounge FM", 19)) << "a long name is kept";
    // Options byte 0 of outputs 1-4 leads each slot's settings: RDS on 2 and 4.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(card.classic.Answer(0x22, QByteArray(1, char(k))).value_or(QByteArray()).mid(1, 1).toHex(),
                  k % 2 ? "00" : "01")
            << "output " << k;
    // The PS of output 3: eight characters, padded with blanks.
    EXPECT_EQ(card.classic.Answer(0x26, QByteArray(1, 3)).value_or(QByteArray()).mid(2, 16),
              QByteArray("JAZZ    \0\0\0\0\0\0\0\0", 16));

    // Read card into an empty project shows the same pages.
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0xA2;
    Window().ShowUnit();
    Open(0, QStringLiteral("FM-Quad A2"), [&](Karte_Quad_FMQ_Sheet& s, testing_support::ModalDialogs&) {
        s.ReadButton()->click();
        // Read card takes +44 (input 2's attenuation) from answer byte 22,
        // where the card answers with +834: that one value does not come
        // back the way Program card sent it.
        QStringList read = QString::fromStdString(PageValues(s)).split(QLatin1Char('|'));
        QStringList sent = QString::fromStdString(programmed).split(QLatin1Char('|'));
        ASSERT_EQ(read.size(), sent.size());
        EXPECT_EQ(sent[11], "3.5 dB");
        read.removeAt(11);
        sent.removeAt(11);
        EXPECT_EQ(read, sent);
        s.reject();
    });
}

// A name longer than the input page shows stays in the record until the user
// types another one.
TEST_F(FmqSheetTest, ALongNameStaysUnlessItsEditChanges) {
    const struct {
        const char* typed; // null: the edit is left alone
        const char* stored;
    } cases[] = {{nullptr, "Jazz and Lounge FM"}, {"Jazz FM", "Jazz FM"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Open(0, QStringLiteral("FM-Quad A2"), [&](Karte_Quad_FMQ_Sheet& s, testing_support::ModalDialogs&) {
            s.ReadButton()->click();
            if (c.typed) {
                s.InputPage()->name[3]->setText(QString::fromLatin1(c.typed));
                s.InputPage()->name[3]->setModified(true); // as typing leaves it
            }
            s.Tabs()->setCurrentIndex(1);
            s.Tabs()->setCurrentIndex(0);
            Close(s);
        });
        EXPECT_STREQ(reinterpret_cast<const char*>(Card(0, 0).bytes() + 109), c.stored);
    }
}

// Another dialog took the installed 0xA2 over: the dispatcher opens this
// sheet, whose first tick reads the card once and clears the request, so
// that Close ends the dispatch.
TEST_F(FmqSheetTest, AfterATakeOverTheSheetReadsOnceAndCloseEndsIt) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("ADR-Twin 52"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The selected card type and the installed\ncard type are not equal!\n\nContinue?",
                 platform::IDYES, "Card type FM-Quad A2 identified!");
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog173"),
                  [](QDialog* d) { qobject_cast<CardDialogBase*>(d)->ReadButton()->click(); });
    modals.Expect(QStringLiteral("dialog273"), [&](QDialog* d) {
        auto& s = *qobject_cast<Karte_Quad_FMQ_Sheet*>(d);
        testing_support::WaitFor([&] { return !s.InputPage()->name[1]->text().isEmpty(); });
        EXPECT_EQ(s.InputPage()->name[1]->text(), "Klassikradio") << "read on the first tick";
        EXPECT_EQ(cardRereadPending, 0);
        Close(s);
    });
    Window().RowControls(0).details->click();
    modals.Verify();
    boxes.Verify();
    EXPECT_EQ(Card(0, 0).cardType, 0xA2);
}

// Program card on a slot that holds another type: the box, and nothing sent.
TEST_F(FmqSheetTest, ProgramCardRefusesAnotherInstalledType) {
    const headend_sim::Card before = Stored(1);
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, QStringLiteral("FM-Quad A2"), [&](Karte_Quad_FMQ_Sheet& s, testing_support::ModalDialogs&) {
        boxes.Expect("The selected card type and the installed card type are not equal!", platform::IDOK,
                     "2. Plug-in card");
        s.ProgramButton()->click();
        boxes.Verify();
        EXPECT_EQ(On<QProgressBar>(&s, 1104)->value(), 0);
        s.reject();
    });
    EXPECT_EQ(Stored(1).parameters, before.parameters);
    EXPECT_TRUE(Stored(1).classic.Block(0x00).isEmpty());
}

// The buttons of the pages open their dialogs for the input or output they
// belong to; with TRIMVO_RENDER_DIR set both pages are saved as pictures.
TEST_F(FmqSheetTest, ButtonsOpenTheirDialogsAndThePagesFitTheirWindow) {
    Open(0, QStringLiteral("FM-Quad A2"),
         [&](Karte_Quad_FMQ_Sheet& s, testing_support::ModalDialogs& modals) {
             s.ReadButton()->click();
             const struct {
                 int page;
                 int button;
                 const char* dialog;
                 const char* title;
             } cases[] = {{0, 1766, "dialog274", "Signal quality (Input 3)"},
                          {1, 1888, "dialog197", "RDS-Configuration of the 4. Programs"},
                          {1, 1889, "dialog245", nullptr},
                          {1, 1631, "dialog224", nullptr}};
             for (const auto& c : cases) {
                 SCOPED_TRACE(c.button);
                 s.Tabs()->setCurrentIndex(c.page);
                 bool opened = false;
                 modals.Expect(QString::fromLatin1(c.dialog), [&](QDialog* d) {
                     opened = true;
                     if (c.title) {
                         EXPECT_EQ(d->windowTitle(), c.title);
                     }
                     if (c.button == 1888)
                         Close(*d);
                     else
                         d->reject();
                 });
                 On<QPushButton>(s.Tabs()->currentWidget(), c.button)->click();
                 EXPECT_TRUE(opened);
             }
             for (int page = 0; page < 2; ++page) {
                 s.Tabs()->setCurrentIndex(page);
                 testing_support::ExpectControlsFit(&s, std::to_string(page), false,
                                                    testing_support::Wide::PushButtonsAndLists);
                 testing_support::RenderPicture(&s, QStringLiteral("fmq-sheet-page%1").arg(page + 1));
             }
         });
}

} // namespace
} // namespace unit_test
