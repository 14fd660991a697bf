/*
 * Checks which menu and toolbar commands are enabled, checked and how they are worded, first as a
 * plain function of a state, then on a real main frame, and runs several commands to their effect.
 * The frame tests write the global project data, call openMenus() so that the actions take over
 * that state, and then read or trigger an action. Data changed after openMenus() need not show in
 * the actions until the menus are refreshed. Message boxes are scripted before the command that
 * raises them, since the command waits for the answer.
 */
#include "app/command_rules.h"
#include "app/main_frame.h"
#include "platform/messagebox.h"
#include "project/channel_list_export.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "unit/q_system_dlg.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// One expected row. `checked` is compared in every row, so leaving it out states that the command
// has no check state at all, which differs from false. A null `text` is different: it means the
// wording is not compared.
struct Expect {
    int id;
    bool enabled;
    std::optional<bool> checked = std::nullopt;
    const char* text = nullptr;
};

// Sets just the four controller fields; the rest keep the defaults of CommandState, so such a case
// differs from the empty project in nothing else.
CommandState Controller(int type, int modem, bool present, bool session) {
    CommandState s;
    s.controllerType = type;
    s.modemType = modem;
    s.busControllerPresent = present;
    s.sessionOpen = session;
    return s;
}

TEST(CommandRulesTest, StatesGiveTheEnabledCheckedAndTextOfEachRuledCommand) {
    CommandState twoUnits;
    twoUnits.unitCount = 2;
    // The flags count units from 1 while kUnitDisplay counts from 0: flag 2 belongs to
    // kUnitDisplay[1], the item expected to be checked in the case with two units.
    twoUnits.displayFlags[2] = 1;
    CommandState imported;
    imported.importedProject = true;
    imported.importedSatDatabaseActive = true;
    CommandState windows;
    windows.channelOverviewShown = true;
    windows.remoteWindowShown = true;

    // Each case lists just the commands its state is about. With two units, items 0 and 1 are
    // enabled and 2 and 19 are not, yet item 0 is enabled in an empty project too. Enabled and
    // checked are independent: with the windows shown, RemoteProgramming is checked although it is
    // disabled.
    const struct Case {
        const char* name;
        CommandState state;
        std::vector<Expect> expect;
    } cases[] = {
        {"empty project",
         CommandState{},
         {{cmd::kUnitDisplay[0], true, false},
          {cmd::kUnitDisplay[1], false, false},
          {cmd::TransmitProject, false},
          {cmd::Login, false, std::nullopt, "ZL 4 Log&in"},
          {cmd::Logout, false, std::nullopt, "ZL 4 Logout"},
          {cmd::ControllerConfig, false},
          {cmd::RemoteProgramming, false, false},
          {cmd::EditImportedAnalog, false},
          {cmd::EditImportedDigital, false},
          {cmd::Activation, false, std::nullopt, "Activate imported satellite database!"},
          {cmd::ChannelOverview, true, false},
          {cmd::BusAddressUnits, true},
          {cmd::ImportUnknown, true}}},
        {"two units, the second shown",
         twoUnits,
         {{cmd::kUnitDisplay[0], true, false},
          {cmd::kUnitDisplay[1], true, true},
          {cmd::kUnitDisplay[2], false, false},
          {cmd::kUnitDisplay[19], false, false}}},
        {"ZL 4 without session",
         Controller(3, 0, true, false),
         {{cmd::TransmitProject, true},
          {cmd::Login, true, std::nullopt, "ZL 4 Log&in"},
          {cmd::Logout, false},
          {cmd::ControllerConfig, true},
          {cmd::RemoteProgramming, false, false}}},
        {"ZL 4 with session",
         Controller(3, 0, true, true),
         {{cmd::Login, false}, {cmd::Logout, true, std::nullopt, "ZL 4 Logout"}}},
        {"ZL 4 planned but not present",
         Controller(3, 0, false, false),
         {{cmd::TransmitProject, true}, {cmd::Login, false}, {cmd::ControllerConfig, false}}},
        {"IP gateway",
         Controller(2, 2, true, false),
         {{cmd::TransmitProject, false},
          {cmd::Login, true, std::nullopt, "IP-Gateway Login"},
          {cmd::Logout, false, std::nullopt, "IP-Gateway Logout"},
          {cmd::RemoteProgramming, false, false}}},
        {"IP gateway with session",
         Controller(2, 2, true, true),
         {{cmd::Login, false, std::nullopt, "IP-Gateway Login"},
          {cmd::Logout, true, std::nullopt, "IP-Gateway Logout"}}},
        {"controller by modem",
         Controller(2, 1, true, false),
         {{cmd::Login, false, std::nullopt, "ZL 4 Log&in"}, {cmd::RemoteProgramming, true, false}}},
        {"imported project with its databases active",
         imported,
         {{cmd::EditImportedAnalog, true},
          {cmd::EditImportedDigital, true},
          {cmd::Activation, true, std::nullopt, "Activate local satellite database!"}}},
        {"windows shown",
         windows,
         {{cmd::ChannelOverview, true, true}, {cmd::RemoteProgramming, false, true}}},
    };
    for (const Case& c : cases) {
        for (const Expect& e : c.expect) {
            // Names the case and the command in a failure message, as the checks below are the
            // same lines for all rows.
            SCOPED_TRACE(testing::Message() << c.name << ", command " << e.id);
            const CommandUi ui = CommandUiFor(e.id, c.state);
            EXPECT_EQ(ui.enabled, e.enabled);
            EXPECT_EQ(ui.checked, e.checked);
            if (e.text) {
                EXPECT_EQ(ui.text, QString::fromUtf8(e.text));
            }
        }
    }
}

