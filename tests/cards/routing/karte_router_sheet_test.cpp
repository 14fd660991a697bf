// The router card sheet against a simulated router over a pseudo-terminal:
// the road from the card's stream information to the programmed card.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/routing/karte_router_online.h"
#include "cards/routing/karte_router_online_routing.h"
#include "cards/routing/karte_router_sheet.h"
#include "cards/routing/online_stream_records.h"
#include "cards/routing/router_plan_pages.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "widgets/clabel.h"
#include "widgets/tree_ctrl_color.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::RenderPicture;
using testing_support::Tick;
using testing_support::WaitFor;

// Input A: two free services and a scrambled one with its CAT; input B: a
// radio service. Inputs C and D carry nothing.
const char kRouterCard[] =
    "unit 1 model=0x6005\n"
    "  card 1 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n"
    "  tsinput 1 tsid=0x0401 onid=0x0001 cat=0x0B00:0x0020 pids=0,17,20 "
    "rates=0x0101:4000,0x0102:256\n"
    "  service 1 0x6DCA type=1 name=\"Das Erste\"\n"
    "  component 1 0x6DCA pmt=0x0100 pcr=0x0101 type=0x02 pid=0x0101\n"
    "  component 1 0x6DCA type=0x04 pid=0x0102 lang=deu\n"
    "  service 1 0x6DCC type=1 name=\"Pay\"\n"
    "  component 1 0x6DCC pmt=0x0110 pcr=0x0111 ecm=0x0B00:0x0115 type=0x02 pid=0x0111 "
    "scrambled\n"
    "  tsinput 2 tsid=0x0402 onid=0x0001 pids=0,17,20\n"
    "  service 2 0x2B66 type=2 name=\"Radio\"\n"
    "  component 2 0x2B66 pmt=0x0210 pcr=0x0211 type=0x04 pid=0x0211 lang=deu\n";

using testing_support::ItemWithText;
using testing_support::MessageItem;
using testing_support::MessageItems;

class RouterSheetTest : public testing_support::CardSheetTest<Karte_Router_Sheet> {
protected:
    RouterSheetTest()
        : CardSheetTest(kRouterCard, "dialog230", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        g_rememberedOnlineOutput = 0; // survives the dialogs
        Choose(Window().RowControls(0).cardType, QStringLiteral("TS-Router F8"));
        // Inputs A and B in use.
        uint8_t* e = Extended(0, 0).bytes();
        SetWord(e + 78, 1);
        SetWord(e + 80, 1);
    }
    headend_sim::TlvCard& Simulated() { return SimulatedTlv(0); }
    void Open(const std::function<void(Karte_Router_Sheet&)>& inside) { CardSheetTest::Open(0, inside); }
    // The online page shown and the card's stream information read.
    static Karte_Router_Online* ReadOnline(Karte_Router_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kOnline);
        Karte_Router_Online* online = s.OnlinePage();
        online->ReadButton()->click();
        return online;
    }
    // Output `output`'s routing page, once the host's timer served it.
    static Karte_Router_Online_Routing* Served(Karte_Router_Online* online, int output) {
        Karte_Router_Online_Routing* page = online->OutputPage(output);
        Serve(page);
        return page;
    }
    static void Serve(Karte_Router_Online_Routing* page) {
        EXPECT_TRUE(WaitFor([&] {
            for (int r = 0; r <= Karte_Router_Online_Routing::kViewChanged; ++r)
                if (page->Raised(r)) return false;
            return true;
        }));
    }
    // Remaps the item through the text-entry dialog.
    void Remap(Karte_Router_Online_Routing* page, QTreeWidgetItem* item, const QString& value) {
        ASSERT_NE(item, nullptr);
        const int answered = Modals().Answered();
        Modals().Expect(QStringLiteral("dialog136"), testing_support::TypedEntry(value));
        page->selectedItem = item;
        page->Raise(Karte_Router_Online_Routing::kRemap);
        Serve(page);
        EXPECT_EQ(Modals().Answered(), answered + 1);
    }
};

