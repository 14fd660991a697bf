// The twin-4 QAM sheet with its channel, options and KXP pages and the
// stream information, opened from the unit overview's rows and run against
// the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_d_twin4_page.h"
#include "cards/digital/karte_d_twin4_sheet.h"
#include "cards/digital/karte_d_twin4_si.h"
#include "cards/digital/karte_d_twin4_tree.h"
#include "link/card_sequences.h"
#include "platform/codepage.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/hostile_files.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tests/support/tree_clicks.h"
#include "tools/headend-sim/twin4_card.h"
#include "widgets/clabel.h"
#include "widgets/page_canvas.h"
#include "widgets/tree_ctrl_color.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace project;
namespace field = project::card_field;

namespace unit_test {
namespace {

using testing_support::ClickCheckBox;
using testing_support::ClickText;
using testing_support::DoubleClickCheckBox;
using testing_support::On;
using testing_support::RenderPicture;
using testing_support::TypedEntry;
using testing_support::WaitFor;

// One card of each type; the filter card 0x76 receives three services.
const char kTwin4Cards[] =
    "unit 1 model=0x6005\n"
    "  card 1 type=0x75 hw=1 sw=24\n"
    "  card 2 type=0x76 hw=1 sw=24\n"
    "  stream ids=0x0441,0x0001 fifo=10152 shares=512,256 mode=0x11,0x00\n"
    "  stream service=0x6D66 name=\"Das Erste HD\" pids=2/0x1388,27/0x1389,27/0x1389,4/0x138A\n"
    "  stream service=0x6D67 name=arte pids=2/0x1392,27/0x1393,27/0x1393,4/0x1394\n"
    "  stream pidsA=0x0000,0x0010,0x1388,0x1389,0x138A pidsB=0x0000,0x0010,0x0100,0x0101\n"
    "  card 3 type=0xF4 hw=1 sw=24\n"
    "  card 4 type=0xF7 hw=1 sw=24\n"
    "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class Twin4SheetTest : public testing_support::CardSheetTest<Karte_D_Twin4_Sheet> {
protected:
    Twin4SheetTest() : CardSheetTest(kTwin4Cards, "dialog189") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Karte_D_Twin4_Page_Tree::chooseFile = {};
    }
    void TearDown() override {
        // Escape leaves a card in configuration mode, and the mode is one
        // program-wide state: switch it off for the tests that follow.
        for (int slot = 0; slot < 4; ++slot)
            bus::SetCardConfigMode(0, slot, false, true);
        serviceControls = 0;
        cardSetupOptions = 0;
        Karte_D_Twin4_Page_Tree::chooseFile = {};
        printing::SetPrintDialogHandler({});
        CardSheetTest::TearDown();
    }
    void PlanRow(int row, const QString& type) {
        PlanRowApart(row, type);
        // The barker's lock identifiers, as the satellite database gives them.
        field::SetWord(Card(0, row), field::kLockTsIdB, 0x03F2);
        field::SetWord(Card(0, row), field::kLockOnIdB, 0x0001);
    }
    headend_sim::Card& SimCard(int slot) {
        headend_sim::Card* c = nullptr;
        sim_.Edit([&](headend_sim::Simulator& s) { c = &s.bus().UnitAt(1)->cards[size_t(slot)]; });
        return *c;
    }
    // What the simulated card answers to a read sub-command.
    QByteArray Answer(int slot, uint8_t sub, const QByteArray& data = {}) {
        QByteArray a;
        sim_.Edit([&](headend_sim::Simulator& s) {
            a = s.bus().UnitAt(1)->cards[size_t(slot)].classic.Answer(sub, data).value_or(QByteArray());
        });
        return a;
    }
    // Goes to the KXP page from a channel page; the stream information
    // opens and `inside` answers it.
    static void ToKxpPage(Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals,
                          std::function<void(Karte_D_Twin4_SI&)> inside = {}) {
        s.Tabs()->setCurrentIndex(0);
        EXPECT_TRUE(WaitFor([&] { return s.leftChannelPages == 1; }));
        const int before = modals.Answered();
        modals.Expect(QStringLiteral("dialog207"), [inside](QDialog* d) {
            if (inside) inside(*static_cast<Karte_D_Twin4_SI*>(d));
            if (d->isVisible()) d->reject();
        });
        s.Tabs()->setCurrentIndex(2);
        EXPECT_TRUE(WaitFor([&] { return modals.Answered() > before && s.Tree()->acknowledged == 0; }));
    }
};

