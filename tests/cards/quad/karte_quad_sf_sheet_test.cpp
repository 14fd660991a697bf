// The four-input service-filter sheet, opened from the unit overview's rows
// and run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_config.h"
#include "cards/quad/karte_quad_sf_input.h"
#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_sf_online.h"
#include "cards/quad/karte_quad_sf_output.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "project/card_settings.h"
#include "project/channel_table.h"
#include "project/online_tables.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "project/unit_program_list.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/full_disk.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tests/support/tree_clicks.h"
#include "tools/headend-sim/tlv_card.h"
#include "widgets/clabel.h"
#include "widgets/tree_ctrl_color.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

using testing_support::ClickCheckBox;
using testing_support::ClickText;
using testing_support::Differences;
using testing_support::DoubleClickCheckBox;
using testing_support::FireTimers;
using testing_support::On;
using testing_support::WaitFor;

// One card of each type group; the 0xC0 card receives two named services on
// input 1, the 0xC3 card answers beyond every bound.
const char kQuadCards[] = "unit 1 model=0x6005\n"
                          "  card 1 type=0x98 hw=1 sw=30\n"
                          "  card 2 type=0x9C hw=1 sw=30\n"
                          "  card 3 type=0xC0 hw=1 sw=30\n"
                          "  service 1 0x0101 name=\"Das Erste\"\n"
                          "  service 1 0x0102 name=\"arte\"\n"
                          "  card 4 type=0x9A hw=1 sw=30\n"
                          "  card 5 type=0xC3 hw=1 sw=30 tlvstatus=0,0,0,0 hostile\n"
                          "  card 6 type=0x96 hw=1 sw=30\n"
                          "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

class QuadSfSheetTest : public testing_support::CardSheetTest<Karte_Quad_SF_Sheet> {
protected:
    QuadSfSheetTest() : CardSheetTest(kQuadCards, "dialog230") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        idFormatHex = 1;
    }
    void TearDown() override {
        idFormatHex = 0;
        CardSheetTest::TearDown();
    }
    void PlanRow(int row, const QString& type) { PlanRowApart(row, type); }
    // The parameter item the simulated card keeps under [tag][number].
    QByteArray Item(int slot, int tag, int number) {
        QByteArray value;
        sim_.Edit([&](headend_sim::Simulator& s) {
            auto& card = s.bus().UnitAt(1)->cards[size_t(slot)];
            value = card.tlv->items.value(QByteArray(1, char(tag)) + char(number));
        });
        return value;
    }
    // What the user types on the input and output pages of the 0x98 card.
    static void EnterTwoChannelValues(Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(0);
        QWidget* in = s.SatInputPage();
        auto* frontend = On<QCheckBox>(in, 1761);
        if (!frontend->isChecked()) frontend->click();
        On<QLineEdit>(in, 1300)->setText(QStringLiteral("1234"));
        On<QLineEdit>(in, 1301)->setText(QStringLiteral("0085"));
        On<QLineEdit>(in, 1211)->setText(QStringLiteral("1234"));
        On<QComboBox>(in, 1228)->setCurrentIndex(2); // DVB-S2
        On<QLineEdit>(in, 1214)->setText(QStringLiteral("27,500"));
        s.Tabs()->setCurrentIndex(1);
        QWidget* out = s.OutputPage();
        On<QLineEdit>(out, 1218)->setText(QStringLiteral("306,0"));
        On<QComboBox>(out, 1222)->setCurrentIndex(5); // 256 QAM
        On<QComboBox>(out, 1221)->setEditText(QStringLiteral("6,111"));
        auto* active = On<QCheckBox>(out, 1217);
        if (!active->isChecked()) active->click();
    }
    // Those values programmed into the 0x98 card of row 1, its output free.
    void ProgramTwoChannelValues() {
        PlanRow(0, QStringLiteral("Quad-SF 98"));
        std::strcpy(Card(0, 0).outputChannel, "free");
        ProgramAndClose(0, EnterTwoChannelValues);
    }
};

// Items worked out by hand from the item tables: satellite input 1 is
// [1][TS-ID 1234][ON-ID 0085][settings: DVB-S2 << 2 | frontend = 0009]
// [1234 MHz = 04D2][27,50 MS/s x 10 = 27500 = 6B6C][code rate auto 00];
// QAM output 1 is [1][TS-ID 1234][ON-ID 0085, taken from input A][tilt 00]
// [flags: on = 01][306,0 MHz = 3060 x 100 = 0004AB50][6,111 = 17DF][256 QAM 05]
// [level 00].
TEST_F(QuadSfSheetTest, ProgramCardSendsTheTypedValues) {
    ProgramTwoChannelValues();
    EXPECT_EQ(Item(0, 72, 1).toHex(), Hex("01123400850009"
                                          "04d26b6c00")
                                          .toHex());
    EXPECT_EQ(Item(0, 69, 1).toHex(), Hex("0112340085"
                                          "0001"
                                          "0004ab50"
                                          "17df"
                                          "05"
                                          "00")
                                          .toHex());
    EXPECT_TRUE(Item(0, 69, 3).isEmpty()) << "a two-output card programs outputs 1 and 2 only";
}

