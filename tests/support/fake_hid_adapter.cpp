#include "tests/support/fake_hid_adapter.h"

#include <dlfcn.h>
#include <stdexcept>

namespace fake_hid {

QString LibraryPath() {
    return QStringLiteral(TRIMVO_FAKE_HID_LIBRARY);
}

Adapter& TheAdapter() {
    // The test's own reference keeps the library, and the adapter's state,
    // loaded while the program loads and unloads it.
    static Adapter* adapter = [] {
        void* handle = dlopen(TRIMVO_FAKE_HID_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto entry = handle ? reinterpret_cast<Adapter* (*)()>(dlsym(handle, "fake_hid_adapter")) : nullptr;
        if (!entry) throw std::runtime_error("the fake HID library cannot be loaded");
        return entry();
    }();
    return *adapter;
}

} // namespace fake_hid