// Read the stream information, route on two outputs with a SID and a PID
// remap, Program card: the routing items of the one parameter message, worked
// out by hand from the item layouts (numbers big-endian).
TEST_F(RouterSheetTest, StreamInformationToProgrammedRoutingItems) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The PID (0x0211) is referenced by a service!\n\nDo Remapping?"),
                 platform::IDYES, QStringLiteral("Information"));
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        ASSERT_TRUE(online->streamInfoRead);
        EXPECT_EQ(routing::g_streamInfo[1][0].services[1].pids[3].type, routing::kTypeEcm)
            << "PMT, PCR, the stream, then the ECM";

        Karte_Router_Online_Routing* a = Served(online, 0);
        Tick(a, a->PassList()->topLevelItem(0), true); // input A in drop-filter mode
        Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCC")), false);
        Remap(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA")), QStringLiteral("0010"));
        EXPECT_NE(ItemWithText(a->PassList(), QStringLiteral("0x6DCA ==> 0x0010 - Das Erste")), nullptr);

        online->Outputs()->Tabs()->setCurrentIndex(1);
        Karte_Router_Online_Routing* b = online->OutputPage(1);
        b->SelectInput(1);
        b->Raise(Karte_Router_Online_Routing::kRebuild);
        Serve(b);
        Tick(b, b->PassList()->topLevelItem(0), true);
        b->SetServiceView(false);
        b->Raise(Karte_Router_Online_Routing::kViewChanged);
        b->Raise(Karte_Router_Online_Routing::kRebuild);
        Serve(b);
        Remap(b, ItemWithText(b->PassList(), QStringLiteral("PID (0x0211")), QStringLiteral("0311"));

        RenderPicture(&s, QStringLiteral("router_online_output_b"));
        online->Outputs()->Tabs()->setCurrentIndex(0);
        a->SetServiceView(true);
        a->Raise(Karte_Router_Online_Routing::kRebuild);
        Serve(a);
        RenderPicture(&s, QStringLiteral("router_online_output_a"));
        s.ProgramButton()->click();
        static const char* const kPages[] = {"hardware",      "input",  "output",
                                             "configuration", "online", "offline"};
        for (int page = 0; page < s.PageCount(); ++page) {
            s.Tabs()->setCurrentIndex(page);
            RenderPicture(&s, QStringLiteral("router_") + QString::fromLatin1(kPages[page]));
        }
        s.reject();
    });
    boxes.Verify();
    const QByteArray message = Simulated().lastParameterMessage;
    ASSERT_FALSE(message.isEmpty());
    // Output 1, input 1: drop mode, TS-ID 0x0401, ON-ID 0x0001, one service
    // (0x6DCC) dropped whole.
    EXPECT_EQ(MessageItem(message, 129, 1, 1).toHex(' '), QByteArray("01 01 01 04 01 00 01 01 6d cc 00"));
    // Its service remap 0x6DCA -> 0x0010.
    EXPECT_EQ(MessageItem(message, 132, 1, 1).toHex(' '), QByteArray("01 01 01 6d ca 00 10"));
    // Output 2, input 2: drop mode, nothing listed; the PID remap 0x0211 -> 0x0311.
    EXPECT_EQ(MessageItem(message, 129, 2, 2).toHex(' '), QByteArray("02 02 01 04 02 00 01 00"));
    EXPECT_EQ(MessageItem(message, 131, 2, 2).toHex(' '), QByteArray("02 02 01 02 11 03 11"));
    EXPECT_EQ(MessageItem(message, 130, 2, 2).toHex(' '), QByteArray("02 02"))
        << "an empty PID list is the short item";

    // The order of the items: hardware, inputs, outputs, SI, the routing
    // tables tag by tag, the collected filters, network, operator lists, close.
    std::vector<int> tags;
    for (const auto& [tag, value] : MessageItems(message))
        if (tags.empty() || tags.back() != tag) tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<int>{4, 72, 75, 71, 69, 70, 76, 129, 130, 131, 132, 133, 8, 32, 134, 9}));
    EXPECT_EQ(Simulated().configurationMode, 0) << "Close switched the configuration mode off";

    // Read card into emptied routing tables gives them back.
    const ServiceFilterTable programmed = ServiceFilter(Extended(0, 0), 1, 1);
    std::memset(&ServiceFilter(Extended(0, 0), 1, 1), 0, sizeof(ServiceFilterTable));
    std::memset(&PidRemap(Extended(0, 0), 2, 2), 0, sizeof(PidRemapTable));
    testing_support::ReadRecords readBack;
    Open([&](Karte_Router_Sheet& s) {
        s.ReadButton()->click();
        readBack.Take();
        s.reject();
    });
    readBack.PutBack();
    EXPECT_EQ(std::memcmp(&ServiceFilter(Extended(0, 0), 1, 1), &programmed, 8 + 132), 0);
    EXPECT_EQ(PidRemap(Extended(0, 0), 2, 2).count, 1);
    EXPECT_EQ(PidRemap(Extended(0, 0), 2, 2).pairs[0][1], 0x0311);
}

