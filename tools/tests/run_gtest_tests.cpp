// The runner every test goes through ends a run that hangs, and leaves alone a run that is
// working on a loaded machine: its limit counts the machine's time the run had a share of, up to a
// ceiling on the wall's clock. A program whose tests passed but for a skipped case passes, with
// the case named; one that skipped everything it ran is reported as skipped.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Ran {
    int status = -1;
    QString output;
    bool ended = false;
};

// Runs `program arguments` through the runner with a limit of `limitSeconds` (none when 0) and the
// load read from a file that says `load`.
Ran runUnder(double load, int limitSeconds, const QString& program, const QStringList& arguments,
             QTemporaryDir& dir, const QString& stretch = QString()) {
    QFile loads(dir.filePath(QStringLiteral("loadavg")));
    EXPECT_TRUE(loads.open(QIODevice::WriteOnly));
    loads.write(QByteArray::number(load, 'f', 2) + " 1.00 1.00 1/100 1\n");
    loads.close();
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TORVANE_TEST_LIMIT"));
    env.remove(QStringLiteral("TORVANE_TEST_STRETCH"));
    if (limitSeconds > 0) env.insert(QStringLiteral("TORVANE_TEST_LIMIT"), QString::number(limitSeconds));
    if (!stretch.isEmpty()) env.insert(QStringLiteral("TORVANE_TEST_STRETCH"), stretch);
    env.insert(QStringLiteral("TORVANE_LOADAVG_FILE"), loads.fileName());
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(RUN_GTEST), QStringList{program} + arguments);
    Ran r;
    // Far longer than any case here takes: a runner that never ends its run fails here.
    r.ended = runner.waitForFinished(120000);
    if (!r.ended) {
        runner.kill();
        runner.waitForFinished();
    }
    r.status = runner.exitCode();
    r.output = QString::fromLocal8Bit(runner.readAll());
    return r;
}

Ran runScriptUnder(double load, int limitSeconds, const QString& script, QTemporaryDir& dir,
                   const QString& stretch = QString()) {
    return runUnder(load, limitSeconds, QStringLiteral("sh"), {QStringLiteral("-c"), script}, dir, stretch);
}

// This program run again under the runner, with only the cases of `filter` (the disabled ones below
// among them).
Ran runCasesOfThisProgram(const QString& filter, QTemporaryDir& dir) {
    return runUnder(
        0.1, 0, QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter}, dir);
}

// Whether the process `pid` is gone, waiting up to the bound for it to go.
bool goneWithin(qint64 pid, int ms) {
    QElapsedTimer waited;
    waited.start();
    do {
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
        QThread::msleep(20);
    } while (waited.elapsed() < ms);
    return false;
}

} // namespace

// Cases run only by the runner's tests below, through the runner.
TEST(RunnersCases, DISABLED_Passes) {
    EXPECT_EQ(1 + 1, 2);
}
TEST(RunnersCases, DISABLED_SkipsForAProgramTheMachineLacks) {
    GTEST_SKIP() << "the converter is not installed";
}

TEST(RunGtest, AHangIsEndedAndTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // A quiet machine: a second counts whole, and the run is ended after its one second. The hang
    // is a process of its own apart from the run's output, so that only the runner's ending of every
    // process under it takes it away.
    const Ran r = runScriptUnder(
        0.1, 1, QStringLiteral("sleep 300 </dev/null >/dev/null 2>&1 & echo $! > '%1'; wait").arg(pidFile),
        dir);
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("no end after 1 s of the machine's time")))
        << qPrintable(r.output);
    // Its process went with it, not left behind to finish.
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly)) << "the hanging script never started";
    const qint64 hung = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(hung, 0);
    EXPECT_TRUE(goneWithin(hung, 15000)) << "the hanging process " << hung << " was left running";
    if (!goneWithin(hung, 0)) ::kill(pid_t(hung), SIGKILL);
}

