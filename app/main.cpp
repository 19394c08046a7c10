// torvane-gui: the program's windows. Prepares the data folder and the database, then shows the
// login window; a good login opens the main window. The torvane launcher starts it for everything
// but --check and --help.

#include "context/Context.h"
#include "forms/DatabaseFailures.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/Translations.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "startup/StartProgress.h"
#include "startup/Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    // The arguments are answered before any application object: --help and --check need no display.
    app::StartOptions options;
    if (const auto answered = app::answerCommandLine(argc, argv, &options)) return *answered;

    QApplication application(argc, argv);
    app::nameApplication();
    // Qt's own dialogs and context menus speak Spanish like the windows around them.
    (void)host::installQtTranslations(&application);
    // The desktop session's end asks about unsaved work like every exit of the program.
    host::AppExit::followDesktopSession();

    data::DataEnvironment environment;
    // Database errors reach the user in a message box, once, and leave the data as it was.
    app::tellDatabaseFailures(environment);

    // Converting a firm's file of an earlier version, or making its key tables again, takes a while:
    // a window says so from the first moment.
    app::StartProgress progress;
    data::Connection::setOpenProgress(
        [&progress](const QString& what, int done, int total) { progress.report(what, done, total); });
    const app::StartResult started = app::start(environment, options, app::askAdministratorPassword);
    data::Connection::setOpenProgress({});
    progress.finish();
    for (const QString& warning : started.warnings)
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(warning));
    if (started.exitCode != app::StartOk) {
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(started.message));
        host::MessageBoxes::show(started.message, host::vbCritical, QStringLiteral("Torvane"));
        return started.exitCode;
    }

    app::showStartNotices(environment, started.notices);
    // Rows another program writes while the program runs are keyed before a listing reads them:
    // a wait of more than a moment shows its window.
    app::showLongWorkOfTheRun();
    app::context().NombreAdministrador = started.administratorName;
    app::registerModules();
    // A document named on the command line opens in the editor once the user is in.
    const QString document =
        options.document.isEmpty() ? QString() : QFileInfo(options.document).absoluteFilePath();
    if (!document.isEmpty() && app::Modules::hasCommand(QStringLiteral("editor.setCommandLine")))
        (void)app::Modules::run(QStringLiteral("editor.setCommandLine"), {document});

    // The main window lives from a good login to the end of the program.
    std::unique_ptr<app::MainWindow> mainWindow;
    auto* login = new app::LoginWindow();
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &app::LoginWindow::loggedIn, [&mainWindow, login, document] {
        mainWindow = std::make_unique<app::MainWindow>();
        mainWindow->show();
        login->close();
        if (!document.isEmpty() && app::Modules::hasWindow(QStringLiteral("frmMDIParent")))
            (void)app::Modules::open(QStringLiteral("frmMDIParent"), mainWindow.get());
    });
    login->show();
    // While the user logs in, the pages the case search reads come into the system's cache: after a
    // reboot its first key would read them one by one from the disk.
    environment.Connection1().readAheadForSearches();
    const int code = QApplication::exec();
    mainWindow.reset();
    return code;
}