TEST_F(Twin4SheetTest, PagesAndControlsByType) {
    const struct {
        int row;
        const char* type;
        const char* third;
        bool rfFilter, level, searchMode;
    } cases[] = {
        {0, "D-Twin4 75", "Options", false, false, false},
        {1, "D-Twin4 76", "KXP-Function", false, false, false},
        {2, "D-Twin4 F4", "KXP-Function", false, true, true},
        {3, "D-Twin4 F7", "KXP-Function", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        Open(c.row, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Parameters of the %1. Plug-in card").arg(c.row + 1));
            ASSERT_EQ(s.Tabs()->count(), 3);
            EXPECT_EQ(s.Tabs()->tabText(1), "Channel B");
            EXPECT_EQ(s.Tabs()->tabText(2), c.third);
            for (Karte_D_Twin4_Page* page : {s.PageA(), s.PageB()}) {
                EXPECT_EQ(page->rfFilter->isVisibleTo(page), c.rfFilter);
                EXPECT_EQ(page->level->isVisibleTo(page), c.level);
                EXPECT_EQ(page->searchMode->isEnabled(), c.searchMode);
                EXPECT_FALSE(page->grid->isVisibleTo(page));
            }
            EXPECT_FALSE(s.PageA()->tsId->isVisibleTo(s.PageA()));
            EXPECT_EQ(s.PageB()->tsId->text(), "1010  (03F2 hex)");
            EXPECT_EQ(s.PageB()->outputGroup->title(), "No RF-Output paramters!");
            for (QWidget* w :
                 {static_cast<QWidget*>(s.PageB()->active), static_cast<QWidget*>(s.PageB()->outputRate),
                  static_cast<QWidget*>(s.PageB()->modulation), static_cast<QWidget*>(s.PageB()->normal)})
                EXPECT_FALSE(w->isEnabled());
            const QString name = QString::fromLatin1(c.type).right(2);
            RenderPicture(&s, QStringLiteral("twin4-%1-channelA").arg(name));
            s.Tabs()->setCurrentIndex(1);
            RenderPicture(&s, QStringLiteral("twin4-%1-channelB").arg(name));
            if (c.row == 0) {
                s.Tabs()->setCurrentIndex(2);
                RenderPicture(&s, QStringLiteral("twin4-75-options"));
            } else {
                ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
                    if (c.row == 1) {
                        si.OnReadStreamInfo();
                        si.dropTree->expandAll();
                        RenderPicture(&si, QStringLiteral("twin4-stream-information"));
                    }
                });
                RenderPicture(&s, QStringLiteral("twin4-%1-kxp").arg(name));
            }
            s.reject();
        });
    }
}

// Program card on a filter card with every page changed: the simulated card
// keeps the lists, the CA descriptor, the barker SI settings, the lock
// identifiers and the record image as worked out by hand; Read card into an
// emptied record gives the same record back.
TEST_F(Twin4SheetTest, ProgramCardSendsEveryPageAndReadCardGivesItBack) {
    cardSetupOptions = 0x01; // OP-ID processing: the CA descriptor is edited
    serviceControls = 1;     // the code rates may be chosen
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        Karte_D_Twin4_Page& a = *s.PageA();
        a.modulation->setCurrentIndex(5); // 256 QAM
        a.outputRate->setCurrentIndex(a.outputRate->findText(QStringLiteral("5,175")));
        a.inverted->setChecked(true);
        a.viterbi->setCurrentIndex(3); // 3/4
        s.Tabs()->setCurrentIndex(1);
        s.PageB()->viterbi->setCurrentIndex(2); // 2/3
        ToKxpPage(s, modals);
        Karte_D_Twin4_Page_Tree& kxp = *s.Tree();
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("6d66")));
        On<QPushButton>(&kxp, 1499)->click();
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("1389")));
        On<QPushButton>(&kxp, 1619)->click();
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0100")));
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0200")));
        On<QPushButton>(&kxp, 1502)->click();
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0B00")));
        On<QPushButton>(&kxp, 1505)->click();
        EXPECT_EQ(kxp.passPids->itemText(0), "0100") << "the remapped PID passes";
        EXPECT_EQ(kxp.remapping->itemText(0), "0100 ==> 0200");
        EXPECT_TRUE(kxp.caGroup->isVisibleTo(&kxp));
        kxp.catProcessing->click();
        kxp.caSystemId->setText(QStringLiteral("0B00"));
        kxp.operatorId->setText(QStringLiteral("0001"));
        EXPECT_EQ(kxp.changed, 1);
        RenderPicture(&s, QStringLiteral("twin4-76-kxp-edited"));
        // The new PID 0x0200 of the remapping is not dropped from channel A.
        boxes.Expect("All Pass-Filters are not drop!", platform::IDYES);
        s.ProgramButton()->click();
        EXPECT_EQ(kxp.changed, 0);
        Close(s);
    });
    boxes.Verify();

    const struct {
        uint8_t sub;
        QByteArray request, answer;
    } lists[] = {
        {0x68, QByteArray("\x00", 1), QByteArray("\x00\x01\x6D\x66", 4)},         // service IDs
        {0x6A, QByteArray("\x00", 1), QByteArray("\x00\x01\x13\x89", 4)},         // drop PIDs
        {0x6A, QByteArray("\x80", 1), QByteArray("\x80\x01\x01\x00", 4)},         // barker pass PIDs
        {0x6C, QByteArray("\x80", 1), QByteArray("\x80\x01\x01\x00\x02\x00", 6)}, // barker remapping
        {0x74, QByteArray("\x00", 1), QByteArray("\x00\x01\x0B\x00", 4)},         // CA_system_IDs
        {0x44, {}, QByteArray("\x81\x0B\x00\x00\x01\x00\x00\x00\x00", 9)},        // CA descriptor
        {0x76, {}, QByteArray("\x00", 1)},                                        // barker SI flags
        {0x4A, {}, QByteArray("\x00\x00\x00\x00\x01\x03\xF2\x00\x01\x01", 10)},   // lock identifiers
    };
    for (const auto& l : lists)
        EXPECT_EQ(Answer(1, l.sub, l.request).toHex(' '), l.answer.toHex(' '))
            << "sub-command " << int(l.sub);
    const auto networkId = uint16_t(Header().networkId);
    EXPECT_EQ(Answer(1, 0x36).toHex(' '),
              QByteArray::fromHex(QStringLiteral("0000%1").arg(networkId, 4, 16, QLatin1Char('0')).toLatin1())
                  .toHex(' '));
    const std::array<uint8_t, 28> image = Stored(1);
    EXPECT_EQ(image[4] & 0x30, 0x20) << "channel A inverted and active";
    EXPECT_EQ(image[7], 0x34) << "code rate A";
    EXPECT_EQ(image[8], 0x50) << "256 QAM";
    EXPECT_EQ(image[9], 0x75) << "5,175 MS/s low byte";
    EXPECT_EQ(image[10], 0x51);
    EXPECT_EQ(image[17] & 0x30, 0x30) << "channel B off with the spectrum bit";
    EXPECT_EQ(image[20], 0x23) << "code rate B";

    const CardRecord programmed = Card(0, 1);
    std::memset(&Card(0, 1), 0, sizeof(CardRecord));
    ReadIntoEmptyRecord(1);
    const CardRecord& read = Card(0, 1);
    testing_support::ExpectSameAreas(read.bytes(), programmed.bytes(),
                                     {{26, 27, "type"},
                                      {40, 46, "input and output parameters A"},
                                      {262, 266, "CA descriptor"},
                                      {554, 558, "drop PIDs"},
                                      {620, 624, "service IDs"},
                                      {784, 788, "CA IDs"},
                                      {842, 845, "parameters B"},
                                      {1363, 1368, "barker SI and pass PIDs"},
                                      {1560, 1566, "barker remapping"}});
    EXPECT_EQ(read.bytes()[261] & 0x80, 0x80) << "CAT processing";
    EXPECT_EQ(field::Word(read, field::kLockTsIdA), 0x0441) << "the identifiers the card reports";
    EXPECT_EQ(field::Word(read, field::kLockOnIdA), 0x0001);
}

