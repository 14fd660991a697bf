// The service-filter sheet, opened from the unit overview's rows and run
// against simulated service-filter cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/routing/karte_servfilter_pages.h"
#include "cards/routing/karte_servfilter_sheet.h"
#include "cards/routing/karte_servfilter_si.h"
#include "cards/routing/router_plan_record.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/tlv_card.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::WaitFor;

// One card of each type, in this order in slots 1-5.
const char kServFilterCards[] = "unit 1 model=0x6005\n"
                                "  card 1 type=0xC4 hw=1 sw=40 tlvstatus=0,0,0,0\n"
                                "  card 2 type=0xF9 hw=1 sw=40 tlvstatus=0,0,0,0\n"
                                "  card 3 type=0xFA hw=1 sw=40 tlvstatus=0,0,0,0\n"
                                "  card 4 type=0xFB hw=1 sw=40 tlvstatus=0,0,0,0\n"
                                "  card 5 type=0xFC hw=1 sw=40 tlvstatus=0,0,0,0\n";
const char* const kTypeNames[] = {"S-Filter C4", "S-Filter F9", "S-Filter FA", "S-Filter FB", "S-Filter FC"};
enum Row { kC4, kF9, kFA, kFB, kFC };

// With TRIMVO_RENDER_DIR set, a picture of the dialog as it stands.
void Render(QWidget* dialog, const QString& name) {
    testing_support::RenderPicture(dialog, QStringLiteral("servfilter_") + name);
}

class ServFilterSheetTest : public testing_support::CardSheetTest<Karte_ServFilter_Sheet> {
protected:
    ServFilterSheetTest() : CardSheetTest(kServFilterCards, "dialog230") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        idFormatHex = 1;
    }
    void TearDown() override {
        idFormatHex = 0;
        CardSheetTest::TearDown();
    }
    void Plan(int row) {
        PlanRowApart(row, QString::fromLatin1(kTypeNames[row]));
        std::strcpy(Card(0, row).outputChannel, "free");
        std::strcpy(reinterpret_cast<char*>(Card(0, row).bytes()) + 827, "free");
        // Named outputs: their symbol rates are checked.
        std::strcpy(Card(0, row).programNameA, "Demo A");
        std::strcpy(reinterpret_cast<char*>(Card(0, row).bytes()) + 806, "Demo B");
    }
    QByteArray Item(int slot, int tag, int number) { return TlvItem(slot, tag, number); }
    int ParameterMessages(int slot) {
        int sent = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            sent = s.bus().UnitAt(1)->cards[size_t(slot)].tlv->lastParameterMessage.isEmpty() ? 0 : 1;
        });
        return sent;
    }
    // Runs `inside` on the sheet opened by the row's Details button; a
    // sheet that closes itself to be rebuilt is run again by `reopened`.
    void Open(int row, std::function<void(Karte_ServFilter_Sheet&)> inside,
              std::function<void(Karte_ServFilter_Sheet&)> reopened = nullptr) {
        testing_support::ModalDialogs modals;
        modals_ = &modals;
        modals.Expect(QStringLiteral("dialog230"), [&](QDialog* d) {
            auto* sheet = qobject_cast<Karte_ServFilter_Sheet*>(d);
            ASSERT_NE(sheet, nullptr);
            inside(*sheet);
            if (reopened) {
                EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); })) << "the sheet rebuilt";
            }
            if (sheet->isVisible()) sheet->reject();
        });
        if (reopened)
            modals.Expect(QStringLiteral("dialog230"), [&](QDialog* d) {
                auto* sheet = qobject_cast<Karte_ServFilter_Sheet*>(d);
                ASSERT_NE(sheet, nullptr);
                reopened(*sheet);
                if (sheet->isVisible()) sheet->reject();
            });
        QPushButton* details = Window().RowControls(row).details;
        ASSERT_TRUE(details->isEnabled());
        details->click();
        EXPECT_TRUE(modals.Done());
        modals_ = nullptr;
    }
    // A list entry added through the text-entry dialogs, one answer each.
    void AddEntry(QPushButton* add, const QStringList& answers) {
        testing_support::ExpectTypedEntries(Modals(), answers);
        add->click();
    }
    // Output A on a frequency of its own: the last entry of the channel list.
    static void ChooseFreeChannel(QWidget* out) {
        auto* channel = On<QComboBox>(out, 1216);
        testing_support::Pick(channel, channel->count() - 1);
        EXPECT_TRUE(On<QLineEdit>(out, 1218)->isEnabled());
    }
    // Input A: a DVB-S2 tuner on 1234 MHz, 27,500 MS/s, locking on 1234/0085.
    static void EnterInputA(Karte_ServFilter_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kInput);
        QWidget* in = s.InputPage();
        auto* frontend = On<QCheckBox>(in, 1761);
        if (!frontend->isChecked()) frontend->click();
        On<QLineEdit>(in, 1300)->setText(QStringLiteral("1234"));
        On<QLineEdit>(in, 1301)->setText(QStringLiteral("0085"));
        On<QLineEdit>(in, 1211)->setText(QStringLiteral("1234"));
        On<QComboBox>(in, 1228)->setCurrentIndex(2); // DVB-S2
        On<QLineEdit>(in, 1214)->setText(QStringLiteral("27,500"));
    }
};

