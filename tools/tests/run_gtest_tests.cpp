// The runner every test goes through ends a run that hangs, and leaves alone a run that is
// working on a loaded machine: its limit counts the machine's time the run had a share of.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Ran {
    int status = -1;
    QString output;
    bool ended = false;
};

// Runs `sh -c script` through the runner with a limit of `limitSeconds` and the load read from a
// file that says `load`.
Ran runUnder(double load, int limitSeconds, const QString& script, QTemporaryDir& dir) {
    QFile loads(dir.filePath(QStringLiteral("loadavg")));
    EXPECT_TRUE(loads.open(QIODevice::WriteOnly));
    loads.write(QByteArray::number(load, 'f', 2) + " 1.00 1.00 1/100 1\n");
    loads.close();
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TORVANE_TEST_LIMIT"), QString::number(limitSeconds));
    env.insert(QStringLiteral("TORVANE_LOADAVG_FILE"), loads.fileName());
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(RUN_GTEST), {QStringLiteral("sh"), QStringLiteral("-c"), script});
    Ran r;
    // Far longer than either case takes: a runner that never ends its run fails here.
    r.ended = runner.waitForFinished(120000);
    if (!r.ended) {
        runner.kill();
        runner.waitForFinished();
    }
    r.status = runner.exitCode();
    r.output = QString::fromLocal8Bit(runner.readAll());
    return r;
}

} // namespace

TEST(RunGtest, AHangIsEndedAndTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("still-running"));
    // A quiet machine: a second counts whole, and the run is ended after its one second.
    const Ran r = runUnder(0.1, 1, QStringLiteral("sleep 300; touch '%1'").arg(marker), dir);
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("no end after 1 s of the machine's time"))) << qPrintable(r.output);
    // Its process went with it, not left behind to finish.
    QThread::sleep(1);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(RunGtest, ARunThatWorksOnALoadedMachineIsNotEnded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A hundred runnable processes a core: the run's three seconds count as hundredths each.
    const double load = 100.0 * QThread::idealThreadCount();
    const Ran r = runUnder(load, 1, QStringLiteral("sleep 3; echo done"), dir);
    ASSERT_TRUE(r.ended) << qPrintable(r.output);
    EXPECT_EQ(r.status, 0) << qPrintable(r.output);
    EXPECT_TRUE(r.output.contains(QStringLiteral("done"))) << qPrintable(r.output);
    EXPECT_FALSE(r.output.contains(QStringLiteral("no end"))) << qPrintable(r.output);
}
