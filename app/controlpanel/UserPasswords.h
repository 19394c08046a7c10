#pragma once
// The rules of the users panel: who is the administrator, and when a password may be set.
// Passwords are stored only as hashes (data::passwords) and never shown.

#include <QString>
#include <QVariant>

namespace app {

// The administrator is whoever logged in under the configured name, compared exactly.
[[nodiscard]] inline bool isAdministrator(const QString& usuarioActual, const QString& administratorName) {
    return usuarioActual == administratorName;
}

// Whether the logged-in user may give the selected user the new password. The administrator sets
// any other user's password without the old one; everybody changes their own only with it.
// Empty when allowed, else the message for the user.
[[nodiscard]] QString passwordChangeRefusal(bool administrator, bool ownRow, const QVariant& storedPassword,
                                            const QString& oldPassword, const QString& newPassword,
                                            const QString& confirmation);

} // namespace app
