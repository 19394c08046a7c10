#include "Settings.h"

#include "PrivateFiles.h"

#include <QSettings>

namespace data {

namespace {
const QString kAdministratorKey = QStringLiteral("administracion/administrador");
}

QString Settings::administratorName() const {
    QSettings ini(path_, QSettings::IniFormat);
    const QString name = ini.value(kAdministratorKey).toString();
    return name.isEmpty() ? defaultAdministratorName() : name;
}

void Settings::setAdministratorName(const QString& name) {
    QSettings ini(path_, QSettings::IniFormat);
    ini.setValue(kAdministratorKey, name);
    ini.sync();
}

} // namespace data

namespace data {

bool Settings::writeDefaultsIfMissing() const {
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