// The options page of 0x75: Add and Delete write the record at once, the
// eleventh PID is refused, Program PID-Filter sends both lists (bit 15 marks
// an entry in use) unless the user stops at the warning about a pass PID
// that is not dropped; Read card reads them back; an empty FIFO shows 0.
TEST_F(Twin4SheetTest, OptionListsOf75) {
    PlanRow(0, QStringLiteral("D-Twin4 75"));
    testing_support::ScriptedMessageBoxes boxes;
    Open(0, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        s.Tabs()->setCurrentIndex(2);
        Karte_D_Twin4_Page_Opt& o = *s.Options();
        EXPECT_EQ(o.dropList->currentText(), "none");
        for (const char* pid : {"1389", "100"}) {
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QString::fromLatin1(pid)));
            On<QPushButton>(&o, 1493)->click();
            o.dropList->hidePopup();
        }
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0100")));
        On<QPushButton>(&o, 1495)->click();
        o.passList->hidePopup();
        EXPECT_EQ(field::Word(Card(0, 0), 266), 0x9389) << "written at once";
        EXPECT_EQ(field::Word(Card(0, 0), 268), 0x8100);

        boxes.Expect("PID-Filter erfolgreich programmiert!", platform::IDOK, "Information");
        On<QPushButton>(&o, 1418)->click();
        boxes.Verify();
        EXPECT_EQ(Answer(0, 0x12, QByteArray(1, 0)).toHex(), "0093898100" + QByteArray(32, '0'));
        EXPECT_EQ(Answer(0, 0x12, QByteArray(1, char(0x80))).toHex(), "808100" + QByteArray(36, '0'));

        o.dropList->setCurrentIndex(1); // 0100
        On<QPushButton>(&o, 1494)->click();
        o.dropList->hidePopup();
        boxes.Expect("All Pass-Filters are not drop!\n\nContinue?", platform::IDNO, "PID-Filter Warning!");
        On<QPushButton>(&o, 1418)->click();
        boxes.Verify();
        EXPECT_EQ(Answer(0, 0x12, QByteArray(1, 0)).toHex(), "0093898100" + QByteArray(32, '0'))
            << "not sent";

        for (int i = 0; i < 10; ++i)
            field::SetWord(Card(0, 0), 266 + 2 * i, uint16_t(0x8000 | (0x20 + i)));
        o.ShowLists();
        boxes.Expect("Max. 10 PIDs possible!", platform::IDOK, "Information");
        On<QPushButton>(&o, 1493)->click();
        o.dropList->hidePopup();
        boxes.Verify();

        Card(0, 4).cardType = 0x75;
        Card(0, 5).cardType = 0x76;
        boxes.Expect("Shall the Drop- and Pass-Filter be taken over", platform::IDYES, "PID-Filter!");
        On<QPushButton>(&o, 1419)->click();
        boxes.Verify();
        EXPECT_EQ(std::memcmp(Card(0, 4).bytes() + 266, Card(0, 0).bytes() + 266, 20), 0);
        EXPECT_EQ(std::memcmp(Card(0, 4).bytes() + 1062, Card(0, 0).bytes() + 1062, 20), 0);
        EXPECT_EQ(field::Word(Card(0, 5), 266), 0) << "only cards of the same type";

        std::memset(Card(0, 0).bytes() + 266, 0, 20);
        s.ReadButton()->click();
        EXPECT_EQ(o.dropList->itemText(0), "1389");
        EXPECT_EQ(o.dropList->itemText(1), "0100");
        EXPECT_EQ(o.passList->itemText(0), "0100");

        On<QPushButton>(&o, 1417)->click();
        EXPECT_EQ(o.fillMax->text(), "0") << "no packet, not -1";
        EXPECT_TRUE(o.Measuring());
        s.Tabs()->setCurrentIndex(0);
        EXPECT_FALSE(o.Measuring()) << "leaving the page stops it";
        s.reject();
    });
    boxes.Verify();
}

