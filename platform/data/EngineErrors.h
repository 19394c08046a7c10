#pragma once
// What the database engine's failures mean to the user. The engine's own text (English, with
// table and column names) goes to the program's log; the user reads, in Spanish, what happened
// and what to do.

#include <QLoggingCategory>
#include <QString>

namespace data {

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// The Spanish sentence for a failure with the engine's result code (extended codes are read
// by their kind: busy or locked, read-only, disk full, damaged, a unique, foreign-key or
// not-null rule broken, and so on). Empty for a failure that is no such common case (a
// statement the engine cannot run, which is the program's own fault).
[[nodiscard]] QString engineFailureText(int extendedCode);

// The sentence for a step that found the file taken by another copy of the program, or another
// program, for longer than the busy timeout; and whether a message tells it (however a window or
// a step wrapped it).
[[nodiscard]] QString fileInUseText();
[[nodiscard]] bool toldFileInUse(const QString& message);
// Whether `message` tells that another workstation took the firm from this copy (Workstation.h):
// whatever a window would say of its failed step, that is what the user must read.
[[nodiscard]] bool toldFirmTaken(const QString& message);

// Writes the engine's own account of a failure to the log, with what was being done.
void logEngineFailure(int extendedCode, const QString& engineText, const QString& doing = {});

} // namespace data
