// The USB transport at the adapter's entry points: a fake adapter that takes
// 32-byte output reports and hands out 32-byte input reports.
#include "tests/link/link_fixture.h"

#include "link/send_telegram.h"
#include "platform/usb_hid.h"
#include "tests/support/message_boxes.h"

#include <cstring>
#include <deque>

using link_test::Answer;
using link_test::Bytes;
using project::Card;
using testing_support::ScriptedMessageBoxes;

namespace {

using Report = std::array<uint8_t, 32>;

// The fake adapter: collects a telegram from output reports and queues the
// reports the test's device answers with.
struct FakeAdapter {
    std::vector<Report> written;
    std::deque<Report> input;
    Bytes pending;
    std::function<std::vector<Report>(const Bytes&)> device;
};
FakeAdapter* adapter = nullptr;

bool fakeWrite(const unsigned char* report) {
    Report r;
    std::memcpy(r.data(), report, 32);
    adapter->written.push_back(r);
    adapter->pending.insert(adapter->pending.end(), r.begin(), r.end());
    const size_t size = size_t(adapter->pending[2]) + 3;
    if (adapter->pending.size() >= size) {
        const Bytes telegram(adapter->pending.begin(), adapter->pending.begin() + long(size));
        adapter->pending.clear();
        for (const auto& answer : adapter->device(telegram))
            adapter->input.push_back(answer);
    }
    return true;
}

bool fakeRead(unsigned char* report) {
    if (adapter->input.empty()) return false;
    std::memcpy(report, adapter->input.front().data(), 32);
    adapter->input.pop_front();
    return true;
}

std::vector<Report> Reports(const Bytes& bytes) {
    std::vector<Report> out;
    for (size_t k = 0; k < bytes.size(); k += 32) {
        Report r{};
        std::memcpy(r.data(), bytes.data() + k, std::min<size_t>(32, bytes.size() - k));
        out.push_back(r);
    }
    return out;
}

class UsbTransportTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        saved_ = platform::hid::Entries();
        platform::hid::Entries().writeData = fakeWrite;
        platform::hid::Entries().readData = fakeRead;
        adapter = &fake_;
        std::strcpy(project::interfaceName, "USB  ");
        project::usbAdapterPresent = 1;
    }
    void TearDown() override {
        platform::hid::Entries() = saved_;
        adapter = nullptr;
        LinkTest::TearDown();
    }
    FakeAdapter fake_;
    platform::hid::EntryPoints saved_;
};

TEST_F(UsbTransportTest, LongTelegramGoesOutInTwoReportsAndTheAnswerIsGathered) {
    Card(0, 0).cardType = 0x80;                   // program card: LEN 32, 35 bytes
    fake_.input.push_back(Report{0xAA, 0x55, 9}); // stale report of an abandoned exchange
    fake_.device = [](const Bytes& t) { return Reports(Answer(t[3], t[4], 0, {})); };
    EXPECT_EQ(bus::SendTelegram(0x03, 0, 0, nullptr, 1), 0);
    ASSERT_EQ(fake_.written.size(), 2u);
    EXPECT_EQ(fake_.written[0][2], 0x20);
    // Bytes 32-34 (two empty data bytes and DCHK), then the zero padding.
    Report second{};
    second[2] = 0x7F;
    EXPECT_EQ(fake_.written[1], second);
    EXPECT_TRUE(project::deviceParametersChanged);
}

TEST_F(UsbTransportTest, AnswerLengthDecidesTheNumberOfReports) {
    for (const int len : {29, 30}) {
        SCOPED_TRACE(len);
        fake_.written.clear();
        fake_.input.clear();
        fake_.device = [len](const Bytes& t) {
            return Reports(Answer(t[3], 0x46, 0, Bytes(size_t(len - 4), 7)));
        };
        uint8_t q[150] = {};
        EXPECT_EQ(bus::SendTelegram(0x46, 0, 0, q, 1), 0);
        EXPECT_EQ(fake_.written.size(), 1u); // a six-byte telegram is one report
        EXPECT_EQ(q[len - 5], 7);
        EXPECT_TRUE(fake_.input.empty());
    }
}

TEST_F(UsbTransportTest, EchoAndHostileAnswersAreRefused) {
    const struct {
        const char* name;
        std::function<std::vector<Report>(const Bytes&)> device;
        int result;
        const char* text;
    } cases[] = {
        {"echo", [](const Bytes& t) { return Reports(t); }, bus::kResultDeviceOff,
         "The device is switched 'OFF'!\n\nRetry?"},
        {"LEN 255 in seven reports",
         [](const Bytes&) {
             Bytes a(224, 0x11);
             a[0] = 0xAA;
             a[1] = 0x55;
             a[2] = 0xFF;
             return Reports(a);
         },
         bus::kResultInvalidData, "The received data are invalid!\n\nRetry?"},
        {"report beginning with 0", [](const Bytes&) { return std::vector<Report>{Report{}}; },
         bus::kResultNoReply, "Device with bus address 1 does not reply!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.input.clear();
        fake_.device = c.device;
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.text, platform::IDNO, "Interface Error!");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), c.result);
        boxes.Verify();
    }
}

TEST_F(UsbTransportTest, MissingAdapterIsReportedAtEveryTelegram) {
    project::usbAdapterPresent = 0;
    fake_.device = [](const Bytes&) { return std::vector<Report>{}; };
    for (int i = 0; i < 2; ++i) {
        ScriptedMessageBoxes boxes;
        boxes.Expect("No compatible USB device is connected!", platform::IDOK, "Information");
        EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, nullptr, 1), bus::kResultInterfaceFailed);
        boxes.Verify();
    }
    EXPECT_TRUE(fake_.written.empty());
}

} // namespace
