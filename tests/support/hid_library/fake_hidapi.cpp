// A HID library with hidapi's entry points over one fake adapter (see
// tests/support/fake_hid_adapter.h). Reports go out with the report id
// first, as hidapi takes them for unnumbered reports.
#include "tests/support/fake_hid_adapter.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

fake_hid::Adapter adapter;
int enumeratedInfo; // what hid_enumerate hands out; the program only tests it for null

// What hid_open hands out: a handle lives as long as the device node it was
// opened on.
struct Handle {
    int generation;
};

bool live(void* device) {
    return device && static_cast<Handle*>(device)->generation == adapter.generation;
}

} // namespace

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED fake_hid::Adapter* fake_hid_adapter() {
    return &adapter;
}

EXPORTED int hid_init() {
    return 0;
}

EXPORTED void* hid_open(unsigned short, unsigned short, const wchar_t*) {
    if (!adapter.Openable()) return nullptr;
    ++adapter.opens;
    return new Handle{adapter.generation};
}

EXPORTED void hid_close(void* device) {
    delete static_cast<Handle*>(device);
}

EXPORTED void* hid_enumerate(unsigned short, unsigned short) {
    return adapter.plugged ? &enumeratedInfo : nullptr;
}

EXPORTED void hid_free_enumeration(void*) {}

EXPORTED int hid_write(void* device, const unsigned char* data, size_t length) {
    if (!live(device) || length != 33 || data[0] != 0) return -1;
    fake_hid::Report r;
    std::memcpy(r.data(), data + 1, r.size());
    adapter.written.push_back(r);
    adapter.pending.insert(adapter.pending.end(), r.begin(), r.end());
    const size_t size = size_t(adapter.pending[2]) + 3;
    if (adapter.pending.size() >= size) {
        const fake_hid::Bytes telegram(adapter.pending.begin(), adapter.pending.begin() + long(size));
        adapter.pending.clear();
        if (adapter.bus) adapter.bus(telegram);
    }
    return int(length);
}

// Blocks as hidapi's timed read does: until the next report is there or
// `milliseconds` have passed (0: not at all).
EXPORTED int hid_read_timeout(void* device, unsigned char* data, size_t length, int milliseconds) {
    if (!live(device)) return -1;
    ++adapter.reads;
    const auto deadline = fake_hid::Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    if (adapter.input.empty() || adapter.input.front().looksLeft > 0 ||
        adapter.input.front().readyAt > deadline) {
        if (!adapter.input.empty() && adapter.input.front().looksLeft > 0) --adapter.input.front().looksLeft;
        std::this_thread::sleep_until(deadline);
        return 0;
    }
    auto& next = adapter.input.front();
    std::this_thread::sleep_until(next.readyAt);
    const size_t n = std::min(length, next.report.size());
    std::memcpy(data, next.report.data(), n);
    adapter.input.pop_front();
    return int(n);
}

EXPORTED int hid_send_feature_report(void* device, const unsigned char*, size_t length) {
    return live(device) ? int(length) : -1;
}
