// The two-output router's sheet against simulated 0xC1 and 0xC2 cards.
#include "tests/unit/unit_fixture.h"

#include "cards/routing/karte_quad_r_sheet.h"
#include "cards/routing/karte_router_online.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/router_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <functional>
#include <string>

using namespace project;

namespace unit_test {
namespace {

const char kQuadRouters[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xC1 hw=1 sw=22 tlvstatus=0,0,0,0\n"
                            "  card 2 type=0xC2 hw=1 sw=22 tlvstatus=0,0,0,0\n"
                            "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class QuadRSheetTest : public testing_support::CardSheetTest<Karte_Quad_R_Sheet> {
protected:
    QuadRSheetTest()
        : CardSheetTest(kQuadRouters, "dialog230", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-R C1"));
        Choose(Window().RowControls(1).cardType, QStringLiteral("Quad-R C2"));
    }
    void TearDown() override {
        std::memset(Header().writePassword, 0, sizeof Header().writePassword);
        CardSheetTest::TearDown();
    }
    QByteArray LastMessage(int slot) { return SimulatedTlv(slot).lastParameterMessage; }
};

// Each tuner's Viterbi choice lands in its own code-rate byte: A and B in
// the card record (+42, +844), C and D in their input entries, which item 72
// of inputs 3 and 4 carries.
TEST_F(QuadRSheetTest, ViterbiChoicesOfEachTunerInTheirOwnBytes) {
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        if (const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR"); !dir.isEmpty()) {
            for (int page = 0; page < 2; ++page) {
                s.Tabs()->setCurrentIndex(page);
                s.grab().save(dir + QStringLiteral("/quad_r_page%1.png").arg(page));
            }
            s.Tabs()->setCurrentIndex(0);
        }
        Karte_Quad_R_Input* in = s.QuadInput();
        const char* rates[4] = {"auto", "1/2", "2/3", "3/4"};
        for (int i = 0; i < 4; ++i)
            in->tuners[size_t(i)].viterbi->setCurrentIndex(in->tuners[size_t(i)].viterbi->findText(rates[i]));
        EXPECT_EQ(in->OnKillActive(), 1);
        EXPECT_EQ(Card(0, 0).bytes()[42], 0x00);
        EXPECT_EQ(Card(0, 0).bytes()[844], 0x12);
        EXPECT_EQ(ExtInput(Extended(0, 0), 3).codeRate, 0x23);
        EXPECT_EQ(ExtInput(Extended(0, 0), 4).codeRate, 0x34);
        s.reject();
    });
}

// Program card: no write password, and unlike the router a switched-off
// output still needs a drop filter; the caption has its blank.
TEST_F(QuadRSheetTest, ProgramCardWithoutPasswordAndTheStricterDropFilterRule) {
    std::strcpy(Header().writePassword, "secret");
    Card(0, 0).bytes()[835] |= 0x10; // output B switched off
    ServiceFilter(Extended(0, 0), 1, 1).mode = 1;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("At least one Drop-Filter must be shown to every exit!\n\nPlease check the "
                                "SID/PID-Parameter for Output B!"),
                 platform::IDOK, QStringLiteral("Error by the SID/PID-Filter configuration!"));
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.ProgramButton()->click();
        s.reject();
    });
    boxes.Verify();
    EXPECT_TRUE(LastMessage(0).isEmpty());

    ServiceFilter(Extended(0, 0), 2, 2).mode = 1;
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.ProgramButton()->click();
        s.reject();
    });
    const QByteArray message = LastMessage(0);
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(uint8_t(message[0]), 3);
}