TEST_F(QuadSfSheetTest, ReadCardIntoAnEmptyRecordGivesTheSameRecord) {
    ProgramTwoChannelValues();
    const CardRecord programmed = Card(0, 0);
    std::vector<uint8_t> header(Extended(0, 0).bytes(), Extended(0, 0).bytes() + 504);

    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    std::memset(Extended(0, 0).bytes(), 0, 504);
    ReadIntoEmptyRecord(0);
    const CardRecord& read = Card(0, 0);
    testing_support::ExpectSameAreas(read.bytes(), programmed.bytes(),
                                     {{26, 29, "type, input frequency"},
                                      {36, 38, "output frequency"},
                                      {40, 42, "input symbol rate"},
                                      {44, 46, "output symbol rate"},
                                      {244, 248, "expected TS-ID and ON-ID of A"}});
    EXPECT_EQ(read.bytes()[43] >> 4, programmed.bytes()[43] >> 4) << "modulation";
    EXPECT_EQ(Extended(0, 0).bytes()[78], header[78]) << "mode word of A";
    EXPECT_EQ(Extended(0, 0).bytes()[40], header[40]) << "TS-ID of output 1";
}

// A refused output symbol rate or frequency keeps the user on the output
// page, and the card is sent nothing.
TEST_F(QuadSfSheetTest, RefusedOutputValuesKeepThePageAndSendNothing) {
    const struct {
        int control;
        const char* text;
        const char* message;
        const char* title;
    } cases[] = {{1221, "9,999", "The entered output symbol rate is invalid!", "Error RF-Output A !"},
                 {1218, "900,0", "The entered output frequency is invalid!", "Ouput A"}};
    PlanRow(0, QStringLiteral("Quad-SF 98"));
    std::strcpy(Card(0, 0).programNameA, "Paket A"); // a named output has its rate checked
    std::strcpy(Card(0, 0).outputChannel, "free");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.message), platform::IDOK, QString::fromLatin1(c.title));
        Open(0, [&](Karte_Quad_SF_Sheet& s) {
            s.Tabs()->setCurrentIndex(1);
            if (auto* combo = qobject_cast<QComboBox*>(On<QWidget>(s.OutputPage(), c.control)))
                combo->setEditText(QString::fromLatin1(c.text));
            else
                On<QLineEdit>(s.OutputPage(), c.control)->setText(QString::fromLatin1(c.text));
            s.ProgramButton()->click();
            EXPECT_EQ(s.ActivePage(), 1);
            EXPECT_EQ(s.Tabs()->currentIndex(), 1);
            s.reject();
        });
        boxes.Verify();
        EXPECT_TRUE(Item(0, 69, 1).isEmpty());
        EXPECT_TRUE(Item(0, 4, 0).isEmpty());
    }
}

// The second output of a pair follows the first by the grid; 0x97 chains
// all four outputs 8 MHz apart.
TEST_F(QuadSfSheetTest, PartnerOutputsFollowTheFirst) {
    const struct {
        int row;
        const char* type;
        const char* grid; // of pair A, empty on 0x97
        std::vector<const char*> after;
    } cases[] = {{5, "Quad-SF 96", "8,00", {"306,0", "314,0"}},
                 {5, "Quad-SF 96", "4,00", {"306,0", "310,0"}},
                 {6, "Quad-SF 97", "", {"306,0", "314,0", "322,0", "330,0"}}};
    const int frequency[4] = {1218, 1224, 1236, 1237};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        std::strcpy(Card(0, c.row).outputChannel, "free");
        Open(c.row, [&](Karte_Quad_SF_Sheet& s) {
            s.Tabs()->setCurrentIndex(1);
            Karte_Quad_SF_Output* out = s.OutputPage();
            if (c.grid[0]) {
                const int index = out->Grid(0)->findText(QString::fromLatin1(c.grid), Qt::MatchExactly);
                out->Grid(0)->setCurrentIndex(index);
            }
            auto* first = On<QLineEdit>(out, frequency[0]);
            first->setText(QStringLiteral("306,0"));
            Q_EMIT first->textEdited(first->text());
            for (std::size_t k = 0; k < c.after.size(); ++k)
                EXPECT_EQ(On<QLineEdit>(out, frequency[k])->text(), c.after[k]) << "output " << k + 1;
            s.reject();
        });
    }
}

