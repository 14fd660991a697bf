#include "platform/usb_hid.h"

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace platform::hid {

// The part of hidapi's interface the adapter entry points stand on.
namespace {
struct HidDeviceInfo {
    char* path;
    unsigned short vendor_id;
    unsigned short product_id;
    wchar_t* serial_number;
    unsigned short release_number;
    wchar_t* manufacturer_string;
    wchar_t* product_string;
    unsigned short usage_page;
    unsigned short usage;
    int interface_number;
    HidDeviceInfo* next;
};
struct HidDevice;

struct HidApi {
    int (*init)() = nullptr;
    HidDevice* (*open)(unsigned short, unsigned short, const wchar_t*) = nullptr;
    void (*close)(HidDevice*) = nullptr;
    int (*write)(HidDevice*, const unsigned char*, size_t) = nullptr;
    int (*read_timeout)(HidDevice*, unsigned char*, size_t, int) = nullptr;
    int (*send_feature_report)(HidDevice*, const unsigned char*, size_t) = nullptr;
    HidDeviceInfo* (*enumerate)(unsigned short, unsigned short) = nullptr;
    void (*free_enumeration)(HidDeviceInfo*) = nullptr;
};

HidApi api;
HidDevice* device = nullptr;
// An input report taken from the device before readData asked for it (by a
// wait for input or by the check of an open handle).
unsigned char held[kReportLength];
bool holding = false;
unsigned wantedVendor = 0;
unsigned wantedProduct = 0;
void* notifyWindow = nullptr;
NotifyCallback notifyCallback = nullptr;
bool adapterSeen = false;
constexpr uintptr_t kAdapterEventData = 0x03EB2013;

bool adapterOnBus() {
    if (!api.enumerate || !wantedVendor) return false;
    HidDeviceInfo* list =
        api.enumerate(static_cast<unsigned short>(wantedVendor), static_cast<unsigned short>(wantedProduct));
    const bool found = list != nullptr;
    if (list && api.free_enumeration) api.free_enumeration(list);
    return found;
}

void closeDevice() {
    if (device) api.close(device);
    device = nullptr;
    holding = false;
}

// Holds the next input report when one comes within `ms`; true when one is
// held. A read error means the adapter is gone (pulled, or reset by the
// system): its handle is closed, and the next findHidDevice opens it anew.
bool takeReport(int ms) {
    if (holding) return true;
    if (!device) return false;
    const int n = api.read_timeout(device, held, sizeof held, ms);
    if (n < 0) closeDevice();
    if (n <= 0) return false;
    std::memset(held + n, 0, sizeof held - std::size_t(n));
    holding = true;
    return true;
}

// A handle kept from before is asked first: one the adapter left behind
// fails its read and is replaced.
bool openAdapter() {
    takeReport(0);
    if (!device)
        device = api.open(static_cast<unsigned short>(wantedVendor),
                          static_cast<unsigned short>(wantedProduct), nullptr);
    return device != nullptr;
}

bool findHidDevice(unsigned vendorId, unsigned productId) {
    wantedVendor = vendorId;
    wantedProduct = productId;
    adapterSeen = openAdapter();
    return adapterSeen;
}

bool writeData(const unsigned char* report) {
    if (!device) return false;
    // hidapi takes the report id first; the adapter's reports are unnumbered.
    unsigned char buffer[kReportLength + 1] = {0};
    std::memcpy(buffer + 1, report, kReportLength);
    if (api.write(device, buffer, sizeof buffer) >= 0) return true;
    closeDevice();
    return false;
}

bool readData(unsigned char* report) {
    if (!takeReport(0)) return false;
    std::memcpy(report, held, kReportLength);
    holding = false;
    return true;
}

int hidRegisterDeviceNotification(void* window) {
    notifyWindow = window;
    return 1;
}

void hidUnregisterDeviceNotification(void* window) {
    if (notifyWindow == window) notifyWindow = nullptr;
}

int isMyDeviceNotification(uintptr_t data) {
    return data == kAdapterEventData ? 1 : 0;
}

bool setFeature(const unsigned char* report) {
    if (!device) return false;
    unsigned char buffer[kReportLength + 1] = {0};
    std::memcpy(buffer + 1, report, kReportLength);
    return api.send_feature_report(device, buffer, sizeof buffer) >= 0;
}

int getOutputReportLength() {
    return kReportLength;
}
int getInputReportLength() {
    return kReportLength;
}
int getFeatureReportLength() {
    return kReportLength;
}

template <typename F> bool bind(void* handle, const char* name, F& target) {
    target = reinterpret_cast<F>(dlsym(handle, name));
    return target != nullptr;
}
} // namespace

struct Module {
    void* handle = nullptr;
};

EntryPoints& Entries() {
    static EntryPoints entries;
    return entries;
}

QString DefaultModuleName() {
    const QByteArray configured = qgetenv("TRIMVO_HID_LIBRARY");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    return QStringLiteral("libhidapi-hidraw.so.0");
}

Module* LoadModule(const QString& name) {
    void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return new Module{handle};
}

void UnloadModule(Module* module) {
    if (!module) return;
    closeDevice();
    Entries() = EntryPoints{};
    api = HidApi{};
    dlclose(module->handle);
    delete module;
}

bool LoadUsbHidEntries(Module* module) {
    // Each entry point stands on the hidapi functions it needs; the order is
    // the order in which the entry points are bound.
    EntryPoints entries;
    HidApi bound;
    void* h = module ? module->handle : nullptr;
    const bool ok = h && bind(h, "hid_init", bound.init) && bind(h, "hid_open", bound.open) &&
                    bind(h, "hid_enumerate", bound.enumerate) &&
                    bind(h, "hid_free_enumeration", bound.free_enumeration) &&
                    ((entries.findHidDevice = &findHidDevice), bind(h, "hid_close", bound.close)) &&
                    ((entries.closeDevice = &closeDevice), bind(h, "hid_write", bound.write)) &&
                    ((entries.writeData = &writeData), bind(h, "hid_read_timeout", bound.read_timeout)) &&
                    ((entries.readData = &readData),
                     (entries.hidRegisterDeviceNotification = &hidRegisterDeviceNotification),
                     (entries.hidUnregisterDeviceNotification = &hidUnregisterDeviceNotification),
                     (entries.isMyDeviceNotification = &isMyDeviceNotification),
                     bind(h, "hid_send_feature_report", bound.send_feature_report));
    if (!ok) {
        std::fputs("Error: Cannot get address of function.\n", stderr);
        return false;
    }
    entries.setFeature = &setFeature;
    entries.getOutputReportLength = &getOutputReportLength;
    entries.getInputReportLength = &getInputReportLength;
    entries.getFeatureReportLength = &getFeatureReportLength;
    api = bound;
    api.init();
    Entries() = entries;
    return true;
}

bool FindAdapterAgain() {
    // The frame's adapter state follows the device list, not this.
    return wantedVendor && openAdapter();
}

bool InputReady() {
    return takeReport(0) || !device;
}

void WaitForInput(int ms) {
    takeReport(ms);
}

void SetNotifyCallback(NotifyCallback callback) {
    notifyCallback = callback;
}

void PollDeviceNotifications() {
    if (!notifyWindow || !notifyCallback || !api.enumerate || !wantedVendor) return;
    const bool present = adapterOnBus();
    if (present != adapterSeen) {
        adapterSeen = present;
        notifyCallback(notifyWindow, present ? DeviceArrival : DeviceRemoveComplete, kAdapterEventData);
    }
}

} // namespace platform::hid
