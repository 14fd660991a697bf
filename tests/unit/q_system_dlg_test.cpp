/*
 * The tests operate the unit window Q_SystemDlg through its combo boxes, buttons and public calls,
 * then check what reached the global project data and, where a device takes part, what the
 * simulated head-end stored or received. A test typically starts the head-end, plans units and
 * cards in the project and only then asks for Window(), whose rows are filled from that data.
 * Controls are looked up by numeric object names. Message boxes and modal dialogs block the call
 * that opens them, so their answers are scripted before the action. The tests share state through
 * the project globals, so those that compare a plan with a read-back reset the project in between.
 */
#include "tests/unit/unit_fixture.h"

#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_program_list.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_system_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <functional>
#include <utility>

using namespace project;

namespace unit_test {
namespace {

// The gaps matter as much as the cards: unit 1 has slots 1 and 2 filled, unit 2 slots 1 and 4, and
// tests count on the other slots staying silent. The values come back in checks as well:
// firmware=1,0x23 as "Version 01.23" in the frame title and sw=30 as cardVersion 30.
const char kTwoQ8Units[] = "unit 1 model=0x6005 firmware=1,0x23\n"
                           "  card 1 type=0x70 hw=1 sw=30\n"
                           "  card 2 type=0x70 hw=1 sw=30\n"
                           "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n"
                           "unit 2 model=0x6005\n"
                           "  card 1 type=0x81 hw=1 sw=24\n"
                           "  card 4 type=0x52 hw=1 sw=17\n"
                           "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

// Reads a two-byte BCD number stored low byte first; low is the offset of the low byte. For 1744
// the record holds 0x44 at low and 0x17 at low + 1, and the high byte is passed first.
int Frequency(const CardRecord& card, std::size_t low) {
    return BcdBytesToInt(card.bytes()[low + 1], card.bytes()[low]);
}

// Goes through the unit types with one window, so rows that a larger unit showed have to disappear
// again for a smaller one, as in the step from W 16 with 8 rows to P1 with 1.
TEST_F(UnitOverviewTest, RowsFollowTheUnitType) {
    struct Case {
        uint8_t unitType;
        int rows;
        const char* device;
    } cases[] = {
        {kUnitTypeQ5, 5, "Q-5 Serie"}, {kUnitTypeQ8, 8, "Q-8"},          {kUnitTypeW16, 8, "W 16"},
        {kUnitTypeP1, 1, "P1"},        {kUnitTypeQ2Twin, 2, "Q-2 twin"}, {kUnitTypeExternal, 8, "External"},
        {7, 5, "Q-5 Serie"}, // unknown types show as the five-slot unit
    };
    for (const auto& c : cases) {
        PlanUnits(1, c.unitType);
        // PlanUnits changes only the project data; the window takes over the new type with
        // ShowUnit, which also sets identifiedSlotCount.
        Window().ShowUnit();
        EXPECT_EQ(identifiedSlotCount, c.rows);
        auto* device = Window().findChild<QComboBox*>(QStringLiteral("1061"));
        EXPECT_EQ(device->currentText(), c.device);
        // Goes through the full eight rows, so for P1 it also proves that rows 1 to 7 are hidden.
        // isHidden() reports the control's own state, whereas isVisible() would also depend on the
        // window being on the screen.
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(!Window().RowControls(r).cardType->isHidden(), r < c.rows) << c.device << " row " << r;
        const bool external = c.unitType == kUnitTypeExternal;
        EXPECT_EQ(Window().findChild<QPushButton*>(QStringLiteral("1099"))->isEnabled(), !external);
        EXPECT_EQ(Window().findChild<QPushButton*>(QStringLiteral("1098"))->isEnabled(), !external);
        // An external unit offers only "unknown" and the external card.
        if (external) {
            EXPECT_EQ(Window().RowControls(0).cardType->count(), 2);
        }
    }
}

// Filling the controls must not count as an edit. ShowUnit reports the value projectModified had
// before through projectUnchanged, and comparing the whole list {1, 0} also catches a signal that
// is missing or sent twice.
TEST_F(UnitOverviewTest, RedisplayRestoresTheModifiedFlag) {
    PlanUnits(1, kUnitTypeQ8);
    std::vector<int> restored;
    Window();
    QObject::connect(&Window(), &Q_SystemDlg::projectUnchanged,
                     [&](int before) { restored.push_back(before); });
    projectModified = 1;
    Window().ShowUnit();
    projectModified = 0;
    Window().ShowUnit();
    EXPECT_EQ(restored, (std::vector<int>{1, 0}));
}

// Follows one card from an empty slot through type, program and output channel, then uses a second
// card to provoke channel conflicts. The steps build on each other: the conflicts exist because
// row 1 already holds K 21 and K 22.
TEST_F(UnitOverviewTest, PlanTypesProgramsAndChannels) {
    PlanUnits(1, kUnitTypeQ8);
    int changes = 0;
    QObject::connect(&Window(), &Q_SystemDlg::projectChanged, [&] { ++changes; });
    const auto& row1 = Window().RowControls(0);
    Choose(row1.cardType, QStringLiteral("D-Twin 70"));
    EXPECT_EQ(Card(0, 0).cardType, 0x70);
    // Changing from no card to a QAM type sets 6.900 MS/s and '0' on both channels.
    EXPECT_EQ(Card(0, 0).area43, '0');
    EXPECT_EQ(Card(0, 0).bytes()[845], '0');
    // Index 1 is the upper BCD byte, so 0x69 stands for the 69 of 6900 kS/s.
    EXPECT_EQ(Card(0, 0).outputSymbolRateA[1], 0x69);
    // Digital programs of the unit's satellite, DVB-S packets only.
    QStringList offered;
    for (int i = 0; i < row1.programA->count(); ++i)
        offered << row1.programA->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Das Erste", "ZDFvision"}));
    EXPECT_TRUE(row1.programB->isEnabled());

    Choose(row1.programA, QStringLiteral("Das Erste"));
    // This is a reference into the project, not a copy, so the checks after later choices see the
    // record as it then stands.
    const CardRecord& card = Card(0, 0);
    EXPECT_STREQ(card.programNameA, "Das Erste");
    // Offset 27 is the low byte of the input frequency: 11494 - 9750 = 1744 is stored as 0x44 in
    // byte 27 and 0x17 in byte 28.
    EXPECT_EQ(Frequency(card, 27), 1744); // 11494 - 9750 MHz
    EXPECT_EQ(card.codeRateA, 0x56);
    EXPECT_EQ(card.inputSymbolRateA[1], 0x22); // 22000 kS/s
    // This pair is plain binary, low byte first, unlike the BCD frequencies: 1101 is 0x044D, so
    // byte 244 is 0x4D and byte 245 is 0x04.
    EXPECT_EQ(card.bytes()[244] | card.bytes()[245] << 8, 1101);
    EXPECT_STREQ(reinterpret_cast<const char*>(card.bytes() + 46), "Das Erste");

    // The text given is just the start of the list entry, which goes on after the slash. The
    // record takes the part before it, "K 21".
    Choose(row1.rfA, QStringLiteral("K 21 /"));
    EXPECT_STREQ(card.outputChannel, "K 21");
    // Output frequencies are in tenths of a MHz: 4740 is 474.0 MHz, and 4820 is 482.0 MHz, 80
    // tenths higher for channel B.
    EXPECT_EQ(Frequency(card, 36), 4740);  // centre column for the QAM types
    EXPECT_EQ(Frequency(card, 848), 4820); // channel B 8 MHz above
    EXPECT_STREQ(card.outputChannelB, "K 22");
    // The number of signals per choice is left open; the test asks merely that the edits were
    // announced.
    EXPECT_GT(changes, 0);

    // The twin's channel B occupies K 22: a second card there is questioned.
    const auto& row2 = Window().RowControls(1);
    Choose(row2.cardType, QStringLiteral("D-Twin 70"));
    testing_support::ScriptedMessageBoxes boxes;
    // Expect takes the text, the answer and the title. A part of the text is enough, as the
    // shorter calls further down show.
    boxes.Expect(
        "The output channel K 22 is already in use or\nis blocked by the use of a non adjacent channel "
        "card!\n\nAssign output channel?",
        platform::IDNO, "Error by the channel assignment!");
    // QByteArray copies the characters. A plain pointer would follow the record and make the
    // comparison below pass even if the refused channel had been stored.
    const QByteArray before(Card(0, 1).outputChannel);
    Choose(row2.rfA, QStringLiteral("K 22 /"));
    EXPECT_EQ(QByteArray(Card(0, 1).outputChannel), before);
    boxes.Verify();

    // Accepting a conflict brings a second question on whether to go on warning. Yes here keeps
    // the warnings on, which the S 41 step needs to be asked at all; the No given there sets
    // channelDuplicateWarnings to 0.
    boxes
        .Expect("The output channel K 22 is already in use", platform::IDYES,
                "Error by the channel assignment!")
        .Expect("Indicate further output channel duplicates?", platform::IDYES);
    Choose(row2.rfA, QStringLiteral("K 22 /"));
    boxes.Verify();
    EXPECT_STREQ(Card(0, 1).outputChannel, "K 22");

    // S 41 is free, but the twin's channel B would land on K 21.
    boxes
        .Expect("One output channel of the plug-in card is already in use or\nis blocked by the use of a non "
                "adjacent channel card!\n\nAssign output channel?",
                platform::IDYES, "Error by the channel assignment!")
        .Expect("Indicate further output channel duplicates?", platform::IDNO);
    Choose(row2.rfA, QStringLiteral("S 41 /"));
    boxes.Verify();
    EXPECT_STREQ(Card(0, 1).outputChannel, "S 41");
    EXPECT_EQ(channelDuplicateWarnings, 0);
    // With the warnings off the next conflict passes without a question.
    Choose(row2.rfA, QStringLiteral("K 21 /"));
    EXPECT_STREQ(Card(0, 1).outputChannel, "K 21");
}

// The search for duplicates covers the whole project, not just the displayed unit: the program
// sits in the third unit while the first is edited.
TEST_F(UnitOverviewTest, ProgramDuplicateIsQuestioned) {
    PlanUnits(3, kUnitTypeQ8);
    // Indices start at 0 but the message counts from 1, so Card(2, 2) becomes "the 3. card of the
    // 3. Base-unit". The record is written directly because the window's rows belong to another
    // unit.
    Card(2, 2).cardType = 0x70;
    std::strcpy(Card(2, 2).programNameA, "ZDFvision");
    const auto& row = Window().RowControls(0);
    Choose(row.cardType, QStringLiteral("D-Twin 70"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        "The program 'ZDFvision' is already transmitted\n\nby the 3. card of the 3. Base-unit!\n\nDo "
        "assign the program?",
        platform::IDNO, "Information!");
    Choose(row.programA, QStringLiteral("ZDFvision"));
    // After No the name stays empty, so the refused choice has not reached the record.
    EXPECT_STREQ(Card(0, 0).programNameA, "");
    boxes.Verify();
    // The same choice is made again, this time accepted. As with the channels, Yes is followed by
    // the question on further warnings.
    boxes.Expect("is already transmitted", platform::IDYES)
        .Expect("Indicate further program duplicates?", platform::IDYES);
    Choose(row.programA, QStringLiteral("ZDFvision"));
    EXPECT_STREQ(Card(0, 0).programNameA, "ZDFvision");
}

// A stored name that the satellite database lacks stays visible between question marks, is counted
// in m_missingNames and brings up a label. The record has to be filled before the first Window()
// call, since that call fills the rows from it.
TEST_F(UnitOverviewTest, MissingProgramNameIsMarked) {
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 0).cardType = 0x70;
    std::strcpy(Card(0, 0).programNameA, "Gone");
    std::strcpy(Card(0, 0).outputChannel, "K 21");
    projectIsNew = 0;
    const auto& row = Window().RowControls(0);
    EXPECT_EQ(row.programA->currentText(), "?Gone?");
    EXPECT_EQ(Window().m_missingNames, 1);
    EXPECT_FALSE(Window().findChild<QLabel*>(QStringLiteral("1856"))->isHidden());
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Some program names are missing in the satellite database!", platform::IDOK, "Information!");
    // OnTimer is called directly instead of waiting for a real timer. Two calls stand against one
    // scripted box.
    Window().OnTimer();
    Window().OnTimer(); // once per project
    boxes.Verify();
    // Choosing a known program takes the marked entry out of the list and brings the count from 1
    // back to 0.
    Choose(row.programA, QStringLiteral("Das Erste"));
    EXPECT_EQ(row.programA->findText(QStringLiteral("?Gone?")), -1);
    EXPECT_EQ(Window().m_missingNames, 0);
}

// The stored "das erste" has to select the database entry "Das Erste"; the combo shows the
// database's spelling, and the name does not count as missing.
TEST_F(UnitOverviewTest, StoredProgramNamesMatchWithoutCase) {
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 0).cardType = 0x70;
    std::strcpy(Card(0, 0).programNameA, "das erste");
    std::strcpy(Card(0, 0).outputChannel, "K 21");
    projectIsNew = 0;
    EXPECT_EQ(Window().RowControls(0).programA->currentText(), "Das Erste");
    EXPECT_EQ(Window().m_missingNames, 0);
}

// Choosing a card type makes the window propose an output channel in the combo box. The test
// covers the two moments at which that text has to reach the record: when the focus leaves the
// combo and when the window is closed.
TEST_F(UnitOverviewTest, ProposedOutputChannelIsStoredOnLeavingTheComboAndOnClose) {
    PlanUnits(1, kUnitTypeQ8);
    // Cuts the entry down to what the record holds: the text before the first " /", so an entry
    // starting "K 21 / " gives "K 21".
    auto proposal = [](const QComboBox* combo) {
        return combo->currentText().section(QStringLiteral(" /"), 0, 0);
    };
    const auto& row1 = Window().RowControls(0);
    Choose(row1.cardType, QStringLiteral("D-Twin 70"));
    ASSERT_GE(row1.rfA->currentIndex(), 0) << "a channel is proposed";
    // The focus event is built by hand and delivered synchronously, so the test needs neither a
    // visible window nor real keyboard focus, and the record can be checked right after.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(row1.rfA, &leave);
    EXPECT_EQ(QString::fromLatin1(Card(0, 0).outputChannel), proposal(row1.rfA));

    const auto& row2 = Window().RowControls(1);
    Choose(row2.cardType, QStringLiteral("D-Twin 70"));
    const QString second = proposal(row2.rfA);
    // With the field emptied, a channel found in the record after the click can only have been
    // written by closing.
    std::memset(Card(0, 1).outputChannel, 0, sizeof Card(0, 1).outputChannel); // not yet stored
    Window().findChild<QPushButton*>(QStringLiteral("1330"))->click();         // Close
    EXPECT_EQ(QString::fromLatin1(Card(0, 1).outputChannel), second);
    // The two cards must not be proposed the same channel.
    EXPECT_NE(second, QString::fromLatin1(Card(0, 0).outputChannel));
}

// Delivers Escape straight to the window, without regard to focus. sendEvent returns after the
// event was handled, so the caller can check the effect at once.
void PressEscape(QWidget& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

// The Close button and the window's close box have to do the same: store the row texts, hide the
// window and emit windowClosed exactly once. A busy window must refuse to close.
TEST_F(UnitOverviewTest, TheCloseBoxLeavesAsCloseDoes) {
    PlanUnits(1, kUnitTypeQ8);
    const std::pair<const char*, std::function<void(Q_SystemDlg&)>> ways[] = {
        {"Close", [](Q_SystemDlg& w) { w.findChild<QPushButton*>(QStringLiteral("1330"))->click(); }},
        {"close box", [](Q_SystemDlg& w) { EXPECT_TRUE(w.close()); }},
    };
    // The window object survives being closed, since its visibility is asked for afterwards, and
    // the second way opens it again with CreateModeless.
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        Q_SystemDlg& window = Window();
        window.CreateModeless();
        ASSERT_TRUE(window.isVisible());
        Choose(window.RowControls(0).cardType, QStringLiteral("D-Twin 70"));
        const QString channel = window.RowControls(0).rfA->currentText().section(QStringLiteral(" /"), 0, 0);
        std::memset(Card(0, 0).outputChannel, 0, sizeof Card(0, 0).outputChannel); // not yet stored
        int closed = 0;
        // The connection is kept so that it can be cut before the loop body ends: the lambda
        // refers to the local closed, and the window lives on into the next round. A later
        // windowClosed would otherwise write to a variable that is gone.
        const auto connection =
            QObject::connect(&window, &Q_SystemDlg::windowClosed, [&closed] { ++closed; });
        leave(window);
        QObject::disconnect(connection);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(QString::fromLatin1(Card(0, 0).outputChannel), channel) << "the row texts are stored";
    }
    // While a device operation runs the window stays.
    Q_SystemDlg& window = Window();
    window.CreateModeless();
    // m_busy stands in for a running device operation. Escape and close() are both tried, and
    // close() returns false when the close event is refused.
    window.m_busy = 1;
    PressEscape(window);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // With the flag still set the window would go on refusing to close.
    window.m_busy = 0;
}

// lnbPower has two readings: a letter for Q-5 and Q-2 twin, supply bits for Q-8 and W 16. Changing
// to a type of the other kind must put in that kind's default, 'A' or 0, because 'A' is 0x41 and
// would otherwise be read as set bits.
TEST_F(UnitOverviewTest, UnitTypeOfTheOtherSupplyKindStartsFromItsDefault) {
    PlanUnits(1, kUnitTypeQ5);
    Unit(0).lnbPower = 'A';
    auto* device = Window().findChild<QComboBox*>(QStringLiteral("1061"));
    Choose(device, QStringLiteral("Q-8"));
    EXPECT_EQ(Unit(0).lnbPower, 0) << "no letter among the supply bits";
    // A value other than the default is needed here, or keeping it could not be told from
    // resetting it to 0.
    Unit(0).lnbPower = 0x30;
    Choose(device, QStringLiteral("W 16"));
    EXPECT_EQ(Unit(0).lnbPower, 0x30) << "same kind: kept";
    Choose(device, QStringLiteral("Q-2 twin"));
    EXPECT_EQ(Unit(0).lnbPower, 'A');

    // The same when the identification finds another unit than planned.
    window_.reset();
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n"));
    // The plan says Q-5 with five rows, but model 0x6005 identifies itself as a Q-8 with eight.
    // That is why the box speaks of cards 6-8.
    PlanUnits(1, kUnitTypeQ5);
    Unit(0).lnbPower = 'A';
    Window().ShowUnit();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Q-8 identified!\n\nThe cards 6-8 will be enabled!");
    ASSERT_EQ(Window().IdentifyUnit(255), 1); // as the window's own buttons do
    boxes.Verify();
    EXPECT_EQ(Unit(0).unitType, kUnitTypeQ8);
    EXPECT_EQ(Unit(0).lnbPower, 0);
}

// A P1 has one slot, so changing to it from a Q-8 drops cards 2-8. The test refuses first and
// checks that nothing was lost, then accepts and checks that the data and the rows are gone.
TEST_F(UnitOverviewTest, DeviceTypeChangeAsksBeforeDroppingCards) {
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 0).cardType = 0x60;
    Card(0, 5).cardType = 0x70;
    std::strcpy(Card(0, 5).programNameA, "kept");
    auto* device = Window().findChild<QComboBox*>(QStringLiteral("1061"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Attention, the data of the cards 2-8 will be deleted!\n\nDo continue?", platform::IDNO,
                 "Possible loss of data!");
    Choose(device, QStringLiteral("P1"));
    EXPECT_EQ(Unit(0).unitType, kUnitTypeQ8);
    // When the question appears the combo box already shows "P1", so after No the window has to
    // put back the old text as well as leave the record alone.
    EXPECT_EQ(device->currentText(), "Q-8");
    EXPECT_EQ(Card(0, 5).cardType, 0x70);
    boxes.Verify();

    boxes.Expect("Attention, the data of the cards 2-8 will be deleted!", platform::IDYES);
    Choose(device, QStringLiteral("P1"));
    EXPECT_EQ(Unit(0).unitType, kUnitTypeP1);
    EXPECT_EQ(identifiedSlotCount, 1);
    EXPECT_EQ(Card(0, 5).cardType, 0);
    EXPECT_STREQ(Card(0, 5).programNameA, ""); // card 1 is of a type up to 0x70
    EXPECT_TRUE(Window().RowControls(1).cardType->isHidden());
}

// A full round trip: plan, program, compare with what the simulated cards hold, then forget the
// plan and read it back from the device.
TEST_F(UnitOverviewTest, ProgramUnitThenReadItBackIntoAnEmptyProject) {
    StartHeadEnd(QString::fromLatin1(kTwoQ8Units));
    PlanUnits(2, kUnitTypeQ8);
    PlanRowWith(0, QStringLiteral("D-Twin 70"), QStringLiteral("Das Erste"), QStringLiteral("K 21 /"));
    PlanRowWith(1, QStringLiteral("D-Twin 70"), QStringLiteral("ZDFvision"), QStringLiteral("K 23 /"));

    Window().ProgramUnit();
    // The busy flag has to be released when programming ends, or the window could no longer be
    // closed.
    EXPECT_EQ(Window().m_busy, 0);
    QByteArray stored[2];
    // The parameters are copied out inside Edit, so the comparisons below work on the test's own
    // data. UnitAt takes the bus address, while cards is indexed from 0.
    sim_.Edit([&](headend_sim::Simulator& s) {
        for (int k = 0; k < 2; ++k) {
            const auto& p = s.bus().UnitAt(1)->cards[size_t(k)].parameters;
            stored[k] = QByteArray(reinterpret_cast<const char*>(p.data()), int(p.size()));
        }
    });
    for (int k = 0; k < 2; ++k) {
        const uint8_t* b = Card(0, k).bytes();
        // The card's parameter block lines up with the record from byte 25 on: parameter 2 is
        // record byte 27, 3 is 28, 11 is 36 and 12 is 37.
        EXPECT_EQ(uint8_t(stored[k][2]), b[27]) << "input frequency of card " << k + 1;
        EXPECT_EQ(uint8_t(stored[k][3]), b[28]);
        EXPECT_EQ(uint8_t(stored[k][11]), b[36]) << "output frequency of card " << k + 1;
        EXPECT_EQ(uint8_t(stored[k][12]), b[37]);
    }
    // These are copies by value; references would show the emptied records after ResetProject and
    // the comparison would mean nothing.
    const CardRecord planned[2] = {Card(0, 0), Card(0, 1)};

    // A new project that knows only the unit's address reads the plan back.
    ResetProject();
    PlanUnits(2, kUnitTypeQ8);
    Window().ShowUnit();
    Window().ReadUnit();
    for (int k = 0; k < 2; ++k) {
        const CardRecord& card = Card(0, k);
        EXPECT_EQ(card.cardType, 0x70);
        EXPECT_EQ(Frequency(card, 27), Frequency(planned[k], 27));
        EXPECT_EQ(Frequency(card, 36), Frequency(planned[k], 36));
        EXPECT_STREQ(card.programNameA, planned[k].programNameA) << "named from the database";
        EXPECT_STREQ(card.outputChannel, planned[k].outputChannel);
        EXPECT_EQ(g_project.unitIdent[0].cards[k].cardVersion, 30);
    }
    EXPECT_EQ(Window().RowControls(0).cardType->currentText(), "D-Twin 70");
    EXPECT_EQ(Window().RowControls(1).programA->currentText(), "ZDFvision");
    EXPECT_TRUE(Window().RowControls(0).rfA->currentText().startsWith("K 21 / "));
    EXPECT_EQ(Window().findChild<QGroupBox*>(QStringLiteral("1402"))->title(), "Base-unit: Version 01.23");
}

// A planned card that does not answer must keep its record byte for byte, whether the user goes on
// or stops. ReadUnit is expected to ask about the planned slots 3 and 4, not about the equally
// empty but unplanned slots 5-8.
TEST_F(UnitOverviewTest, SilentCardKeepsItsPlannedRecord) {
    StartHeadEnd(QString::fromLatin1(kTwoQ8Units));
    PlanUnits(2, kUnitTypeQ8);
    // Slots 3 and 4 are planned but empty in the unit.
    PlanRowWith(2, QStringLiteral("D-Twin 70"), QStringLiteral("Das Erste"), QStringLiteral("K 30 /"));
    PlanRowWith(3, QStringLiteral("D-QAM 60"), QStringLiteral("ZDFvision"), QStringLiteral("S 25 /"));
    const CardRecord third = Card(0, 2);
    const CardRecord fourth = Card(0, 3);
    // If the planning had not reached the record, the comparisons below would just compare two
    // unplanned records, so the test stops here.
    ASSERT_STREQ(third.outputChannel, "K 30");

    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("This card is not addressable!\n\nContinue?", platform::IDYES, "3. Plug-in card")
        .Expect("This card is not addressable!\n\nContinue?", platform::IDYES, "4. Plug-in card");
    Window().ReadUnit();
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&Card(0, 2), &third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(&Card(0, 3), &fourth, sizeof fourth), 0);
    EXPECT_EQ(Card(0, 0).cardType, 0x70); // the cards that answered were read
    EXPECT_EQ(Window().RowControls(2).programA->currentText(), "Das Erste");