// Unticking a service with a remapped PID asks whether the PID remaps go: yes
// ends them in the TS PID list too, no keeps them there. Its own SID remap
// and the remaps of its PIDs end either way.
TEST_F(RouterSheetTest, UntickingAServiceAsksAboutItsPidRemaps) {
    for (const int answer : {platform::IDYES, platform::IDNO}) {
        SCOPED_TRACE(answer == platform::IDYES ? "yes" : "no");
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Delete PID-Remappings set for this service?"), answer,
                     QStringLiteral("PID-Remapping"));
        Open([&](Karte_Router_Sheet& s) {
            Karte_Router_Online* online = ReadOnline(s);
            ASSERT_TRUE(online->streamInfoRead);
            Karte_Router_Online_Routing* a = Served(online, 0);
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA")), true);
            Remap(a, ItemWithText(a->PassList(), QStringLiteral("(0x0102)")), QStringLiteral("0902"));
            Remap(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA")), QStringLiteral("0010"));
            Tick(a, ItemWithText(a->PassList(), QStringLiteral("0x6DCA ==> 0x0010")), false);

            const routing::OnlineServiceEntry& e = routing::g_streamInfo[0][0].services[0];
            EXPECT_EQ(e.sidRemapped, 0u);
            EXPECT_NE(ItemWithText(a->PassList(), QStringLiteral("0x6DCA - Das Erste")), nullptr);
            EXPECT_EQ(e.pids[3].remapped, 0u);
            const routing::OnlineTsPidList& ts = routing::g_tsPids[0][0];
            const routing::OnlinePidEntry* audio = nullptr;
            for (int k = 0; k < ts.Count(); ++k)
                if (ts.entries[k].pid == 0x0102) audio = &ts.entries[k];
            ASSERT_NE(audio, nullptr);
            EXPECT_EQ(audio->remapped, answer == platform::IDNO ? 1u : 0u);
            EXPECT_EQ(audio->newPid, answer == platform::IDNO ? 0x0902 : 0);
            s.reject();
        });
        boxes.Verify();
    }
}