// Adds to the frame fixture the clearing of the globals these tests set. They outlive the frame,
// so a flag left on would change the menu states of a later test.
struct FrameCommandsTest : frame_test::OpenMainFrameTest {
    void TearDown() override {
        OpenMainFrameTest::TearDown();
        displayFlags.fill(0);
        importedProject = 0;
        importedSatDatabaseActive = 0;
        enduranceTestEnabled = 0;
        replacementTestEnabled = 0;
        traceEnabled = 0;
    }
    // What opening a menu does: the items follow the state.
    void openMenus() {
        // Emitting the signal runs the connected refresh code without putting a menu on the
        // screen, where a popup could grab the input. findChildren searches recursively, so
        // submenus are refreshed as well.
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>())
            Q_EMIT menu->aboutToShow();
    }
};

TEST_F(FrameCommandsTest, MenuItemsFollowTheStateAndUnbuiltWindowsStayDisabled) {
    Header().unitCount = 2;
    Header().busControllerPresent = 1;
    // Controller type 2 with modem type 2 is the pair that the rules above word as an IP gateway.
    // A present controller without a session then gives an enabled Login and a disabled
    // TransmitProject.
    BusController().controllerType = 2;
    BusController().modemType = 2;
    displayFlags[2] = 1;
    importedProject = 1;
    // Set by hand, without opening the window: the check mark is taken from this flag.
    frame->channelOverviewShown = 1;
    openMenus();

    EXPECT_TRUE(frame->action(cmd::kUnitDisplay[1])->isEnabled());
    EXPECT_TRUE(frame->action(cmd::kUnitDisplay[1])->isChecked());
    EXPECT_FALSE(frame->action(cmd::kUnitDisplay[2])->isEnabled());
    EXPECT_FALSE(frame->action(cmd::kUnitDisplay[0])->isChecked());
    EXPECT_EQ(frame->action(cmd::Login)->text(), QStringLiteral("IP-Gateway Login"));
    EXPECT_TRUE(frame->action(cmd::Login)->isEnabled());
    EXPECT_FALSE(frame->action(cmd::TransmitProject)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::EditImportedDigital)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::Activation)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::ChannelOverview)->isChecked());
    EXPECT_TRUE(frame->action(cmd::ChannelOverview)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::Print)->isEnabled());

    const QString renderDir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (!renderDir.isEmpty()) {
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>()) {
            // These menus have not been shown, so they get their size here before they are drawn
            // into a picture.
            menu->adjustSize();
            menu->grab().save(renderDir +
                              QStringLiteral("/menu-%1.png").arg(QString(menu->title()).remove(u'&')));
        }
    }

    // Every command of the menu, the toolbar, the keys and the hidden ones has its item.
    for (int id : {32779, 32776, 32777, 32778, 32917, 32920, 32806, 57665, 32824, 32811, 32864, 32825, 32878,
                   32883, 32879, 32877, 32880, 32862, 32780, 32781, 32895, 32874, 32875, 32876, 32815, 32826,
                   32860, 32859, 32865, 32823, 32773, 32797, 59392, 59393, 32902, 57670, 57664, 32782, 32783,
                   32785, 32820, 32821, 32870, 32866, 32867, 32868, 32869, 32871, 32881})
        EXPECT_NE(frame->action(id), nullptr) << id;
}

