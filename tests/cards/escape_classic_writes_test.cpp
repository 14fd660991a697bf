// Escape after the classic sub-command exchanges keeps the record bytes the
// card took or told, and only those: a name read, the filter pages a unit
// took before it refused the next list, and a Program card none of whose
// telegrams carries the program packet name.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_d_twin4_sheet.h"
#include "cards/digital/karte_d_twin4_si.h"
#include "cards/digital/karte_d_twin4_tree.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "link/card_sequences.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace unit_test::classic_escape {
namespace {

using testing_support::On;
using testing_support::Pick;
using testing_support::StoredParameters;
using testing_support::TypedEntry;
using testing_support::WaitFor;

void Escape(QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "Escape did not leave";
}

std::string Text(const uint8_t* at) {
    return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), 20));
}

// The twin decoder of the demo head-end's unit 7: channel A's card plays
// "SRF 1".
const char kTwinDecoder[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0x5B hw=1 sw=0x20 rfout=519.2,527.2\n"
                            "  card 2 type=0xD5 hw=1 sw=0x20 rfin=506.0,514.0 rfout=535.2,543.2\n"
                            "  program 1 name=\"SRF 1\" audio=deu:0x0601,fra:0x0602 subtitles=deu\n"
                            "  program 2 name=\"SRF zwei\" audio=deu:0x0611,fra:0x0612 subtitles=deu\n";

class TwinDecoderEscapeTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    TwinDecoderEscapeTest() : CardSheetTest(kTwinDecoder, "dialog212") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Choose(Window().RowControls(1).cardType, QStringLiteral("DVB-PAL D5"));
        // What the project says: a current program the card does not play,
        // and a packet name typed and closed, never sent.
        std::strcpy(Card(0, 1).text(field::kCurrentService), "ABC");
        Open(1, [&](Karte_DVB_PAL_Twin_Sheet& s) {
            s.Page(0)->name->selectAll();
            QTest::keyClicks(s.Page(0)->name, QStringLiteral("ABC"));
            Close(s);
        });
        ASSERT_EQ(Text(Name()), "ABC");
    }
    const uint8_t* Name() { return Card(0, 1).bytes(); }
    const uint8_t* CurrentProgram() { return Card(0, 1).bytes() + field::kCurrentService.a; }
};

// The name the card answers to sub-command 0x05 stays after Escape, whatever
// the record held; the packet name typed (no telegram carries it) goes back.
TEST_F(TwinDecoderEscapeTest, ReadCardThenEscapeKeepsTheNameTheCardTold) {
    Open(1, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        Karte_DVB_PAL_Twin_Page* a = s.Page(0);
        a->name->selectAll();
        QTest::keyClicks(a->name, QStringLiteral("SRF 1"));
        Pick(a->audioMode, a->audioMode->currentIndex() == 0 ? 1 : 0);
        ASSERT_TRUE(WaitFor([&] { return Text(Name()) == "SRF 1"; })) << "stored";
        s.ReadButton()->click();
        ASSERT_EQ(Text(CurrentProgram()), "SRF 1") << "the card's answer";
        Escape(&s);
    });
    EXPECT_EQ(Text(CurrentProgram()), "SRF 1") << "what the card told";
    EXPECT_EQ(Text(Name()), "ABC") << "never sent nor read";
}

