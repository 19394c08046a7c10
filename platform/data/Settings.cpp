/*
 * Keeps the administrator's user name in an INI file. The object holds only the path, so each
 * query asks the ini functions again, and a missing or unusable setting ends in the built-in
 * default.
 */
#include "Settings.h"

#include "IniText.h"
#include "PrivateFiles.h"

namespace data {

namespace {
const QString kSection = QStringLiteral("administracion");
const QString kAdministratorKey = QStringLiteral("administrador");
} // namespace

QString Settings::administratorName() const {
    const QString name = ini::value(ini::read(path_), kSection, kAdministratorKey);
    // An empty value counts as unset, so callers get a non-empty name even when the key is left
    // blank.
    return name.isEmpty() ? defaultAdministratorName() : name;
}

void Settings::setAdministratorName(const QString& name) {
    (void)ini::setValues(path_, kSection, {{kAdministratorKey, name}}, false);
}

QString Settings::unreadNotice() const {
    const ini::Reading reading = ini::readWhole(path_);
    // The order matters: tellOnce() is asked only after a failed read, so a good read does not use
    // up the single notice.
    if (reading.whole() || !ini::tellOnce(path_)) return {};
    return reading.failure +
           QStringLiteral(" El programa sigue con los ajustes de fábrica (el usuario administrador es %1) y "
                          "no escribe nada en ese archivo mientras no se pueda leer: corríjalo, o quítelo "
                          "de la carpeta de datos, y vuelva a abrir el programa.")
               .arg(defaultAdministratorName());
}

} // namespace data

namespace data {

bool Settings::writeDefaultsIfMissing() const {
    // Section and key are spelled out here and must match kSection and kAdministratorKey, or
    // administratorName() would ignore what the user edits.
    const QString text =
        QStringLiteral("; Ajustes de Torvane para esta carpeta de datos. Se leen al iniciar el programa.\n"
                       "\n"
                       "[administracion]\n"
                       "; El usuario que administra los usuarios del programa.\n"
                       "administrador=%1\n")
            .arg(defaultAdministratorName());
    return privatefiles::createExclusive(path_, text.toUtf8());
}

} // namespace data
