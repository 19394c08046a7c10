#pragma once
// Qt writes settings of its own, beside everything the program writes: its file dialogs keep their
// folder, history, side bar and view (QFileDialog, when it closes), its colour dialog its colours,
// in `QtProject.conf` of the user's configuration folder, through QSettings, which follows a link at
// that name and writes its text over whatever the link leads to (the firm's database, its log).
// None of it passes the program's door of writes. So every process that loads this library keeps
// Qt's settings of the user in a folder of its own, made for the run when the application object
// is made (private to the user, under the user's runtime folder, else the temporary folder), and
// removed when it goes: Qt reads nothing of the user's configuration folder for them and writes
// nothing there. What the dialogs remember then lasts for the run, not from one run to the next.

#include "host/HostExport.h"

#include <QString>

namespace host {

// The folder Qt's own settings of the user are kept in for this run; empty before the
// application object is made, or when no such folder could be made (Qt then keeps them nowhere).
[[nodiscard]] TORVANE_HOST_EXPORT QString qtOwnSettingsFolder();

} // namespace host
