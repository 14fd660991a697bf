// The USB HID transport: a telegram in 32-byte output reports, the answer
// gathered from 32-byte input reports.
#include "link/device_wait.h"
#include "link/transport.h"

#include "platform/usb_hid.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace bus {
namespace {

namespace hid = platform::hid;

constexpr int kReport = hid::kReportLength;
// Reports drained before a telegram; an adapter that never stops sending is
// not waited for.
constexpr int kMaxStaleReports = 256;

bool bound() {
    const auto& e = hid::Entries();
    return e.readData && e.writeData;
}

// An adapter pulled and back between two ticks, or reset by the system, left
// its handle dead: it is found again here, before each telegram.
int usbConnect() {
    return bound() && hid::FindAdapterAgain() ? kResultOk : kResultNoReply;
}

void usbFlush() {
    unsigned char scratch[kReport];
    for (int i = 0; i < kMaxStaleReports && hid::Entries().readData(scratch); ++i) {
    }
}

int usbSend(const Telegram& request) {
    // The last report is padded with zeros beyond the 200-byte request buffer.
    unsigned char padded[(kTelegramBuffer / kReport + 1) * kReport] = {};
    std::memcpy(padded, request.bytes, kTelegramBuffer);
    const int len = request.bytes[2];
    const int reports = 1 + (len > 29 ? (len - 30) / kReport + 1 : 0);
    // A report that does not go out means the adapter is gone: no answer can come.
    for (int k = 0; k < reports; ++k)
        if (!hid::Entries().writeData(padded + k * kReport)) return kResultNoReply;
    return kResultOk;
}

int usbReceive(const Telegram& request, AnswerTelegram& answer) {
    int timeout = AnswerTimeoutMs(request.Command(), false);
    if (project::quietMode && request.bytes[8] != 0xC3) timeout = 500;
    answer.received = 0;
    const DeviceClock clock(timeout);
    // The wait sleeps in the adapter's own read, which a report ends at once;
    // a gone adapter ends it too, and readData then finds nothing.
    auto readReport = [&](int k) {
        return WaitUntil(clock, &hid::InputReady, &hid::WaitForInput) &&
               hid::Entries().readData(answer.bytes + k * kReport);
    };
    if (!readReport(0) || answer.bytes[0] == 0) return kResultNoReply;
    answer.received = kReport;
    // LEN counts from byte 3; no more reports are taken than an answer of
    // the longest accepted LEN needs.
    const int len = std::min<int>(answer.bytes[2], kMaxAnswerLen);
    for (int k = 1, left = len - 29; left > 0; ++k, left -= kReport) {
        if (!readReport(k)) return kResultNoReply;
        answer.received += kReport;
    }
    return kResultOk;
}

void usbClose() {}

} // namespace

const TransportOps kUsbTransport{"usb", usbConnect, usbFlush, usbSend, usbReceive, usbClose};

} // namespace bus
