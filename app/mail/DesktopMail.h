#pragma once
// The desktop's own mail program: the application the desktop opens for mailto: links, found
// through xdg-mime and started from its desktop entry with an argument list (never a shell) and
// without a link, so that it opens as the user knows it, on the mail received.

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct ProgramCommand {
    QString program;
    QStringList arguments;
};

// The desktop entry id of the mailto: handler ("thunderbird.desktop"), as xdg-mime names it; empty
// when none is set up or xdg-mime cannot be run.
[[nodiscard]] QString mailtoHandlerId();

// The file of a desktop entry id under the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS,
// earlier folders first; an entry in a subfolder has the subfolder and a "-" in its id. Empty
// when there is none.
[[nodiscard]] QString desktopEntryFile(const QString& id);

// What a desktop entry starts, with the field codes of files and links left out (nothing is handed
// to the program) and %i, %c and %k filled in. Nothing when the file is no application entry that
// can run here: hidden, no Exec, a TryExec that is not installed, or an Exec that cannot be read.
// A program meant for a terminal runs in the desktop's terminal (x-terminal-emulator -e), when
// there is one.
[[nodiscard]] std::optional<ProgramCommand> desktopEntryCommand(const QString& file);

// The desktop's mail program, or nothing when none can be found.
[[nodiscard]] std::optional<ProgramCommand> desktopMailProgram();

// Splits the Exec value of a desktop entry into its arguments: blanks separate them, double
// quotes group them, and within quotes a backslash escapes ", `, $ and itself. Nothing when a
// quote is left open.
[[nodiscard]] std::optional<QStringList> splitExec(const QString& exec);

} // namespace app