// Add takes four PID remappings on the ASI type (which stores four) and
// eight on the others.
TEST_F(QuadSfSheetTest, PidRemapAddLimitByType) {
    const struct {
        int row;
        const char* type;
        bool refused;
    } cases[] = {{1, "Quad-SF 9C", true}, {5, "Quad-SF 96", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        PidRemapTable& remap = PidRemap(Extended(0, c.row), 1, 1);
        remap.count = 4;
        for (int k = 0; k < 4; ++k) {
            remap.pairs[k][0] = uint16_t(0x100 + k);
            remap.pairs[k][1] = uint16_t(0x200 + k);
        }
        testing_support::ScriptedMessageBoxes boxes;
        if (c.refused) boxes.Expect("Max. 4 ID-Remappings possible!", platform::IDOK, "Information");
        Open(c.row, [&](Karte_Quad_SF_Sheet& s) {
            s.Tabs()->setCurrentIndex(2);
            auto* page = s.ConfigPage()->ConfigPage(0);
            if (!c.refused) testing_support::ExpectTypedEntries(Modals(), {"0104", "1FFF"});
            page->addRemap->click();
            EXPECT_TRUE(Modals().Done());
            EXPECT_EQ(page->pidRemaps->count(), c.refused ? 4 : 5);
            Close(s);
        });
        boxes.Verify();
        EXPECT_EQ(remap.count, c.refused ? 4 : 5);
    }
}

// On 0xC0 the online page's selection reaches the service filter; Program
// card from the online page must not overwrite it with the SI/PSI page's
// older controls.
TEST_F(QuadSfSheetTest, ProgramFromTheOnlinePageKeepsItsServiceFilter) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        ServiceFilterTable& f = ServiceFilter(Extended(0, 2), 1, 1);
        f.mode = 0; // pass
        f.count = 1;
        f.services[0].serviceId = 0x0101;
        s.ProgramButton()->click();
        EXPECT_EQ(s.ActivePage(), 3);
        EXPECT_EQ(f.count, 1);
        EXPECT_EQ(f.services[0].serviceId, 0x0101);
        s.Tabs()->setCurrentIndex(2);
        s.Tabs()->setCurrentIndex(0); // leaving the SI/PSI tab stores its pages
        EXPECT_EQ(f.count, 0);
        s.reject();
    });
    // Service filter of output 1, input 1, in the one combined message:
    // [c 1][d 1][mode 0: pass][TS-ID 0000][ON-ID 0000][count 1][SID 0101][flags 00].
    QByteArray filter;
    sim_.Edit([&](headend_sim::Simulator& sim) {
        filter = sim.bus().UnitAt(1)->cards[2].tlv->items.value(Hex("810101"));
    });
    EXPECT_EQ(filter.toHex(), Hex("010100"
                                  "0000"
                                  "0000"
                                  "01"
                                  "0101"
                                  "00")
                                  .toHex());
}

// The bandwidth follows a chosen channel by its text: 8 MHz from 300 MHz
// on, 7 MHz below, also in the DVB-T2 list that starts with 5 MHz.
TEST_F(QuadSfSheetTest, ChosenChannelSetsTheBandwidthByText) {
    PlanRow(3, QStringLiteral("Quad-SF 9A"));
    Extended(0, 3).bytes()[72] = 0x25; // DVB-T2 receiver
    Extended(0, 3).bytes()[78] = 0x01; // frontend on
    Open(3, [&](Karte_Quad_SF_Sheet& s) {
        QWidget* in = s.CableInputPage();
        auto* channel = On<QComboBox>(in, 2393);
        auto* bandwidth = On<QComboBox>(in, 2414);
        EXPECT_EQ(bandwidth->itemText(0), "5 MHz");
        const struct {
            const char* label;
            const char* expected;
        } cases[] = {{"K 21", "8 MHz"}, {"K 5", "7 MHz"}};
        for (const auto& c : cases) {
            const int index = channel->findText(QString::fromLatin1(c.label), Qt::MatchExactly);
            ASSERT_GE(index, 0) << c.label;
            channel->setCurrentIndex(index);
            Q_EMIT channel->activated(index);
            EXPECT_EQ(bandwidth->currentText(), c.expected) << c.label;
        }
        s.reject();
    });
}

// Stream information of the 0xC0 card: input 1's two services, input 2
// without signal; a selection on output A1 becomes a pass filter; the export
// is the hand-written text with CR LF line ends.
TEST_F(QuadSfSheetTest, OnlineReadSelectAndExport) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    std::strcpy(Card(0, 2).programNameA, "Paket A");
    Extended(0, 2).bytes()[78] = 0x01; // input 1 active
    Extended(0, 2).bytes()[80] = 0x01; // input 2 active, without signal in the simulation
    const QString exportPath = QDir(programDir_.path()).filePath(QStringLiteral("streams.txt"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("No Input signal!", platform::IDOK, "Channel A2");
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        Karte_Quad_SF_Online* online = s.OnlinePage();
        On<QPushButton>(online, 1783)->click();
        ASSERT_TRUE(online->streamInfoRead);
        const quad_sf::StreamInfoRecord& r = online->Record(0, 0);
        ASSERT_EQ(r.serviceCount, 2);
        EXPECT_EQ(r.tsId, 0x0401);
        EXPECT_STREQ(r.services[1].name, "arte");

        Karte_Quad_SF_Online_Routing* page = online->Routing(0);
        // The first tick after the read rebuilds the trees.
        ASSERT_TRUE(
            WaitFor([&] { return !page->pageSwitched && page->serviceTree->topLevelItemCount() == 1; }));
        QTreeWidgetItem* arte = page->serviceTree->topLevelItem(0)->child(1);
        arte->setCheckState(0, Qt::Checked);
        ASSERT_TRUE(WaitFor([&] {
            return page->outputTree->topLevelItemCount() == 1 &&
                   page->outputTree->topLevelItem(0)->childCount() == 1;
        }));
        EXPECT_EQ(page->outputTree->topLevelItem(0)->child(0)->text(0), "0x0102 - arte");

        online->chooseExportFile = [&](const QString&) { return exportPath; };
        page->exportRequested = true;
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(exportPath); }));

        // On a full disk the export says so, and the export already there stays whole.
        {
            testing_support::FullDisk full(16);
            boxes.Expect("Exportdatei kann nicht geöffnet werden!", platform::IDOK, "Information");
            const std::size_t shown = boxes.Shown().size();
            page->exportRequested = true;
            ASSERT_TRUE(WaitFor([&] { return boxes.Shown().size() > shown; }));
        }

        // The 10 s watch: the card reports new stream information on input 1.
        sim_.Edit([](headend_sim::Simulator& sim) { sim.bus().UnitAt(1)->cards[2].tlv->status[0] = 0x04; });
        EXPECT_TRUE(online->pollingArmed);
        online->PollNewStreamInfo();
        EXPECT_TRUE(online->NewInformationLabel()->isVisibleTo(online));
        EXPECT_FALSE(online->pollingArmed);
        s.Tabs()->setCurrentIndex(0); // leaving stores the selection
        const ServiceFilterTable& f = ServiceFilter(Extended(0, 2), 1, 1);
        EXPECT_EQ(f.mode & 0x01, 0) << "pass mode";
        EXPECT_EQ(f.count, 1);
        EXPECT_EQ(f.services[0].serviceId, 0x0102);
        EXPECT_EQ(f.tsId, 0x0401);
        s.reject();
    });
    boxes.Verify();

    QFile file(exportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Paket A - (TS-ID: 0x0401 | ON-ID:  0x0001)\r\n"
                                         "(TV) 0x0101 - Das Erste\r\n"
                                         "(TV) 0x0102 - arte\r\n"
                                         "\r\n"));
}

