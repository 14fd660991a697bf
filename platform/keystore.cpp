/*
 * Forwards reading, writing and removing of secrets to one replaceable backend. The default
 * backend consists of thin wrappers that look up the desktop module at each call, so installing or
 * swapping backends loads nothing by itself.
 */
#include "platform/keystore.h"

#include "platform/modules.h"

namespace platform {
namespace {

// The desktop's key store lives in a module loaded on first use, beside the
// program or in the build's folder. Without it nothing is kept.
const KeyStoreBackend* DesktopModule() {
    // The lookup runs once and its outcome is kept, so a failed load is not tried again and every
    // later call returns false.
    static const KeyStoreBackend* const backend = []() -> const KeyStoreBackend* {
        using Entry = void (*)(KeyStoreBackend*);
        const auto entry =
            reinterpret_cast<Entry>(ModuleEntry(TRIMVO_KEYSTORE_MODULE, "trimvo_desktop_keystore"));
        if (!entry) return nullptr;
        // Never deleted, so the pointer stays valid for the rest of the process.
        auto* loaded = new KeyStoreBackend;
        entry(loaded);
        return loaded;
    }();
    return backend;
}

KeyStoreBackend DesktopKeyStore() {
    KeyStoreBackend backend;
    backend.read = [](const QString& key, QString* secret) {
        const KeyStoreBackend* desktop = DesktopModule();
        return desktop && desktop->read(key, secret);
    };
    backend.write = [](const QString& key, const QString& secret) {
        const KeyStoreBackend* desktop = DesktopModule();
        return desktop && desktop->write(key, secret);
    };
    backend.remove = [](const QString& key) {
        const KeyStoreBackend* desktop = DesktopModule();
        return desktop && desktop->remove(key);
    };
    return backend;
}

KeyStoreBackend& Backend() {
    static KeyStoreBackend backend = DesktopKeyStore();
    return backend;
}

} // namespace

bool ReadSecret(const QString& key, QString* secret) {
    return Backend().read(key, secret);
}
bool WriteSecret(const QString& key, const QString& secret) {
    return Backend().write(key, secret);
}
bool RemoveSecret(const QString& key) {
    return Backend().remove(key);
}

KeyStoreBackend SetKeyStoreBackend(KeyStoreBackend backend) {
    KeyStoreBackend previous = std::move(Backend());
    // Only `read` decides whether the backend counts as empty; one that sets it must set `write`
    // and `remove` too, since both are called without a check.
    Backend() = backend.read ? std::move(backend) : DesktopKeyStore();
    return previous;
}

} // namespace platform