// Program card refuses an output that no input feeds in drop-filter mode,
// unless it is switched off or has its TS identity set by hand; a refusal
// sends nothing.
TEST_F(RouterSheetTest, DropFilterRuleBeforeProgramming) {
    const struct {
        const char* what;
        bool manualB;
        bool refused;
    } cases[] = {{"output B fed by nothing", false, true}, {"output B with a manual identity", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Simulated().lastParameterMessage.clear();
        uint8_t* e = Extended(0, 0).bytes();
        Card(0, 0).bytes()[29] |= 0x10; // output A switched off: exempt
        SetLong(e + 36 + 8, c.manualB ? 1 : 0);
        testing_support::ScriptedMessageBoxes boxes;
        if (c.refused)
            boxes.Expect(
                QStringLiteral("At least one Drop-Filter must be shown to every exit!\n\nPlease check the "
                               "SID/PID-Parameter for Output B!"),
                platform::IDOK, QStringLiteral("Error by the SID/PID-Filterconfiguration!"));
        Open([&](Karte_Router_Sheet& s) {
            s.ProgramButton()->click();
            s.reject();
        });
        boxes.Verify();
        EXPECT_EQ(Simulated().lastParameterMessage.isEmpty(), c.refused);
    }
}

// Cancel switches the configuration mode off after Read card, and sends
// nothing when the card was never touched.
TEST_F(RouterSheetTest, CancelSwitchesTheConfigurationModeOffOnlyWhenOn) {
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "after Read card" : "untouched");
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        int modeBeforeClose = -1;
        Open([&](Karte_Router_Sheet& s) {
            if (read) s.ReadButton()->click();
            modeBeforeClose = Simulated().configurationMode;
            sim_.Edit([](headend_sim::Simulator& sim) { sim.bus().ClearReceived(); });
            s.reject();
        });
        size_t telegrams = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { telegrams = s.bus().Received().size(); });
        EXPECT_EQ(modeBeforeClose, read ? 1 : 0);
        EXPECT_EQ(Simulated().configurationMode, 0);
        EXPECT_EQ(telegrams > 0, read);
    }
}

// The service filters collected from the other filter cards: 512 go with
// the parameters, one more stops programming before anything is sent.
TEST_F(RouterSheetTest, CollectedServiceFiltersBeyondTheTableStopProgramming) {
    ServiceFilter(Extended(0, 0), 1, 1).mode = 1;
    ServiceFilter(Extended(0, 0), 2, 2).mode = 1;
    for (const int collected : {512, 513}) {
        SCOPED_TRACE(collected);
        Simulated().lastParameterMessage.clear();
        // A second router in slot 2 drops whole services on output A.
        Card(0, 1).cardType = 0xF8;
        for (int k = 0; k < collected; ++k) {
            ServiceFilterTable& t = ServiceFilter(Extended(0, 1), 1 + k / 512, 1 + (k / 128) % 4);
            t.mode = 1;
            t.services[t.count].serviceId = uint16_t(k + 1);
            t.services[t.count].flags = 0;
            ++t.count;
        }
        testing_support::ScriptedMessageBoxes boxes;
        if (collected > 512)
            boxes.Expect(
                QStringLiteral("Max. 128 Service-Filters are possible!\n\nPlease delete Service-Filters!"),
                platform::IDOK, QStringLiteral("Warning!"));
        Open([&](Karte_Router_Sheet& s) {
            s.ProgramButton()->click();
            s.reject();
        });
        boxes.Verify();
        const QByteArray message = Simulated().lastParameterMessage;
        EXPECT_EQ(message.isEmpty(), collected > 512);
        if (!message.isEmpty()) {
            // Item 8: 512 entries of TS-ID, ON-ID and service ID.
            int entries = -1;
            for (const auto& [tag, value] : MessageItems(message))
                if (tag == 8) entries = int(value.size()) / 6;
            EXPECT_EQ(entries, 512);
        }
        std::memset(&Extended(0, 1), 0, sizeof(ExtendedCardRecord));
    }
}

// Reset card: the reset item, 17 s of restart, the online page's next
// reading waits longer.
TEST_F(RouterSheetTest, ResetCardRestartsTheCard) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The card was restarted!"), platform::IDOK, QStringLiteral("Information"));
    Open([&](Karte_Router_Sheet& s) {
        s.ResetButton()->click();
        EXPECT_EQ(s.OnlinePage()->extraWait, 15000);
        EXPECT_FALSE(s.OnlinePage()->pollArmed);
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Simulated().resets, 1);
}

