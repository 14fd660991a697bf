#pragma once
// The bus controller's login password is remembered, when the user asks for
// it, in the user's key store under the controller's address and user name.
// The project file travels (archives, the controller itself), so its header
// field stays empty.
#include <QString>

namespace project {

// False when no key store runs or nothing is kept for the pair.
bool LoadControllerPassword(const QString& ip, const QString& user, QString* password);
// False when no key store runs; nothing is kept then.
bool StoreControllerPassword(const QString& ip, const QString& user, const QString& password);
void ForgetControllerPassword(const QString& ip, const QString& user);

// A project file of older versions may still hold the password in its
// header: put it in the key store (when the project asked to keep it) and
// empty the field. When no key store takes it, the user is told once per run
// that it was not kept and that the login will ask. Call after every load.
void MoveLegacyControllerPassword();

} // namespace project
