// The bus controller's configuration and SMS alarm dialogs against the
// simulated controller over a real pseudo-terminal.
#include "services/modem_config_alarm_dlg.h"
#include "services/modem_config_dlg.h"

#include "link/bus_controller_transfer.h"
#include "link/send_telegram.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/project_document.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "tests/support/zl4_session.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// Takes ints so that values from 0x80 up can be listed without a narrowing error, and keeps zero
// bytes, at which a plain string literal would end.
QByteArray Raw(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// Runs the dialogs against a simulated controller behind a symbolic link named COM1 in a temporary
// program directory. A test that talks to the bus calls Start first; tests that only look at the
// dialogs leave it out.
class ModemConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        programDirectory = dir_.path();
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        modemOnline = 0;
        // The serial port is global and outlasts a fixture, so one left open would still lead to
        // the previous test's simulator.
        bus::CloseSerialPort();
        // Waits shrink to a twentieth, so a pause of 1 s takes 50 ms.
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        busControllerVersion[0] = busControllerVersion[1] = 0;
        // Has to follow ResetProject; a test that resets the project midway sets it again.
        Header().busControllerPresent = 1;
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        ResetProject();
    }
    // A controller of device code `code` with firmware `minor` after the point.
    void Start(int code, int minor) {
        const QString text =
            QStringLiteral("controller type=0x%1 firmware=1,0x%2\n").arg(code, 0, 16).arg(minor, 0, 16);
        // A failure returns from Start only, before the link is made; the calling test itself runs
        // on.
        ASSERT_TRUE(sim_.Start(text)) << sim_.Error().toStdString();
        QFile::remove(dir_.path() + "/COM1"); // a link left by an earlier start would win
        // QFile::link does not replace an existing name, so the old link has to be gone by now.
        QFile::link(sim_.SlavePath(), dir_.path() + "/COM1");
    }
    // Needs a simulator started with a controller line, otherwise the pointer stays null. The
    // reference is used after Edit has returned, so the tests take it once the click and its
    // exchange are over.
    headend_sim::BusController& Controller() {
        headend_sim::BusController* c = nullptr;
        sim_.Edit([&](headend_sim::Simulator& s) { c = s.bus().Controller(); });
        return *c;
    }
    // Buttons carry their numeric id as object name. click() runs the whole action before it
    // returns, so results can be checked on the next line, but on a disabled button it does
    // nothing.
    static void Click(QDialog& dlg, int id) { dlg.findChild<QPushButton*>(QString::number(id))->click(); }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
};

// Writes only the fields listed here and leaves the rest as they were. The type is set to 1 each
// time, so tests for another model set theirs after this call.
void FillSettings(BusControllerRecord& r, uint8_t modem) {
    r.controllerType = 1;
    r.modemType = modem;
    // Index 2 goes out as 2·(2+1)−1 = 5, the byte behind the eight characters of the code.
    r.ringsIndex = 2;
    platform::SetFieldText(r.identificationCode, "AB12CD34");
    platform::SetFieldText(r.simPin, "123456");
    r.alarmFlags = 0x05;
    r.temperatureLimit = 45;
    r.timeReferenceAddress = 3;
    r.timeReferenceSlot = 0x82;
    // Entry 0, switching 0: unit 5, slot 2 channel B, at 08:35 (515 = 0x0203).
    r.timeShared[0][0][0] = 5;
    r.timeShared[0][0][1] = 0x82;
    // The record holds the minutes low byte first; the controller gets them high byte first, so
    // these two bytes arrive as 0x02, 0x03.
    r.timeShared[0][0][2] = 0x03;
    r.timeShared[0][0][3] = 0x02;
}

