#pragma once
// Waiting for another program a test started (the program itself, the stock sqlite3 shell,
// pdftotext) to end on its own. The wait has no bound of its own: a loaded machine stretches a
// program's start many times over (six copies of the sanitized program started together on a
// machine at load 50 took more than 20 s), and a program that never ends is ended with its test
// by the run's own limit (scripts/run-gtest), which counts only the machine's time the run had a
// fair share of.

#include <QProcess>

namespace testtime {

// Whether `program` was started and has ended; false at once when it never started.
inline bool ended(QProcess& program) {
    return program.waitForFinished(-1);
}

} // namespace testtime
