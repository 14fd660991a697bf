// The program started with /U over the stand-in HID library, whose adapter
// relays its reports to the simulated bus: Read in the unit overview reads
// the unit through it, also when the adapter hands each answer report out
// some looks after the request, as a real adapter does, and after the
// adapter was pulled and plugged in again between two ticks.
#include "tests/app/main_frame_fixture.h"

#include "platform/clock.h"
#include "tests/support/fake_hid_adapter.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_system_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

using namespace project;

namespace {

// One unit with a card whose reads answer in one report and one whose
// reads take several, on the far side of the adapter.
struct RelayedHeadEnd {
    explicit RelayedHeadEnd(fake_hid::Adapter& relay) : adapter(relay) {
        QString error;
        auto description = headend_sim::ParseDescription(QStringLiteral("unit 1 model=0x6005\n"
                                                                        "  card 1 type=0x70 hw=1 sw=30\n"
                                                                        "  card 2 type=0x52 hw=1 sw=17\n"),
                                                         &error);
        if (!description) throw std::runtime_error(error.toStdString());
        sim = std::make_unique<headend_sim::Simulator>(std::move(*description));
        sim->bus().transmit = [this](const QByteArray& answer) {
            ++(answer.size() <= 32 ? oneReport : severalReports);
            adapter.Answer(fake_hid::Bytes(answer.begin(), answer.end()));
        };
        adapter.bus = [this](const fake_hid::Bytes& telegram) {
            sim->bus().Receive(
                QByteArray(reinterpret_cast<const char*>(telegram.data()), qsizetype(telegram.size())));
        };
    }
    fake_hid::Adapter& adapter;
    std::unique_ptr<headend_sim::Simulator> sim;
    int oneReport = 0, severalReports = 0;
};

struct UsbAdapterFrame : frame_test::MainFrameTest {
    void SetUp() override {
        MainFrameTest::SetUp();
        platform::SetWaitScale(0.1);
        adapter.Reset();
    }
    void TearDown() override {
        adapter.Reset();
        platform::SetWaitScale(1.0);
        ResetProject();
    }
    std::unique_ptr<CMainFrame> usbFrame() {
        auto frame = makeFrame({QStringLiteral("/U")}, fake_hid::LibraryPath());
        EXPECT_STREQ(interfaceName, "USB  ");
        EXPECT_EQ(usbAdapterPresent, 1);
        Header().unitCount = 1;
        Header().busAddress[0] = 1;
        Unit(0).unitType = kUnitTypeQ8;
        frame->ShowUnitWindow(0);
        return frame;
    }
    fake_hid::Adapter& adapter = fake_hid::TheAdapter();

    // Read in the unit overview, with no message box: true when both cards were read.
    static bool clickRead(CMainFrame& frame) {
        Card(0, 0).cardType = Card(0, 1).cardType = 0;
        testing_support::ScriptedMessageBoxes noBox;
        QTest::mouseClick(frame.unitWindow()->findChild<QPushButton*>(QStringLiteral("1099")),
                          Qt::LeftButton);
        noBox.Verify();
        return noBox.Shown().empty() && Card(0, 0).cardType == 0x70 && Card(0, 1).cardType == 0x52;
    }
};

TEST_F(UsbAdapterFrame, ReadTakesEachAnswerOnceHoweverLateTheAdapterHandsItOut) {
    QList<QByteArray> immediateRequests;
    for (const int looks : {0, 3}) {
        SCOPED_TRACE(testing::Message() << looks << " looks before each report");
        adapter.Reset();
        adapter.looksBeforeReport = looks;
        RelayedHeadEnd headEnd(adapter);
        auto frame = usbFrame();
        ASSERT_NE(frame->unitWindow(), nullptr);
        EXPECT_TRUE(clickRead(*frame));
        EXPECT_GT(headEnd.oneReport, 0);
        EXPECT_GT(headEnd.severalReports, 0);
        if (looks == 0)
            immediateRequests = headEnd.sim->bus().Received();
        else
            EXPECT_EQ(headEnd.sim->bus().Received(), immediateRequests) << "the bus carried other requests";
        frame.reset();
        ResetProject();
    }
}

// Pulled and back within a tick, or reset by the system: the handle the
// program held is dead for good, the device list never lost the adapter.
TEST_F(UsbAdapterFrame, ReadWorksAfterTheAdapterWasPluggedInAgain) {
    RelayedHeadEnd headEnd(adapter);
    auto frame = usbFrame();
    ASSERT_NE(frame->unitWindow(), nullptr);
    ASSERT_TRUE(clickRead(*frame));

    adapter.Replug(std::chrono::milliseconds(300));
    // The frame's ticks run while the adapter is away.
    platform::PumpEvents(20000, [&] { return adapter.Openable(); });
    ASSERT_TRUE(adapter.Openable());
    headEnd.sim->bus().ClearReceived();
    EXPECT_TRUE(clickRead(*frame));
    EXPECT_FALSE(headEnd.sim->bus().Received().isEmpty());
    EXPECT_EQ(usbAdapterPresent, 1);
    EXPECT_EQ(adapter.opens, 2);
}

// Pulled for longer: a telegram before the tick finds no adapter to open
// again, the tick then takes " (active)" from the pane, and once the adapter
// is back and seen by a tick, Read works.
TEST_F(UsbAdapterFrame, PulledAdapterIsShownGoneAndWorksWhenBack) {
    RelayedHeadEnd headEnd(adapter);
    auto frame = usbFrame();
    ASSERT_NE(frame->unitWindow(), nullptr);
    // The ticks come from the test alone: the frame's own timer, due while
    // the Read waits for an answer, would see the adapter gone before the
    // telegram does.
    auto* timer = frame->findChild<QTimer*>(QStringLiteral("timer103"));
    ASSERT_TRUE(timer);
    timer->stop();
    frame->OnTimer();
    EXPECT_TRUE(frame->pane(4)->text().endsWith(QStringLiteral(" (active)")));

    adapter.Replug(std::chrono::milliseconds(0));
    adapter.plugged = false;
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Device with bus address 1 does not reply!"), platform::IDNO,
                     QStringLiteral("Interface Error!"));
        QTest::mouseClick(frame->unitWindow()->findChild<QPushButton*>(QStringLiteral("1099")),
                          Qt::LeftButton);
        boxes.Verify();
    }
    frame->OnTimer();
    EXPECT_EQ(usbAdapterPresent, 0);
    EXPECT_FALSE(frame->pane(4)->text().contains(QStringLiteral("active")));

    adapter.plugged = true;
    frame->OnTimer();
    EXPECT_EQ(usbAdapterPresent, 1);
    EXPECT_TRUE(frame->pane(4)->text().endsWith(QStringLiteral(" (active)")));
    EXPECT_TRUE(clickRead(*frame));
}

} // namespace
