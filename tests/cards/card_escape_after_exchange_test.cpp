// Escape after an exchange with the card: Read card, a set button, a search
// and its choice, an on-line page, a level written from the Level button.
// What the card now holds or told stays in the record, so that the record and
// the card agree and the next Program card sends it; what the user changed
// and never sent is still dropped.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_qpsk_pal.h"
#include "cards/analog/karte_septra_pages.h"
#include "cards/analog/karte_septra_sheet.h"
#include "cards/digital/karte_av_qam_dlg.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "cards/routing/karte_quad_r_sheet.h"
#include "cards/routing/karte_router_online.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_chains_qpsk_pal.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/router_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::Click;
using testing_support::Control;
using testing_support::On;
using testing_support::Pick;
using testing_support::WaitFor;

QString Text(int slot, int at) {
    return QString::fromLatin1(reinterpret_cast<const char*>(Card(0, slot).bytes() + at));
}

void SetText(int slot, int at, const char* text) {
    std::memset(Card(0, slot).bytes() + at, 0, 21);
    std::strcpy(reinterpret_cast<char*>(Card(0, slot).bytes() + at), text);
}

// Escape as the user types it.
void Escape(QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "Escape did not leave";
}

// The satellite-to-PAL card: its card is on SECAM (the project says PAL) and
// its transponder carries three programs.
const char kQpskCards[] = "unit 1 model=0x6005\n"
                          "  card 1 type=0x68 hw=2 sw=0x20 norm=secam programs=\"Das Erste,BR,ZDF\"\n";

class QpskEscapeTest : public testing_support::CardSheetTest<QDialog> {
protected:
    QpskEscapeTest()
        : CardSheetTest(kQpskCards, "dialog172", kUnitTypeQ8, testing_support::LeftOpen::Fails) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Choose(Window().RowControls(0).cardType, QStringLiteral("QPSK-PAL 68"));
        Card(0, 0).bytes()[bus::kQpskPalTvNorm] = 0; // PAL
        SetText(0, 852, "Das Erste");
    }
    headend_sim::QpskPalState State() {
        headend_sim::QpskPalState state;
        sim_.Edit([&](headend_sim::Simulator& s) { state = *s.bus().UnitAt(1)->cards[0].qpsk; });
        return state;
    }
    void OpenDialog(const std::function<void(QDialog*)>& inside) {
        Open(0, [&](QDialog& d) { inside(&d); });
    }
    // Program card answered as a user does, then Close.
    void ProgramAndClose() {
        OpenDialog([&](QDialog* d) {
            const platform::MessageBoxHandler previous =
                platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
                    EXPECT_EQ(request.text, "Please start the channel search to select a program stream!");
                    return int(platform::IDOK);
                });
            Click(d, "1287");
            platform::SetMessageBoxHandler(previous);
            Click(d, "1");
        });
    }
};

// Read card finds the card on SECAM; after Escape the record still says so,
// and the next Program card leaves the card on SECAM.
TEST_F(QpskEscapeTest, ReadCardThenEscapeKeepsWhatWasRead) {
    OpenDialog([&](QDialog* d) {
        Click(d, "1288");
        EXPECT_EQ(Control<QComboBox>(d, "1323")->currentIndex(), 1);
        Escape(d);
    });
    EXPECT_EQ(Card(0, 0).bytes()[bus::kQpskPalTvNorm], 1) << "what the card told";
    ProgramAndClose();
    EXPECT_EQ(State().tvNorm, 1) << "Program card keeps the card's norm";
}

// A search and the choice of a program switch the card; after Escape the
// record names the card's program, reopened the dialog shows it, and an
// output frequency typed and never sent is dropped.
TEST_F(QpskEscapeTest, ChosenProgramStaysAfterEscape) {
    const uint8_t frequency[2] = {Card(0, 0).bytes()[36], Card(0, 0).bytes()[37]};
    OpenDialog([&](QDialog* d) {
        Click(d, "1314");
        auto* list = Control<QComboBox>(d, "1313");
        list->hidePopup();
        ASSERT_EQ(list->count(), 3);
        Pick(list, QStringLiteral("BR"));
        EXPECT_EQ(State().current, 2) << "the card switched";
        Control<QLineEdit>(d, "1286")->setText(QStringLiteral("599,2"));
        Escape(d);
    });
    EXPECT_EQ(Text(0, 852), "BR");
    EXPECT_EQ(Card(0, 0).bytes()[36], frequency[0]) << "typed, never sent";
    EXPECT_EQ(Card(0, 0).bytes()[37], frequency[1]);
    OpenDialog([&](QDialog* d) {
        EXPECT_EQ(Control<QComboBox>(d, "1313")->currentText(), "BR");
        Escape(d);
    });
}