// Programs one controller twice, first with modem type 0 and then with the GSM modem, and compares
// the bytes that arrived.
TEST_F(ModemConfigTest, ProgramSendsTheSettingsBlock) {
    // Worked out by hand: code, rings code 2·(n+1)−1, modem + 0x80, PIN only for GSM, alarm bytes.
    struct Case {
        uint8_t modem;
        // Twenty bytes: code 0 to 7, rings 8, modem 9, PIN 10 to 15, alarm flags 16, temperature
        // limit 17, time reference 18 and 19. The PIN in the record is the same in both cases, so
        // the zeros of the first show that it was held back.
        QByteArray expected;
        QString success;
    } cases[] = {
        {0, QByteArray("AB12CD34") + Raw({5, 0x80, 0, 0, 0, 0, 0, 0, 0x05, 45, 3, 0x82}),
         "The bus controller was programmed successful!"},
        // A GSM modem always answers at once: the rings combo shows its first entry.
        {1, QByteArray("AB12CD34") + Raw({1, 0x81}) + "123456" + Raw({0x05, 45, 3, 0x82}),
         "Please check the configuration of the GSM-Modem!"},
    };
    // The device code must suit the record's type: 0x1002 goes with type 1, 0x1003 with type 2 and
    // 0x1004 with type 3.
    Start(0x1002, 0x16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modem);
        FillSettings(BusController(), c.modem);
        ScriptedMessageBoxes boxes;
        // Scripted before the click, because the box comes up while click() is still running.
        boxes.Expect(c.success, platform::IDOK, "Information!");
        // Built after the record is filled, since the dialog takes its fields from the record when
        // it opens.
        ModemConfigDlg dlg;
        Click(dlg, 3);
        boxes.Verify();
        headend_sim::BusController& bc = Controller();
        EXPECT_EQ(bc.settings.toHex(' '), c.expected.toHex(' '));
        // An entry is 24 bytes, six switchings of four; only the first one was filled. Its time
        // shows the swapped byte order.
        EXPECT_EQ(bc.timeEntries[0].left(4).toHex(' '), Raw({5, 0x82, 0x02, 0x03}).toHex(' '));
    }
}

TEST_F(ModemConfigTest, ReadMapsTheSettingsBlockAndTimeEntriesByVersion) {
    // A ZL 2 ending in .13 keeps four time entries, one ending in .14 ten.
    for (int minor : {0x13, 0x14}) {
        SCOPED_TRACE(minor);
        // Clears what the previous pass read, so that the second firmware cannot pass on the first
        // one's values.
        ResetProject();
        Header().busControllerPresent = 1;
        // The new simulator has its own pseudo-terminal. Simulator, link and open port of the last
        // pass all have to go, or the read would use the old connection.
        sim_.Stop();
        QFile::remove(dir_.path() + "/COM1");
        bus::CloseSerialPort();
        Start(0x1002, minor);
        sim_.Edit([](headend_sim::Simulator& s) {
            auto* bc = s.bus().Controller();
            // The code is padded with zeros to eight bytes. Rings code 5 must come back as index 2
            // and modem byte 0x81 as type 1, the reverse of programming.
            bc->settings =
                QByteArray("XY") + QByteArray(6, '\0') + Raw({5, 0x81}) + "12a456" + Raw({0x03, 60, 7, 0x01});
            // Index 5 lies beyond four entries but within ten, so only the newer firmware's read
            // can deliver it. 0x059F is 1439, or 23:59.
            bc->timeEntries[5] = Raw({9, 0x01, 0x05, 0x9F}) + QByteArray(20, '\0');
            bc->smsNumbers[1] = "+4912345";
        });
        ModemConfigDlg dlg;
        Click(dlg, 4);
        const BusControllerRecord& r = BusController();
        EXPECT_EQ(r.controllerType, 1);
        EXPECT_STREQ(r.identificationCode, "XY");
        EXPECT_EQ(r.ringsIndex, 2);
        EXPECT_EQ(r.modemType, 1);
        // Compared as seven raw bytes, because a string comparison would stop at the zero in the
        // middle. The literal is split since "\0456" would be read as the octal escape \045
        // followed by 6.
        EXPECT_EQ(QByteArray(r.simPin, 7), QByteArray("12\0"
                                                      "456\0",
                                                      7)); // a non-digit becomes 0
        EXPECT_EQ(r.alarmFlags, 3);
        EXPECT_EQ(r.temperatureLimit, 60);
        EXPECT_EQ(r.timeReferenceAddress, 7);
        EXPECT_STREQ(r.smsNumbers[1], "+4912345");
        const uint8_t expected[4] = {9, 0x01, 0x9F, 0x05};
        // Expects a match for .14 and a mismatch for .13, where the entry must stay unread.
        EXPECT_EQ(std::memcmp(r.timeShared[5][0], expected, 4) == 0, minor == 0x14);
        EXPECT_EQ(dlg.findChild<QLabel*>("1628")->text(), QStringLiteral("Version 01.%1").arg(minor, 0, 16));
    }
}

