// The program started with /U over the stand-in HID library, whose adapter
// relays its reports to the simulated bus: Read in the unit overview reads
// the unit through it, also when the adapter hands each answer report out
// some looks after the request, as a real adapter does.
#include "tests/app/main_frame_fixture.h"

#include "platform/clock.h"
#include "tests/support/fake_hid_adapter.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_system_dlg.h"

#include <QPushButton>
#include <QTest>

using namespace project;

namespace {

struct UsbAdapterFrame : frame_test::MainFrameTest {
    void TearDown() override {
        fake_hid::TheAdapter().Reset();
        platform::SetWaitScale(1.0);
        ResetProject();
    }
};

TEST_F(UsbAdapterFrame, ReadTakesEachAnswerOnceHoweverLateTheAdapterHandsItOut) {
    platform::SetWaitScale(0.1);
    QList<QByteArray> immediateRequests;
    for (const int looks : {0, 3}) {
        SCOPED_TRACE(testing::Message() << looks << " looks before each report");
        fake_hid::Adapter& adapter = fake_hid::TheAdapter();
        adapter.Reset();
        adapter.looksBeforeReport = looks;
        QString error;
        auto description = headend_sim::ParseDescription(QStringLiteral("unit 1 model=0x6005\n"
                                                                        "  card 1 type=0x70 hw=1 sw=30\n"
                                                                        "  card 2 type=0x52 hw=1 sw=17\n"),
                                                         &error);
        ASSERT_TRUE(description) << error.toStdString();
        headend_sim::Simulator sim(std::move(*description));
        int oneReport = 0, severalReports = 0;
        sim.bus().transmit = [&](const QByteArray& answer) {
            ++(answer.size() <= 32 ? oneReport : severalReports);
            adapter.Answer(fake_hid::Bytes(answer.begin(), answer.end()));
        };
        adapter.bus = [&](const fake_hid::Bytes& telegram) {
            sim.bus().Receive(
                QByteArray(reinterpret_cast<const char*>(telegram.data()), qsizetype(telegram.size())));
        };

        auto frame = makeFrame({QStringLiteral("/U")}, fake_hid::LibraryPath());
        ASSERT_STREQ(interfaceName, "USB  ");
        ASSERT_EQ(usbAdapterPresent, 1);
        Header().unitCount = 1;
        Header().busAddress[0] = 1;
        Unit(0).unitType = kUnitTypeQ8;
        frame->ShowUnitWindow(0);
        ASSERT_NE(frame->unitWindow(), nullptr);

        testing_support::ScriptedMessageBoxes noBox;
        QTest::mouseClick(frame->unitWindow()->findChild<QPushButton*>(QStringLiteral("1099")),
                          Qt::LeftButton);
        noBox.Verify();
        EXPECT_EQ(Card(0, 0).cardType, 0x70);
        EXPECT_EQ(Card(0, 1).cardType, 0x52);
        EXPECT_GT(oneReport, 0);
        EXPECT_GT(severalReports, 0);
        if (looks == 0)
            immediateRequests = sim.bus().Received();
        else
            EXPECT_EQ(sim.bus().Received(), immediateRequests) << "the bus carried other requests";
        frame.reset();
        ResetProject();
    }
}

} // namespace