// What Program card sends, per output kind, worked out by hand from the item
// tables (16-bit values big-endian):
//  satellite input 1: [1][TS-ID 1234][ON-ID 0085][settings DVB-S2 << 2 | on = 0009]
//    [1234 MHz = 04D2][27,50 MS/s x 10 = 6B6C][code rate auto 00];
//  0xFB, COFDM output 1 at 306,0 MHz, 16 QAM, 7 MHz, 1/8, 3/4, on, TS-ID
//    0123 and ON-ID 0456 inserted by hand: record byte 43 = 1 + (2 - 1) x 16 =
//    11, byte 45 = (3 - 1) x 16 + 2 = 22; on the wire [1][0123][0456][0]
//    [flags: mode mark 08 | on 01, no RF filter = 09][3060 x 100 = 0004AB50]
//    [bits 4-6 of byte 43: 01][bits 0-1: 01][bits 0-2 of byte 45 twice: 22]
//    [bits 4-5 of byte 45: 20];
//  0xF9, QAM output 1 at 450,0 MHz: 256 QAM, 6,900 MS/s inverted; no RF
//    filter choice on this type, so "no RF filter": [1][0000][0000][0][flags:
//    on 01 | inv 02 = 03][4500 x 100 = 0006DDD0][6900 = 1AF4][05]; output 2
//    switched off: flags 00;
//  0xC4, four ASI outputs: stream A 38,000 Mbit/s in bursts of 204 bytes on
//    output A; stream B 12,5 Mbit/s continuous 188 on outputs B, C and D (D
//    off): [c][0000][0000][flags word][rate]: 0007 00009470, 4001 000030D4,
//    4001 00000000, 4000 00000000.
TEST_F(ServFilterSheetTest, ProgramCardSendsWhatThePagesHold) {
    struct Case {
        Row row;
        std::function<void(ServFilterSheetTest&, Karte_ServFilter_Sheet&)> enter;
        std::vector<std::tuple<int, int, const char*>> items; // tag, number, hex of the value's head
    };
    const Case cases[] = {
        {kFB,
         [](ServFilterSheetTest& t, Karte_ServFilter_Sheet& s) {
             EnterInputA(s);
             s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kOutput);
             QWidget* out = s.OutputPage();
             EXPECT_TRUE(On<QComboBox>(out, 1630)->isHidden()) << "no RF-filter choice on 0xFB";
             ChooseFreeChannel(out);
             On<QLineEdit>(out, 1218)->setText(QStringLiteral("306,0"));
             On<QComboBox>(out, 1222)->setCurrentText(QStringLiteral("16 QAM"));
             On<QComboBox>(out, 1231)->setCurrentText(QStringLiteral("7"));
             On<QComboBox>(out, 1234)->setCurrentText(QStringLiteral("1/8"));
             On<QComboBox>(out, 1236)->setCurrentText(QStringLiteral("3/4"));
             Render(&s, QStringLiteral("cofdm_output"));
             s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kConfig);
             Karte_ServFilter_Config_Page* a = s.ConfigPage()->ConfigPage(0);
             a->processing->click();
             ASSERT_TRUE(WaitFor([&] { return a->manual->isEnabled(); }));
             a->manual->click();
             ASSERT_TRUE(WaitFor([&] { return a->tsId->isEnabled(); }));
             a->tsId->setText(QStringLiteral("0123"));
             a->onId->setText(QStringLiteral("0456"));
             Render(&s, QStringLiteral("si_configuration"));
         },
         {{72, 1, "0112340085000904d26b6c00"},
          {77, 1,
           "01012304560009"
           "0004ab50"
           "010122"
           "20"}}},
        {kF9,
         [](ServFilterSheetTest&, Karte_ServFilter_Sheet& s) {
             EnterInputA(s);
             s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kOutput);
             QWidget* out = s.OutputPage();
             ChooseFreeChannel(out);
             On<QLineEdit>(out, 1218)->setText(QStringLiteral("450,0"));
             On<QComboBox>(out, 1222)->setCurrentText(QStringLiteral("256 QAM"));
             On<QComboBox>(out, 1221)->setEditText(QStringLiteral("6,900"));
             On<QComboBox>(out, 1227)->setEditText(QStringLiteral("6,900"));
             On<QRadioButton>(out, 1220)->click();
             On<QCheckBox>(out, 1223)->setChecked(false);
             Render(&s, QStringLiteral("qam_output"));
         },
         {{69, 1,
           "01000000000003"
           "0006ddd0"
           "1af4"
           "05"},
          {69, 2, "02000000000000"}}},
        {kC4,
         [](ServFilterSheetTest&, Karte_ServFilter_Sheet& s) {
             s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kOutput);
             QWidget* out = s.OutputPage();
             On<QLineEdit>(out, 2196)->setText(QStringLiteral("38,000"));
             On<QRadioButton>(out, 2198)->click();
             On<QRadioButton>(out, 2200)->click();
             On<QLineEdit>(out, 2190)->setText(QStringLiteral("12,5"));
             On<QRadioButton>(out, 2191)->click();
             On<QRadioButton>(out, 2193)->click();
             On<QRadioButton>(out, 1768)->click();
             On<QCheckBox>(out, 2201)->setChecked(true);
             for (int id : {1767, 1763, 1765})
                 On<QRadioButton>(out, id)->click();
             On<QCheckBox>(out, 2195)->setChecked(true);
             On<QCheckBox>(out, 2183)->setChecked(true);
             On<QCheckBox>(out, 2184)->setChecked(false);
             Render(&s, QStringLiteral("asi_output"));
         },
         {{70, 1,
           "010000000000070000"
           "9470"},
          {70, 2,
           "020000000040010000"
           "30d4"},
          {70, 3,
           "030000000040010000"
           "0000"},
          {70, 4,
           "040000000040000000"
           "0000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kTypeNames[c.row]);
        Plan(c.row);
        ProgramAndClose(c.row, [&](Karte_ServFilter_Sheet& s) { c.enter(*this, s); });
        for (const auto& [tag, number, hex] : c.items)
            EXPECT_EQ(Item(c.row, tag, number).left(int(std::strlen(hex)) / 2).toHex(), QByteArray(hex))
                << "item " << tag << " (" << number << ")";
    }
    // Read card gives the COFDM fields back into a record that lost them.
    uint8_t* r = Card(0, kFB).bytes();
    const std::vector<uint8_t> programmed(r + 36, r + 46);
    const uint8_t flags = r[29];
    std::memset(r + 36, 0, 10);
    r[29] = 0;
    Open(kFB, [](Karte_ServFilter_Sheet& s) {
        s.ReadButton()->click();
        Close(s);
    });
    EXPECT_EQ(std::vector<uint8_t>(r + 36, r + 46), programmed);
    EXPECT_EQ(r[43], 0x11);
    EXPECT_EQ(r[45], 0x22);
    EXPECT_EQ(r[29], flags);
}

