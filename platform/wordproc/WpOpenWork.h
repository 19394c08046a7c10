#pragma once
// An open read and laid out on a thread of its own, while the screen's thread keeps the window
// painted (the file dialog's place drawn again at once), shows the progress window once the open
// has taken half a second and answers its "Cancelar" at once: Qt's HTML importer and its layout of
// a long table cannot be stopped once begun, and each held the program for seconds, its
// progress window frozen over them and the click on "Cancelar" waiting until they ended.
//
// The open's own long steps (the readers' loops, the measuring of the layout) ask openGoesOn() and
// stop once the user cancelled: every reader asks its budget (WpReadBudget.h) before it makes a
// paragraph, a cell or a picture, and the budget refuses once the open is cancelled. What cannot be
// stopped (Qt's import of a web page, its layout of one long table) runs to its end off the
// screen's thread and is thrown away there. Once the progress window is up, the screen's thread
// takes the user's clicks and keys at every turn, so that "Cancelar" and Escape act at once.
//
// What the work let go of goes back to the system on the open's own thread, not in the window.
//
// Qt keeps the fonts a thread measured text with in a cache of that thread's, and a document laid
// out there refers to them for as long as it stays laid out so: the thread that laid out a
// document handed over sleeps until every document it handed over is gone, and only then ends.

#include "wordproc/WpDocumentParts.h"

#include <QString>

#include <functional>

namespace wordproc {

class WpExportProgress;

// For the long steps of an open: false once the open being done on this thread was cancelled
// (always true on a thread that does no open off the screen's thread).
[[nodiscard]] bool openGoesOn();

// How far the open being done on this thread has gone, `done` of `total`, for its progress bar
// (steps that know).
void openAdvanced(qint64 done, qint64 total);

enum class WpOpenOutcome { Done, Failed, Cancelled };

// Runs `work` on a thread of its own and waits for it, keeping the screen and `progress` up to
// date. Done: `parts` holds what `work` made, its documents now of the screen's thread. Failed:
// `error` says why. Cancelled: the user pressed "Cancelar" (or closed the progress window); the
// work goes on to its end, or to its next step that asks, and is thrown away.
using WpOpenWorkFunction = std::function<bool(WpDocumentParts& parts, QString& error)>;
[[nodiscard]] WpOpenOutcome openOffThread(WpOpenWorkFunction work, WpExportProgress& progress,
                                          WpDocumentParts* parts, QString* error);

// Threads of opens whose documents are still alive (for the tests).
[[nodiscard]] int openThreadsAlive();
// For the tests: the processor time the threads of opens have spent on the work of their opens, in
// milliseconds, the works under way included, and how many of those works have ended (whether
// they made their document or gave up, before what they made is handed over or let go).
[[nodiscard]] double openWorkMs();
[[nodiscard]] int openWorksEnded();

} // namespace wordproc