// Round trip over the bus: program a full record, empty the local one, read it back and compare
// every byte.
TEST_F(ModemConfigTest, ProgramThenReadGivesBackTheRecord) {
    Start(0x1003, 0x16); // a ZL 3 with a GSM modem: every block goes out
    FillSettings(BusController(), 1);
    BusControllerRecord& r = BusController();
    // Overrides the type 1 from FillSettings, which the connected ZL 3 would refuse.
    r.controllerType = 2;
    // The last switching of the last entry, so a loop that stops early on either side shows up.
    r.timeShared[9][5][0] = 7;
    r.timeShared[9][5][1] = 0x03;
    r.timeShared[9][5][2] = 0x9F; // 23:59 = 1439 = 0x059F
    r.timeShared[9][5][3] = 0x05;
    platform::SetFieldText(r.smsNumbers[2], "+491701234567");
    platform::SetFieldText(r.infoText1, "Head-end Nord");
    platform::SetFieldText(r.infoText2, "Keller");
    platform::SetFieldText(r.emailNumber, "+491709999");
    platform::SetFieldText(r.emailAddresses[1], "service@example.org");
    {
        ScriptedMessageBoxes boxes;
        // With type 2 the GSM modem ends in the ordinary message; the hint to check the modem is
        // what type 1 gets.
        boxes.Expect("The bus controller was programmed successful!", platform::IDOK, "Information!");
        ModemConfigDlg dlg;
        Click(dlg, 3);
        boxes.Verify();
    }
    // Copied after programming, not before: for a GSM modem the rings go out as code 1, which
    // reads back as index 0, while FillSettings had put 2 in the record.
    const BusControllerRecord programmed = BusController();
    // Emptied so that a field the read leaves out appears as a difference.
    BusController() = BusControllerRecord{};
    BusController().controllerType = 2;
    ScriptedMessageBoxes boxes;
    ModemConfigDlg dlg;
    Click(dlg, 4);
    boxes.Verify();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&programmed), sizeof programmed).toHex(' '),
              QByteArray(reinterpret_cast<const char*>(&BusController()), sizeof programmed).toHex(' '));
}

TEST_F(ModemConfigTest, ReadThatFailsHalfWayKeepsTheProject) {
    Start(0x1002, 0x16);
    // The controller refuses the time entries (wire 0xE6) after the settings came.
    sim_.Edit([](headend_sim::Simulator& s) {
        auto* bc = s.bus().Controller();
        // A valid block of 20 bytes with another code, so that storing it before the whole read
        // has succeeded would change the record.
        bc->settings = QByteArray("NEWCODE1") + Raw({1, 0x80}) + QByteArray(10, '\0');
        // The refusal applies to the one command named below; the settings before it are still
        // answered. 0x81 is the error code that the box must show.
        bc->faults.refusal = 0x81;
        bc->faults.refusalCommand = 0xE6;
    });
    FillSettings(BusController(), 0);
    const BusControllerRecord before = BusController();
    ScriptedMessageBoxes boxes; // a refusal ends the read, told once
    boxes.Expect("The buscontroller refused the command 0xE6!\n\nError code: 0x81", platform::IDOK,
                 "Buscontroller");
    ModemConfigDlg dlg;
    Click(dlg, 4);
    boxes.Verify();
    // Compares the whole record: a read that breaks off must not leave even the settings that had
    // already arrived.
    EXPECT_EQ(std::memcmp(&before, &BusController(), sizeof before), 0);
}

// Covers two checks made before anything is sent: first that the record's type fits the controller
// found, then that a code is present.
TEST_F(ModemConfigTest, ProgramRefusesAnotherControllerOrAMissingCode) {
    Start(0x1003, 0x16); // a ZL 3 on the bus
    BusController().controllerType = 1;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("The selected bus controller and the\nconnected bus controller are not equal!");
        ModemConfigDlg dlg;
        Click(dlg, 3);
        boxes.Verify();
    }
    // Now the type fits 0x1003, so the attempt gets as far as the identification code, which this
    // test never fills in.
    BusController().controllerType = 2;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Please enter the identification code!");
    ModemConfigDlg dlg;
    Click(dlg, 3);
    boxes.Verify();
    // Still twenty zero bytes, so neither refused attempt wrote settings.
    EXPECT_EQ(Controller().settings, QByteArray(20, '\0'));
}