// A click on a service's check box selects that service as it ticks it, once,
// whatever was selected before, so that Space then acts on it; a double click
// on the box is two clicks.
TEST_F(QuadSfSheetTest, OnlineBoxClickSelectsTheService) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    Extended(0, 2).bytes()[78] = 0x01; // input 1 active
    testing_support::ScriptedMessageBoxes noBoxes;
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        Karte_Quad_SF_Online* online = s.OnlinePage();
        On<QPushButton>(online, 1783)->click();
        ASSERT_TRUE(online->streamInfoRead);
        Karte_Quad_SF_Online_Routing* page = online->Routing(0);
        CTreeCtrlColor* tree = page->serviceTree;
        ASSERT_TRUE(WaitFor([&] { return !page->pageSwitched && tree->topLevelItemCount() == 1; }));
        QTreeWidgetItem* first = tree->topLevelItem(0)->child(0);
        QTreeWidgetItem* arte = tree->topLevelItem(0)->child(1);
        ASSERT_EQ(arte->text(0).left(13), "0x0102 - arte");

        ClickText(tree, first);
        ASSERT_EQ(tree->currentItem(), first);
        ClickCheckBox(tree, arte);
        EXPECT_EQ(arte->checkState(0), Qt::Checked);
        EXPECT_EQ(tree->currentItem(), arte);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{arte});
        QTest::keyClick(tree, Qt::Key_Space);
        EXPECT_EQ(arte->checkState(0), Qt::Unchecked);
        EXPECT_EQ(first->checkState(0), Qt::Unchecked);

        ClickText(tree, arte);
        ClickCheckBox(tree, arte);
        EXPECT_EQ(arte->checkState(0), Qt::Checked);
        // A double click on the box is one toggle, not two.
        DoubleClickCheckBox(tree, arte);
        EXPECT_EQ(arte->checkState(0), Qt::Unchecked);
        ClickCheckBox(tree, arte);
        EXPECT_EQ(arte->checkState(0), Qt::Checked);
        ASSERT_TRUE(WaitFor([&] {
            return page->outputTree->topLevelItemCount() == 1 &&
                   page->outputTree->topLevelItem(0)->childCount() == 1;
        }));
        EXPECT_EQ(page->outputTree->topLevelItem(0)->child(0)->text(0), "0x0102 - arte");
        s.reject();
    });
}

// A card whose answers exceed every table: what is kept stays inside them,
// and the data rates use no more values than PIDs were asked for.
TEST_F(QuadSfSheetTest, HostileAnswersStayInsideTheTables) {
    PlanRow(4, QStringLiteral("Quad-SF C3"));
    Extended(0, 4).bytes()[78] = 0x01;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("of the following input channels failed:\n\nChannel A1\n", platform::IDNO, "Information");
    Open(4, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(3);
        Karte_Quad_SF_Online* online = s.OnlinePage();
        On<QPushButton>(online, 1783)->click();
        const quad_sf::StreamInfoRecord& r = online->Record(0, 0);
        EXPECT_EQ(r.serviceCount, 129);
        EXPECT_EQ(r.Services(), 128);
        EXPECT_EQ(r.caCount, 16);
        EXPECT_EQ(std::strlen(r.services[0].name), 35u);
        EXPECT_EQ(r.services[0].streamCount, 64);

        Karte_Quad_SF_Online_Routing* page = online->Routing(0);
        page->measure->click();
        ASSERT_TRUE(WaitFor([&] { return online->ratesValid; }));
        const DataRateTable& t = g_online.dataRates[0];
        EXPECT_LE(t.pidCount, 513);
        // PID 0 is the first listed: the card's first value, 1000, x 752.
        EXPECT_EQ(online->Record(1, 0).rate > 0, true);
        page->measure->click();
        ASSERT_TRUE(WaitFor([&] { return !online->MeasureTimer()->isActive(); }));
        s.reject();
    });
    boxes.Verify();
}