// A refused output value keeps the user on the output page, and Program card
// then sends nothing; the refused ASI rate never reaches the record.
TEST_F(ServFilterSheetTest, RefusedOutputValueKeepsThePage) {
    const struct {
        Row row;
        int edit;
        const char* text;
        const char* message;
    } cases[] = {
        {kF9, 1221, "9,000",
         "The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s"},
        {kC4, 2196, "100,001", "The entered output data rate is invalid!\n\nMax. Input: 100,000 Mbit/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kTypeNames[c.row]);
        Plan(c.row);
        std::memcpy(Extended(0, c.row).bytes() + routing::OutputSettings(0) + 4, "\x10\x27\0\0", 4); // 10,000
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.message)).Expect(QString::fromLatin1(c.message));
        Open(c.row, [&](Karte_ServFilter_Sheet& s) {
            s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kOutput);
            auto* edit = s.OutputPage()->findChild<QWidget*>(QString::number(c.edit));
            if (auto* combo = qobject_cast<QComboBox*>(edit))
                combo->setEditText(QString::fromLatin1(c.text));
            else
                qobject_cast<QLineEdit*>(edit)->setText(QString::fromLatin1(c.text));
            s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kConfig);
            EXPECT_EQ(s.ActivePage(), int(Karte_ServFilter_Sheet::kOutput));
            EXPECT_EQ(s.Tabs()->currentIndex(), int(Karte_ServFilter_Sheet::kOutput));
            s.ProgramButton()->click();
            s.reject();
        });
        boxes.Verify();
        EXPECT_EQ(ParameterMessages(c.row), 0) << "nothing was programmed";
        int32_t rate;
        std::memcpy(&rate, Extended(0, c.row).bytes() + routing::OutputSettings(0) + 4, 4);
        if (c.row == kC4) {
            EXPECT_EQ(rate, 10000) << "the refused rate is not stored";
        }
    }
}