    // No ends the loop: the later slot keeps its plan too.
    boxes.Expect("This card is not addressable!", platform::IDNO, "3. Plug-in card");
    Window().ReadUnit();
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&Card(0, 2), &third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(&Card(0, 3), &fourth, sizeof fourth), 0);
}

// The four-channel modulator's sound-carrier pairs are the project's alone:
// its information block reports only the levels. A read keeps the pairs the
// installer chose, so that the next program sends them again.
TEST_F(UnitOverviewTest, ReadUnitKeepsTheSoundCarrierPairsOfTheFourChannelModulator) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n"
                                "  card 1 type=0x58 hw=0x40 sw=0x12\n"));
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 0).cardType = 0x58;
    // In the record each group is a level byte followed by four pair bytes: 396 and 397-400, then
    // 401 and 402-405. Block 0xA4 has the same layout from its byte 0, so block byte i belongs to
    // record byte 396 + i.
    const uint8_t pairs[2][4] = {{0x55, 0x57, 0x65, 0x67}, {0x65, 0x62, 0x55, 0x57}};
    std::memcpy(Card(0, 0).bytes() + 397, pairs[0], 4);
    std::memcpy(Card(0, 0).bytes() + 402, pairs[1], 4);
    // The card's block has levels 0x0A and 0x14 at bytes 0 and 5 and zeros in the pair positions.
    // A read that copied the whole block would wipe out the pairs planned above.
    sim_.Edit([](headend_sim::Simulator& s) {
        s.bus().UnitAt(1)->cards[0].classic.SetBlock(0xA4, QByteArray::fromHex("0a000000001400000000"));
    });
    Window().ShowUnit();
    Window().ReadUnit();
    const uint8_t* b = Card(0, 0).bytes();
    EXPECT_EQ(b[396], 0x0A) << "levels from the card";
    EXPECT_EQ(b[401], 0x14);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b + 397), 4).toHex().toStdString(), "55576567");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b + 402), 4).toHex().toStdString(), "65625557");

    Window().ProgramUnit();
    QByteArray block;
    // After programming, the pairs have to stand in the card's own block, at bytes 1-4 and 6-9, in
    // place of the zeros.
    sim_.Edit([&](headend_sim::Simulator& s) { block = s.bus().UnitAt(1)->cards[0].classic.Block(0xA4); });
    EXPECT_EQ(block.mid(1, 4).toHex().toStdString(), "55576567");
    EXPECT_EQ(block.mid(6, 4).toHex().toStdString(), "65625557");
}

