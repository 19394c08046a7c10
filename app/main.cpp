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
#include <QEvent>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// How long after the login window's first paint the main window is made behind it: the window
// manager and the X server have drawn the login by then, and the user has yet to type.
constexpr int kMadeAfterTheLoginMs = 50;

// Calls `then` once, after the widget's first paint.
void whenPainted(QWidget* widget, std::function<void()> then) {
    struct Painted : QObject {
        std::function<void()> then;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && then) {
                QTimer::singleShot(0, watched, std::exchange(then, {}));
                deleteLater();
            }
            return false;
        }
    };
    auto* painted = new Painted;
    painted->setParent(widget);
    painted->then = std::move(then);
    widget->installEventFilter(painted);
}

} // namespace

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
        if (!started.told)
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

    // The main window lives to the end of the program; it shows at a good login.
    std::unique_ptr<app::MainWindow> mainWindow;
    auto* login = new app::LoginWindow();
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &app::LoginWindow::loggedIn, [&mainWindow, login, document] {
        if (!mainWindow) {
            mainWindow = std::make_unique<app::MainWindow>();
        } else {
            mainWindow->loadOnce();
            mainWindow->countAgainIfStale();
        }
        mainWindow->show();
        login->close();
        if (!document.isEmpty() && app::Modules::hasWindow(QStringLiteral("frmMDIParent")))
            (void)app::Modules::open(QStringLiteral("frmMDIParent"), mainWindow.get());
    });
    login->show();
    // While the user types the password, the main window is made, hidden: its design once the login
    // window is painted, its load (the counts of what falls due) at a later turn of the events, each
    // of them a moment that Enter then does not wait for. A login that fails ends the program, and
    // the window with it.
    whenPainted(login, [&mainWindow, login] {
        QTimer::singleShot(kMadeAfterTheLoginMs, login, [&mainWindow, login] {
            if (mainWindow) return;
            mainWindow = std::make_unique<app::MainWindow>(app::MainWindow::LoadLater{});
            QTimer::singleShot(0, login, [&mainWindow] { mainWindow->loadOnce(); });
        });
    });
    // While the user logs in, the pages the case search reads come into the system's cache: after a
    // reboot its first key would read them one by one from the disk.
    environment.Connection1().readAheadForSearches();
    const int code = QApplication::exec();
    mainWindow.reset();
    return code;
}