// Close with a changed filter set offers to program the card and stays open;
// the next Close switches the configuration mode off. Escape leaves the card
// in configuration mode.
TEST_F(Twin4SheetTest, CloseAsksToTransmitAChangedFilterSet) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    const auto configMode = [&] {
        uint8_t mode = 0;
        sim_.Edit(
            [&](headend_sim::Simulator& sim) { mode = sim.bus().UnitAt(1)->cards[1].classic.configMode; });
        return mode;
    };
    // The mode is one program-wide state: start from "off" whatever ran before.
    ASSERT_EQ(bus::SetCardConfigMode(0, 1, false, true), 1);
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals);
        On<QPushButton>(s.Tree(), 1506)->click(); // Delete on "all" still counts as a change
        boxes.Expect("Transmit the Service-/ PID-Filter parameters  into the plug-in card?", platform::IDYES,
                     "Service-/ PID-Filter changed!");
        boxes.Expect("All Pass-Filters are not drop!", platform::IDYES);
        Close(s);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.Tree()->changed, 0);
        EXPECT_EQ(configMode(), 1);
        Close(s);
        EXPECT_FALSE(s.isVisible());
    });
    boxes.Verify();
    EXPECT_EQ(configMode(), 0);

    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs&) {
        s.ReadButton()->click();
        EXPECT_EQ(configMode(), 1);
        s.reject();
    });
    EXPECT_EQ(configMode(), 1) << "Escape leaves the mode on";
}

// A refused output symbol rate stops Program card before any telegram.
TEST_F(Twin4SheetTest, RefusedOutputRateSendsNothing) {
    PlanRow(2, QStringLiteral("D-Twin4 F4"));
    platform::SetFieldText(Card(0, 2).programNameA,
                           "Bouquet"); // a named output takes 1,000 to 7,500 MS/s only
    const std::array<uint8_t, 28> before = Stored(2);
    testing_support::ScriptedMessageBoxes boxes;
    Open(2, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs&) {
        s.PageA()->outputRate->setEditText(QStringLiteral("7,501"));
        boxes.Expect("The entered output symbol rate is invalid!");
        s.ProgramButton()->click();
        boxes.Expect("The entered output symbol rate is invalid!");
        Close(s);
        EXPECT_TRUE(s.isVisible());
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Stored(2), before);
    EXPECT_TRUE(Answer(2, 0x36).startsWith(QByteArray(4, 0))) << "no 0x35";
}

// With a static NIT the card first learns the network information of its
// source, unless the barker passes PID 0x0010: then 0x35 goes out with 0.
TEST_F(Twin4SheetTest, NetworkStepOfProgramCard) {
    const struct {
        bool barkerPassesNit;
        uint8_t nitBits; // 0x35: a PID 0x0010 dropped from channel A clears the NIT bits
        uint16_t tsId;   // lock identifier of channel A afterwards
    } cases[] = {{true, 0x00, 0x0000}, {false, 0x01, 0x0441}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barkerPassesNit);
        PlanRow(1, QStringLiteral("D-Twin4 76"));
        Header().nitOptions = 0x01;
        platform::SetFieldText(Card(0, 1).programNameA, "Das Erste");
        field::SetWord(Card(0, 1), field::kLockTsIdA, 0);
        field::SetWord(Card(0, 1), field::kPidPassList.count, c.barkerPassesNit ? 1 : 0);
        field::SetWord(Card(0, 1), field::kPidPassList.values, 0x0010);
        field::SetWord(Card(0, 1), field::kPidDropList.count, c.barkerPassesNit ? 1 : 0);
        field::SetWord(Card(0, 1), field::kPidDropList.values, 0x0010);
        testing_support::ScriptedMessageBoxes boxes;
        if (!c.barkerPassesNit) boxes.Expect("All Pass-Filters are not drop!", platform::IDYES);
        Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs&) {
            s.ProgramButton()->click();
            s.reject();
        });
        boxes.Verify();
        QByteArray frames;
        sim_.Edit(
            [&](headend_sim::Simulator& sim) { frames = sim.bus().UnitAt(1)->cards[1].classic.streamList; });
        const int sent = c.barkerPassesNit ? 0 : int(frames.size() / 20);
        EXPECT_EQ(uint8_t(Answer(1, 0x36)[0]), c.nitBits);
        EXPECT_EQ(uint8_t(Answer(1, 0x36)[1]), sent);
        EXPECT_EQ(field::Word(Card(0, 1), field::kLockTsIdA), c.tsId);
        Header().nitOptions = 0;
    }
}

