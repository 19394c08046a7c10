// Torvane: start-up. Prepares the data folder and the database, then shows the first window.

#include "host/Services.h"
#include "startup/ReadyWindow.h"
#include "startup/Startup.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Torvane"));
    QApplication::setOrganizationName(QStringLiteral("Torvane"));

    QString error;
    const auto options = app::parseArguments(QApplication::arguments().mid(1), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(app::usageText()));
        return app::StartBadArguments;
    }
    if (options->help) {
        std::fputs(qPrintable(app::usageText()), stdout);
        return app::StartOk;
    }

    data::DataEnvironment environment;
    // Database errors reach the user in a message box and leave the data as it was.
    QObject::connect(&environment, &data::DataEnvironment::errorOccurred, [](const QString& message) {
        host::MessageBoxes::show(message, host::vbCritical, QStringLiteral("Aviso del sistema"));
    });

    const app::StartResult started = app::start(environment, *options, app::askAdministratorPassword);
    if (started.exitCode != app::StartOk) {
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(started.message));
        if (!options->check)
            host::MessageBoxes::show(started.message, host::vbCritical, QStringLiteral("Torvane"));
        return started.exitCode;
    }
    if (options->check) {
        std::printf("La base de datos está lista: %s\n", qPrintable(environment.Connection1().path()));
        return app::StartOk;
    }

    app::ReadyWindow window(started.dataFolder);
    window.show();
    return QApplication::exec();
}