// The unit that does not answer comes first in the project, so the test shows that the run goes on
// to the units after it.
TEST_F(UnitOverviewTest, ReadSystemReportsAUnitSwitchedOffAndGoesOn) {
    StartHeadEnd(QString::fromLatin1(kTwoQ8Units));
    PlanUnits(3, kUnitTypeQ8);
    // Project order and bus order differ on purpose: project unit 1 is the device at address 1 and
    // project unit 2 the one at address 2, which decides the card types expected below.
    Header().busAddress[0] = 3; // not on the bus
    Header().busAddress[1] = 1;
    Header().busAddress[2] = 2;
    Card(0, 0).cardType = 0x60;
    Window();
    testing_support::ScriptedMessageBoxes boxes;
    // Answering No leaves this unit as planned and moves on to the next.
    boxes.Expect("Device with bus address 3 does not reply!", platform::IDNO, "Interface Error!");
    Window().OnReadSystem();
    boxes.Verify();
    EXPECT_EQ(Card(0, 0).cardType, 0x60); // the silent unit keeps its plan
    EXPECT_EQ(Card(1, 0).cardType, 0x70);
    EXPECT_EQ(Card(1, 1).cardType, 0x70);
    EXPECT_EQ(Card(2, 0).cardType, 0x81);
    EXPECT_EQ(Card(2, 3).cardType, 0x52);
    // The run has to end on the unit that was displayed when it started.
    EXPECT_EQ(currentUnit, 0);
    EXPECT_EQ(Window().m_busy, 0);
}