// Goes the way of assistive technology: from the action to its toolbar button, to the button's
// accessible interface, and to the toggle offered there. Triggering the QAction directly would
// pass even if the button offered no such toggle.
TEST_F(FrameCommandsTest, ToolBarTogglesWorkFromAScreenReader) {
    Header().unitCount = 2;
    // Makes the second unit's action follow the unit count of 2; a disabled action would ignore
    // the toggle.
    openMenus();
    auto* bar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(frame->action(cmd::kUnitDisplay[1]));
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents(); // a screen reader's request arrives as an event as well
    ASSERT_NE(frame->unitWindow(), nullptr) << "the toggle opens the overview as a click does";
    // Units are counted from 0 here, so the second display button selects unit 1.
    EXPECT_EQ(currentUnit, 1);
    EXPECT_TRUE(frame->unitWindow()->isVisible());
}

TEST_F(FrameCommandsTest, ActivationSwitchesDatabasesAndItsText) {
    importedProject = 1;
    openMenus();
    QAction* activation = frame->action(cmd::Activation);
    EXPECT_EQ(activation->text(), QStringLiteral("Activate imported satellite database!"));
    // The menus are not opened again after this, so the new wording checked below must come from
    // the command itself.
    activation->trigger();
    EXPECT_EQ(importedSatDatabaseActive, 1);
    EXPECT_EQ(activation->text(), QStringLiteral("Activate local satellite database!"));
    activation->trigger();
    EXPECT_EQ(importedSatDatabaseActive, 0);
}

// The endurance test is a toggle that takes the trace with it both ways: on together at the first
// trigger, off together at the second.
TEST_F(FrameCommandsTest, HiddenTestCommands) {
    frame->action(cmd::EnduranceTest)->trigger();
    EXPECT_EQ(enduranceTestEnabled, 1);
    EXPECT_EQ(traceEnabled, 1);
    frame->action(cmd::EnduranceTest)->trigger();
    EXPECT_EQ(enduranceTestEnabled, 0);
    EXPECT_EQ(traceEnabled, 0);

    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Replacement Testfunktion aktiviert!"));
    frame->action(cmd::ReplacementTest)->trigger();
    EXPECT_EQ(replacementTestEnabled, 1);
    boxes.Verify();
}

// Copies the two bytes because an offset into the record need not be aligned for a 16-bit access.
// The value is stored in the machine's byte order, and Word() reads it back the same way.
void SetWord(uint8_t* bytes, std::size_t offset, uint16_t value) {
    std::memcpy(bytes + offset, &value, 2);
}
uint16_t Word(const uint8_t* bytes, std::size_t offset) {
    uint16_t value;
    std::memcpy(&value, bytes + offset, 2);
    return value;
}