// Arriving at the KXP page from a channel page opens the stream information
// once; its ticks are merged into the filter lists on Close, keeping the
// entries the card does not report, and the KXP page takes the change over.
TEST_F(Twin4SheetTest, StreamInformationTicksMergeIntoTheFilterLists) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    CardRecord& card = Card(0, 1);
    field::SetWord(card, field::kServiceFilterA.count, 1);
    field::SetWord(card, field::kServiceFilterA.values, 0x1234); // a service the card no longer reports
    field::SetWord(card, field::kPidPassList.count, 1);
    field::SetWord(card, field::kPidPassList.values, 0x0777);
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ASSERT_EQ(si.Services().size(), 2u);
            EXPECT_EQ(si.Services()[0].name, "Das Erste HD");
            ASSERT_EQ(si.Services()[1].pids.size(), 4u);
            EXPECT_EQ(si.Services()[1].pids[0].streamType, 256) << "PMT PID";
            EXPECT_EQ(si.Services()[1].pids[1].streamType, 257) << "PCR PID";
            ASSERT_EQ(si.PidsB().size(), 4u);
            ClickCheckBox(si.dropTree, si.Services()[1].item); // drop arte
            ClickCheckBox(si.passTree, si.PidsB()[2].item);    // pass 0x0100 ...
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0200")));
            si.OnPidRemapping(); // ... as 0x0200
            EXPECT_TRUE(WaitFor([&] { return si.changed == 1 && si.PidsB()[2].passed; }));
            EXPECT_TRUE(si.Services()[1].pids[3].dropped) << "the service's PIDs follow it";
            EXPECT_EQ(si.PidsB()[2].item->text(0), "PID (0x0100) ==> PID (0x0200)");
            RenderPicture(&si, QStringLiteral("twin4-stream-information-ticked"));
            si.accept();
        });
        EXPECT_EQ(s.Tree()->changed, 1);
        EXPECT_EQ(s.Tree()->services->itemText(0), "1234");
        EXPECT_EQ(s.Tree()->services->itemText(1), "6D67");
        // Staying on the page opens nothing; coming back from a channel page does.
        const int answered = modals.Answered();
        WaitFor([] { return false; }, 400);
        EXPECT_EQ(modals.Answered(), answered);
        ToKxpPage(s, modals);
        const struct {
            field::ListArea area;
            std::vector<uint16_t> values;
        } lists[] = {{field::kServiceFilterA, {0x1234, 0x6D67}}, // stored again from the sorted page
                     {field::kPidPassList, {0x0100, 0x0777}},
                     {field::kPidRemapBarker, {0x0100, 0x0200}},
                     {field::kPidDropList, {}}};
        for (const auto& l : lists) {
            const int stride = l.area.values == field::kPidRemapBarker.values ? 2 : 1;
            ASSERT_EQ(field::Word(card, l.area.count) * stride, int(l.values.size())) << l.area.count;
            for (size_t i = 0; i < l.values.size(); ++i)
                EXPECT_EQ(field::Word(card, l.area.values + 2 * int(i)), l.values[i]) << l.area.count;
        }
        s.reject();
    });
    // Cancel takes the merged lists back.
    EXPECT_EQ(field::Word(card, field::kServiceFilterA.count), 1);
    EXPECT_EQ(field::Word(card, field::kServiceFilterA.values), 0x1234);
    EXPECT_EQ(field::Word(card, field::kPidPassList.count), 1);
    EXPECT_EQ(field::Word(card, field::kPidPassList.values), 0x0777);
}

// A click on an item's check box toggles it once, whatever was clicked
// before, in both trees; a double click on a box toggles it once (its first
// click) and in the pass list opens the remapping, as a double click on the
// text does. A remapped barker PID chosen by its text is unticked by its box
// and loses its remapping.
TEST_F(Twin4SheetTest, StreamInformationBoxClicksToggleOnce) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ASSERT_EQ(si.PidsB().size(), 4u);
            ASSERT_EQ(si.Services().size(), 2u);
            const auto ticked = [](const QTreeWidgetItem* item) {
                return item->checkState(0) == Qt::Checked;
            };
            const struct {
                CTreeCtrlColor* tree;
                QTreeWidgetItem* item;
            } cases[] = {{si.passTree, si.PidsB()[3].item}, {si.dropTree, si.Services()[1].item}};
            for (const auto& k : cases) {
                SCOPED_TRACE(k.item->text(0).toStdString());
                ClickText(k.tree, k.item);
                EXPECT_FALSE(ticked(k.item));
                ClickCheckBox(k.tree, k.item);
                EXPECT_TRUE(ticked(k.item));
                EXPECT_EQ(k.tree->currentItem(), k.item);
                ClickCheckBox(k.tree, k.item);
                EXPECT_FALSE(ticked(k.item));
                const int answered = modals.Answered();
                if (k.tree == si.passTree)
                    modals.Expect(QStringLiteral("dialog136"), [](QDialog* d) { d->reject(); });
                DoubleClickCheckBox(k.tree, k.item);
                EXPECT_TRUE(ticked(k.item));
                EXPECT_EQ(modals.Answered(), answered + (k.tree == si.passTree ? 1 : 0));
            }
            EXPECT_EQ(si.PidsB()[3].item->text(0), "PID (0x0101)");

            QTreeWidgetItem* nit = si.PidsB()[1].item;
            ClickText(si.passTree, nit);
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0011")));
            On<QPushButton>(&si, 1598)->click();
            ASSERT_TRUE(WaitFor([&] { return si.PidsB()[1].remapped && si.PidsB()[1].passed; }));
            EXPECT_EQ(nit->text(0), "PID (0x0010) ==> PID (0x0011)");
            ClickCheckBox(si.passTree, nit);
            EXPECT_FALSE(ticked(nit));
            ASSERT_TRUE(WaitFor([&] { return !si.PidsB()[1].passed; }));
            EXPECT_FALSE(si.PidsB()[1].remapped);
            EXPECT_EQ(nit->text(0), "PID (0x0010)");
            si.reject();
        });
        s.reject();
    });
}