// No simulator is started, as both clicks end before any transfer: the first at the missing TCP/IP
// option, the second at the answer No.
TEST_F(ModemConfigTest, TransmitOnTheNetworkedModelNeedsTcpControlAndConsent) {
    BusController().controllerType = 3;
    ModemConfigDlg dlg;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Please enable 'Control by TCP/IP' in the dialog 'Project data'!");
    Click(dlg, 7);
    // Changed while the dialog is open, so the option has to be looked up at the click and not
    // when the dialog is built.
    Header().controlByTcpIp = 1;
    // Marked as modified so that the final check can tell that No also skipped the saving.
    projectModified = 1;
    boxes.Expect("Save current data and transmit project on ZL 4?", platform::IDNO, "Programming of ZL 4!");
    Click(dlg, 7);
    boxes.Verify();
    EXPECT_EQ(projectModified, 1);
}

TEST_F(ModemConfigTest, AnalogModemDisablesPinAndAlarm) {
    struct Case {
        uint8_t type, modem;
        // In these cases PIN and alarm are open for modem type 1 only, the time button is closed
        // for type 0 only, and the program button is hidden for type 3 only.
        bool pin, alarm, time, program;
    } cases[] = {
        {1, 0, false, false, true, true}, {1, 1, true, true, true, true},    {0, 1, true, true, false, true},
        {2, 2, false, false, true, true}, {3, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message, such as 22 for type 2 with modem 2.
        SCOPED_TRACE(c.type * 10 + c.modem);
        BusController().controllerType = c.type;
        BusController().modemType = c.modem;
        ModemConfigDlg dlg;
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1181")->isEnabled(), c.pin);
        EXPECT_EQ(dlg.findChild<QPushButton*>("5")->isEnabled(), c.alarm);
        EXPECT_EQ(dlg.findChild<QPushButton*>("6")->isEnabled(), c.time);
        // The dialog is never shown, so isVisible() would be false for every button; isHidden()
        // tells whether this one was hidden on purpose.
        EXPECT_EQ(!dlg.findChild<QPushButton*>("3")->isHidden(), c.program);
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1180")->echoMode(), QLineEdit::Password);
    }
}

TEST_F(ModemConfigTest, AlarmDialogSplitsTheInfoText) {
    BusControllerRecord& r = BusController();
    const QString thirty = QStringLiteral("Head-end roof, building 12 abc");
    // The first info field takes 30 characters. This text fills it exactly and must leave the
    // second empty; with 15 more, those 15 must land in the second.
    ASSERT_EQ(thirty.size(), 30);
    struct Case {
        QString text, first, second;
    } cases[] = {
        {thirty, thirty, ""},
        {thirty + "Fifteen letters", thirty, "Fifteen letters"},
    };
    for (const Case& c : cases) {
        ModemConfigAlarmDlg dlg;
        dlg.findChild<QPlainTextEdit*>("1477")->setPlainText(c.text);
        dlg.findChild<QCheckBox*>("1474")->setChecked(true);
        dlg.findChild<QLineEdit*>("1476")->setText("55");
        dlg.findChild<QLineEdit*>("1479")->setText("a@b.de");
        Click(dlg, 1);
        EXPECT_EQ(platform::FieldText(r.infoText1), c.first);
        EXPECT_EQ(platform::FieldText(r.infoText2), c.second);
        // Exactly 0x02, so the checkbox sets its own bit and the other alarm bits stay clear.
        EXPECT_EQ(r.alarmFlags, 0x02);
        EXPECT_EQ(r.temperatureLimit, 55);
        EXPECT_STREQ(r.emailAddresses[0], "a@b.de"); // stored as typed
    }
    // Opening and closing writes back exactly what was loaded.
    const BusControllerRecord before = r;
    ModemConfigAlarmDlg dlg;
    Click(dlg, 1);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof before), 0);
    // A temperature without a number is refused and keeps the old value.
    ScriptedMessageBoxes boxes;
    boxes.Expect("Please enter a number!");
    ModemConfigAlarmDlg bad;
    bad.findChild<QLineEdit*>("1476")->setText("x");
    Click(bad, 1);
    boxes.Verify();
    EXPECT_EQ(r.temperatureLimit, 55);
}

