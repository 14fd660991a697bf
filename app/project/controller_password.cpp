/*
 * Keeps controller passwords in the platform's secret store, one entry for each pair of address
 * and user. Load, store and forget build the same key through Key and do nothing for an empty
 * address. MoveLegacyControllerPassword takes a password still held in the project header over
 * into that store.
 */
#include "app/project/controller_password.h"

#include "app/project/project_record.h"
#include "platform/codepage.h"
#include "platform/keystore.h"

#include <cstring>

namespace project {
namespace {

QString Key(const QString& ip, const QString& user) {
    // Both values go in through one arg call, so a "%2" inside the address is not replaced by the
    // user name.
    return QStringLiteral("controller/%1/%2").arg(ip, user);
}

} // namespace

bool LoadControllerPassword(const QString& ip, const QString& user, QString* password) {
    if (ip.isEmpty()) return false;
    return platform::ReadSecret(Key(ip, user), password);
}

bool StoreControllerPassword(const QString& ip, const QString& user, const QString& password) {
    if (ip.isEmpty()) return false;
    return platform::WriteSecret(Key(ip, user), password);
}

void ForgetControllerPassword(const QString& ip, const QString& user) {
    if (!ip.isEmpty()) platform::RemoveSecret(Key(ip, user));
}

void MoveLegacyControllerPassword() {
    ProjectHeader& header = Header();
    if (platform::FieldLength(header.controllerPasswordSaved, sizeof header.controllerPasswordSaved) == 0)
        return;
    if (header.savePassword)
        StoreControllerPassword(platform::FieldText(header.controllerIp),
                                platform::FieldText(header.controllerUser),
                                platform::FieldText(header.controllerPasswordSaved));
    // The field is zeroed even when savePassword is off and nothing was stored.
    std::memset(header.controllerPasswordSaved, 0, sizeof header.controllerPasswordSaved);
}

} // namespace project