// A double click in the pass list below its items remaps the PID clicked
// last, and without one asks for it, as the button does.
TEST_F(Twin4SheetTest, StreamInformationDoubleClickBelowThePassList) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ASSERT_EQ(si.PidsB().size(), 4u);
            const QPoint below(si.passTree->viewport()->width() / 2, si.passTree->viewport()->height() - 4);
            ASSERT_EQ(si.passTree->itemAt(below), nullptr) << "the list fills the tree";
            {
                testing_support::ScriptedMessageBoxes boxes;
                boxes.Expect(QStringLiteral("Please select a PASS-PID!"));
                testing_support::DoubleClickAt(si.passTree, below);
                boxes.Verify();
            }
            ClickText(si.passTree, si.PidsB()[2].item);
            QTest::mouseMove(si.passTree->viewport(), below);
            WaitFor([] { return false; }, 200); // the caret ticks see the pointer off the items
            const int answered = modals.Answered();
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0200")));
            testing_support::DoubleClickAt(si.passTree, below);
            EXPECT_EQ(modals.Answered(), answered + 1);
            EXPECT_TRUE(si.PidsB()[2].remapped);
            EXPECT_EQ(si.PidsB()[2].item->text(0), "PID (0x0100) ==> PID (0x0200)");
            si.reject();
        });
        s.reject();
    });
}

// Counts above the tables' capacity stop at 128 services and 511 PIDs;
// "not ready" answers are waited out; names keep only the printable bytes
// of their own answer.
TEST_F(Twin4SheetTest, StreamInformationFromAnOverlongOrBusyCard) {
    sim_.Edit([](headend_sim::Simulator& sim) {
        headend_sim::Twin4Card& t = *sim.bus().UnitAt(1)->cards[1].twin4;
        t.services[0].name = QByteArray(40, 'L');
        t.services[1].name = QByteArray("\x01"
                                        "ar\x85te",
                                        6);
        t.announce[0] = 130;
        t.announce[1] = 0xFFFE;
        t.notReady = 2;
    });
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ASSERT_EQ(si.Services().size(), 128u);
            EXPECT_EQ(si.Services()[0].name, QByteArray(35, 'L'));
            EXPECT_EQ(si.Services()[1].name, "arte");
            EXPECT_EQ(si.Services()[2].name, "") << "nothing of the answers before";
            si.pidViewButton->click();
            EXPECT_EQ(si.PidsA().size(), 511u);
            si.reject();
        });
        s.reject();
    });
}

// "Set Service/PID-Filter" of the stream information asks the project's
// write password like the card's other filter programming: refused, nothing
// is sent.
TEST_F(Twin4SheetTest, StreamInformationSetFilterAsksTheWritePassword) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    Header().writePasswordSet = 1;
    std::memcpy(Header().writePassword, "\x01\x02\x03\x04\x05\x06", 7);
    writePasswordEntered = 0;
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ClickCheckBox(si.dropTree, si.Services()[0].item);
            modals.Expect(QStringLiteral("dialog201"), [](QDialog* d) { d->reject(); });
            On<QPushButton>(&si, 1596)->click();
            si.reject();
        });
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Answer(1, 0x68, QByteArray(1, 0)).toHex(), "0000") << "no service filter sent";
    Header().writePasswordSet = 0;
}