// Read card that finds input A now on the multi-standard tuner closes the
// sheet and reopens it at the page that was shown (another input page kind
// needs another page set); without a change it stays open.
TEST_F(RouterSheetTest, ReadCardThatChangesTheInputKindRebuildsTheSheet) {
    Simulated().items[QByteArray(1, char(4))] = QByteArray("\x05\x05\x00\x00\x00\x00", 6);
    testing_support::ModalDialogs modals;
    testing_support::ReadRecords readBack;
    int opened = 0;
    const auto answer = [&](QDialog* d) {
        auto* sheet = qobject_cast<Karte_Router_Sheet*>(d);
        ASSERT_NE(sheet, nullptr);
        ++opened;
        if (opened == 1) {
            sheet->Tabs()->setCurrentIndex(Karte_Router_Sheet::kOutput);
            sheet->ReadButton()->click();
            EXPECT_FALSE(sheet->isVisible()) << "closed for the rebuild";
            return;
        }
        EXPECT_EQ(sheet->ActivePage(), int(Karte_Router_Sheet::kOutput));
        sheet->ReadButton()->click();
        readBack.Take();
        EXPECT_TRUE(sheet->isVisible()) << "the same kind: no second rebuild";
        sheet->reject();
    };
    modals.Expect(QStringLiteral("dialog230"), answer).Expect(QStringLiteral("dialog230"), answer);
    Window().RowControls(0).details->click();
    EXPECT_TRUE(modals.Done());
    readBack.PutBack();
    EXPECT_EQ(Extended(0, 0).bytes()[72], 0x05);
}

// The hardware and output pages through Program card: global SDTother/EITother
// processing with one ASI output, and that output's rate and packet format,
// in the hardware item and the ASI output item worked out by hand
// (numbers big-endian).
TEST_F(RouterSheetTest, HardwareAndAsiOutputReachTheirItems) {
    // Both RF outputs switched off: no drop filter needed.
    Card(0, 0).bytes()[29] |= 0x10;
    Card(0, 0).bytes()[835] |= 0x10;
    Open([&](Karte_Router_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kHardware);
        s.HardwarePage()->globalOther->click();
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kOutput);
        auto* output = qobject_cast<Karte_Router_Output*>(s.OutputPage());
        ASSERT_NE(output, nullptr);
        Karte_Router_Output::Asi& c = output->asi[0];
        EXPECT_TRUE(c.group->isVisibleTo(output)) << "one ASI output stays";
        EXPECT_FALSE(output->asi[1].group->isVisibleTo(output));
        c.rate->setText(QStringLiteral("38,500"));
        c.packet->setChecked(true);
        c.length204->setChecked(true);
        s.ProgramButton()->click();
        s.reject();
    });
    const QByteArray message = Simulated().lastParameterMessage;
    ASSERT_FALSE(message.isEmpty());
    QByteArray hardware = "(missing)", asiC = "(missing)";
    for (const auto& [tag, value] : MessageItems(message)) {
        if (tag == 4) hardware = value;
        if (tag == 70 && value.startsWith(char(3))) asiC = value;
    }
    // DVB-S2 tuners, global processing, one ASI input and output, no bypass.
    EXPECT_EQ(hardware.toHex(' '), QByteArray("00 00 01 00 00 00"));
    // Output 3: no identities, flags word 7 (on, packet, 204 bytes), 38500 kbit/s.
    EXPECT_EQ(asiC.toHex(' '), QByteArray("03 00 00 00 00 00 07 00 00 96 64"));
}