// Reads just the card types of the current unit. With currentUnit at 1 that is the device at
// address 2, which has cards in slots 1 and 4.
TEST_F(UnitOverviewTest, ReadCardTypes) {
    StartHeadEnd(QString::fromLatin1(kTwoQ8Units));
    PlanUnits(2, kUnitTypeQ8);
    currentUnit = 1;
    Card(1, 2).cardType = 0x60; // planned, but the slot is empty
    Window();
    testing_support::ScriptedMessageBoxes boxes;
    // Every empty slot is reported; the user goes on each time.
    for (int slot : {2, 3, 5, 6, 7, 8})
        boxes.Expect("This card is not addressable!\n\nContinue?", platform::IDYES,
                     QStringLiteral("%1. Plug-in card").arg(slot));
    Window().OnReadCardTypes();
    boxes.Verify();
    EXPECT_EQ(Card(1, 0).cardType, 0x81);
    // Here an empty slot loses its planned type, 0x60 becoming 0, whereas ReadUnit keeps the plan
    // of a card that does not answer.
    EXPECT_EQ(Card(1, 2).cardType, 0);
    EXPECT_EQ(Card(1, 3).cardType, 0x52);
    EXPECT_EQ(Window().RowControls(3).cardType->currentText(), "ADR-Twin 52");
}