// Program card goes through, and none of its telegrams carries the packet
// name typed before it: Escape gives back the record's name.
TEST_F(TwinDecoderEscapeTest, ProgramCardThenEscapeDropsTheNameNoTelegramCarried) {
    QList<QByteArray> sent;
    Open(1, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        Karte_DVB_PAL_Twin_Page* a = s.Page(0);
        a->name->selectAll();
        QTest::keyClicks(a->name, QStringLiteral("QQQ Test"));
        // The card's audio mode of channel A (parameter 9, +34) apart from the record's.
        sim_.Edit([&](headend_sim::Simulator& sim) {
            sim.bus().UnitAt(1)->cards[1].parameters[9] = uint8_t(Card(0, 1).bytes()[34] ^ 1);
            sim.bus().ClearReceived();
        });
        s.ProgramButton()->click();
        sim_.Edit([&](headend_sim::Simulator& sim) { sent = sim.bus().Received(); });
        ASSERT_EQ(Text(Name()), "QQQ Test") << "Program card stores the controls";
        Escape(&s);
    });
    // Requests: [..][..][..][..][command][..][slot + 1]...
    const auto toSlot = [&](uint8_t command) {
        return std::count_if(sent.begin(), sent.end(), [&](const QByteArray& r) {
            return r.size() > 6 && uint8_t(r[4]) == command && uint8_t(r[6]) == 2;
        });
    };
    EXPECT_EQ(toSlot(0x03), 1) << "the card image went to the card";
    EXPECT_GT(toSlot(0xE7), 0) << "and the channels' sub-commands";
    for (const QByteArray& r : sent)
        EXPECT_FALSE(r.contains("QQQ")) << r.toHex(' ').toStdString();
    EXPECT_EQ(StoredParameters(sim_, 1)[9], Card(0, 1).bytes()[34]) << "the card took the image";
    EXPECT_EQ(Text(Name()), "ABC");
}

// The twin-4 filter card on a unit that refuses the PID-filter list.
const char kRefusingTwin4[] =
    "unit 1 model=0x6005 refuse=224:0xE7:0x6B\n"
    "  card 1 type=0x75 hw=1 sw=24\n"
    "  card 2 type=0x76 hw=1 sw=24\n"
    "  stream ids=0x04B4,0x0001 fifo=24000 shares=820,90\n"
    "  stream service=0x6D66 name=\"Das Erste HD\" pids=2/0x1388,27/0x1389,4/0x138A\n"
    "  stream service=0x6D67 name=\"arte HD\" pids=2/0x1392,27/0x1393,4/0x1394\n"
    "  stream pidsA=0x0000,0x0010,0x1388,0x1389,0x138A,0x1392,0x1393,0x1394\n"
    "  stream pidsB=0x0000,0x0010,0x0100 barker=0x0100 locks=04B4:0001,0437:0001\n"
    "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class RefusedFilterListEscapeTest : public testing_support::CardSheetTest<Karte_D_Twin4_Sheet> {
protected:
    RefusedFilterListEscapeTest() : CardSheetTest(kRefusingTwin4, "dialog189") {}
    void TearDown() override {
        bus::SetCardConfigMode(0, 1, false, true);
        CardSheetTest::TearDown();
    }
};

// KXP page: service 1234 added, Set Service-/PID-Filter: the service list
// (`69 data 00 01 12 34`) is taken, the PID-filter list refused. After Escape
// the record's service list is what the card holds.
TEST_F(RefusedFilterListEscapeTest, EscapeKeepsTheListTheCardTookBeforeTheRefusal) {
    Choose(Window().RowControls(1).cardType, QStringLiteral("D-Twin4 76"));
    field::SetWord(Card(0, 1), field::kLockTsIdB, 0x0437);
    field::SetWord(Card(0, 1), field::kLockOnIdB, 0x0001);
    QStringList boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        // To the KXP page from a channel page: the stream information opens.
        s.Tabs()->setCurrentIndex(0);
        EXPECT_TRUE(WaitFor([&] { return s.leftChannelPages == 1; }));
        const int before = modals.Answered();
        modals.Expect(QStringLiteral("dialog207"), [](QDialog* d) { d->reject(); });
        s.Tabs()->setCurrentIndex(2);
        EXPECT_TRUE(WaitFor([&] { return modals.Answered() > before && s.Tree()->acknowledged == 0; }));
        Karte_D_Twin4_Page_Tree& kxp = *s.Tree();
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("1234")));
        On<QPushButton>(&kxp, 1499)->click();
        boxes = testing_support::BoxesShownBy([&] { On<QPushButton>(&kxp, 1418)->click(); });
        Escape(&s);
    });
    ASSERT_TRUE(boxes.join('\n').contains(QStringLiteral("0x6B"))) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.last().contains(QStringLiteral("nicht gesetzt"))) << boxes.join('\n').toStdString();
    const CardRecord& c = Card(0, 1);
    EXPECT_EQ(field::Word(c, field::kServiceFilterA.count), 1) << "the count the card took";
    EXPECT_EQ(field::Word(c, field::kServiceFilterA.values), 0x1234);
}

} // namespace
} // namespace unit_test::classic_escape