// Opening clears what the inputs received last time; Reset card on 0xC0
// restarts the card by its control message and waits 15 s (scaled here).
TEST_F(QuadSfSheetTest, OpeningClearsReceivedIdsAndResetRestartsTheCard) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    std::memset(Extended(0, 2).bytes() + 8, 0x5A, 32);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The card was restarted!", platform::IDOK, "Information");
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        // TS-ID and ON-ID of each input, 8 bytes apart; what lies between stays.
        for (int i = 8; i < 40; ++i)
            EXPECT_EQ(Extended(0, 2).bytes()[i], (i - 8) % 8 < 4 ? 0 : 0x5A) << "+" << i;
        s.ResetButton()->click();
        EXPECT_EQ(s.OnlinePage()->settleMs, 15000);
        s.reject();
    });
    boxes.Verify();
    int resets = 0;
    sim_.Edit([&](headend_sim::Simulator& sim) { resets = sim.bus().UnitAt(1)->cards[2].tlv->resets; });
    EXPECT_EQ(resets, 1);
}

// Opening and the timers store nothing; what a page shows without the record
// holding it (a twin type's SI/PSI processing) is stored by Close.
TEST_F(QuadSfSheetTest, OpeningStoresNothingCloseStoresWhatIsShown) {
    const struct {
        int row;
        const char* type;
        bool twin;
    } cases[] = {{0, "Quad-SF 98", true}, {5, "Quad-SF 96", true}, {2, "Quad-SF C0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        // An output frequency of its own: the overview row leaves the record alone.
        Card(0, c.row).outputFrequencyA[0] = 0x60;
        Card(0, c.row).outputFrequencyA[1] = 0x30;
        const ExtendedCardRecord& e = Extended(0, c.row);
        const std::vector<uint8_t> before(e.bytes(), e.bytes() + sizeof(ExtendedCardRecord));
        const CardRecord card = Card(0, c.row);
        Open(c.row, [&](Karte_Quad_SF_Sheet& s) {
            FireTimers(&s);
            FireTimers(&s);
            EXPECT_EQ(Differences(e.bytes(), before.data(), before.size()), "");
            EXPECT_EQ(Differences(&Card(0, c.row), &card, sizeof card), "");
            if (c.twin) {
                EXPECT_TRUE(s.ConfigPage()->ConfigPage(0)->processing->isChecked());
            }
            Close(s);
        });
        uint16_t si = 0;
        std::memcpy(&si, e.bytes() + ext::SiConfiguration(1), 2);
        EXPECT_EQ(si & 0x11, c.twin ? 0x11 : 0);
    }
}

// An output without IDs of its own carries its channel's: IDs typed on the
// input page after the SI/PSI tab was left reach both the channel's block and
// the output on Close and Program card, whether or not the dec/hex button was
// pressed between; an output with IDs set by hand keeps them.
TEST_F(QuadSfSheetTest, TypedChannelIdsReachTheOutputOnClose) {
    const struct {
        int row;
        const char* type;
        int channel;
        bool manual;
        bool toggle;
        bool program;
    } cases[] = {
        {5, "Quad-SF 96", 0, false, false, false}, {5, "Quad-SF 96", 0, false, true, false},
        {5, "Quad-SF 96", 2, false, false, false}, {5, "Quad-SF 96", 3, false, true, false},
        {2, "Quad-SF C0", 1, false, false, true},  {2, "Quad-SF C0", 0, true, false, false},
        {2, "Quad-SF C0", 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " channel " << c.channel << (c.manual ? " manual" : "")
                                        << (c.toggle ? " toggled" : "") << (c.program ? " programmed" : ""));
        PlanRow(c.row, QString::fromLatin1(c.type));
        uint8_t* card = Card(0, c.row).bytes();
        uint8_t* e = Extended(0, c.row).bytes();
        const std::size_t output = 36 + 8 * std::size_t(c.channel); // manual flag, TS-ID, ON-ID
        const std::size_t block = 86 + 28 * std::size_t(c.channel) + 24;
        const std::size_t expected = c.channel == 0 ? 244 : c.channel == 1 ? 1050 : 0;
        uint8_t* ids = expected ? card + expected : e + block;
        SetWord(ids, 0x0481);
        SetWord(ids + 2, 0x0085);
        SetWord(e + block, 0x0481);
        SetWord(e + block + 2, 0x0085);
        e[78 + 2 * c.channel] |= 0x01; // frontend on
        const uint32_t manual = c.manual ? 1 : 0;
        std::memcpy(e + output, &manual, 4);
        SetWord(e + output + 4, c.manual ? 0x1111 : 0x0481);
        SetWord(e + output + 6, c.manual ? 0x2222 : 0x0085);
        idFormatHex = 1;
        Open(c.row, [&](Karte_Quad_SF_Sheet& s) {
            s.Tabs()->setCurrentIndex(2);
            s.Tabs()->setCurrentIndex(0); // leaving the SI/PSI tab stores its pages
            QWidget* in = s.SatInputPage();
            On<QLineEdit>(in, 1300 + 2 * c.channel)->setText(QStringLiteral("0800"));
            On<QLineEdit>(in, 1301 + 2 * c.channel)->setText(QStringLiteral("0099"));
            if (c.toggle) On<QPushButton>(in, 1690 + c.channel)->click();
            if (c.program) {
                s.ProgramButton()->click();
                EXPECT_EQ(Word(e + output + 4), c.manual ? 0x1111 : 0x0800) << "output TS-ID, programmed";
            }
            Close(s);
        });
        EXPECT_EQ(Word(ids), 0x0800);
        EXPECT_EQ(Word(ids + 2), 0x0099);
        EXPECT_EQ(Word(e + block), 0x0800) << "the channel's block";
        EXPECT_EQ(Word(e + block + 2), 0x0099) << "the channel's block";
        EXPECT_EQ(Word(e + output + 4), c.manual ? 0x1111 : 0x0800) << "output TS-ID";
        EXPECT_EQ(Word(e + output + 6), c.manual ? 0x2222 : 0x0099) << "output ON-ID";
    }
}

// After Read card the cards with online routing show that page.
TEST_F(QuadSfSheetTest, ReadCardShowsTheOnlineRouting) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        ASSERT_EQ(s.ActivePage(), 0);
        s.ReadButton()->click();
        EXPECT_EQ(s.ActivePage(), 3);
        EXPECT_EQ(s.Tabs()->currentWidget(), s.OnlinePage());
        Close(s);
    });
}