// Input A on the multi-standard tuner (cable), input B terrestrial: the
// sheet's input page is the cable/terrestrial page. What is typed there
// reaches the card as the cable item of input 1 and the terrestrial item of
// input 2, worked out by hand from their layouts (numbers big-endian), and
// Read card gives it back.
TEST_F(RouterSheetTest, MultiStandardInputPageProgramsTheCableAndTerrestrialItems) {
    uint8_t* e = Extended(0, 0).bytes();
    e[72] = 0x05; // DVB-C
    e[73] = 0x15; // DVB-T
    // Both RF outputs switched off: no drop filter needed.
    Card(0, 0).bytes()[29] |= 0x10;
    Card(0, 0).bytes()[835] |= 0x10;
    const int keptFormat = idFormatHex;
    idFormatHex = 0;
    Open([&](Karte_Router_Sheet& s) {
        Karte_Quad_SF_M_Input* page = s.MultiInputPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(s.InputPage(), page);
        EXPECT_EQ(s.Tabs()->tabText(Karte_Router_Sheet::kInput), QStringLiteral("Input Parameter"));
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kInput);
        const Karte_Quad_SF_M_Input::Input& a = page->InputControls(0);
        const Karte_Quad_SF_M_Input::Input& b = page->InputControls(1);
        EXPECT_EQ(a.tuner->currentText(), QStringLiteral("DVB-C"));
        EXPECT_EQ(b.tuner->currentText(), QStringLiteral("DVB-T"));
        a.tsId->setText(QStringLiteral("1025"));
        a.onId->setText(QStringLiteral("0001"));
        a.frequency->setText(QStringLiteral("474,0"));
        b.frequency->setText(QStringLiteral("538,0"));
        b.bandwidth->setCurrentIndex(b.bandwidth->findText(QStringLiteral("7 MHz")));
        b.remote->setChecked(true);
        s.resize(s.sizeHint()); // the offscreen screen would keep it narrower
        RenderPicture(&s, QStringLiteral("router_multi_standard_input"));
        s.ProgramButton()->click();
        s.reject();
    });
    idFormatHex = keptFormat;
    const QByteArray message = Simulated().lastParameterMessage;
    ASSERT_FALSE(message.isEmpty());
    QByteArray cable = "(missing)", terrestrial = "(missing)";
    std::vector<int> tags;
    for (const auto& [tag, value] : MessageItems(message)) {
        if (tag == 73 && value.startsWith(char(1))) cable = value;
        if (tag == 74 && value.startsWith(char(2))) terrestrial = value;
        if (tags.empty() || tags.back() != tag) tags.push_back(tag);
    }
    // Input 1: TS-ID 0x0401, ON-ID 1, frontend on, 474.0 MHz as 4740, no
    // symbol rate, modulation 0.
    EXPECT_EQ(cable.toHex(' '), QByteArray("01 04 01 00 01 00 01 12 84 00 00 00"));
    // Input 2: no IDs, frontend on with remote supply, 538.0 MHz as 5380,
    // 7 MHz (code 3 in bits 3-5), 0.
    EXPECT_EQ(terrestrial.toHex(' '), QByteArray("02 00 00 00 00 00 05 15 04 18 00"));
    EXPECT_EQ(tags,
              (std::vector<int>{4, 73, 74, 75, 71, 69, 70, 76, 129, 130, 131, 132, 133, 8, 32, 134, 9}));

    // Read card into emptied fields gives them back.
    uint8_t* r = Card(0, 0).bytes();
    const QByteArray programmed(reinterpret_cast<const char*>(r), int(sizeof(CardRecord)));
    for (const int at : {27, 28, 244, 245, 833, 834, 843})
        r[at] = 0;
    testing_support::ReadRecords readBack;
    Open([&](Karte_Router_Sheet& s) {
        s.ReadButton()->click();
        readBack.Take();
        EXPECT_TRUE(s.isVisible()) << "the same kind of input page: no rebuild";
        s.reject();
    });
    readBack.PutBack();
    for (const int at : {27, 28, 244, 245, 833, 834, 843})
        EXPECT_EQ(r[at], uint8_t(programmed[at])) << "card byte " << at;
}