// The networked model: the project goes to the controller's file store and
// the record comes back from the project stored there, over loopback TCP.
class ModemConfigZl4Test : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        ASSERT_TRUE(dir_.isValid());
        // These globals are put back in TearDown, since the tests here save projects under new
        // names.
        savedPath_ = projectPath;
        savedUntitled_ = untitled;
        programDirectory = dir_.path();
        projectPath.clear();
        // Without a file of its own, the project has to be given a name before it can be
        // transmitted, which brings askSaveProjectPath into play.
        untitled = 1;
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        session_ = std::make_unique<testing_support::Zl4Session>("controller type=0x1004 firmware=1,0x40\n");
    }
    void TearDown() override {
        // The session ends first, while the directory and paths it was started with are still in
        // place.
        session_.reset();
        platform::SetWaitScale(1.0);
        projectPath = savedPath_;
        untitled = savedUntitled_;
        ResetProject();
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    static void Click(QDialog& dlg, int id) { dlg.findChild<QPushButton*>(QString::number(id))->click(); }

    QTemporaryDir dir_;
    std::unique_ptr<testing_support::Zl4Session> session_;
    QString savedPath_;
    int savedUntitled_ = 0;
};

// Follows one record out and back: consent, saving under a name, transfer of the file, the
// question about logging out, then a read that takes the record from the stored file.
TEST_F(ModemConfigZl4Test, TransmitThenReadGivesBackTheStoredRecord) {
    Header().unitCount = 1; // the project file keeps the record behind its units
    Header().busAddress[0] = 1;
    FillSettings(BusController(), 0);
    BusController().controllerType = 3;
    const BusControllerRecord transmitted = BusController();
    {
        ModemConfigDlg dlg;
        // Stands in for the file dialog and saves the project itself; ASSERT_TRUE can be used here
        // because the lambda returns nothing.
        dlg.askSaveProjectPath = [this] { ASSERT_TRUE(SaveProjectAs(Path("Hotel.w16"))); };
        ScriptedMessageBoxes boxes;
        boxes.Expect("Save current data and transmit project on ZL 4?", platform::IDYES,
                     "Programming of ZL 4!");
        boxes.Expect("The bus controller was programmed successful!\n\nThe bus controller starts first after "
                     "\"Logout\" with the new configuration!\n\nDo \"Logout\" now?",
                     platform::IDYES, "Information!");
        Click(dlg, 7);
        boxes.Verify();
    }
    EXPECT_EQ(untitled, 0);
    // Answering Yes to the logout question only raises this request.
    EXPECT_EQ(bus::sessionCloseRequest, 1);
    // The stored file must equal the local one byte for byte. If the local file cannot be opened,
    // the placeholder text makes the comparison fail instead of matching an empty file.
    EXPECT_EQ(session_->server().File("Hotel.w16"), [&] {
        QFile f(Path("Hotel.w16"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }());

    // The local record changes; a read takes the controller's stored one.
    platform::SetFieldText(BusController().identificationCode, "CHANGED1");
    BusController().temperatureLimit = 70;
    ScriptedMessageBoxes boxes;
    ModemConfigDlg dlg;
    Click(dlg, 4);
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&transmitted, &BusController(), sizeof transmitted), 0);
    // The read replaced the record in memory, so the project counts as modified again after the
    // save.
    EXPECT_EQ(projectModified, 1);
}

TEST_F(ModemConfigZl4Test, ReadOfAMissingStoredProjectKeepsTheRecord) {
    ProjectFileInfo info;
    info.projectFileName = "Gone.w16";
    // The information file names the project that the read fetches next. Here that project is not
    // in the store, so the second step fails.
    session_->server().PutFile("zl4_fileinfo.dat", info.ToBytes());
    FillSettings(BusController(), 0);
    BusController().controllerType = 3;
    const BusControllerRecord before = BusController();
    ScriptedMessageBoxes boxes;
    boxes.Expect("The file \"Gone.w16\" to be imported cannot be read by the bus controller!");
    ModemConfigDlg dlg;
    Click(dlg, 4);
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&before, &BusController(), sizeof before), 0);
}

