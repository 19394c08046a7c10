#pragma once
// What the program does before its first window: find and prepare the data folder, open (or on
// the first start create) quarnel.db, make sure there is an administrator who can log in, and
// open the data environment as the program's one DataEnvironment1.
//
// There is no built-in password: on the first start (no users in the database) the administrator's
// password is asked for in a dialog, or read from the file given with --admin-password-file for an
// unattended set-up. The administrator's name is a setting (torvane.ini, default "Jefeturaprima").

#include "data/DataEnvironment.h"
#include "data/DataFolder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace app {

// Exit codes of a start that cannot go on.
enum StartExit : int {
    StartOk = 0,
    StartBadArguments = 1,
    StartBadDataFolder = 2,
    StartBadDatabase = 3,
    StartBadPasswordFile = 4,
    StartNoAdministrator = 5,
    StartDamagedDatabase = 6, // --check: the database's own check found damage, or key tables out of step
    StartFirmInUse = 7,       // another workstation (computer, or path to the folder) holds the firm
};

struct StartOptions {
    QString dataDir;           // --data-dir DIR (empty: TORVANE_HOME, else the XDG data folder)
    QString adminPasswordFile; // --admin-password-file FILE
    bool check = false;        // --check: start, report, and end without showing a window
    bool help = false;         // --help
    QString document;          // a document to open in the editor after the login (first plain argument)
};

// Parses the arguments (without the program name). On an unknown or incomplete option returns
// nullopt and sets error to a Spanish message.
[[nodiscard]] std::optional<StartOptions> parseArguments(const QStringList& arguments, QString* error);
[[nodiscard]] QString usageText();

// Asks the user for the first administrator's password; nullopt when cancelled.
using PasswordPrompt = std::function<std::optional<QString>(const QString& administratorName)>;

struct StartResult {
    int exitCode = StartOk;
    QString message;    // for the user, when exitCode is not StartOk
    QString dataFolder; // the folder used
    bool createdAdministrator = false;
    QString administratorName; // the user name that may manage users (torvane.ini)
    QStringList warnings;      // for the terminal: the start went on, but something wants care
    QStringList notices;       // for the user: the database opened, but something in it wants care
    bool told = false;         // the user was already shown `message` (and asked about it)
};

// Runs the start-up steps on env. On success env is open, is DataEnvironment::current(), and
// rsusuario is open on the user list (the first open of the program, as the login expects).
[[nodiscard]] StartResult start(data::DataEnvironment& env, const StartOptions& options,
                                const PasswordPrompt& prompt);

// Takes the firm of the data folder for this workstation (this computer, through this path to the
// folder) for as long as the process runs, wherever the folder lies (data/Workstation.h). Empty when
// the start may go on; otherwise the failure, whose message the start and `torvane --check` give
// alike. `ask`: a firm another computer holds is told in a box that lets the user let a holder gone
// for good go; a holder of this computer that lives is only told.
[[nodiscard]] std::optional<StartResult> takeTheFirm(const QString& dataFolder, bool ask);
// Lets go of that hold before the process ends (tests: a program that ended).
void letGoOfTheFirm();
// The file system of the data folder, in the words the check prints, when it is a share; else empty.
[[nodiscard]] QString shareNote(const QString& dataFolder);

// Shows the start's notices to the user, one box each, once the start has reached the login; the
// file then stops asking the next starts to tell them (names of the lists read as one are told by
// every start until one has shown them: a start killed before, or `torvane --check`, shows nothing).
void showStartNotices(data::DataEnvironment& env, const QStringList& notices);

// The program's name for Qt (settings, dialogs).
void nameApplication();

// torvane --check: prepares the data folder and the database, reports on the terminal and returns
// the exit code. No window is shown and no display is needed; a new folder needs the password file.
[[nodiscard]] int runCheck(int argc, char** argv, const StartOptions& options);

// What both programs (torvane and torvane-gui) do first with their command line: a bad argument
// is told with the usage on stderr, --help prints the usage and --check runs the check; each gives
// the exit code to end with. Otherwise returns nullopt with options filled in, and the program
// goes on to its windows.
[[nodiscard]] std::optional<int> answerCommandLine(int argc, char** argv, StartOptions* options);

// The first-start dialog: asks twice for the administrator's password (not empty, equal).
[[nodiscard]] std::optional<QString> askAdministratorPassword(const QString& administratorName);

} // namespace app