// The output page by code: 0xC2 always stores "RF filter off" in both
// channel flags and never an RF-filter index in the output settings; 0xC1
// stores what the page shows.
TEST_F(QuadRSheetTest, RfFilterBitsByCardType) {
    const struct {
        int row;
        int filterIndex; // "No" 0, "Yes" 1
        uint8_t flagsBit6;
        uint16_t settings; // bits 0-6 of output A's settings word
    } cases[] = {{0, 1, 0x00, 0x05}, {0, 0, 0x40, 0x01}, {1, 1, 0x40, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row * 10 + c.filterIndex);
        Open(c.row, [&](Karte_Quad_R_Sheet& s) {
            s.Tabs()->setCurrentIndex(1);
            Karte_Quad_R_Output* out = s.QuadOutput();
            for (auto& o : out->outputs) {
                o.rfFilter->setCurrentIndex(c.filterIndex);
                o.active->setChecked(true);
                o.normal->setChecked(true);
            }
            EXPECT_EQ(out->OnKillActive(), 1);
            EXPECT_EQ(Card(0, c.row).bytes()[29] & 0x40, c.flagsBit6);
            EXPECT_EQ(Card(0, c.row).bytes()[835] & 0x40, c.flagsBit6);
            EXPECT_EQ(Word(Extended(0, c.row).bytes() + 200) & 0x7F, c.settings);
            s.reject();
        });
    }
}

// A refused output symbol rate keeps the user on the output page and stops
// Program card before anything is sent (left and programmed otherwise).
TEST_F(QuadRSheetTest, RefusedSymbolRateKeepsThePage) {
    std::strcpy(Card(0, 0).programNameA, "Regional"); // only a named output's rate is checked
    ServiceFilter(Extended(0, 0), 1, 1).mode = 1;
    ServiceFilter(Extended(0, 0), 2, 2).mode = 1;
    testing_support::ScriptedMessageBoxes boxes;
    const QString refused = QStringLiteral("The entered output symbol rate is invalid!");
    boxes.Expect(refused, platform::IDOK, QStringLiteral("Error RF-Output A !"))
        .Expect(refused, platform::IDOK, QStringLiteral("Error RF-Output A !"));
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.Tabs()->setCurrentIndex(1);
        s.QuadOutput()->outputs[0].symbolRate->setEditText(QStringLiteral("9,999"));
        s.Tabs()->setCurrentIndex(2);
        EXPECT_EQ(s.ActivePage(), 1);
        s.ProgramButton()->click();
        s.reject();
    });
    boxes.Verify();
    EXPECT_TRUE(LastMessage(0).isEmpty());
}

// A program packet chosen for a tuner fills its tuning from the unit's
// program list (the packets the chosen SAT inputs receive, in their band),
// and Program card sends it; a stored name the list lacks is shown framed.
TEST_F(QuadRSheetTest, ProgramPacketFillsTheTunerFromTheUnitsProgramList) {
    ServiceFilter(Extended(0, 0), 1, 1).mode = 1;
    ServiceFilter(Extended(0, 0), 2, 2).mode = 1;
    std::strcpy(Card(0, 0).programNameB, "Gone");
    const std::string nameBefore = Card(0, 0).programNameA;
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        Karte_Quad_R_Input* in = s.QuadInput();
        Karte_Quad_R_Input::Tuner& a = in->tuners[0];
        testing_support::Pick(a.cardInput, QStringLiteral("Astra 19.2E - horz./ Low"));
        a.active->click();
        EXPECT_EQ(testing_support::ItemTexts(a.packet),
                  (QStringList{QStringLiteral("Das Erste"), QStringLiteral("HD Paket"),
                               QStringLiteral("ZDFvision")}));
        EXPECT_EQ(in->tuners[1].packet->currentText(), QStringLiteral("?Gone?"));
        testing_support::Pick(a.packet, QStringLiteral("ZDFvision"));
        EXPECT_EQ(a.frequency->text(), QStringLiteral("2204"));
        EXPECT_EQ(a.tsId->text(), QStringLiteral("1079"));
        EXPECT_EQ(a.onId->text(), QStringLiteral("0001"));
        EXPECT_EQ(a.searchMode->currentText(), QStringLiteral("DVB-S"));
        EXPECT_EQ(a.symbolRate->text(), QStringLiteral("27,50"));
        EXPECT_EQ(a.input->currentIndex(), 0);
        s.ProgramButton()->click();
        EXPECT_STREQ(Card(0, 0).programNameA, "ZDFvision");
        EXPECT_STREQ(Card(0, 0).programNameB, "Gone") << "a framed name is not stored";
        s.reject();
    });
    EXPECT_EQ(Card(0, 0).programNameA, nameBefore) << "no telegram carried the name";
    QByteArray input1;
    for (const auto& [tag, value] : testing_support::MessageItems(LastMessage(0)))
        if (tag == 72 && value.startsWith(char(1))) input1 = value;
    // Input 1: TS-ID 0x0437, ON-ID 1, on with DVB-S search, 2204 MHz.
    EXPECT_EQ(input1.mid(1, 6).toHex(' '), QByteArray("04 37 00 01 00 05")) << input1.toHex(' ').constData();
    EXPECT_EQ(input1.mid(7, 2).toHex(' '), QByteArray("08 9c")) << input1.toHex(' ').constData();
}

