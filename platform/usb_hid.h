#pragma once
// The USB HID adapter library. The program binds it by name at start-up and
// reaches the adapter only through the eleven entry points below, kept as
// function pointers. Underneath stands hidapi (hidraw backend), itself opened
// with dlopen so that a missing library is a real, reportable condition.
#include <QString>
#include <cstdint>

namespace platform::hid {

// Device-change events as the frame receives them.
enum DeviceEvent : unsigned { DeviceArrival = 0x8000, DeviceRemoveComplete = 0x8004 };

using NotifyCallback = void (*)(void* window, unsigned event, uintptr_t data);

struct EntryPoints {
    bool (*findHidDevice)(unsigned vendorId, unsigned productId) = nullptr;
    void (*closeDevice)() = nullptr;
    bool (*writeData)(const unsigned char* report) = nullptr; // one output report
    bool (*readData)(unsigned char* report) = nullptr;        // true when a report was waiting
    int (*hidRegisterDeviceNotification)(void* window) = nullptr;
    void (*hidUnregisterDeviceNotification)(void* window) = nullptr;
    int (*isMyDeviceNotification)(uintptr_t data) = nullptr;
    bool (*setFeature)(const unsigned char* report) = nullptr;
    int (*getOutputReportLength)() = nullptr;
    int (*getInputReportLength)() = nullptr;
    int (*getFeatureReportLength)() = nullptr;
};

// The bound entry points (all null until LoadUsbHidEntries succeeded).
EntryPoints& Entries();

// Opaque handle of the loaded module.
struct Module;

// The module name the program asks for. The setting TRIMVO_HID_LIBRARY in
// the environment names another file (tests point it at a fake adapter).
QString DefaultModuleName();

// Loads the module by name; null when it cannot be loaded.
Module* LoadModule(const QString& name);
void UnloadModule(Module* module);

// Binds the eleven entry points in their order; stops at the first one that
// cannot be bound, writes "Error: Cannot get address of function." to stderr
// and returns false.
bool LoadUsbHidEntries(Module* module);

// Finds the adapter of the last findHidDevice again: the handle kept is
// asked, and one the adapter left behind (pulled and back between two ticks,
// or reset by the system) is replaced. True when an open handle is there.
bool FindAdapterAgain();

// True when readData answers without the device: a report is there to take,
// or the adapter is gone (a read or write error closed it).
bool InputReady();
// Blocks for at most `ms` until InputReady() holds; the waits of the USB
// transport sleep here, where a report wakes them at once.
void WaitForInput(int ms);

// Where device notifications go. The frame registers itself through
// hidRegisterDeviceNotification; PollDeviceNotifications (called on the frame's
// one-second tick) enumerates the bus and reports arrival and removal of the
// adapter ids given to the last findHidDevice.
void SetNotifyCallback(NotifyCallback callback);
void PollDeviceNotifications();

inline constexpr int kReportLength = 32;

} // namespace platform::hid