// However the run answers the polite end, it is ended within its bound and fails: a program that
// ignores TERM is KILLed; one that exits 0 at TERM, and one that exited 0 at once but left a process
// holding its output (which the runner waits for), fail as well, whatever their exit said. The
// process each leaves is gone with the run.
TEST(RunGtest, AHangIsEndedWithinItsBoundHoweverItAnswersAndNeverPasses) {
    struct Case {
        const char* what;
        const char* script; // writes the pid of the process that hangs to %1
    };
    const Case cases[] = {
        {"a program that ignores TERM", "trap '' TERM; sleep 300 & echo $! > '%1'; wait"},
        {"a program that exits 0 at TERM", "trap 'exit 0' TERM; sleep 300 & echo $! > '%1'; wait"},
        {"a program that exited 0 leaving a process that holds its output",
         "sleep 300 & echo $! > '%1'; exit 0"},
        {"a program that exited 0 leaving a process that holds its output and ignores TERM",
         "(trap '' TERM; exec sleep 300) & echo $! > '%1'; exit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        QElapsedTimer clock;
        clock.start();
        const Ran r = runScriptUnder(0.1, 1, QString::fromLatin1(c.script).arg(pidFile), dir);
        const qint64 took = clock.elapsed();
        QFile pid(pidFile);
        const qint64 hung = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
        const auto killTheHang = qScopeGuard([hung] {
            if (hung > 0 && !goneWithin(hung, 0)) ::kill(pid_t(hung), SIGKILL);
        });
        EXPECT_TRUE(r.ended) << "the runner did not end the run within two minutes, with a limit of 1 s: "
                             << qPrintable(r.output);
        if (!r.ended) continue;
        // Its limit of 1 s, then 10 s to end at TERM before the KILL, and some seconds to spare.
        EXPECT_LT(took, 30000) << "ms before the runner ended the run: " << qPrintable(r.output);
        EXPECT_NE(r.status, 0) << "the run the runner had to end passed: " << qPrintable(r.output);
        EXPECT_NE(r.status, 77) << "the run the runner had to end was reported skipped: "
                                << qPrintable(r.output);
        EXPECT_TRUE(r.output.contains(QStringLiteral("no end after 1 s of the machine's time")))
            << qPrintable(r.output);
        ASSERT_GT(hung, 0) << "the hanging script never started: " << qPrintable(r.output);
        EXPECT_TRUE(goneWithin(hung, 15000)) << "the hanging process " << hung << " was left running";
    }
}

TEST(RunGtest, ARunThatWorksOnALoadedMachineIsNotEnded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A hundred runnable processes a core: the run's three seconds count as hundredths each.
    const double load = 100.0 * QThread::idealThreadCount();
    const Ran r = runScriptUnder(load, 1, QStringLiteral("sleep 3; echo done"), dir, QStringLiteral("10"));
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_EQ(r.status, 0) << qPrintable(r.output);
    EXPECT_TRUE(r.output.contains(QStringLiteral("done"))) << qPrintable(r.output);
    EXPECT_FALSE(r.output.contains(QStringLiteral("no end"))) << qPrintable(r.output);
}

// However loaded the machine, a hang is ended once its limit times the stretch has gone by on the
// clock: a 600 s limit at load 40 no longer becomes most of an hour.
TEST(RunGtest, TheStretchOfALoadedMachineHasACeiling) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const double load = 100.0 * QThread::idealThreadCount();
    QElapsedTimer clock;
    clock.start();
    const Ran r = runScriptUnder(load, 1, QStringLiteral("sleep 60"), dir, QStringLiteral("3"));
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("3 times its limit of 1 s"))) << qPrintable(r.output);
    // Ended at its ceiling, well before the minute the script would have slept.
    EXPECT_LT(clock.elapsed(), 45000) << "ms before the runner ended the run";
}

TEST(RunGtest, AProgramWhoseTestsPassedButForASkippedCasePassesAndNamesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Ran r = runCasesOfThisProgram(QStringLiteral("RunnersCases.*"), dir);
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_EQ(r.status, 0) << qPrintable(r.output);
    EXPECT_TRUE(r.output.contains(
        QStringLiteral("run-gtest: skipped: RunnersCases.DISABLED_SkipsForAProgramTheMachineLacks: the "
                       "converter is not installed")))
        << qPrintable(r.output);
}

TEST(RunGtest, AProgramThatSkippedEverythingItRanIsReportedAsSkipped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Ran r = runCasesOfThisProgram(QStringLiteral("RunnersCases.DISABLED_Skips*"), dir);
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_EQ(r.status, 77) << qPrintable(r.output);
    EXPECT_TRUE(r.output.contains(
        QStringLiteral("run-gtest: skipped: RunnersCases.DISABLED_SkipsForAProgramTheMachineLacks")))
        << qPrintable(r.output);
}

// A failure shows the values it compares as what they are, not as the bytes of their objects.
TEST(FailurePrinting, QtValuesPrintAsWhatTheyAre) {
    const std::pair<std::string, std::string> cases[] = {
        {::testing::PrintToString(QPoint(-19, 4)), "(-19, 4)"},
        {::testing::PrintToString(QSize(1024, 744)), "1024x744"},
        {::testing::PrintToString(QRect(3, 4, 10, 20)), "10x20 at (3, 4)"},
        {::testing::PrintToString(QDate(2026, 12, 17)), "2026-12-17"},
        {::testing::PrintToString(QDate()), "invalid date"},
        {::testing::PrintToString(QByteArray("told 3")), "bytes \"told 3\" (6)"},
        {::testing::PrintToString(QVariant(qint64(-19))), "qlonglong \"-19\""},
        {::testing::PrintToString(QString::fromUtf8("Nº 5")), "\"Nº 5\""},
    };
    for (const auto& [printed, expected] : cases)
        EXPECT_EQ(printed, expected);
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
