#pragma once
// Secrets the user asked the program to remember are kept in the desktop's
// key store (Secret Service or KWallet), never in files. Where no key store
// runs nothing is kept, and the caller asks the user again.
#include <QString>
#include <functional>

namespace platform {

struct KeyStoreBackend {
    std::function<bool(const QString& key, QString* secret)> read;
    std::function<bool(const QString& key, const QString& secret)> write;
    std::function<bool(const QString& key)> remove;
};

// Each returns false when the store is missing or refused; ReadSecret also
// when no secret is kept under the key.
bool ReadSecret(const QString& key, QString* secret);
bool WriteSecret(const QString& key, const QString& secret);
bool RemoveSecret(const QString& key);

// Replaces the desktop's key store (tests install one in memory); an empty
// backend restores the desktop's. Returns the previous one.
KeyStoreBackend SetKeyStoreBackend(KeyStoreBackend backend);

} // namespace platform
