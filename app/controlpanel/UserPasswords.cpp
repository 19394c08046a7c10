/*
 * Runs the checks in a fixed order and returns the first failure's message, so one refusal hides
 * later ones.
 */
#include "UserPasswords.h"

#include "data/Passwords.h"

namespace app {

QString passwordChangeRefusal(bool administrator, bool ownRow, const QVariant& storedPassword,
                              const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation) {
    if (!administrator && !ownRow)
        return QStringLiteral("Solo el administrador podra acceder a esta funcion");
    // Depends on ownRow alone: an administrator on their own row with an empty old password is
    // refused here.
    if (ownRow && !data::passwords::verify(storedPassword, oldPassword))
        return QStringLiteral("La contraseña anterior no es válida.");
    if (newPassword != confirmation)
        return QStringLiteral("La nueva contraseña y su confirmación no coinciden.");
    return {};
}

} // namespace app
