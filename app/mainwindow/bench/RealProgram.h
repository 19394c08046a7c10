#pragma once
// The real program (torvane-gui) driven as its user drives it, on a display with a window manager:
// a data folder holding the benchmark firm, the program started on it, the password typed and
// Enter pressed, and the main window's pictures and toolbar buttons clicked where the window shows
// them; each step timed from the key or click to the finished paint of what it brings up (see
// ScreenWatch.h).

#include "RealProgramPlaces.h"
#include "ScreenWatch.h"
#include "XInput.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>
#include <optional>

namespace windowbench {

// The password of the benchmark firm's user (whose name is the system user's, as the login window
// offers it).
inline const QString kBenchPassword = QStringLiteral("jefe");

// A data folder holding a copy of the benchmark firm of that many clients, with the system user
// as a user of the firm.
class FirmFolder {
public:
    explicit FirmFolder(int clients);
    // A copy of that firm's file (of the current format or an earlier one).
    explicit FirmFolder(const QString& firmFile);
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] bool ok() const { return ok_; }
    // The stored hash of the user's password, for timing the check alone.
    [[nodiscard]] const QString& passwordHash() const { return hash_; }

private:
    QTemporaryDir dir_;
    QString hash_;
    bool ok_ = false;
};

// Waits (up to ten minutes) until the firm's file in the folder has its title index in place, as a
// builder beside the program leaves it; false when it never came.
bool waitForTheTitleIndex(const QString& folder);

class RealProgram {
public:
    // Starts the program on the folder, on the current display; waits for the login window to be
    // on screen and still. With callgrindFolder, the program runs under valgrind's callgrind, which
    // counts the instructions of each timed step alone (the step's name is its dump's), and the
    // times are callgrind's, not the user's.
    RealProgram(const QString& executable, const QString& folder, ScreenWatch& watch, XInput& hand,
                const QString& callgrindFolder = {});
    ~RealProgram();

    [[nodiscard]] bool ok() const { return error_.isEmpty(); }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    // CPU time of every thread of the program so far.
    [[nodiscard]] double cpuMs() const;
    // CPU time of the program's user-interface thread so far, to the nanosecond (the scheduler's
    // count, not the clock ticks of cpuMs()).
    [[nodiscard]] double uiThreadCpuMs() const;
    // The user-interface thread's CPU time in the last click, from the button's release until the
    // screen was still after what it opened: the program's own part of that wait, an upper figure
    // (work it did after the paint, before the screen was found still, counts too).
    [[nodiscard]] double lastClickUiCpuMs() const { return lastClickUiCpuMs_; }
    // From the launch to the login window's finished paint on the screen (an upgrade's progress
    // window before it included): what the user waits for at the start.
    [[nodiscard]] std::optional<double> loginPaintedMs() const;
    // The time the program's last password check took, as it tells it.
    [[nodiscard]] std::optional<double> lastPasswordCheckMs();

    // The password typed and Enter pressed: from the key to the main window's finished paint (the
    // alert panel's slide not counted). The screen is let settle afterwards (the slide ends).
    std::optional<FinishedPaint> logIn(const QString& password);

    // A click on the main window's control (a picture, or a toolbar button by number): from the
    // button's release to the finished paint of what it opens.
    std::optional<FinishedPaint> click(const MainWindowPlaces::Place& place, PaintRule::Start start);

    // Closes what the last click opened and waits for the main window to be back on screen and
    // still; false when it did not come back.
    bool closeOpened(const MainWindowPlaces::Place& place);

    // The main window on screen (its inside, root coordinates), once logged in.
    [[nodiscard]] std::optional<QRect> mainWindowArea();

private:
    void settle(double quietMs);
    // Under callgrind: counting on before a step, and its dump after it.
    void countFrom();
    void countTo(const QString& step);
    [[nodiscard]] PaintRule rule(PaintRule::Start start) const;

    ScreenWatch& watch_;
    XInput& hand_;
    QProcess process_;
    MainWindowPlaces places_;
    unsigned long mainId_ = 0;
    // The alert panel where it stood when last looked at (the window is centred after it maps).
    double panelSeenAt_ = 0;
    std::optional<QRect> panel_;
    bool counting_ = false;
    double launchedMs_ = 0;
    double lastClickUiCpuMs_ = 0;
    std::optional<QRect> loginArea_;
    QTemporaryFile said_; // what the program writes to its standard error
    QString error_;
};

} // namespace windowbench
