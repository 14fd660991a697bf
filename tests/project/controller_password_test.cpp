/*
 * Checks how controller passwords move between the project header and the key store. Each test
 * swaps the key store backend for lambdas that read, write and remove, in that order, and so
 * decides whether the store works. The tests then call the password functions and look at the
 * header field, the result and the backend. The previous backend is put back at the end, because
 * the header and the backend are shared by the whole process.
 */
#include "project/controller_password.h"

#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_record.h"
#include "tests/support/message_boxes.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(ControllerPasswordTest, OlderProjectPasswordLeavesTheHeader) {
    QMap<QString, QString> store;
    auto previous = platform::SetKeyStoreBackend({
        [&](const QString& key, QString* secret) {
            *secret = store.value(key);
            // value() gives an empty string for an unknown key, so only this result tells a
            // missing entry from an empty password.
            return store.contains(key);
        },
        [&](const QString& key, const QString& secret) {
            store[key] = secret;
            return true;
        },
        [&](const QString& key) { return store.remove(key) > 0; },
    });
    for (int keep : {1, 0}) {
        // Without this the pass with keep 0 would find the password stored by the pass with keep 1
        // and fail.
        store.clear();
        ResetProject();
        Header().savePassword = keep;
        platform::SetFieldText(Header().controllerIp, "10.1.2.3");
        platform::SetFieldText(Header().controllerUser, "admin");
        platform::SetFieldText(Header().controllerPasswordSaved, "pw-15-characte");
        MoveLegacyControllerPassword();
        // The field is emptied in both passes; savePassword decides only whether the password
        // reaches the store.
        EXPECT_EQ(platform::FieldLength(Header().controllerPasswordSaved, 16), 0u);
        QString password;
        EXPECT_EQ(LoadControllerPassword("10.1.2.3", "admin", &password), keep == 1);
        EXPECT_EQ(password, keep ? "pw-15-characte" : "");
    }
    // The lambdas hold references to the local store, so they must be out of use before the test
    // returns.
    platform::SetKeyStoreBackend(previous);
    ResetProject();
}

// Without a key store the password of an older file cannot be kept: the
// user hears so once, not at every load.
TEST(ControllerPasswordTest, OlderProjectPasswordWithoutAKeyStoreIsReportedOnce) {
    int writes = 0;
    auto previous = platform::SetKeyStoreBackend({
        [](const QString&, QString*) { return false; },
        [&](const QString&, const QString&) {
            ++writes;
            return false;
        },
        [](const QString&) { return false; },
    });
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The login will ask for the password.", platform::IDOK, "Information");
        // One box is scripted for two loads: ResetProject in between must not make the notice
        // appear again.
        for (int load = 0; load < 2; ++load) {
            ResetProject();
            Header().savePassword = 1;
            platform::SetFieldText(Header().controllerIp, "10.1.2.3");
            platform::SetFieldText(Header().controllerPasswordSaved, "geheim");
            MoveLegacyControllerPassword();
            EXPECT_EQ(platform::FieldLength(Header().controllerPasswordSaved, 16), 0u);
        }
        boxes.Verify();
    }
    // One write for each load: the notice is given once, but the store is tried every time.
    EXPECT_EQ(writes, 2); // the store was asked before the field was emptied
    platform::SetKeyStoreBackend(previous);
    ResetProject();
}

TEST(ControllerPasswordTest, NothingIsKeptWithoutAKeyStore) {
    auto previous = platform::SetKeyStoreBackend({
        [](const QString&, QString*) { return false; },
        [](const QString&, const QString&) { return false; },
        [](const QString&) { return false; },
    });
    // The backend's refusal has to come back as false, so a caller is not told that the password
    // was kept.
    EXPECT_FALSE(StoreControllerPassword("10.1.2.3", "admin", "x"));
    QString password;
    EXPECT_FALSE(LoadControllerPassword("10.1.2.3", "admin", &password));
    EXPECT_FALSE(StoreControllerPassword("", "admin", "x")); // no controller address, no entry
    platform::SetKeyStoreBackend(previous);
}

} // namespace
