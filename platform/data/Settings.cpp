#include "Settings.h"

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
