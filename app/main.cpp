// Torvane: start-up. Prepares the data folder and the database, then shows the login window; a good
// login opens the main window.

#include "context/Context.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "login/frmLogin.h"
#include "mainwindow/form1.h"
#include "startup/Startup.h"

#include <QApplication>
#include <cstdio>
#include <memory>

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

    app::context().NombreAdministrador = started.administratorName;
    app::registerModules();

    // The main window lives from a good login to the end of the program.
    std::unique_ptr<app::form1> mainWindow;
    auto* login = new app::frmLogin();
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &app::frmLogin::loggedIn, [&mainWindow, login] {
        mainWindow = std::make_unique<app::form1>();
        mainWindow->show();
        login->close();
    });
    login->show();
    const int code = QApplication::exec();
    mainWindow.reset();
    return code;
}
