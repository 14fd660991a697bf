/*
 * Runs the moving, loading and storing of a controller password against fake key stores, to check
 * that the header keeps no copy and that a refused store is reported as failure. The backend is
 * one setting for the whole process, so both tests keep what SetKeyStoreBackend returns and hand
 * it back at the end.
 */
#include "app/project/controller_password.h"

#include "app/project/project_record.h"
#include "platform/codepage.h"
#include "platform/keystore.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(ControllerPasswordTest, OlderProjectPasswordLeavesTheHeader) {
    QMap<QString, QString> store;
    auto previous = platform::SetKeyStoreBackend({
        [&](const QString& key, QString* secret) {
            *secret = store.value(key);
            return store.contains(key);
        },
        [&](const QString& key, const QString& secret) {
            store[key] = secret;
            return true;
        },
        [&](const QString& key) { return store.remove(key) > 0; },
    });
    // With savePassword 1 the moved password must load again under the same address and user. With
    // 0 it is dropped altogether: the header field is empty, the load returns false and password
    // stays empty.
    for (int keep : {1, 0}) {
        store.clear();
        ResetProject();
        Header().savePassword = keep;
        platform::SetFieldText(Header().controllerIp, "10.1.2.3");
        platform::SetFieldText(Header().controllerUser, "admin");
        platform::SetFieldText(Header().controllerPasswordSaved, "pw-15-characte");
        MoveLegacyControllerPassword();
        EXPECT_EQ(platform::FieldLength(Header().controllerPasswordSaved, 16), 0u);
        QString password;
        EXPECT_EQ(LoadControllerPassword("10.1.2.3", "admin", &password), keep == 1);
        EXPECT_EQ(password, keep ? "pw-15-characte" : "");
    }
    platform::SetKeyStoreBackend(previous);
    ResetProject();
}

TEST(ControllerPasswordTest, NothingIsKeptWithoutAKeyStore) {
    auto previous = platform::SetKeyStoreBackend({
        [](const QString&, QString*) { return false; },
        [](const QString&, const QString&) { return false; },
        [](const QString&) { return false; },
    });
    // The refusal of the backend has to reach the caller.
    EXPECT_FALSE(StoreControllerPassword("10.1.2.3", "admin", "x"));
    QString password;
    EXPECT_FALSE(LoadControllerPassword("10.1.2.3", "admin", &password));
    EXPECT_FALSE(StoreControllerPassword("", "admin", "x")); // no controller address, no entry
    platform::SetKeyStoreBackend(previous);
}

} // namespace
