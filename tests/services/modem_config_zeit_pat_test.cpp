// The time-shared RF channels: the card lists, the typed times and the
// switching entries as the record holds them.
#include "services/modem_config_zeit_pat_dlg.h"

#include "link/bus_trace.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "project/channel_table.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/full_disk.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;
using platform::SetFieldText;

namespace {

class ZeitPatTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        savedTable_ = channelTable;
        savedRows_ = channelRowCount;
        channelTable = {};
        SetFieldText(channelTable[0].label, "K 5");
        SetFieldText(channelTable[1].label, "K 7");
        channelRowCount = 2;
        Header().unitCount = 1;
        Header().busAddress[0] = 12;
        Unit(0).unitType = kUnitTypeQ8;
        // Two cards share K 5; K 7 has one card only.
        AddCard(0, 0x4C, "K 5", "Sport 1");
        AddCard(1, 0x4C, "K 5", "Sport 2");
        AddCard(2, 0x4C, "K 7", "News");
    }
    void TearDown() override {
        channelTable = savedTable_;
        channelRowCount = savedRows_;
        ResetProject();
    }
    static void AddCard(int slot, uint8_t type, const char* label, const char* name) {
        CardRecord& c = Card(0, slot);
        c.cardType = type;
        SetFieldText(c.outputChannel, label);
        SetFieldText(c.programNameA, name);
    }
    ChannelTable savedTable_;
    int savedRows_ = 0;
};

TEST_F(ZeitPatTest, OnlySharedChannelsAreListed) {
    std::vector<TimeSharedCard> reference, switching;
    BuildCardLists(reference, switching);
    ASSERT_EQ(switching.size(), 2u);
    EXPECT_EQ(switching[0].name, "Sport 1");
    EXPECT_EQ(switching[1].slotByte, 2);
    EXPECT_EQ(switching[1].busAddress, 12);
    EXPECT_TRUE(reference.empty());
}

TEST_F(ZeitPatTest, TypedTimesBecomeMinutesOfTheDay) {
    struct Case {
        const char* text;
        int minutes;
    } cases[] = {{"730", 450}, {"07:30", 450}, {"0:05", 5}, {"24:00", 0}, {"07:75", 495}, {"2359", 1439}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSwitchingTime(c.text), c.minutes) << c.text;
}

TEST_F(ZeitPatTest, SwitchingsAreSortedAndStoredLittleEndian) {
    BusController().controllerType = 1;
    ModemConfigZeitPatDlg dlg;
    auto* first = dlg.findChild<QComboBox*>("1360");
    auto* third = dlg.findChild<QComboBox*>("1362");
    first->setCurrentIndex(2); // Sport 2
    dlg.findChild<QLineEdit*>("1478")->setText("10:00");
    third->setCurrentIndex(1); // Sport 1
    dlg.findChild<QLineEdit*>("1480")->setText("800");
    dlg.findChild<QPushButton*>("1")->click();

    // Worked out by hand: 08:00 = 480 = 0x01E0, 10:00 = 600 = 0x0258.
    const uint8_t expected[24] = {12, 1, 0xE0, 0x01, 0, 0, 0, 0, 12, 2, 0x58, 0x02};
    EXPECT_EQ(std::memcmp(BusController().timeShared[0], expected, 24), 0);

    // Reopened, the entry shows as stored.
    ModemConfigZeitPatDlg again;
    EXPECT_EQ(again.findChild<QLineEdit*>("1478")->text(), "8:00");
    EXPECT_EQ(again.findChild<QComboBox*>("1360")->currentIndex(), 1);
    EXPECT_FALSE(again.findChild<QLineEdit*>("1479")->isEnabled());
}

TEST_F(ZeitPatTest, NoFirstSwitchingClearsTheTimeReferenceExceptOnTheNetworkedModel) {
    // A card that gives the time of day on K 5 (its name at +852), slot 4.
    AddCard(3, 0x6B, "K 5", "");
    std::strcpy(reinterpret_cast<char*>(Card(0, 3).bytes() + 852), "Clock");
    for (uint8_t type : {uint8_t(1), uint8_t(3)}) {
        BusController().controllerType = type;
        BusController().timeReferenceAddress = 12;
        BusController().timeReferenceSlot = 4;
        ModemConfigZeitPatDlg dlg;
        EXPECT_EQ(dlg.findChild<QComboBox*>("1359")->currentText(), "K 5 - Clock");
        dlg.findChild<QPushButton*>("1")->click();
        EXPECT_EQ(BusController().timeReferenceAddress, type == 3 ? 12 : 0) << int(type);
    }
}

// The time reference card's clock, read from the simulated card over a pseudo-terminal.
class ZeitPatClockTest : public ZeitPatTest {
protected:
    void SetUp() override {
        ZeitPatTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        savedDirectory_ = programDirectory;
        savedTrace_ = traceEnabled;
        programDirectory = dir_.path();
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        bus::CloseSerialPort();
        platform::SetWaitScale(0.001);     // the time test's 20 s between reads become 20 ms
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        AddCard(3, 0xD1, "K 5", "");
        std::strcpy(reinterpret_cast<char*>(Card(0, 3).bytes() + 852), "Clock");
        BusController().timeReferenceAddress = 12;
        BusController().timeReferenceSlot = 4;
        ASSERT_TRUE(sim_.Start("unit 12 model=0x6005\n  card 4 type=0xD1 clock=09:05/49273\n"))
            << sim_.Error().toStdString();
        QFile::remove(dir_.filePath("COM1")); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), dir_.filePath("COM1"));
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        platform::SetKeyHeld(platform::HeldKey::Q, false);
        programDirectory = savedDirectory_;
        traceEnabled = savedTrace_;
        ZeitPatTest::TearDown();
    }
    void SetClock(const char* text) {
        sim_.Edit([text](headend_sim::Simulator& s) {
            auto& clock = s.bus().UnitAt(12)->cards[3].classic.clock.emplace();
            ASSERT_TRUE(headend_sim::ParseClock(QString::fromLatin1(text), &clock));
        });
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    QString savedDirectory_;
    int savedTrace_ = 0;
};