// The data rates: channel rate N x share / 1024 against the output capacity,
// the FIFO in per cent of 5400 packets.
TEST_F(Twin4SheetTest, StreamInformationDataRates) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    uint8_t* r = Card(0, 1).bytes();
    r[40] = 0x50; // 27,50 MS/s
    r[41] = 0x27;
    r[42] = 0x34; // 3/4
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        s.PageA()->modulation->setCurrentIndex(3); // 64 QAM
        s.PageA()->outputRate->setCurrentIndex(3); // 6,900
        ASSERT_EQ(s.StorePages(), 1);
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnMeasure();
            si.OnTimer114();
            // N = 27500 x 3/4 x 2 x 188/204 = 38014.7 kbit/s; with share 512 of
            // 1024 19007.4 kbit/s of C = 6900 x 6 x 188/204 = 38152.9 kbit/s.
            EXPECT_EQ(si.rates[0]->text(), "49.8%");
            EXPECT_EQ(si.rates[1]->text(), "19.007");
            EXPECT_EQ(si.fifoPercent->text(), "< 1.0%");
            EXPECT_EQ(si.fifoPackets->text(), "53");
            RenderPicture(&si, QStringLiteral("twin4-stream-information-rates"));
            si.OnMeasure();
            EXPECT_EQ(si.rates[0]->text(), "");
            si.reject();
        });
        s.reject();
    });
}

TEST(ModcodEfficiencyTest, BitsPerSymbolTimesCodeRate) {
    const struct {
        int modcod;
        double efficiency;
    } cases[] = {{0, 0}, {2, 0.667}, {4, 1.0}, {13, 2.0}, {28, 4.5}, {29, 0}, {31, 0.25}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ModcodEfficiency(c.modcod), c.efficiency) << c.modcod;
}

// The KXP page keeps its lists in a file and prints them: Save, Load (a
// damaged file is refused and changes nothing), a failed Save says so, and
// the printout lists every filter.
TEST_F(Twin4SheetTest, KxpPageSavesLoadsAndPrints) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    CardRecord& card = Card(0, 1);
    field::SetWord(card, field::kPidDropList.count, 1);
    field::SetWord(card, field::kPidDropList.values, 0x1389);
    field::SetWord(card, field::kPidPassList.count, 1);
    field::SetWord(card, field::kPidPassList.values, 0x0100);
    field::SetWord(card, field::kPidRemapBarker.count, 1);
    field::SetWord(card, field::kPidRemapBarker.values, 0x0100);
    field::SetWord(card, field::kPidRemapBarker.values + 2, 0x0200);
    platform::SetFieldText(card.programNameA, "Das Erste");
    platform::SetFieldText(Header().customerCity, "Springfield");
    const QString file = programDir_.filePath("filter.kxp");
    const QString damaged = programDir_.filePath("damaged.kxp");
    QString chosen;
    Karte_D_Twin4_Page_Tree::chooseFile = [&](bool, const QString&) { return chosen; };
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals);
        Karte_D_Twin4_Page_Tree& kxp = *s.Tree();
        chosen = file;
        boxes.Expect("KXP-Konfiguration saved successful!", platform::IDOK, "Information");
        kxp.OnSaveKxp();
        On<QPushButton>(&kxp, 1620)->click(); // the drop PID goes
        EXPECT_EQ(kxp.dropPids->currentText(), "none");
        boxes.Expect("KXP-Konfiguration loaded successful!", platform::IDOK, "Information");
        kxp.OnLoadKxp();
        EXPECT_EQ(kxp.dropPids->currentText(), "1389");

        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        bytes.replace(QByteArray("[PID_F_Nutz]\r\n\x01", 15), QByteArray("[PID_F_Nutz]\r\n\x21", 15));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        chosen = damaged;
        const CardRecord before = card;
        boxes.Expect("No valid KXP-configuration file!", platform::IDOK, "Information");
        kxp.OnLoadKxp();
        EXPECT_EQ(std::memcmp(&card, &before, sizeof card), 0);

        chosen = programDir_.path(); // a directory: the file cannot be written
        boxes.Expect("KXP-Konfiguration could not be saved!", platform::IDOK, "Information");
        kxp.OnSaveKxp();

        // A FIFO is refused with the writer's message, stays a FIFO, and no
        // success is reported.
        testing_support::HostileFiles hostile(programDir_.path());
        chosen = hostile.Fifo(QStringLiteral("pipe.kxp"));
        boxes.Expect(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file").arg(chosen),
                     platform::IDOK, "File Error!");
        hostile.Guarded([&] { kxp.OnSaveKxp(); });
        struct stat st = {};
        ASSERT_EQ(lstat(QFile::encodeName(chosen).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        if (QProcess::execute("pdftotext", {"-v"}) >= 0) {
            const QString pdf = programDir_.filePath("filter.pdf");
            printing::SetPrintDialogHandler([&](QPrinter& printer, printing::PrintChoice*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                printer.setPageSize(QPageSize(QPageSize::A4));
                return true;
            });
            kxp.OnPrint();
            QProcess text;
            text.start("pdftotext", {"-layout", pdf, "-"});
            ASSERT_TRUE(text.waitForFinished(20000));
            const QString page = QString::fromUtf8(text.readAllStandardOutput());
            for (const char* expected :
                 {"Service-/PID-Filter", "1. Unit / 2. Card / Channel",
                  "Das Erste / Channel:", "SI-Processing: on", "Service-Filter of channel A: none",
                  "Drop-Filter of channel A:", "0x1389", "Pass-Filter of channel B source:", "0x0100=>0x0200",
                  "Pass-Filter CA_System_ID (CAT): all", "Head End: Springfield", "Printed on"})
                EXPECT_TRUE(page.contains(QLatin1String(expected))) << expected << "\n" << page.toStdString();
            if (qEnvironmentVariableIsSet("TRIMVO_RENDER_DIR"))
                QProcess::execute(
                    "pdftoppm",
                    {"-png", "-r", "50", pdf, qEnvironmentVariable("TRIMVO_RENDER_DIR") + "/twin4-printout"});
        }
        s.reject();
    });
    boxes.Verify();
}

