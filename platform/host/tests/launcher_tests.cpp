// Links handed to the desktop's handler: a handler that starts and then fails (as xdg-open does
// with "no method available") is told to the user once its exit status arrives.
#include "host/Services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace host;

namespace {

// Runs the event loop until the condition holds or the time is up. Just sleeping would not do,
// because the handler's exit status is delivered through events. The condition is tested once more
// at the end, so a result from the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// A stand-in for xdg-open on PATH: writes its arguments to a file and exits with `status`.
void writeHandler(const QTemporaryDir& bin, int status) {
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Prints one argument per line, so a path split in two would show up as two lines. The
    // interpreter has an absolute path because PATH will hold only this directory.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                     .arg(bin.filePath(QStringLiteral("arguments")))
                     .arg(status)
                     .toUtf8());
    // Closing flushes the text and releases the file; a script still open for writing may be
    // refused by the system when started.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Empty for a missing file and also for one the shell has created but not yet filled, so callers
// can poll until there is text.
QString readArguments(const QTemporaryDir& bin) {
    QFile f(bin.filePath(QStringLiteral("arguments")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The old value is captured by the member initialiser, which runs before the constructor body
// replaces it. The destructor restores it even when an ASSERT leaves the test early.
struct PathOverride {
    QByteArray old = qgetenv("PATH");
    explicit PathOverride(const QString& path) { qputenv("PATH", QFile::encodeName(path)); }
    ~PathOverride() { qputenv("PATH", old); }
};

} // namespace

// Starting the handler and learning its result are two separate moments: openUrl reports only the
// first, and a message follows only for a non-zero exit status.
TEST(Launcher, AHandlerThatStartsAndFailsIsToldWhenItsStatusArrives) {
    int argc = 0;
    QApplication app(argc, nullptr);
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const PathOverride path(bin.path());
    // Real processes are started here, while message boxes stay scripted so that none can block
    // the test.
    Launcher::setRecording(false);
    MessageBoxes::setScripted(true);
    const QString folder = bin.filePath(QStringLiteral("Documentos/12"));

    struct Case {
        int status;
        bool told;
    };
    for (const Case c : {Case{3, true}, Case{4, true}, Case{0, false}}) {
        SCOPED_TRACE(c.status);
        writeHandler(bin, c.status);
        // Output and messages of the previous round are cleared, or the waits below would be
        // satisfied by old data.
        QFile::remove(bin.filePath(QStringLiteral("arguments")));
        MessageBoxes::clearShown();
        EXPECT_TRUE(Launcher::openUrl(QUrl::fromLocalFile(folder))); // handed over: nothing known yet
        EXPECT_TRUE(MessageBoxes::shown().isEmpty());
        ASSERT_TRUE(waitFor([&] { return !readArguments(bin).isEmpty(); }));
        EXPECT_EQ(readArguments(bin), folder) << "the folder is one argument, as it stands";
        if (c.told) {
            // A second wait is needed: the script writes its arguments before it exits, so the
            // status may still be on its way.
            ASSERT_TRUE(waitFor([] { return !MessageBoxes::shown().isEmpty(); }));
            ASSERT_EQ(MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(MessageBoxes::shown()[0].text.startsWith(QStringLiteral("No se pudo abrir")));
            EXPECT_TRUE(MessageBoxes::shown()[0].text.contains(folder));
            EXPECT_EQ(MessageBoxes::shown()[0].title, QStringLiteral("Aviso del sistema"));
        } else {
            // An absence cannot be waited for, so the condition is always false and the events run
            // for the full 500 ms.
            waitFor([] { return false; }, 500); // the status arrives meanwhile
            EXPECT_TRUE(MessageBoxes::shown().isEmpty());
        }
    }

    // The caller's own sentence and title; a web link is handed whole.
    writeHandler(bin, 3);
    QFile::remove(bin.filePath(QStringLiteral("arguments")));
    MessageBoxes::clearShown();
    // The query holds an ampersand and percent-encoded bytes; both must reach the handler
    // unchanged, as the comparison with the fully encoded form shows.
    const QUrl web(QStringLiteral("https://www.pjba.gov.ar/consulta?causa=12&parte=P%C3%89REZ"));
    EXPECT_TRUE(Launcher::openUrl(web, nullptr, QStringLiteral("No se pudo abrir la página."),
                                  QStringLiteral("   Informe del sistema")));
    // The message follows the script's exit, so the arguments are complete by then and need no
    // wait of their own.
    ASSERT_TRUE(waitFor([] { return !MessageBoxes::shown().isEmpty(); }));
    EXPECT_EQ(MessageBoxes::shown()[0].text, QStringLiteral("No se pudo abrir la página."));
    EXPECT_EQ(MessageBoxes::shown()[0].title, QStringLiteral("   Informe del sistema"));
    EXPECT_EQ(readArguments(bin), web.toString(QUrl::FullyEncoded));
    Launcher::setRecording(true, true);
}

TEST(Launcher, NoHandlerAtAllIsToldAtOnce) {
    int argc = 0;
    QApplication app(argc, nullptr);
    QTemporaryDir empty;
    // With an empty directory as PATH no handler is found, so the failure is known inside openUrl:
    // it returns false and the message is there without running any events.
    const PathOverride path(empty.path());
    Launcher::setRecording(false);
    MessageBoxes::setScripted(true);
    MessageBoxes::clearShown();
    EXPECT_FALSE(Launcher::openUrl(QUrl(QStringLiteral("mailto:estudio@example.org"))));
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(MessageBoxes::shown()[0].text.contains(QStringLiteral("mailto:estudio@example.org")));

    // Recorded (tests of the windows): a refused link is told as a failed handler would be.
    Launcher::setRecording(true, false);
    Launcher::clearRecord();
    MessageBoxes::clearShown();
    EXPECT_FALSE(Launcher::openUrl(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_EQ(Launcher::openedUrls().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().size(), 1);
    // Later tests get recording with success back, so they start no real process.
    Launcher::setRecording(true, true);
}
