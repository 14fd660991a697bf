// The USB transport against the stand-in HID library, bound as the program
// binds the real one: the adapter takes 32-byte output reports and hands out
// 32-byte input reports, at once or some looks after the request.
#include "tests/link/link_fixture.h"

#include "link/send_telegram.h"
#include "platform/usb_hid.h"
#include "tests/support/fake_hid_adapter.h"
#include "tests/support/message_boxes.h"

#include <cstring>

using link_test::Answer;
using link_test::Bytes;
using project::Card;
using testing_support::ScriptedMessageBoxes;

namespace {

using fake_hid::Report;

class UsbTransportTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        adapter_.Reset();
        module_ = platform::hid::LoadModule(fake_hid::LibraryPath());
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(platform::hid::LoadUsbHidEntries(module_));
        ASSERT_TRUE(platform::hid::Entries().findHidDevice(0x03EB, 0x2013));
        std::strcpy(project::interfaceName, "USB  ");
        project::usbAdapterPresent = 1;
    }
    void TearDown() override {
        platform::hid::UnloadModule(module_);
        LinkTest::TearDown();
    }
    // The device on the adapter's bus answers each telegram with `device`'s bytes.
    void Device(std::function<Bytes(const Bytes&)> device) {
        adapter_.bus = [this, device = std::move(device)](const Bytes& t) {
            ++telegrams_;
            adapter_.Answer(device(t));
        };
    }

    fake_hid::Adapter& adapter_ = fake_hid::TheAdapter();
    platform::hid::Module* module_ = nullptr;
    int telegrams_ = 0;
};

TEST_F(UsbTransportTest, LongTelegramGoesOutInTwoReportsAndTheAnswerIsGathered) {
    Card(0, 0).cardType = 0x80;              // program card: LEN 32, 35 bytes
    adapter_.Waiting(Report{0xAA, 0x55, 9}); // stale report of an abandoned exchange
    Device([](const Bytes& t) { return Answer(t[3], t[4], 0, {}); });
    EXPECT_EQ(bus::SendTelegram(0x03, 0, 0, nullptr, 1), 0);
    ASSERT_EQ(adapter_.written.size(), 2u);
    EXPECT_EQ(adapter_.written[0][2], 0x20);
    // Bytes 32-34 (two empty data bytes and DCHK), then the zero padding.
    Report second{};
    second[2] = 0x7F;
    EXPECT_EQ(adapter_.written[1], second);
    EXPECT_TRUE(project::deviceParametersChanged);
}

// LEN decides how many reports are gathered; each report is taken by the
// look that finds it, also when the adapter hands it out some looks after the
// request, as a real one does.
TEST_F(UsbTransportTest, AnswerLengthDecidesTheNumberOfReports) {
    for (const int looks : {0, 3}) {
        for (const int len : {29, 30, 100}) {
            SCOPED_TRACE(testing::Message() << "LEN " << len << ", " << looks << " looks");
            adapter_.Reset();
            adapter_.looksBeforeReport = looks;
            telegrams_ = 0;
            Bytes data(size_t(len - 4));
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t(i + 1);
            Device([&](const Bytes& t) { return Answer(t[3], 0x46, 0, data); });
            link_test::RefuseUnexpectedBoxes noBox;
            uint8_t q[150] = {};
            EXPECT_EQ(bus::SendTelegram(0x46, 0, 0, q, 1), 0);
            EXPECT_EQ(adapter_.written.size(), 1u); // a six-byte telegram is one report
            EXPECT_EQ(telegrams_, 1) << "the telegram was repeated";
            EXPECT_EQ(Bytes(q, q + data.size()), data);
            EXPECT_TRUE(adapter_.InputEmpty());
            if (looks > 0) {
                EXPECT_GT(adapter_.reads, looks) << "the answer was waiting at the first look";
            }
        }
    }
}

TEST_F(UsbTransportTest, EchoAndHostileAnswersAreRefused) {
    const struct {
        const char* name;
        std::function<Bytes(const Bytes&)> device;
        int result;
        const char* text;
    } cases[] = {
        {"echo", [](const Bytes& t) { return t; }, bus::kResultDeviceOff,
         "The device is switched 'OFF'!\n\nRetry?"},
        {"LEN 255 in seven reports",
         [](const Bytes&) {
             Bytes a(224, 0x11);
             a[0] = 0xAA;
             a[1] = 0x55;
             a[2] = 0xFF;
             return a;
         },
         bus::kResultInvalidData, "The received data are invalid!\n\nRetry?"},
        {"report beginning with 0", [](const Bytes&) { return Bytes(32, 0); }, bus::kResultNoReply,
         "Device with bus address 1 does not reply!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapter_.input.clear();
        Device(c.device);
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.text, platform::IDNO, "Interface Error!");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), c.result);
        boxes.Verify();
    }
}

// Reset by the system while the answer is awaited: the handle fails from
// then on, and the silent repeat goes out through the adapter opened again.
TEST_F(UsbTransportTest, AdapterResetDuringAnExchangeIsOpenedAgainForTheRepeat) {
    Device([this](const Bytes& t) {
        if (telegrams_ > 1) return Answer(t[3], t[4], 0, {});
        adapter_.Replug(std::chrono::milliseconds(0));
        return Bytes{};
    });
    link_test::RefuseUnexpectedBoxes noBox;
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(telegrams_, 2);
    EXPECT_EQ(adapter_.opens, 2);
}

TEST_F(UsbTransportTest, MissingAdapterIsReportedAtEveryTelegram) {
    project::usbAdapterPresent = 0;
    Device([](const Bytes&) { return Bytes{}; });
    for (int i = 0; i < 2; ++i) {
        ScriptedMessageBoxes boxes;
        boxes.Expect("No compatible USB device is connected!", platform::IDOK, "Information");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), bus::kResultInterfaceFailed);
        boxes.Verify();
    }
    EXPECT_TRUE(adapter_.written.empty());
}

} // namespace