// An input without signal during the reading: one box, its data cleared,
// the other inputs read; the poll does not report it again.
TEST_F(RouterSheetTest, InputWithoutSignalIsReportedOnce) {
    Simulated().status[1] = 0x80;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("No Input signal!"), platform::IDOK, QStringLiteral("Input B"));
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        EXPECT_TRUE(online->streamInfoRead);
        EXPECT_EQ(routing::g_streamInfo[0][0].Services(), 2);
        EXPECT_EQ(routing::g_streamInfo[0][1].valid, 0);
        online->PollNewStreamInformation();
        EXPECT_FALSE(online->NewInformationLabel()->isVisible());
        EXPECT_TRUE(online->pollArmed);
        s.reject();
    });
    boxes.Verify();
}

// After a reading the output page ticks the input its pass list shows, and
// choosing a view leaves that tick.
TEST_F(RouterSheetTest, OnlinePageTicksTheShownInput) {
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        Karte_Router_Online_Routing* a = Served(online, 0);
        auto* inputA = a->findChild<QRadioButton*>(QStringLiteral("1766"));
        ASSERT_NE(inputA, nullptr);
        EXPECT_TRUE(inputA->isChecked());
        EXPECT_TRUE(a->findChild<QRadioButton*>(QStringLiteral("1789"))->isChecked());
        a->findChild<QRadioButton*>(QStringLiteral("1790"))->click();
        Serve(a);
        EXPECT_TRUE(inputA->isChecked());
        EXPECT_TRUE(a->findChild<QRadioButton*>(QStringLiteral("1790"))->isChecked());
        s.reject();
    });
}

// Inputs whose service information failed count as done: nobody asks them
// for their TS PIDs, and they are not reported a second time.
TEST_F(RouterSheetTest, InputsWhoseServiceInformationFailedAreNotAskedForPids) {
    Simulated().faults.hostile = true; // more services than a list holds
    std::memset(static_cast<void*>(routing::g_tsPids), 0, sizeof routing::g_tsPids);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Reading of the service information\nof the following input channels "
                                "failed:\n\nInput channel A\nInput channel B\n\nRetry?"),
                 platform::IDNO, QStringLiteral("Information"));
    Open([&](Karte_Router_Sheet& s) {
        ReadOnline(s);
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(routing::g_tsPids[0][0].flags, 0u);
    EXPECT_EQ(routing::g_tsPids[0][1].flags, 0u);
}

// A service that gains an audio PID while the page polls: the label shows,
// and the next reading marks that PID (and its service) new, nothing else.
TEST_F(RouterSheetTest, GainedPidIsMarkedNewAtTheNextReading) {
    sim_.Edit([](headend_sim::Simulator& s) {
        auto& gain = s.bus().UnitAt(1)->cards[0].tlv->router->inputs[1].gain;
        gain.afterQueries = 1;
        gain.service = 0x6DCA;
        gain.component = {0x04, 0x0103, "eng", false};
    });
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        online->PollNewStreamInformation();
        EXPECT_TRUE(online->NewInformationLabel()->isVisibleTo(online));
        EXPECT_FALSE(online->pollArmed);
        online->ReadButton()->click();
        EXPECT_FALSE(online->NewInformationLabel()->isVisibleTo(online));
        const routing::OnlineStreamInfo& a = routing::g_streamInfo[0][0];
        ASSERT_EQ(a.services[0].pidCount, 5u); // PMT, PCR, video, audio, the new audio
        EXPECT_EQ(a.services[0].pids[4].pid, 0x0103);
        EXPECT_EQ(a.services[0].pids[4].isNew, 1u);
        EXPECT_EQ(a.services[0].pids[3].isNew, 0u);
        EXPECT_EQ(a.services[0].hasNewPids, 1u);
        EXPECT_EQ(a.services[1].hasNewPids, 0u);
        s.reject();
    });
}