// Model 0x6008 identifies itself as a P1 with one slot while a Q-8 is planned. IdentifyUnit
// returns 0 when the user refuses and 1 when the work may go on.
TEST_F(UnitOverviewTest, IdentifyingASmallerUnitAsksBeforeDroppingRows) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6008\n  card 1 type=0x70\n"));
    PlanUnits(1, kUnitTypeQ8);
    Card(0, 0).cardType = 0x60; // up to 0x70: card 6 follows it
    Card(0, 5).cardType = 0x70;
    Card(0, 6).cardType = 0x70;
    Window();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        "Device type \"P1\" identified!\n\nThe inputs of the cards 2-8 will be deleted!\n\nContinue?",
        platform::IDNO, "Information");
    EXPECT_EQ(Window().IdentifyUnit(255), 0);
    EXPECT_EQ(Card(0, 5).cardType, 0x70);
    boxes.Expect("Device type \"P1\" identified!", platform::IDYES);
    EXPECT_EQ(Window().IdentifyUnit(255), 1);
    EXPECT_EQ(identifiedSlotCount, 1);
    EXPECT_EQ(progressFactor, 3);
    EXPECT_EQ(Card(0, 5).cardType, 0);
    EXPECT_EQ(Card(0, 6).cardType, 0);
    EXPECT_EQ(Unit(0).unitType, kUnitTypeP1);
    // Another unit of the same kind: no question, no layout change.
    PlanUnits(2, kUnitTypeQ8);
    // Gives the second unit the address of the one device on the bus, so identifying it finds the
    // P1 again.
    Header().busAddress[1] = 1;
    Window().ShowUnit();
    EXPECT_EQ(Window().IdentifyUnit(1), 1);
    // ShowUnit had set the count to 8 for the displayed Q-8. Identifying the other unit brings it
    // down to 1, yet the displayed unit keeps its type.
    EXPECT_EQ(identifiedSlotCount, 1);
    EXPECT_EQ(Unit(0).unitType, kUnitTypeQ8);
}