// A transponder picked from the unit's satellite program list fills the
// channel; the highest card input wired to its satellite input wins.
TEST_F(QuadSfSheetTest, ProgramPacketFromTheSatelliteList) {
    PlanRow(5, QStringLiteral("Quad-SF 96"));
    LoadUnitSatelliteDatabases(0);
    Open(5, [&](Karte_Quad_SF_Sheet& s) {
        Karte_Quad_SF_Input* in = s.SatInputPage();
        for (int k : {0, 2}) { // In1 and In3 on "Astra 19.2E"
            QComboBox* wiring = in->InputSelection(k);
            wiring->setCurrentIndex(1);
            Q_EMIT wiring->activated(1);
        }
        const auto& a2 = in->ChannelControls(1);
        a2.frontend->click();
        const int index = a2.packet->findText(QStringLiteral("ZDFvision"), Qt::MatchExactly);
        ASSERT_GE(index, 0);
        a2.packet->setCurrentIndex(index);
        Q_EMIT a2.packet->activated(index);
        EXPECT_EQ(a2.tsId->text(), "0437"); // 1079
        EXPECT_EQ(a2.onId->text(), "0001");
        EXPECT_EQ(a2.frequency->text(), "2204"); // 11954 - 9750 MHz
        EXPECT_EQ(a2.search->currentText(), "DVB-S");
        EXPECT_EQ(a2.symbolRate->text(), "27,50");
        EXPECT_EQ(a2.input->currentText(), "In3");
        Close(s);
    });
    const CardRecord& card = Card(0, 5);
    EXPECT_STREQ(card.programNameB, "ZDFvision");
    EXPECT_EQ(card.bytes()[834], 0x22);
    EXPECT_EQ(card.bytes()[833], 0x04);
    EXPECT_STREQ(reinterpret_cast<const char*>(card.bytes() + 852), "ZDF");
    EXPECT_STREQ(reinterpret_cast<const char*>(card.bytes() + 894), "KiKA");
    const uint8_t* e = Extended(0, 5).bytes();
    EXPECT_EQ(e[80] | e[81] << 8, 0x0205) << "In3, DVB-S, frontend on";
    EXPECT_EQ(e[108], 1) << "In1 wired to satellite input 1";
    EXPECT_EQ(e[164], 1) << "In3 wired to satellite input 1";
}

// Leaving the SI/PSI tab checks what output A1 would carry twice: a passed
// service and a remap onto its id conflict (Cancel ends the check, the tab is
// left all the same); two PIDs remapped to 1FFF do not.
TEST_F(QuadSfSheetTest, OfflineConflictCheckOnLeavingTheSiPsiTab) {
    PlanRow(2, QStringLiteral("Quad-SF C0"));
    ExtendedCardRecord& e = Extended(0, 2);
    e.bytes()[328] = 0x33; // SI/PSI processing on
    ServiceFilterTable& f = ServiceFilter(e, 1, 1);
    f.mode = 0; // pass
    f.count = 1;
    f.services[0].serviceId = 0x0001;
    ServiceIdRemapTable& sids = ServiceIdRemap(e, 1, 1);
    sids.count = 1;
    sids.pairs[0][0] = 0x0002;
    sids.pairs[0][1] = 0x0001;
    PidRemapTable& pids = PidRemap(e, 1, 1);
    pids.count = 2;
    pids.pairs[0][0] = 0x0100;
    pids.pairs[0][1] = 0x1FFF;
    pids.pairs[1][0] = 0x0101;
    pids.pairs[1][1] = 0x1FFF;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The Servic-ID (0x0001) is passed serveral times in output A!", platform::IDCANCEL,
                 "PID-Conflict (Offline-Routing)");
    Open(2, [&](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentIndex(2);
        s.Tabs()->setCurrentIndex(0);
        EXPECT_EQ(s.ActivePage(), 0);
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(pids.count, 2);
}

// Pictures of every page of each layout, for looking at.
TEST_F(QuadSfSheetTest, Pictures) {
    const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "TRIMVO_RENDER_DIR not set";
    const struct {
        int row;
        const char* type;
        const char* name;
    } cases[] = {
        {5, "Quad-SF 96", "quad_sf_96"}, {3, "Quad-SF 9A", "quad_sf_9a"}, {2, "Quad-SF C0", "quad_sf_c0"}};
    for (const auto& c : cases) {
        PlanRow(c.row, QString::fromLatin1(c.type));
        if (c.row == 2) Extended(0, 2).bytes()[78] = 0x01;
        Open(c.row, [&](Karte_Quad_SF_Sheet& s) {
            s.resize(s.sizeHint().expandedTo(QSize(900, 640)));
            for (int p = 0; p < s.PageCount(); ++p) {
                s.Tabs()->setCurrentIndex(p);
                if (c.row == 2 && p == 3) {
                    On<QPushButton>(s.OnlinePage(), 1783)->click();
                    WaitFor(
                        [&] { return s.OnlinePage()->Routing(0)->serviceTree->topLevelItemCount() == 1; });
                }
                QCoreApplication::processEvents();
                s.grab().save(
                    QDir(dir).filePath(QStringLiteral("%1_page%2.png").arg(QLatin1String(c.name)).arg(p)));
            }
            s.reject();
        });
    }
}

// The output page alone on slot 1 of a fresh project, for the bytes it stores.
class QuadSfOutputBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        ResetProject();
        programDirectory = dir_.path();
        channelTable = BuiltInChannelTable();
        channelRowCount = kBuiltInChannelRows;
        currentUnit = 0;
        currentSlot = 0;
        Unit(0).unitType = kUnitTypeQ8;
    }
    QTemporaryDir dir_;
};