// Runs the conversion twice on the same data, first answered No and then Yes. Marked words, those
// with bit 0x8000 set, are gathered from two sparse tables into two packed lists, each with its
// count in front.
TEST_F(FrameCommandsTest, ConversionOfCardType75MovesMarkedValuesIntoTheLists) {
    Header().unitCount = 0; // no unit window to show
    Header().nitOptions = 0x81;
    CardRecord& card = Card(3, 2); // beyond the unit count: every unit is converted
    card.cardType = 0x75;
    uint8_t* bytes = card.bytes();
    // Old values at the places of the two counts, 7 and 9. They differ from the results 3 and 1,
    // so the checks fail if the conversion adds to them or leaves them alone.
    SetWord(bytes, 554, 7);
    SetWord(bytes, 1364, 9);
    // Ten words from offset 266 on. Three carry the mark: 0x8001, 0x8003 and, in the last slot,
    // 0x8fff, which would be missed by a loop that stops one short. 0x0002 is not zero but
    // unmarked and must be dropped.
    const uint16_t tableA[10] = {0x8001, 0x0002, 0x8003, 0, 0, 0, 0, 0, 0, 0x8fff};
    for (int i = 0; i < 10; ++i)
        SetWord(bytes, 266 + 2 * i, tableA[i]);
    // The second table starts at 1062; ten bytes on is its sixth word, the only one set here.
    SetWord(bytes, 1062 + 10, 0x8100);
    // A card that already has the target type, with 5 where the count goes. The conversion must
    // pass it by, or the 5 would be replaced.
    Card(0, 0).cardType = 0x76;
    SetWord(Card(0, 0).bytes(), 554, 5);

    ScriptedMessageBoxes boxes;
    // Answering No must leave the card as it was: type 0x75 and the old 7 at offset 554.
    boxes.Expect(QStringLiteral("Sollen alle Steckkarten"), platform::IDNO);
    frame->action(cmd::ConvertCardType75)->trigger();
    EXPECT_EQ(card.cardType, 0x75);
    EXPECT_EQ(Word(bytes, 554), 7);

    // Both boxes are queued beforehand, because the question and the success message come up
    // within the one trigger below.
    boxes.Expect(QStringLiteral("Sollen alle Steckkarten"), platform::IDYES);
    boxes.Expect(QStringLiteral("Konvertierung erfolgreich durchgeführt!"));
    frame->action(cmd::ConvertCardType75)->trigger();
    boxes.Verify();
    // Three boxes in all: the question answered No, the question answered Yes, and the success
    // message. Indexes 1 and 2 are therefore the pair from the second run, which must share a
    // title.
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_TRUE(boxes.Shown()[1].title.endsWith(QStringLiteral(" Upgrade")));
    EXPECT_EQ(boxes.Shown()[1].title, boxes.Shown()[2].title);

    EXPECT_EQ(card.cardType, 0x76);
    // The count goes to 554 and the entries follow in table order, two bytes apart: 0x8001 at 556,
    // 0x8003 at 558, 0x8fff at 560. The mark stays in the stored values.
    EXPECT_EQ(Word(bytes, 554), 3);
    EXPECT_EQ(Word(bytes, 556), 0x8001);
    EXPECT_EQ(Word(bytes, 558), 0x8003);
    EXPECT_EQ(Word(bytes, 560), 0x8fff);
    EXPECT_EQ(bytes[1363], 1);
    // The second list is built alike: one marked word was found, so the count is 1 and 0x8100
    // follows it.
    EXPECT_EQ(Word(bytes, 1364), 1);
    EXPECT_EQ(Word(bytes, 1366), 0x8100);
    // From 0x81 the lowest bit is cleared and 0x80 is kept, so the other option bits must not be
    // overwritten.
    EXPECT_EQ(Header().nitOptions, 0x80);
    EXPECT_EQ(Word(Card(0, 0).bytes(), 554), 5); // other types untouched
}

// Toggles the window three times: open, refused while a connection is up, and closed after it has
// ended. The window pointer, the shown flag and the check mark must agree after the second and
// third.
TEST_F(FrameCommandsTest, RemoteWindowToggleKeepsAnOpenConnection) {
    Header().busControllerPresent = 1;
    BusController().controllerType = 1;
    openMenus();
    QAction* remote = frame->action(cmd::RemoteProgramming);
    // Triggering a disabled QAction does nothing, so without this check a wrong rule would show up
    // only as a missing window further down.
    ASSERT_TRUE(remote->isEnabled());
    remote->trigger();
    ASSERT_NE(frame->remote_, nullptr);
    EXPECT_TRUE(remote->isChecked());

    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Please terminate the online connection first!"), platform::IDOK,
                 QStringLiteral("Information!"));
    frame->modemConnectionUp = 1;
    // A checkable action flips its own mark when triggered, before the command can refuse. The
    // checks below therefore also demand that the mark is set back to match the window that stayed
    // open.
    remote->trigger();
    boxes.Verify();
    EXPECT_NE(frame->remote_, nullptr);
    EXPECT_EQ(frame->remoteWindowShown, 1);
    EXPECT_TRUE(remote->isChecked());

    frame->modemConnectionUp = 0;
    remote->trigger();
    EXPECT_EQ(frame->remote_, nullptr);
    EXPECT_EQ(frame->remoteWindowShown, 0);
    EXPECT_FALSE(remote->isChecked());
}

