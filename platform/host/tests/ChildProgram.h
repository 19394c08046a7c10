#pragma once
// Waiting for another program a test started (the program itself, the stock sqlite3 shell,
// pdftotext) to end on its own. The wait is the test's own, bounded far above what a loaded
// machine takes (six copies of the sanitized program started together on a machine at load 50 took
// more than 20 s) and below the run's limit (scripts/run-gtest): a program that never ends fails the
// test at the step that waited for it (the caller's check of what this returns), with a line that
// names the program and where it was waited on, and is ended. The line goes to the test's error
// output, so that the helper serves the benchmarks and galleries that share the tests' documents too.

#include <QProcess>

#include <cstdio>
#include <source_location>

namespace testtime {

// The longest a test waits for a program it started to end on its own.
inline constexpr int kChildTime = 120000;

// Whether `program` was started and has ended; false at once when it never started, and false,
// with a line that names the program and the step, when it did not end within `ms`.
inline bool ended(QProcess& program, int ms = kChildTime,
                  std::source_location where = std::source_location::current()) {
    if (program.state() == QProcess::NotRunning) return program.error() != QProcess::FailedToStart;
    if (program.waitForFinished(ms)) return true;
    if (program.state() == QProcess::NotRunning) return program.error() != QProcess::FailedToStart;
    std::fprintf(stderr,
                 "%s:%u: the program %s %s did not end within %d s of the test's own waiting: ended\n",
                 where.file_name(), unsigned(where.line()), qPrintable(program.program()),
                 qPrintable(program.arguments().join(QLatin1Char(' ')).left(200)), ms / 1000);
    program.kill();
    (void)program.waitForFinished(10000);
    return false;
}

} // namespace testtime