// Every byte that differs, " +at:before->after", card record then extended.
std::string Changes(const std::vector<uint8_t>& before, const uint8_t* after) {
    std::string list;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            list +=
                " +" + std::to_string(i) + ":" + std::to_string(before[i]) + "->" + std::to_string(after[i]);
    return list;
}

// A record full of stray bits beside the page's fields: leaving the page
// untouched stores what it shows and keeps the rest; a few changes land in
// their bits only. A refused rate or frequency stores nothing after it.
TEST_F(QuadSfOutputBytesTest, StoredBytesByCardType) {
    const struct {
        uint8_t type;
        bool changed; // the user changes a few controls first
        int refused;  // 1: output A2 named, its rate "9,999" refused; 2: A1 at "900,0" MHz
        const char* card;
        const char* extended;
    } cases[] = {
        {0x98, false, 0,
         " +21:0->102 +22:0->114 +23:0->101 +24:0->101 +29:207->79 +43:94->83 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->90 +845:61->48",
         " +200:162->129 +208:171->128"},
        {0x98, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->111 +37:96->69 +43:94->81 +827:0->102 "
         "+828:0->114 +829:0->101 +830:0->101 +835:154->74 +845:61->16",
         " +200:162->131 +208:171->129"},
        {0x98, true, 1,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->111 +37:96->69 +43:94->81 +827:0->102 "
         "+828:0->114 +829:0->101 +830:0->101 +845:61->16",
         " +200:162->131"},
        {0x98, true, 2, " +43:94->81", ""},
        {0x96, false, 0,
         " +21:0->102 +22:0->114 +23:0->101 +24:0->101 +29:207->79 +43:94->83 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->90 +845:61->48",
         " +200:162->129 +208:171->128 +216:165->129 +224:162->130 +305376:79->67 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x96, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->111 +37:96->69 +43:94->81 +827:0->102 "
         "+828:0->114 +829:0->101 +830:0->101 +835:154->74 +845:61->16",
         " +200:162->131 +208:171->129 +216:165->129 +224:162->131 +305376:79->66 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x97, false, 0,
         " +21:0->102 +22:0->114 +23:0->101 +24:0->101 +29:207->79 +43:94->83 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->90 +845:61->48",
         " +200:162->129 +208:171->128 +216:165->129 +224:162->130 +305376:79->67 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x97, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->111 +37:96->69 +43:94->81 +827:0->102 "
         "+828:0->114 +829:0->101 +830:0->101 +835:154->74 +845:61->16",
         " +200:162->131 +208:171->129 +216:165->129 +224:162->131 +305376:79->66 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x95, false, 0,
         " +21:0->102 +22:0->114 +23:0->101 +24:0->101 +29:207->79 +43:94->83 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->90 +845:61->48",
         " +200:162->129 +208:171->128 +216:165->133 +224:162->134 +305376:79->67 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x95, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->47 +37:96->69 +43:94->81 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->10 +845:61->16",
         " +200:162->135 +208:171->133 +216:165->129 +224:162->131 +305376:79->66 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
        {0x99, false, 0,
         " +21:0->102 +22:0->114 +23:0->101 +24:0->101 +29:207->79 +43:94->83 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->90 +845:61->48",
         " +200:162->129 +208:171->128"},
        {0x99, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->47 +37:96->69 +43:94->81 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->10 +845:61->16",
         " +200:162->135 +208:171->133"},
        {0xC0, true, 0,
         " +21:0->83 +22:0->32 +23:0->51 +24:0->57 +29:207->47 +37:96->69 +43:94->81 +827:0->102 +828:0->114 "
         "+829:0->101 +830:0->101 +835:154->10 +845:61->16",
         " +200:162->135 +208:171->133 +216:165->129 +224:162->131 +305376:79->66 +305382:34->32 "
         "+305772:0->83 +305773:0->32 +305774:0->50 +305775:0->51 +305966:0->83 +305967:0->32 +305968:0->50 "
         "+305969:0->52"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << (c.changed ? " changed" : " untouched")
                                        << " refused " << c.refused);
        ResetProject();
        CardRecord& card = Card(0, 0);
        card.cardType = c.type;
        uint8_t* r = card.bytes();
        uint8_t* e = Extended(0, 0).bytes();
        r[29] = 0xCF, r[835] = 0x9A;              // flag bytes, low nibble kept
        r[43] = 0x5E, r[45] = 0x11, r[44] = 0x69; // 256 QAM, grid bits; 6,900 MS/s
        r[845] = 0x3D, r[847] = 0x68, r[846] = 0x75;
        r[37] = 0x60, r[38] = 0x30;   // 306,0 MHz
        r[849] = 0x40, r[850] = 0x31; // 314,0 MHz
        SetWord(e + 305372, 0x3220), SetWord(e + 305374, 0x6900), e[305376] = 0x4F;
        SetWord(e + 305378, 0x3300), SetWord(e + 305380, 0x6875), e[305382] = 0x22;
        for (int k = 0; k < 4; ++k)
            SetWord(e + 200 + 8 * k, uint16_t(0xA5A0 | (k == 1 ? 0x0B : k == 2 ? 0x05 : 0x02)));
        if (c.refused == 1) std::strcpy(card.programNameB, "Paket B");
        const std::vector<uint8_t> cardBefore(r, r + sizeof(CardRecord));
        const std::vector<uint8_t> extBefore(e, e + kExtendedRecordSize);
        testing_support::ScriptedMessageBoxes boxes;
        if (c.refused == 1)
            boxes.Expect("The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s");
        if (c.refused == 2) boxes.Expect("The entered output frequency is invalid!");
        Karte_Quad_SF_Output page;
        page.initialised = true;
        page.OnInitPage();
        page.OnSetActive();
        if (c.changed) {
            const auto& a1 = page.OutputControls(0);
            const auto& a2 = page.OutputControls(1);
            (a1.inverted->isChecked() ? a1.normal : a1.inverted)->setChecked(true);
            a1.frequency->setText(QStringLiteral("450,0"));
            a2.modulation->setCurrentIndex(1);
            a2.active->setChecked(!a2.active->isChecked());
            page.RfFilter(0)->setCurrentIndex(1 - page.RfFilter(0)->currentIndex());
            page.RfFilter(1)->setCurrentIndex(1 - page.RfFilter(1)->currentIndex());
            page.Grid(0)->setCurrentIndex(1);
            page.Grid(1)->setCurrentIndex(2);
            const auto& b2 = page.OutputControls(3);
            b2.inverted->setChecked(true);
            b2.active->setChecked(!b2.active->isChecked());
        }
        if (c.refused == 1) page.OutputControls(1).symbolRate->setEditText(QStringLiteral("9,999"));
        if (c.refused == 2) page.OutputControls(0).frequency->setText(QStringLiteral("900,0"));
        EXPECT_EQ(page.OnKillActive(), c.refused ? 0 : 1);
        boxes.Verify();
        EXPECT_EQ(Changes(cardBefore, r), c.card);
        EXPECT_EQ(Changes(extBefore, e), c.extended);
    }
}

// Each pair's grid shows the spacing of its outputs in the list the page
// has: with "Different output parameters" the wide raster follows the four
// plain entries. A chosen entry moves the pair's second output by it.
TEST_F(QuadSfOutputBytesTest, ChannelGridShowsEachPairsSpacing) {
    const struct {
        uint8_t options;
        int a, b; // the entries shown
        const char* aText;
        const char* bText;
    } cases[] = {{0, 3, 3, "8,00", "8,00"}, {kSetupDifferentOutputParameters, 5, 9, "8,00", "9,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.options));
        ResetProject();
        cardSetupOptions = c.options;
        Card(0, 0).cardType = 0x96;
        uint8_t* r = Card(0, 0).bytes();
        uint8_t* e = Extended(0, 0).bytes();
        r[37] = 0x30, r[36] = 0x60;   // A1 306,0 MHz
        r[849] = 0x31, r[848] = 0x40; // A2 314,0 MHz
        SetWord(e + 305372, 0x3220);  // B1 322,0 MHz
        SetWord(e + 305378, 0x3310);  // B2 331,0 MHz
        std::strcpy(Card(0, 0).outputChannel, "free");
        Karte_Quad_SF_Output page;
        page.initialised = true;
        page.OnInitPage();
        page.OnSetActive();
        EXPECT_EQ(page.Grid(0)->currentIndex(), c.a);
        EXPECT_EQ(page.Grid(0)->currentText(), c.aText);
        EXPECT_EQ(page.Grid(1)->currentIndex(), c.b);
        EXPECT_EQ(page.Grid(1)->currentText(), c.bText);
        if (c.options) {
            const int wide = page.Grid(0)->findText(QStringLiteral("8,25"));
            page.Grid(0)->setCurrentIndex(wide);
            Q_EMIT page.Grid(0)->activated(wide);
            EXPECT_EQ(page.OutputControls(1).frequency->text(), QStringLiteral("314,2"));
        }
    }
    cardSetupOptions = 0;
}

} // namespace
} // namespace unit_test
