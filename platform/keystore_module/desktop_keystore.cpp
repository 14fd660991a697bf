// The desktop's key store (QtKeychain), built as a module of its own that the
// program loads when a secret is first read or written: QtKeychain and what it
// binds need not be loaded and relocated at every start.
#include "platform/keystore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace platform {
namespace {

const QString kService = QStringLiteral("trimvo");

// Runs a key-store job to its end. The wait lets paint and timer events
// through but holds back user input, like the program's other waits.
bool RunJob(QKeychain::Job& job) {
    if (!QCoreApplication::instance()) return false;
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

KeyStoreBackend DesktopKeyStore() {
    KeyStoreBackend backend;
    backend.read = [](const QString& key, QString* secret) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (!RunJob(job)) return false;
        *secret = job.textData();
        return true;
    };
    backend.write = [](const QString& key, const QString& secret) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(secret);
        return RunJob(job);
    };
    backend.remove = [](const QString& key) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        return RunJob(job);
    };
    return backend;
}

} // namespace
} // namespace platform

// The module's one entry point: fills in the desktop's key store.
extern "C" __attribute__((visibility("default"))) void
trimvo_desktop_keystore(platform::KeyStoreBackend* backend) {
    *backend = platform::DesktopKeyStore();
}