TEST_F(ModemConfigZl4Test, ReadOfAProjectWithoutControllerSectionSaysWhyAndKeepsTheInformation) {
    // A project without units is stored with its header only.
    ProjectFileInfo info;
    info.projectFileName = "Empty.w16";
    session_->server().PutFile("zl4_fileinfo.dat", info.ToBytes());
    // A header without a [Buscontroller] section: the file can be fetched, but it has no record to
    // offer.
    session_->server().PutFile("Empty.w16", QByteArray("[Header]\r\n") + QByteArray(64, '\0'));
    ::projectFileInfo.projectFileName = "Local.w16";
    FillSettings(BusController(), 0);
    BusController().controllerType = 3;
    const BusControllerRecord before = BusController();
    ScriptedMessageBoxes boxes;
    boxes.Expect(
        "The project \"Empty.w16\" on the bus controller holds no configuration of the bus controller!");
    ModemConfigDlg dlg;
    Click(dlg, 4);
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&before, &BusController(), sizeof before), 0);
    // The information fetched from the controller names Empty.w16; after the failed read it must
    // not have taken the place of the local one.
    EXPECT_EQ(::projectFileInfo.projectFileName, "Local.w16");
}

// BC_Import (in either spelling) or BC_Import/tmp a link to a folder outside
// the data folder: Read bus controller fetches nothing through it. The box
// names the link, the files out there keep their bytes and inodes, and the
// record stays as it was.
TEST_F(ModemConfigZl4Test, ReadPutsNothingThroughALinkedImportFolder) {
    ProjectFileInfo info;
    info.projectFileName = "Demo.w16";
    session_->server().PutFile("zl4_fileinfo.dat", info.ToBytes());
    BusControllerRecord stored = {};
    FillSettings(stored, 0);
    stored.controllerType = 3;
    // A complete project with a record unlike the local one, so a read that went through would be
    // noticed by the final comparison.
    session_->server().PutFile("Demo.w16",
                               QByteArray("[Header]\r\n") + QByteArray(64, '\0') + "[Buscontroller]\r\n" +
                                   QByteArray(reinterpret_cast<const char*>(&stored), sizeof stored));
    for (const char* linked : {"BC_Import", "bc_import", "BC_Import/tmp"}) {
        SCOPED_TRACE(linked);
        bus::CloseSession(); // each read logs in
        BusController() = BusControllerRecord{};
        BusController().controllerType = 3;
        const BusControllerRecord before = BusController();
        QTemporaryDir outside;
        // Either way the files lie where BC_Import/tmp leads: with the link at BC_Import they sit
        // in tmp below the outside folder, with the link at tmp directly in it.
        const QString tmp =
            QString::fromLatin1(linked).contains(u'/') ? outside.path() : outside.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        // The same names that the read fetches, so a download through the link would overwrite
        // them.
        for (const char* name : {"Demo.w16", "zl4_fileinfo.dat"}) {
            QFile file(tmp + u'/' + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("the outside ") + name);
        }
        const QString link = Path(linked);
        // Creates a real BC_Import when the link is to sit inside it; in the other two passes the
        // parent is the data folder, which already exists.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(outside.path(), link));
        const std::string outsideBefore = testing_support::FolderIdentities(outside.path());

        ScriptedMessageBoxes boxes;
        // The login's, for the replacement list it fetches, then the read's.
        for (int i = 0; i < 2; ++i)
            boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link),
                         platform::IDOK, QStringLiteral("File Error!"));
        ModemConfigDlg dlg;
        dlg.show();
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("4")), Qt::LeftButton);
        boxes.Verify();
        EXPECT_EQ(testing_support::FolderIdentities(outside.path()), outsideBefore);
        EXPECT_EQ(std::memcmp(&before, &BusController(), sizeof before), 0);
        // The link goes first: were BC_Import still a link, the recursive removal would work on
        // the folder behind it. Both must be gone before the next pass sets its own link.
        QFile::remove(link);
        QDir(Path("BC_Import")).removeRecursively();
    }
}

} // namespace
