#include "Startup.h"

#include <QCoreApplication>
#include <cstdio>

namespace app {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Torvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Torvane"));
}

// A new folder needs --admin-password-file, as nobody is there to type the administrator's password.
// No application object is made: the steps need no event loop, and a check is over sooner
// without one.
int runCheck(int /*argc*/, char** /*argv*/, const StartOptions& options) {
    nameApplication();
    data::DataEnvironment environment;
    QObject::connect(&environment, &data::DataEnvironment::errorOccurred, [](const QString& message) {
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(message));
    });
    bool asked = false;
    const StartResult started = start(environment, options, [&asked](const QString&) {
        asked = true;
        return std::optional<QString>();
    });
    for (const QString& warning : started.warnings + started.notices)
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(warning));
    if (started.exitCode != StartOk) {
        const QString message =
            asked ? QStringLiteral("la carpeta de datos es nueva y --check no puede pedir la contraseña del "
                                   "administrador: indíquela con --admin-password-file ARCHIVO.")
                  : started.message;
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(message));
        return started.exitCode;
    }
    std::printf("La base de datos está lista: %s\n", qPrintable(environment.Connection1().path()));
    return StartOk;
}

} // namespace app