// The data-rate measurement: ticked on output B, every page follows; the
// card's rates (units of 752 bit/s) reach the PIDs and the labels.
TEST_F(RouterSheetTest, DataRateMeasurement) {
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        Karte_Router_Online_Routing* a = Served(online, 0);
        Tick(a, a->PassList()->topLevelItem(0), true);
        online->Outputs()->Tabs()->setCurrentIndex(1);
        Karte_Router_Online_Routing* b = online->OutputPage(1);
        b->MeasurementCheck()->click();
        EXPECT_TRUE(WaitFor([&] { return a->MeasurementCheck()->isChecked(); }));
        ASSERT_TRUE(WaitFor([&] { return online->ratesValid; }));
        // Output B shows input A (all its TS PIDs are measured).
        const routing::OnlineServiceEntry& erste = routing::g_streamInfo[1][0].services[0];
        EXPECT_EQ(erste.pids[1].rate, 4000u * 752u); // the PCR on the video PID
        EXPECT_EQ(erste.pids[3].rate, 256u * 752u);
        EXPECT_EQ(erste.serviceRate, (40u + 4000u + 256u) * 752u);
        EXPECT_TRUE(b->AllowedLabel()->isVisibleTo(b));
        EXPECT_TRUE(b->PassList()->topLevelItem(0)->text(0).endsWith(QStringLiteral(" Mbps")));
        b->MeasurementCheck()->click();
        EXPECT_TRUE(WaitFor([&] { return !online->ratesValid && !a->MeasurementCheck()->isChecked(); }));
        s.reject();
    });
}

// The output stream of two inputs on one output: the same PAT and SDT PIDs
// from both are double tables (one warning, no PID conflict); a SID remapped
// onto another input's SID is an SID conflict. A PMT of a passed service
// cannot be dropped.
TEST_F(RouterSheetTest, OutputStreamConflicts) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Do you want to overtake the TS-ID and ON-ID of this input?"), platform::IDNO)
        .Expect(QStringLiteral("Attention, there are double SI-/PSI-Tables in the output stream!"),
                platform::IDOK, QStringLiteral("GVL-Configuration error!"))
        .Expect(QStringLiteral("It is not possible to drop a PMT of a service!"), platform::IDOK,
                QStringLiteral("Information"));
    Open([&](Karte_Router_Sheet& s) {
        Karte_Router_Online* online = ReadOnline(s);
        Karte_Router_Online_Routing* a = Served(online, 0);
        Tick(a, a->PassList()->topLevelItem(0), true);
        a->SelectInput(1);
        a->Raise(Karte_Router_Online_Routing::kRebuild);
        Serve(a);
        Tick(a, a->PassList()->topLevelItem(0), true);
        EXPECT_EQ(Word(Extended(0, 0).bytes() + 36 + 4), 0x0401) << "No keeps input A's TS-ID";
        EXPECT_FALSE(a->ConflictLabel()->isVisibleTo(a));

        Remap(a, ItemWithText(a->PassList(), QStringLiteral("0x2B66")), QStringLiteral("6DCA"));
        EXPECT_TRUE(a->ConflictLabel()->isVisibleTo(a));
        EXPECT_EQ(a->ConflictLabel()->text(), QStringLiteral(">>> SID-Conflict! <<<"));

        a->SelectInput(0);
        a->Raise(Karte_Router_Online_Routing::kRebuild);
        Serve(a);
        QTreeWidgetItem* erste = ItemWithText(a->PassList(), QStringLiteral("0x6DCA"));
        ASSERT_NE(erste, nullptr);
        QTreeWidgetItem* pmt = erste->child(0);
        Tick(a, pmt, false);
        EXPECT_EQ(pmt->checkState(0), Qt::Checked);
        EXPECT_EQ(routing::g_streamInfo[0][0].services[0].pids[0].selected, 1u);
        s.reject();
    });
    boxes.Verify();
}

} // namespace
} // namespace unit_test