// The clock-time source set on the multi-output FM card from its clock
// dialog: after the dialog's Close and the sheet's Escape the record holds
// the byte the card took, and the next Program card sends it again.
const char kFmCards[] = "unit 1 model=0x6005\n"
                        "  card 1 type=0x82 hw=1 sw=0x30\n";

class ClockSourceEscapeTest : public testing_support::CardSheetTest<Karte_Septra_Sheet> {
protected:
    ClockSourceEscapeTest() : CardSheetTest(kFmCards, "dialog219") {}
    uint8_t& OptionByte() { return Card(0, 0).bytes()[card_field::kOptionByte]; }
    // The option bytes the card was sent (sub-command 0xA3) since the last call.
    QByteArray Sent() {
        QByteArray written;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received())
                if (r.size() > 9 && uint8_t(r[4]) == 0xE7 && uint8_t(r[8]) == 0xA3)
                    written += r.mid(9, uint8_t(r[7]) - 1);
            s.bus().ClearReceived();
        });
        return written;
    }
};

TEST_F(ClockSourceEscapeTest, SetClockSourceThenEscapeKeepsWhatTheCardTook) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("FM-Multi 82"));
    OptionByte() = 0;
    Open(0, [&](Karte_Septra_Sheet& s) {
        Modals().Expect(QStringLiteral("dialog245"), [&](QDialog* z) {
            On<QCheckBox>(z, 1773)->click();
            Pick(On<QComboBox>(z, 1870), QStringLiteral("2"));
            Sent();
            On<QPushButton>(z, 1872)->click();
            EXPECT_EQ(Sent().toHex(' '), "24") << "Set CT-Configuration";
            On<QPushButton>(z, 1)->click();
        });
        s.OutputPage()->clockSource->click();
        EXPECT_TRUE(Modals().Done());
        Escape(&s);
    });
    EXPECT_EQ(OptionByte(), 0x24) << "what the card holds";
    ProgramAndClose(0, [](Karte_Septra_Sheet&) {});
    EXPECT_EQ(Sent().toHex(' '), "24") << "Program card sends the card's byte";
}

// The multi-output FM card's search tells the TS-IDs both tuners receive;
// output 1 then gets tuner A's second program, the selection frame carrying
// the tuner's TS-ID. After Escape the record keeps the TS-IDs, the output's
// service, stream and names, and the cleared RDS-name flag.
const char kMultiFmCards[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0x84 hw=1 sw=0x30 tsid=0451,0452\n";

class MultiFmSearchEscapeTest : public testing_support::CardSheetTest<Karte_Septra_Sheet> {
protected:
    MultiFmSearchEscapeTest() : CardSheetTest(kMultiFmCards, "dialog219") {}
};

TEST_F(MultiFmSearchEscapeTest, ChosenProgramThenEscapeKeepsWhatTheSearchToldAndTheOutputPlays) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("FM-Multi 84"));
    uint8_t* r = Card(0, 0).bytes();
    constexpr int kRdsFlagsOutput1 = 786;
    r[kRdsFlagsOutput1] = 0x03;
    QByteArray selection;
    Open(0, [&](Karte_Septra_Sheet& s) {
        // A flag the dialog holds without sending it: the choice tells only
        // the RDS name's bit of that byte.
        r[kRdsFlagsOutput1] |= 0x04;
        s.Tabs()->setCurrentIndex(1);
        auto& rows = s.OutputPage()->rows;
        On<QPushButton>(s.OutputPage(), 1698)->click();
        ASSERT_TRUE(WaitFor([&] { return rows[0].program->isEnabled(); }, 20000));
        rows[0].program->hidePopup();
        Pick(rows[0].program, QStringLiteral("[A] Radio Zwei"));
        ASSERT_TRUE(WaitFor([&] { return s.OutputPage()->pendingOutput == 0; }, 20000));
        sim_.Edit([&](headend_sim::Simulator& sim) {
            const auto& sent = sim.bus().UnitAt(1)->cards[0].septra->selections;
            if (!sent.empty()) selection = sent.back();
        });
        Escape(&s);
    });
    EXPECT_EQ(selection.toHex(' '), "01 01 02 04 51") << "output 1, service 0x0102, tuner A's TS-ID";
    const struct {
        int at;
        uint16_t value;
        const char* what;
    } words[] = {{244, 0x0451, "tuner A's TS-ID"},
                 {1050, 0x0452, "tuner B's TS-ID"},
                 {622, 0x0102, "output 1's service"},
                 {1432, 0x0451, "output 1's stream"}};
    for (const auto& w : words)
        EXPECT_EQ(Word(r + w.at), w.value) << w.what;
    EXPECT_EQ(Text(0, 46), "Radio Zwei");
    EXPECT_EQ(Text(0, 852), "Radio Zw");
    EXPECT_EQ(r[kRdsFlagsOutput1], 0x02) << "the RDS name is the program's again, the unsent flag gone";
}