// The input settings open the dialog of the unit's type; what it stores
// reaches the rows' program lists and the frame.
TEST_F(UnitOverviewTest, InputSettingsReachTheProgramLists) {
    struct Case {
        uint8_t unitType;
        const char* dialog;
        int satelliteCombo; // input 1
    } cases[] = {{kUnitTypeQ8, "dialog178", 61262}, {kUnitTypeQ5, "dialog132", 1045}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Each case gets a new window and an emptied project, so the satellite chosen in the first
        // case cannot make the second one pass.
        window_.reset();
        ResetProject();
        PlanUnits(1, c.unitType);
        // With "open" as the satellite, the programs of Astra 19.2E must not be offered. The check
        // before the dialog proves that the entry found afterwards comes from the new setting.
        std::strcpy(Unit(0).satInputs[0].satelliteName, "open");
        const auto& row = Window().RowControls(0);
        Choose(row.cardType, QStringLiteral("D-Twin 70"));
        EXPECT_EQ(row.programA->findText(QStringLiteral("Das Erste")), -1);
        int changed = 0;
        QObject::connect(&Window(), &Q_SystemDlg::projectChanged, [&] { ++changed; });

        testing_support::ScriptedMessageBoxes boxes;
        if (c.unitType == kUnitTypeQ5)
            boxes.Expect(
                "The change of the LNC-Power will done,\n\n if the function 'Program unit' is executed!",
                platform::IDOK, "Information!");
        QString opened;
        testing_support::ModalDialogs modals;
        // The click does not return while the dialog is open, so the work inside it is handed over
        // beforehand as a callback that ends with accept().
        modals.Expect(QString::fromLatin1(c.dialog), [&](QDialog* dialog) {
            opened = dialog->objectName();
            auto* satellite = dialog->findChild<QComboBox*>(QString::number(c.satelliteCombo));
            if (satellite) {
                satellite->setCurrentIndex(satellite->findText(QStringLiteral("Astra 19.2E")));
                // setCurrentIndex() from code does not emit activated(), which Qt reserves for a
                // choice by the user, so it is sent by hand for the dialog to react.
                Q_EMIT satellite->activated(satellite->currentIndex());
            }
            if (auto* on = dialog->findChild<QRadioButton*>(QStringLiteral("1051"))) on->setChecked(true);
            dialog->accept();
        });
        Window().findChild<QPushButton*>(QStringLiteral("1097"))->click();
        boxes.Verify();
        EXPECT_EQ(opened, c.dialog);
        EXPECT_STREQ(Unit(0).satInputs[0].satelliteName, "Astra 19.2E");
        // The row is not touched after the dialog, so its program list must have been refilled by
        // the window itself.
        EXPECT_GE(row.programA->findText(QStringLiteral("Das Erste")), 0);
        EXPECT_GT(changed, 0);
    }
}

