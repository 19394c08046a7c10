// The login window of the real program on a desktop with a window manager, with a tray and
// without: closing it as a desktop closes windows (Alt+F4 through the X server, which the window
// manager turns into a close) ends the program as its "Cancelar" does, and lets go of the data
// folder.

#include "RealInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// How long the X server and the window manager may take over a window on a machine busy with
// builds. Only a fault waits this long.
constexpr int kServerTime = 30000;

TEST(LoginOnTheDesktop, AltF4EndsTheProgramAndLetsGoOfTheDataFolder) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("datos"));
    const QString passwordFile = dir.filePath(QStringLiteral("clave"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("clave del jefe\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The program as the user starts it: its services act (no test scripts them).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TORVANE_TESTING"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(
        QStringLiteral(TORVANE_GUI_BINARY),
        {QStringLiteral("--data-dir"), folder, QStringLiteral("--admin-password-file"), passwordFile});
    ASSERT_TRUE(program.waitForStarted());

    // The login comes up and takes the keyboard.
    unsigned long login = 0;
    ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        return (login = realinput::focusedWindowOf(long(program.processId()))) != 0 ||
                               program.state() == QProcess::NotRunning;
                    },
                    kServerTime) &&
                login != 0)
        << "the login window never came to hold the keyboard";
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/quarnel.db-wal")))
        << "the program holds its database";

    realinput::key("F4", false, false, true);
    realinput::sync();
    QElapsedTimer ending;
    ending.start();
    const bool ended = program.waitForFinished(kServerTime);
    if (!ended) {
        program.kill();
        (void)program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program still ran " << ending.elapsed() << " ms after Alt+F4";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The database was closed as the program ends: its log and shared memory are gone with it.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/quarnel.db-wal")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/quarnel.db-shm")));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
