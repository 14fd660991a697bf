// A HID library with hidapi's entry points over one fake adapter (see
// tests/support/fake_hid_adapter.h). Reports go out with the report id
// first, as hidapi takes them for unnumbered reports.
#include "tests/support/fake_hid_adapter.h"

#include <cstring>

namespace {

fake_hid::Adapter adapter;
int deviceHandle;   // what hid_open hands out
int enumeratedInfo; // what hid_enumerate hands out; the program only tests it for null

} // namespace

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED fake_hid::Adapter* fake_hid_adapter() {
    return &adapter;
}

EXPORTED int hid_init() {
    return 0;
}

EXPORTED void* hid_open(unsigned short, unsigned short, const wchar_t*) {
    return adapter.plugged ? &deviceHandle : nullptr;
}

EXPORTED void hid_close(void*) {}

EXPORTED void* hid_enumerate(unsigned short, unsigned short) {
    return adapter.plugged ? &enumeratedInfo : nullptr;
}

EXPORTED void hid_free_enumeration(void*) {}

EXPORTED int hid_write(void* device, const unsigned char* data, size_t length) {
    if (device != &deviceHandle || length != 33 || data[0] != 0) return -1;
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

EXPORTED int hid_read_timeout(void* device, unsigned char* data, size_t length, int) {
    if (device != &deviceHandle) return -1;
    ++adapter.reads;
    if (adapter.input.empty()) return 0;
    auto& next = adapter.input.front();
    if (next.looksLeft > 0) {
        --next.looksLeft;
        return 0;
    }
    const size_t n = std::min(length, next.report.size());
    std::memcpy(data, next.report.data(), n);
    adapter.input.pop_front();
    return int(n);
}

EXPORTED int hid_send_feature_report(void*, const unsigned char*, size_t length) {
    return int(length);
}