// A transmodulator's own steps: the TV norm of +45 and the settings blocks
// travel with Program unit and come back with Read unit, which takes the
// norm the card holds into +45 (and, on the DVB-T cards, into the dialog's
// +845 as well). (The satellite-to-PAL card's norm travels with its dialog
// only: Program unit sends it none.)
TEST_F(UnitOverviewTest, TransmodulatorOutputModeRoundTrip) {
    const struct {
        uint8_t type;
        int normAt;
        bool settingsBlocks;
    } cases[] = {{0x69, 45, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        window_.reset();
        sim_.Stop();
        // The type goes into the configuration as two hex digits, so 0x69 gives "type=0x69".
        StartHeadEnd(
            QStringLiteral("unit 1 model=0x6005\n  card 1 type=0x%1 hw=1 sw=20\n").arg(c.type, 2, 16));
        ResetProject();
        PlanUnits(1, kUnitTypeQ8);
        CardRecord& card = Card(0, 0);
        card.cardType = c.type;
        card.deviceParamsStored = 1;
        std::strcpy(card.outputChannel, "K 21");
        card.bytes()[c.normAt] = 0x01; // SECAM
        Window().ShowUnit();
        Window().ProgramUnit();
        if (c.settingsBlocks) {
            EXPECT_EQ(card.bytes()[1161], 1) << "the settings blocks were read from the card first";
        }
        uint8_t held = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            // The norm is taken from terrPal if the simulated card has that part, and from qpsk
            // otherwise.
            const headend_sim::Card& installed = s.bus().UnitAt(1)->cards[0];
            held = installed.terrPal ? installed.terrPal->tvNorm : installed.qpsk->tvNorm;
        });
        EXPECT_EQ(held, 0x01) << "the norm programmed";

        // Emptying the project removes the planned type and norm, so what is found after ReadUnit
        // has to come from the card.
        ResetProject();
        PlanUnits(1, kUnitTypeQ8);
        Window().ShowUnit();
        Window().ReadUnit();
        EXPECT_EQ(Card(0, 0).cardType, c.type);
        EXPECT_EQ(Card(0, 0).byte(card_field::kTvNorm), held);
        EXPECT_EQ(Card(0, 0).bytes()[845], held);
        if (c.settingsBlocks) {
            EXPECT_EQ(Card(0, 0).bytes()[1161], 1);
        }
    }
}

// What Program System sends to one card, in order: sub-commands by number,
// "id" for the card identification and "program" for the record.
QStringList SystemRunRequests(headend_sim::PtySimulator& sim, Q_SystemDlg& window, bool digital) {
    // Clearing the log drops the requests made before, so the list starts with this run.
    sim.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
    // The choice of what to program comes up for digital cards (0x70 and above): the head-end.
    testing_support::ModalDialogs modals;
    if (digital) modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); });
    EXPECT_EQ(window.ProgramSystem(255), 1);
    EXPECT_TRUE(modals.Done());
    QStringList out;
    sim.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& r : s.bus().Received()) {
            // Byte 4 of a request is the command. For 0xE7 byte 8 is the sub-command, which frames
            // of 8 bytes or fewer lack; it is written as two lower-case hex digits, 0xAA as "aa".
            // Other commands are left out of the list.
            const uint8_t command = uint8_t(r[4]);
            if (command == 0xE7 && r.size() > 8)
                out << QStringLiteral("%1").arg(uint8_t(r[8]), 2, 16, QLatin1Char('0'));
            else if (command == 0xE6)
                out << QStringLiteral("id");
            else if (command == 0x03)
                out << QStringLiteral("program");
        }
    });
    return out;
}

// Read unit takes the FM program cards in an order of its own, each block
// once: status and identification, the information block (its RF-level
// check identifies the multi-output card again), then, identified afresh,
// the program slots, their RDS data, the output blocks 3-8, the slot
// settings and the clock-time option byte.
TEST_F(UnitOverviewTest, ReadUnitTakesTheFmProgramCardsInTheirOrder) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\n"
                                "  card 1 type=0x80 hw=1 sw=0x30\n"
                                "  card 2 type=0xA2 hw=1 sw=0x11\n"));
    PlanUnits(1, kUnitTypeQ8);
    Window().ShowUnit();
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
    Window().ReadUnit();
    const auto repeated = [](const char* step, int times) {
        QStringList out;
        for (int i = 0; i < times; ++i)
            out << QString::fromLatin1(step);
        return out;
    };
    // Builds the part that depends on the number of program slots. With 8 slots it is 8 + 8 + 1 +
    // 8 + 1 = 26 requests, with 4 slots 14.
    const auto programs = [&](int slots) {
        return repeated("04", slots) + repeated("26", slots) + QStringList{"00"} + repeated("22", slots) +
               QStringList{"a2"};
    };
    // With the steps in front, the first card expects 6 + 26 = 32 requests and the second 5 + 14 =
    // 19. The first has one "id" more before "a4".
    const QStringList expected[2] = {QStringList{"record", "status", "id", "id", "a4", "id"} + programs(8),
                                     QStringList{"record", "status", "id", "a4", "id"} + programs(4)};
    QStringList sent[2];
    sim_.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& r : s.bus().Received()) {
            if (r.size() < 8) continue;
            // Byte 6 holds the slot counted from 1. Requests for other values are skipped, and the
            // two cards are sorted into separate lists so that each order can be checked by
            // itself.
            const int slot = uint8_t(r[6]) - 1;
            if (slot < 0 || slot > 1) continue;
            const uint8_t command = uint8_t(r[4]);
            // Collecting starts with a card's first record request; while its list is still empty,
            // earlier requests such as an identification are passed over.
            if (command == 0x00)
                sent[slot] << QStringLiteral("record");
            else if (sent[slot].isEmpty())
                continue;
            else if (command == 0xE8)
                sent[slot] << QStringLiteral("status");
            else if (command == 0xE6)
                sent[slot] << QStringLiteral("id");
            else if (command == 0xE7 && r.size() > 8)
                sent[slot] << QStringLiteral("%1").arg(uint8_t(r[8]), 2, 16, QLatin1Char('0'));
        }
    });
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(sent[slot].join(u' ').toStdString(), expected[slot].join(u' ').toStdString());
    EXPECT_EQ(Card(0, 0).cardType, 0x80);
    EXPECT_EQ(Card(0, 1).cardType, 0xA2);
}