// The two-output router's PID conflicts the card solved itself, taken over
// into the remap table of output A, input A after the online page's reading:
// one old PID already remapped gets its new PID, one is added. After Escape
// the table holds what the card told.
const char kQuadRouterCards[] = "unit 1 model=0x6005\n"
                                "  card 1 type=0xC1 hw=1 sw=22 tlvstatus=0,0,0,0\n"
                                "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class DynamicRemapEscapeTest : public testing_support::CardSheetTest<Karte_Quad_R_Sheet> {
protected:
    DynamicRemapEscapeTest() : CardSheetTest(kQuadRouterCards, "dialog230") {}
    void TearDown() override {
        std::memset(Header().writePassword, 0, sizeof Header().writePassword);
        CardSheetTest::TearDown();
    }
};

TEST_F(DynamicRemapEscapeTest, TakenOverRemapsStayAfterEscape) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-R C1"));
    sim_.Edit([](headend_sim::Simulator& s) {
        auto& router = s.bus().UnitAt(1)->cards[0].tlv->router;
        router = std::make_shared<headend_sim::RouterInputs>();
        const QMap<QString, QString> options{{"tsid", "0x0451"},
                                             {"onid", "1"},
                                             {"pids", "0,17"},
                                             {"dynremap", "1:0x1000:0x1800,1:0x1001:0x1801"}};
        EXPECT_EQ(router->TsInputLine(1, options), QString());
    });
    SetWord(Extended(0, 0).bytes() + 78, 1); // input A in use
    PidRemapTable& table = PidRemap(Extended(0, 0), 1, 1);
    table.count = 1;
    table.pairs[0][0] = 0x1000;
    table.pairs[0][1] = 0x0555;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Output A [Input A]: 0x1001 ==> 0x1801"), platform::IDYES,
                 QStringLiteral("Dynamic PID-Remapping"));
    Open(0, [&](Karte_Quad_R_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        auto* online = qobject_cast<Karte_Router_Online*>(s.Page(3));
        ASSERT_NE(online, nullptr);
        online->ReadButton()->click();
        ASSERT_EQ(table.count, 2) << "taken over";
        Escape(&s);
    });
    boxes.Verify();
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.pairs[0][0], 0x1000);
    EXPECT_EQ(table.pairs[0][1], 0x1800) << "the old PID's new PID";
    EXPECT_EQ(table.pairs[1][0], 0x1001);
    EXPECT_EQ(table.pairs[1][1], 0x1801);
}