TEST_F(ZeitPatClockTest, ReadTimeShowsTheCardsClockAndDate) {
    const struct {
        const char* clock;
        const char* time;
        const char* date; // empty: the date field stays hidden
    } cases[] = {
        {"09:05/49273", "09:05", "13.10.1993"},
        {"23:59", "23:59", ""},
        {"none", "? : ?", ""},
    };
    ModemConfigZeitPatDlg dlg;
    ASSERT_EQ(dlg.findChild<QComboBox*>("1359")->currentText(), "K 5 - Clock");
    EXPECT_TRUE(dlg.findChild<QPushButton*>("1382")->isHidden()); // the bus trace is off
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        SetClock(c.clock);
        dlg.findChild<QPushButton*>("1381")->click();
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1380")->text(), c.time);
        auto* date = dlg.findChild<QLineEdit*>("1383");
        EXPECT_EQ(date->isHidden(), !*c.date);
        if (*c.date) {
            EXPECT_EQ(date->text(), c.date);
        }
    }
    // The query is the bare sub-command, passed through to slot 4.
    QByteArray last;
    sim_.Edit([&](headend_sim::Simulator& s) { last = s.bus().Received().last(); });
    EXPECT_TRUE(last.contains(QByteArray("\x01\xA2", 2))) << last.toHex(' ').toStdString();
}

TEST_F(ZeitPatClockTest, TimeTestLogsEachReadUntilQIsHeld) {
    traceEnabled = 1;
    ModemConfigZeitPatDlg dlg;
    auto* test = dlg.findChild<QPushButton*>("1382");
    ASSERT_FALSE(test->isHidden());

    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The file can not be saved!\n\nPerhaps the file is write protected!", platform::IDOK,
                 "File Error!");
    dlg.chooseTestFile = [this] { return dir_.filePath("missing/time.tst"); };
    test->click();
    boxes.Verify();

    const QString path = dir_.filePath("time.tst");
    dlg.chooseTestFile = [path] { return path; };
    // Watches the log while the test runs: the card's clock moves after the
    // first line, Q is held after the second.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QFile file(path);
        const int lines = file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
        if (lines == 1) SetClock("10:31");
        if (lines >= 2) platform::SetKeyHeld(platform::HeldKey::Q, true);
    });
    watch.start();
    test->click();
    watch.stop();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    const QRegularExpression pc("^PC: \\d\\d:\\d\\d \\d\\d\\.\\d\\d\\.\\d{4} -> Karte: ");
    EXPECT_TRUE(pc.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("-> Karte: 09:05"));
    EXPECT_TRUE(lines[1].endsWith("-> Karte: 10:31"));
    EXPECT_TRUE(lines[2].isEmpty());
}

// On a full disk the time test says so and stops, once; the log keeps every
// line written before (none when not even the first fits: the test starts
// with the file made empty).
// The bus trace's debug.txt, written at each telegram, is told of once and
// keeps what it held.
TEST_F(ZeitPatClockTest, TimeTestOnAFullDiskSaysSoAndKeepsWhatWasWritten) {
    traceEnabled = 1;
    bus::ResumeDebugFile();
    const QString log = dir_.filePath("time.tst");
    const QString debug = dir_.filePath("debug.txt");
    ModemConfigZeitPatDlg dlg;
    // The port is opened while there is room for its lock file.
    dlg.findChild<QPushButton*>("1381")->click();
    ASSERT_EQ(dlg.findChild<QLineEdit*>("1380")->text(), "09:05");
    const QByteArray trace(20, 't');
    for (const auto& [path, bytes] : {std::pair{log, QByteArray("old log\r\n")}, std::pair{debug, trace}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    auto* test = dlg.findChild<QPushButton*>("1382");
    dlg.chooseTestFile = [log] { return log; };
    testing_support::ScriptedMessageBoxes boxes;
    {
        // Not even one line of 38 bytes fits.
        testing_support::FullDisk full(20);
        boxes.Expect("The bus trace could not be written to:\n\n" + debug, platform::IDOK, "File Error!");
        boxes.Expect("The file can not be saved!\n\nPerhaps the file is write protected!", platform::IDOK,
                     "File Error!");
        test->click();
        boxes.Verify();
    }
    EXPECT_EQ(read(log), QByteArray());
    {
        // Two lines fit, the third does not.
        testing_support::FullDisk full(100);
        boxes.Expect("The time test log could not be written further:\n\n" + log, platform::IDOK,
                     "File Error!");
        test->click();
        boxes.Verify();
    }
    const QStringList lines = QString::fromLatin1(read(log)).split("\r\n");
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].endsWith("-> Karte: 09:05"));
    EXPECT_TRUE(lines[1].endsWith("-> Karte: 09:05"));
    EXPECT_EQ(read(debug), trace);
    EXPECT_EQ(QDir(dir_.path()).entryList({"*.trimvo-new.*"}, QDir::Files | QDir::Hidden), QStringList());
    bus::ResumeDebugFile();
}

} // namespace