// The network's transport-stream list (0x37 frames, then their count with
// 0x35) goes to the QAM cards only for a static cable NIT: while the bus
// controller builds the NIT (bit 3, as in the demo head-end's 0x89) Program
// unit and Program System send none, and 0x35 counts 0.
TEST_F(UnitOverviewTest, TransportStreamListOnlyForAStaticCableNit) {
    StartHeadEnd(QString::fromLatin1(kTwoQ8Units));
    PlanUnits(1, kUnitTypeQ8);
    // Each row names one program, which makes two named output streams in the network. Each card
    // receives the complete list, hence the 2 in the static case.
    PlanRowWith(0, QStringLiteral("D-Twin 70"), QStringLiteral("Das Erste"), QStringLiteral("K 21 /"));
    PlanRowWith(1, QStringLiteral("D-Twin 70"), QStringLiteral("ZDFvision"), QStringLiteral("K 23 /"));
    const struct {
        uint8_t nit;
        bool system;
        // 0x89 is binary 1000 1001 with bit 3 set, so the count is 0; 0x01 has the bit clear and
        // the list is sent.
        int lists; // 0x37 frames for each card: one per named output stream
    } cases[] = {{0x89, false, 0}, {0x89, true, 0}, {0x01, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "nitOptions " << int(c.nit) << (c.system ? " system" : " unit"));
        Header().nitOptions = c.nit;
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        testing_support::ScriptedMessageBoxes boxes;
        testing_support::ModalDialogs modals;
        if (c.system) {
            modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); });
            EXPECT_EQ(Window().ProgramSystem(255), 1);
        } else {
            // The question about the cable NIT is expected just for the static setting; No lets
            // programming go on with the value as it is.
            if (c.nit == 0x01) boxes.Expect(QStringLiteral("option 'Generate CABLE-NIT'"), platform::IDNO);
            Window().ProgramUnit();
        }
        EXPECT_TRUE(modals.Done());
        boxes.Verify();
        // The counts start at -1 so that a 0x35 request reporting 0 can be told from no such
        // request at all.
        int lists[2] = {}, counts[2] = {-1, -1};
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received()) {
                // Frames shorter than 11 bytes are passed over because the count is read from byte
                // 10.
                if (r.size() < 11 || uint8_t(r[4]) != 0xE7) continue;
                const int slot = uint8_t(r[6]) - 1;
                if (slot < 0 || slot > 1) continue;
                if (uint8_t(r[8]) == 0x37) ++lists[slot];
                // A 0x35 request counts only if it also carries the NIT options of this case in
                // byte 9, so a wrong value there leaves the -1 and fails the check.
                if (uint8_t(r[8]) == 0x35 && uint8_t(r[9]) == c.nit) counts[slot] = uint8_t(r[10]);
            }
        });
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(lists[slot], c.lists) << "card " << slot + 1;
            EXPECT_EQ(counts[slot], c.lists) << "card " << slot + 1;
        }
    }
    Header().nitOptions = 0;
}

// Checks the order of requests per card family without fixing the whole sequence: each case names
// the steps that must come, where others are not allowed and which must not come at all.
TEST_F(UnitOverviewTest, ProgramSystemFollowsEachFamilysOrder) {
    struct Case {
        uint8_t type;
        QStringList inOrder;        // these, in this order
        QStringList notBeforeFirst; // none of these before the first of them
        QStringList notBetween;     // none of these between the first and the record
        QStringList never;
    } cases[] = {
        // Channel A's TV norm, then the sound block (read the first time);
        // neither channel B nor option blocks.
        {0x5B, {"21", "aa", "ab", "program"}, {}, {}, {"id", "a1", "22", "24", "23", "25"}},
        // Its own two channels, but none of the QAM family's network steps.
        {0x75, {"13", "13", "program"}, {}, {"id"}, {"35", "36"}},
        // The TV norm, then the option blocks, read from the card the first
        // time (none written), then the identification.
        {0x69, {"21", "22", "24", "id", "program"}, {}, {}, {"23", "25"}},
    };
    for (const Case& c : cases) {
        window_.reset();
        sim_.Stop();
        StartHeadEnd(
            QStringLiteral("unit 1 model=0x6005\n  card 1 type=0x%1 hw=1 sw=30\n").arg(c.type, 2, 16));
        ResetProject();
        PlanUnits(1, kUnitTypeQ8);
        Card(0, 0).cardType = c.type;
        Card(0, 0).deviceParamsStored = 1;
        std::strcpy(Card(0, 0).outputChannel, "K 21");
        Window().ShowUnit();
        // Types from 0x70 on bring up the selection dialog, so it is scripted for 0x75 but not for
        // 0x5B and 0x69.
        const QStringList sent = SystemRunRequests(sim_, Window(), c.type >= 0x70);
        const std::string trace =
            QStringLiteral("%1: ").arg(c.type, 2, 16).toStdString() + sent.join(u' ').toStdString();
        qsizetype from = 0;
        for (const QString& step : c.inOrder) {
            // Each search starts behind the previous hit, so a step listed twice needs two
            // requests: in "13 13 program" the hits are 0, 1 and 2. After a miss the position
            // stays, and the remaining steps are still checked.
            const qsizetype at = sent.indexOf(step, from);
            EXPECT_GE(at, 0) << step.toStdString() << " missing or out of order in " << trace;
            if (at >= 0) from = at + 1;
        }
        const qsizetype first = sent.indexOf(c.inOrder.front());
        const qsizetype record = sent.indexOf(QStringLiteral("program"), first);
        for (const QString& step : c.notBeforeFirst) {
            const qsizetype at = sent.indexOf(step);
            EXPECT_TRUE(at < 0 || at > first) << step.toStdString() << " too early in " << trace;
        }
        // The search begins at the first step, so an earlier occurrence is allowed, as is one
        // after the record; a hit between the two fails.
        for (const QString& step : c.notBetween) {
            const qsizetype at = sent.indexOf(step, first);
            EXPECT_TRUE(at < 0 || at > record) << step.toStdString() << " in " << trace;
        }
        for (const QString& step : c.never)
            EXPECT_LT(sent.indexOf(step), 0) << step.toStdString() << " in " << trace;
    }
}

} // namespace
} // namespace unit_test