// Editing the KXP page's lists: no duplicates, the editor's limits, the
// placeholders, and a remapping whose PID the full pass list cannot take.
TEST_F(Twin4SheetTest, KxpListEditing) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    CardRecord& card = Card(0, 1);
    field::SetWord(card, field::kPidPassList.count, 32);
    for (int i = 0; i < 32; ++i)
        field::SetWord(card, field::kPidPassList.values + 2 * i, uint16_t(0x0400 + i));
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals);
        Karte_D_Twin4_Page_Tree& kxp = *s.Tree();
        for (int i = 0; i < 2; ++i) {
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("1389")));
            On<QPushButton>(&kxp, 1619)->click();
        }
        EXPECT_EQ(kxp.dropPids->count(), 1) << "the same PID twice";
        for (const char* id : {"0B00", "0500", "1800", "0100"}) {
            modals.Expect(QStringLiteral("dialog136"), TypedEntry(QString::fromLatin1(id)));
            On<QPushButton>(&kxp, 1505)->click();
        }
        EXPECT_EQ(kxp.caIds->itemText(0), "0100") << "kept sorted";
        boxes.Expect("Max. 4 IDs possible!", platform::IDOK, "Information");
        On<QPushButton>(&kxp, 1505)->click();
        kxp.caIds->hidePopup();
        boxes.Verify();
        for (int i = 0; i < 4; ++i)
            On<QPushButton>(&kxp, 1506)->click();
        EXPECT_EQ(kxp.caIds->currentText(), "all");
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0100")));
        modals.Expect(QStringLiteral("dialog136"), TypedEntry(QStringLiteral("0200")));
        boxes.Expect("Der Pass-Filter f\u00fcr das Remapping kann nicht gesetzt werden!", platform::IDOK,
                     QString::fromUtf8("Max. 32 Pass-Filter m\u00f6glich!"));
        On<QPushButton>(&kxp, 1502)->click();
        boxes.Verify();
        EXPECT_EQ(kxp.remapping->currentText(), "none");
        s.reject();
    });
}

// After "Reset card" two polls are skipped and the first notice of new
// stream information is answered with a service-list request; a later
// notice shows the label of the service view.
TEST_F(Twin4SheetTest, StreamInformationPollingAfterARestart) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    const auto setNewInfo = [&](bool on) {
        sim_.Edit([&](headend_sim::Simulator& sim) { sim.bus().UnitAt(1)->cards[1].twin4->newInfo = on; });
    };
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            boxes.Expect("All Plug-In cards of the actual Unit will be restarted!", platform::IDYES,
                         "Do card restart?");
            boxes.Expect("Die cards were restarted!", platform::IDOK, "Information");
            si.OnResetCard();
            EXPECT_EQ(SimCard(1).classic.restarts, 1);
            setNewInfo(true);
            si.OnTimer119();
            si.OnTimer119();
            EXPECT_EQ(si.skipTicks, 0);
            EXPECT_EQ(si.afterRestart, 1) << "the skipped polls asked nothing";
            si.OnTimer119();
            EXPECT_EQ(si.afterRestart, 0);
            EXPECT_EQ(si.newInfoAvailable, 0);
            EXPECT_FALSE(si.newInfoLabel->isVisibleTo(&si));
            setNewInfo(true);
            si.OnTimer119();
            EXPECT_EQ(si.newInfoAvailable, 1);
            EXPECT_TRUE(si.newInfoLabel->isVisibleTo(&si));
            si.reject();
        });
        s.reject();
    });
    boxes.Verify();
}

// A view switch whose reading fails leaves the service tree empty: the ticks
// served afterwards must not reach the items that went with it.
TEST_F(Twin4SheetTest, StreamInformationAfterAFailedViewSwitch) {
    PlanRow(1, QStringLiteral("D-Twin4 76"));
    const auto notReady = [&](int n) {
        sim_.Edit([n](headend_sim::Simulator& sim) { sim.bus().UnitAt(1)->cards[1].twin4->notReady = n; });
    };
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, [&](Karte_D_Twin4_Sheet& s, testing_support::ModalDialogs& modals) {
        ToKxpPage(s, modals, [&](Karte_D_Twin4_SI& si) {
            si.OnReadStreamInfo();
            ClickCheckBox(si.dropTree, si.Services()[0].pids[1].item); // the selected PID
            si.OnMeasure();
            notReady(1000);
            boxes.Expect("Please check the SAT-Signal of channel A source!", platform::IDOK,
                         "Bad SAT-Signal!");
            si.pidViewButton->click();
            boxes.Verify();
            notReady(0);
            si.OnTimer118();
            si.OnTimer114();
            EXPECT_EQ(si.dropTree->topLevelItemCount(), 0);
            EXPECT_EQ(si.selectedPidLabel->text(), "Selektierte PID:");
            si.reject();
        });
        s.reject();
    });
}

} // namespace
} // namespace unit_test