// Each output's "Level" button opens the level adjustment; the tuners' SAT
// inputs are chosen together in a group of their own.
TEST_F(QuadRSheetTest, LevelButtonsAndTheCardInputGroup) {
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.Tabs()->setCurrentIndex(1);
        for (const char* level : {"1884", "1634"}) {
            SCOPED_TRACE(level);
            auto* button = s.QuadOutput()->findChild<QPushButton*>(QString::fromLatin1(level));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QStringLiteral("Level"));
            const int answered = Modals().Answered();
            Modals().Expect(QStringLiteral("dialog205"), [](QDialog* d) { d->reject(); });
            button->click();
            EXPECT_EQ(Modals().Answered(), answered + 1);
        }
        s.Tabs()->setCurrentIndex(0);
        for (int k = 0; k < 4; ++k) {
            auto* group =
                qobject_cast<QGroupBox*>(s.QuadInput()->tuners[size_t(k)].cardInput->parentWidget());
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title(), QStringLiteral("Selection of the card inputs"));
        }
        s.reject();
    });
}

// The PID conflicts the card solved itself: after a reading, 41 of them on
// output A give 40 lines and the closing line with the one further remap; Yes
// takes them over, an old PID already remapped only gets its new PID.
TEST_F(QuadRSheetTest, DynamicRemapsAreOfferedAfterReading) {
    QString remaps;
    for (int k = 0; k < 41; ++k)
        remaps += QString::asprintf("%s1:0x%.4X:0x%.4X", k ? "," : "", 0x1000 + k, 0x1800 + k);
    sim_.Edit([&](headend_sim::Simulator& s) {
        auto& router = s.bus().UnitAt(1)->cards[0].tlv->router;
        router = std::make_shared<headend_sim::RouterInputs>();
        QMap<QString, QString> options{
            {"tsid", "0x0451"}, {"onid", "1"}, {"pids", "0,17"}, {"dynremap", remaps}};
        EXPECT_EQ(router->TsInputLine(1, options), QString());
        router->AddService(1, 0x0301, 1, "Regional");
    });
    SetWord(Extended(0, 0).bytes() + 78, 1); // input A in use
    PidRemapTable& table = PidRemap(Extended(0, 0), 1, 1);
    table.count = 1;
    table.pairs[0][0] = 0x1000;
    table.pairs[0][1] = 0x0555;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The plug-in card has solved 41 PID-Conflicts dynamically:\n\n"
                                "Output A [Input A]: 0x1000 ==> 0x1800\n"),
                 platform::IDYES, QStringLiteral("Dynamic PID-Remapping"));
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        auto* online = qobject_cast<Karte_Router_Online*>(s.Page(3));
        ASSERT_NE(online, nullptr);
        online->ReadButton()->click();
        EXPECT_EQ(table.count, 41);
        EXPECT_EQ(table.pairs[0][0], 0x1000);
        EXPECT_EQ(table.pairs[0][1], 0x1800);
        EXPECT_EQ(table.pairs[40][0], 0x1028);
        s.reject();
    });
    boxes.Verify();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const QString text = boxes.Shown()[0].text;
    EXPECT_TRUE(text.contains(
        QStringLiteral("Output A [Input A]: 0x1027 ==> 0x1827\nand 1 further PID-Remappings.\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("0x1028 ==>")));
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("\nDo take over the dynamic PID-Remappings in the Online-Routing?")));
}

} // namespace
} // namespace unit_test