// The page set follows the type and input A's tuner; choosing another tuner
// kind closes the sheet and reopens it on the hardware page.
TEST_F(ServFilterSheetTest, PageSetFollowsTypeAndTuner) {
    const struct {
        Row row;
        uint8_t inputType;
        QStringList tuners;
        bool fourInputs, asiOutputs;
    } cases[] = {
        {kF9, 0x00, {"DVB-S2", "DVB-CT2"}, false, false},
        {kC4, 0x04, {"DVB-S2", "ASI", "DVB-CT2"}, false, true},
        {kFC, 0x25, {"DVB-S2", "ASI", "DVB-CT2"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kTypeNames[c.row]);
        Plan(c.row);
        servfilter::InputType(Extended(0, c.row), 0) = c.inputType;
        Open(c.row, [&](Karte_ServFilter_Sheet& s) {
            QStringList tuners;
            for (int i = 0; i < s.HardwarePage()->tunerA->count(); ++i)
                tuners << s.HardwarePage()->tunerA->itemText(i);
            EXPECT_EQ(tuners, c.tuners);
            EXPECT_EQ(s.Page(Karte_ServFilter_Sheet::kInput),
                      c.fourInputs ? static_cast<QWidget*>(s.FourInputPage()) : s.TwoInputPage());
            EXPECT_EQ(s.Page(Karte_ServFilter_Sheet::kOutput),
                      c.asiOutputs ? static_cast<QWidget*>(s.AsiOutputPage()) : s.RfOutputPage());
            EXPECT_EQ(s.ActivePage(), int(Karte_ServFilter_Sheet::kInput));
        });
    }
    // 0xF9: DVB-CT2 stores nibble 5 (B follows A) and reopens on page 0 with the four-input page.
    Open(
        kF9,
        [](Karte_ServFilter_Sheet& s) {
            s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kHardware);
            QComboBox* tuner = s.HardwarePage()->tunerA;
            tuner->setCurrentIndex(1);
            Q_EMIT tuner->activated(1);
        },
        [](Karte_ServFilter_Sheet& s) {
            EXPECT_EQ(s.ActivePage(), int(Karte_ServFilter_Sheet::kHardware));
            EXPECT_EQ(s.Page(Karte_ServFilter_Sheet::kInput), s.FourInputPage());
            Render(&s, QStringLiteral("four_input_hardware"));
            s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kInput);
            Render(&s, QStringLiteral("four_input"));
            EXPECT_EQ(servfilter::InputType(Extended(0, kF9), 0), 0x05);
            EXPECT_EQ(servfilter::InputType(Extended(0, kF9), 1), 0x05);
        });
}

// The hardware options: the box just ticked wins between CAM cascade and TS
// splitter; with the splitter, input B's frontend is off and stays off.
TEST_F(ServFilterSheetTest, HardwareOptionsAndTheSplitter) {
    Plan(kFA);
    Open(kFA, [](Karte_ServFilter_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kHardware);
        Karte_ServFilter_Hardware* h = s.HardwarePage();
        EXPECT_FALSE(h->cascade->isEnabled());
        h->ci->click();
        h->splitter->click();
        h->cascade->click();
        EXPECT_EQ(servfilter::HardwareOptions(Extended(0, kFA)), 0xC0) << "the cascade wins";
        h->splitter->click();
        EXPECT_EQ(servfilter::HardwareOptions(Extended(0, kFA)), 0x90) << "the splitter wins";
        Render(&s, QStringLiteral("hardware"));
        SetWord(Extended(0, kFA).bytes() + routing::InputEnabled(1), 0x0001);
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kInput);
        auto* frontendB = On<QCheckBox>(s.InputPage(), 1764);
        EXPECT_FALSE(frontendB->isChecked());
        EXPECT_FALSE(frontendB->isEnabled());
        Render(&s, QStringLiteral("input"));
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kHardware);
        EXPECT_EQ(Word(Extended(0, kFA).bytes() + routing::InputEnabled(1)) & 1, 0);
        h->ci->click();
        EXPECT_EQ(servfilter::HardwareOptions(Extended(0, kFA)), 0x00)
            << "without CI hardware no CAM options";
        Close(s);
    });
}