// The twin decoder's on-line page: the program chosen in the channel's list
// switches the card at once; after Escape the record names that program and
// keeps the stream block and the service flags the card answered, and the
// next Program card leaves the card on it.
const char kDecoderCards[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0xE0 hw=1 sw=0x20\n"
                             "  program 1 name=\"Das Erste HD\" audio=deu:0x1402 subtitles=deu\n"
                             "  program 1 radio name=\"ZDF\" audio=deu:0x1202,eng:0x1203 subtitles=deu,eng\n";

class OnlinePageEscapeTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    OnlinePageEscapeTest() : CardSheetTest(kDecoderCards, "dialog212") {}
};

TEST_F(OnlinePageEscapeTest, ChosenProgramThenEscapeKeepsWhatTheCardPlays) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("DVB-PAL E0"));
    const int name = bus::dvb_pal::kCurrentService[0];
    const int block = bus::dvb_pal::kStreamInfo[0];
    uint8_t& serviceFlags = Card(0, 0).bytes()[bus::dvb_pal::kServiceFlags[0]];
    serviceFlags = 0;
    std::array<uint8_t, 8> streamBlock{};
    Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        Karte_DVB_PAL_Twin_Page* a = s.Page(0);
        a->search->click();
        ASSERT_TRUE(WaitFor([&] { return a->programList; }, 20000));
        a->program->hidePopup();
        Pick(a->program, QStringLiteral("ZDF"));
        ASSERT_TRUE(
            WaitFor([&] { return SimCard(0).dvbPal->channels[0].selected == 2 && a->audio->count() == 2; }));
        std::memcpy(streamBlock.data(), Card(0, 0).bytes() + block, 8);
        Escape(&s);
    });
    EXPECT_EQ(Text(0, name), "ZDF");
    EXPECT_EQ(std::memcmp(Card(0, 0).bytes() + block, streamBlock.data(), 8), 0) << "the card's stream block";
    EXPECT_EQ(serviceFlags, 0x01) << "the flags the card told: a radio service";
    ProgramAndClose(0, [](Karte_DVB_PAL_Twin_Sheet&) {});
    EXPECT_EQ(SimCard(0).dvbPal->channels[0].selected, 2);
    EXPECT_EQ(Text(0, name), "ZDF");
}

// The encoder card's Level button: the adjustment dialog writes the output's
// level to the card at once. After that dialog's Close and Escape on the card
// dialog the record holds the level the card took, not one chosen after it
// and never written, and the next Program card sends the card's level again.
const char kEncoderCards[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0x6E hw=1 sw=14\n";

class LevelEscapeTest : public testing_support::CardSheetTest<Karte_AV_QAM_Dlg> {
protected:
    LevelEscapeTest() : CardSheetTest(kEncoderCards, "dialog279") {}
    // The RF level of the output as the card keeps it (tag 69, output 1).
    int CardLevel() {
        int level = -1;
        sim_.Edit([&](headend_sim::Simulator& s) {
            const QByteArray item = s.bus().UnitAt(1)->cards[0].tlv->items.value(QByteArray("\x45\x01", 2));
            if (item.size() > 14) level = uint8_t(item[14]);
        });
        return level;
    }
};

TEST_F(LevelEscapeTest, LevelWrittenThenEscapeKeepsWhatTheCardTook) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("AV-QAM 6E"));
    uint8_t& level = Card(0, 0).bytes()[card_field::kLevels.a];
    level = 0;
    uint8_t written = 0;
    Open(0, [&](Karte_AV_QAM_Dlg& d) {
        Modals().Expect(QStringLiteral("dialog280"), [&](QDialog* z) {
            Pick(On<QComboBox>(z, 1575), QStringLiteral("-3.0 dB"));
            On<QPushButton>(z, 1581)->click();
            written = level;
            Pick(On<QComboBox>(z, 1575), QStringLiteral("-1.0 dB")); // never written
            On<QPushButton>(z, 1)->click();
        });
        Click(&d, "1631");
        EXPECT_TRUE(Modals().Done());
        Escape(&d);
    });
    ASSERT_NE(written, 0);
    EXPECT_EQ(CardLevel(), written) << "what the card took";
    EXPECT_EQ(level, written) << "the record holds it";
    ProgramAndClose(0, [](Karte_AV_QAM_Dlg&) {});
    EXPECT_EQ(CardLevel(), written) << "Program card sends the card's level";
}

} // namespace
} // namespace unit_test