// Follows two outputs in one directory: the channel list saved through the file dialog, and the
// hand-over file for the measuring add-on. The latter is tried with a FIFO in its place, with no
// add-on installed, and with a script acting as the add-on.
TEST_F(FrameCommandsTest, TvChannelExportAndMeasuringHandOver) {
    programDirectory = dir.path();
    // The .fms export through the save dialog.
    QString proposal;
    // Takes the place of the file dialog: it records what the command proposes and returns the
    // path to write. The proposal is a pattern in the program directory, while the file is written
    // under the returned name.
    frame->SetFileChooser([&](bool save, const QString& proposed, const QString& filter) {
        EXPECT_TRUE(save);
        EXPECT_EQ(filter, QStringLiteral("Exported channel list (*.fms)"));
        proposal = proposed;
        return QDir(dir.path()).filePath(QStringLiteral("list.fms"));
    });
    frame->action(cmd::ExportTvChannels)->trigger();
    EXPECT_EQ(proposal, QDir(dir.path()).filePath(QStringLiteral("*.fms")));
    QFile list(QDir(dir.path()).filePath(QStringLiteral("list.fms")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), BuildTvChannelList());

    // A FIFO under the hand-over's name is refused in a box of its own, and only that.
    const QByteArray fifo = QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("MP_Trans.fms")));
    // Opening a FIFO for writing normally blocks until someone reads it, so the command has to
    // notice the file type instead of just opening it.
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("This is no regular file; it was left unchanged."), platform::IDOK,
                     QStringLiteral("File Error!"));
        frame->action(cmd::MeasuringAddOn)->trigger();
        boxes.Verify();
    }
    // Clears the name, so that the next run can create a regular file there.
    ASSERT_EQ(unlink(fifo.constData()), 0);

    // Without an add-on the hand-over is still written, then the user is told.
    QTemporaryDir install;
    // A new, empty directory, so there is no add-on to be found in it.
    frame->SetMeasuringAddOnDirectory(install.path());
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Trimvo Quality Office"), platform::IDOK, QStringLiteral("Hinweis!"));
        frame->action(cmd::MeasuringAddOn)->trigger();
        boxes.Verify();
    }
    EXPECT_EQ(Header().unitCount, 1);
    QFile handOver(QDir(dir.path()).filePath(QStringLiteral("MP_Trans.fms")));
    ASSERT_TRUE(handOver.open(QIODevice::ReadOnly));
    EXPECT_EQ(handOver.readAll(),
              BuildMeasuringHandOver(QDir(dir.path()).filePath(QStringLiteral("Noname.W16"))));

    // An add-on gets "/S" as its one argument, with no shell between.
    const QString record = QDir(dir.path()).filePath(QStringLiteral("arguments.txt"));
    // A shell script under the add-on's file name. The "#!" line and the execute permission set
    // below make it startable despite its ending.
    QFile addOn(QDir(install.path()).filePath(QStringLiteral("TRIMVO_MP150.EXE")));
    ASSERT_TRUE(addOn.open(QIODevice::WriteOnly));
    // Writes the number of arguments and then each argument, every one followed by a bar, so a
    // single "/S" gives "1|/S|". The file goes to the working directory, so finding it in the
    // test's directory also shows where the add-on was started.
    addOn.write("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$PWD/arguments.txt\"\n");
    // Writes out the buffered script and gives up the write handle; Linux refuses to execute a
    // file that is still open for writing.
    addOn.close();
    addOn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScriptedMessageBoxes none;
    frame->action(cmd::MeasuringAddOn)->trigger();
    // The add-on runs on its own; wait until it has written what it was given.
    QDeadlineTimer deadline(20000);
    // Waits for content, not for existence, because the shell creates the empty file before printf
    // writes to it. A new QFileInfo each time avoids a cached size, and a file not there yet
    // counts as 0.
    while (QFileInfo(record).size() == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_GT(QFileInfo(record).size(), 0);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll(), QByteArray("1|/S|"));
    none.Verify();
}

} // namespace
