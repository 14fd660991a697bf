/*
 * Keeps controller passwords in the platform's key store, one entry per address and user name, and
 * moves a password found in the project header there. Load, store and forget build the same key,
 * so a changed address or user name means a different entry.
 */
#include "project/controller_password.h"

#include "platform/codepage.h"
#include "platform/keystore.h"
#include "platform/messagebox.h"
#include "project/project_record.h"

#include <cstring>

namespace project {
namespace {

const char kNotKeptText[] = "The controller password saved in this project could not be kept: no key store "
                            "is running.\n\nThe login will ask for the password.";

QString Key(const QString& ip, const QString& user) {
    // Both values go in with one arg call, so a "%2" inside the address is not replaced by the
    // user name.
    return QStringLiteral("controller/%1/%2").arg(ip, user);
}

} // namespace

bool LoadControllerPassword(const QString& ip, const QString& user, QString* password) {
    // Without an address there is no controller to key the entry by, so the key store is not
    // asked.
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
    static bool toldNotKept = false;
    ProjectHeader& header = Header();
    if (platform::FieldLength(header.controllerPasswordSaved, sizeof header.controllerPasswordSaved) == 0)
        return;
    // The field is emptied only once the key store holds the password, so
    // that it is never lost without a word.
    const bool kept =
        !header.savePassword || StoreControllerPassword(platform::FieldText(header.controllerIp),
                                                        platform::FieldText(header.controllerUser),
                                                        platform::FieldText(header.controllerPasswordSaved));
    std::memset(header.controllerPasswordSaved, 0, sizeof header.controllerPasswordSaved);
    // A project that did not ask to keep its password counts as kept here, so no message appears
    // for it.
    if (kept || toldNotKept) return;
    toldNotKept = true;
    platform::MessageBox(QString::fromLatin1(kNotKeptText), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace project