// The SI page edits only the output's own input: its list, the remappings
// (any PID, at most 4), the CA descriptor; the other inputs' tables of that
// output are emptied.
TEST_F(ServFilterSheetTest, SiPageStoresTheOwnInputsTables) {
    Plan(kFC);
    ExtendedCardRecord& e = Extended(0, kFC);
    routing::ServiceBlock(e, 0, 2).mode = 1;
    routing::ServiceBlock(e, 0, 2).count = 5;
    routing::PidRemapBlock(e, 0, 1).count = 3;
    routing::CaIdSelectBlock(e, 0, 3).mode = 1;
    routing::CaIdSelectBlock(e, 0, 3).count = 2;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Attention, the Pass-Filter will be chanded into a Drop-Filter!\n\nContinue?",
                 platform::IDNO, "SID/PID-Filterconfiguration!");
    boxes.Expect("Max. 4 ID-Remappings possible!", platform::IDOK, "Information");
    Open(kFC, [&](Karte_ServFilter_Sheet& s) {
        EnterInputA(s);
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kConfig);
        Karte_ServFilter_Config_Page* a = s.ConfigPage()->ConfigPage(0);
        a->processing->click();
        ASSERT_TRUE(WaitFor([&] { return a->drop->isEnabled(); }));
        a->drop->click();
        EXPECT_TRUE(a->pass->isChecked()) << "No keeps the pass filter";
        AddEntry(a->addService, {"6dcb"});
        AddEntry(a->addService, {"6dca"});
        const char* const pids[] = {"0000", "1fff", "0200", "0300"};
        for (int k = 0; k < 4; ++k)
            AddEntry(a->addRemap, {QString::fromLatin1(pids[k]), QStringLiteral("010%1").arg(k + 1)});
        a->addRemap->click(); // the fifth is refused
        a->cat->click();
        ASSERT_TRUE(WaitFor([&] { return a->caSystemId->isEnabled(); }));
        a->caSystemId->setText(QStringLiteral("0b00"));
        a->operatorId->setText(QStringLiteral("0001"));
        Render(&s, QStringLiteral("si_page"));
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kHardware);
        Close(s);
    });
    boxes.Verify();
    EXPECT_EQ(routing::SiValue(e, 0, routing::kSiFlags), 0x3B);
    const ServiceFilterTable& own = routing::ServiceBlock(e, 0, 0);
    EXPECT_EQ(own.mode & 1, 0) << "pass filter";
    EXPECT_EQ(own.tsId, 0x1234) << "the identity input A locks on";
    EXPECT_EQ(own.onId, 0x0085);
    ASSERT_EQ(own.count, 2);
    EXPECT_EQ(own.services[0].serviceId, 0x6DCA) << "sorted by value";
    EXPECT_EQ(own.services[1].serviceId, 0x6DCB);
    const PidRemapTable& remaps = routing::PidRemapBlock(e, 0, 0);
    ASSERT_EQ(remaps.count, 4);
    EXPECT_EQ(remaps.pairs[0][0], 0x0000) << "no range test on this page";
    EXPECT_EQ(remaps.pairs[1][0], 0x0200);
    EXPECT_EQ(remaps.pairs[3][0], 0x1FFF);
    EXPECT_EQ(routing::OpIdListBlock(e, 0, 0).count, 1);
    EXPECT_EQ(routing::OpIdListBlock(e, 0, 0).pairs[0][0], 0x0B00);
    EXPECT_EQ(routing::OpIdListBlock(e, 0, 0).pairs[0][1], 0x0001);
    EXPECT_EQ(routing::ServiceBlock(e, 0, 2).mode | routing::ServiceBlock(e, 0, 2).count, 0);
    EXPECT_EQ(routing::PidRemapBlock(e, 0, 1).count, 0);
    EXPECT_EQ(routing::CaIdSelectBlock(e, 0, 3).mode | routing::CaIdSelectBlock(e, 0, 3).count, 0);

    // Unticking the processing stores a drop filter with an empty list.
    Open(kFC, [&](Karte_ServFilter_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kConfig);
        Karte_ServFilter_Config_Page* a = s.ConfigPage()->ConfigPage(0);
        a->processing->click();
        ASSERT_TRUE(WaitFor([&] { return !a->pass->isEnabled(); }));
        Close(s);
    });
    EXPECT_EQ(own.mode & 1, 1);
    EXPECT_EQ(own.count, 0);
    EXPECT_EQ(routing::SiValue(e, 0, routing::kSiFlags), 0);
}

// On 0xF9/0xFA the services picked with their components on the online page
// stay after the listed ones, but never beyond the block's 128 entries.
TEST_F(ServFilterSheetTest, KeptOnlineServicesStopAtTheBlocksEnd) {
    Plan(kF9);
    ExtendedCardRecord& e = Extended(0, kF9);
    routing::SetSi(e, 0, routing::kSiFlags, 0x33);
    ServiceFilterTable& own = routing::ServiceBlock(e, 0, 0);
    own.mode = 0;
    own.count = 128;
    for (int k = 0; k < 128; ++k) {
        own.services[k].serviceId = uint16_t(0x1000 + k);
        own.services[k].flags = 1; // one component picked
    }
    // The block behind it: its identity must survive.
    routing::ServiceBlock(e, 0, 1).tsId = 0xAAAA;
    routing::ServiceBlock(e, 0, 1).onId = 0xBBBB;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Max. 128 Service-IDs are possible!\n\nNot every service of the online routing was kept.",
                 platform::IDOK, "Information");
    Open(kF9, [&](Karte_ServFilter_Sheet& s) {
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kConfig);
        Karte_ServFilter_Config_Page* a = s.ConfigPage()->ConfigPage(0);
        EXPECT_EQ(a->serviceIds->currentText(), "none") << "services with components are not listed";
        AddEntry(a->addService, {"6dca"});
        s.Tabs()->setCurrentIndex(Karte_ServFilter_Sheet::kHardware);
        Close(s);
    });
    boxes.Verify();
    EXPECT_EQ(own.count, 128);
    EXPECT_EQ(own.services[0].serviceId, 0x6DCA);
    EXPECT_EQ(own.services[127].serviceId, 0x1000 + 126);
    EXPECT_EQ(routing::ServiceBlock(e, 0, 1).tsId, 0xAAAA) << "nothing written beyond the block";
    EXPECT_EQ(routing::ServiceBlock(e, 0, 1).onId, 0xBBBB);
}

// Reset card sends the reset message, shows 15 s of progress and says so.
TEST_F(ServFilterSheetTest, ResetCardRestartsTheCard) {
    Plan(kFC);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The card was restarted!", platform::IDOK, "Information");
    Open(kFC, [](Karte_ServFilter_Sheet& s) {
        s.ResetButton()->click();
        Close(s);
    });
    boxes.Verify();
    int resets = 0;
    sim_.Edit([&](headend_sim::Simulator& sim) { resets = sim.bus().UnitAt(1)->cards[kFC].tlv->resets; });
    EXPECT_EQ(resets, 1);
}

// The maximum rate of a COFDM output, and none for codes out of range.
TEST(ServFilterCofdmRate, TableIndexedOnlyByCodesInRange) {
    const struct {
        uint8_t modulation, cofdm;
        bool known;
        double kbit;
    } cases[] = {
        {0x02, 0x01, true, 24128.0},         // 64 QAM, 2/3, 1/32, 8 MHz
        {0x12, 0x21, true, 22118.0 * 7 / 8}, // 7 MHz, 1/8
        {0x00, 0x30, true, 4976.0},          // QPSK, 1/2, 1/4
        {0x02, 0x04, true, 31668.0},         // 64 QAM, 7/8, 1/32
        {0x31, 0x00, true, 12064.0 * 5 / 8}, // bandwidth code 3
        {0x03, 0x00, false, 0},              // constellation 3
        {0x01, 0x05, false, 0},              // code rate 5
        {0x41, 0x00, false, 0},              // bandwidth code 4
    };
    for (const auto& c : cases) {
        double kbit = -1;
        EXPECT_EQ(servfilter::CofdmMaximumRate(c.modulation, c.cofdm, &kbit), c.known)
            << int(c.modulation) << " " << int(c.cofdm);
        if (c.known) {
            EXPECT_DOUBLE_EQ(kbit, c.kbit);
        }
    }
}

} // namespace
} // namespace unit_test
