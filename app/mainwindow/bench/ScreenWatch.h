#pragma once
// The screen as the user sees it, watched from outside the program's own drawing: every drawing
// that reaches the X server (its DAMAGE extension on the root window, which sees the drawing into
// every window that is not redirected) and every window mapped at the top level. A thread of its own
// stamps each change with the monotonic clock as it arrives, so the stamps hold while the program's
// thread is busy (the in-process benchmarks run the program on the thread that waits).
//
// A window's finished paint is the last drawing of its first shown state: after the window has
// come up (a top-level window mapped, or for a panel inside a window shown already, the first
// drawing after the click), the last change before the first pause of `quietMs` (200 ms) in which
// nothing is drawn. The stamps decide it, not the moment it is looked at: a benchmark whose thread
// is held by the program (the alert panel's slide runs an event loop of its own for a second)
// finds the same end. The
// frames of an animation that the window starts (the main window's alert panel sliding in, 20
// steps 50 ms apart) are changes wholly inside the animated area: they are later states of the
// window, not its first one, and are not counted; nor is a text cursor's blink (a strip a few
// pixels wide and a line high, every 500 ms in a focused box). A tool tip (700 ms) comes after the
// quiet time.

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace windowbench {

// Milliseconds of the monotonic clock (the X server's own clock on Linux as well).
[[nodiscard]] double nowMs();

struct ScreenChange {
    double atMs = 0;
    QRect area;          // root coordinates: what was drawn, or the window that was mapped
    bool mapped = false; // a window was mapped at the top level (a frame, a menu, a tool window)
};

class ScreenWatch {
public:
    // Connects to $DISPLAY; error() tells why when it cannot.
    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    [[nodiscard]] bool ok() const;
    [[nodiscard]] const QString& error() const;
    // The changes stamped at or after fromMs, in order.
    [[nodiscard]] std::vector<ScreenChange> changesSince(double fromMs) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct PaintRule {
    enum class Start {
        NewWindow, // the window comes up: the first top-level map after the click
        AnyChange, // a panel inside a window on screen: the first drawing after the click
    };
    Start start = Start::NewWindow;
    // Areas (root coordinates) of animations the window starts; asked while waiting, as a window's
    // place is known only once it is up.
    std::function<std::vector<QRect>()> animations;
    double quietMs = 200;
    double timeoutMs = 30000;
};

struct FinishedPaint {
    double ms = 0;      // from the click (or key) to the window's finished paint
    double startMs = 0; // from the click to the window's coming up (see PaintRule::Start)
    int changes = 0;    // drawings counted
    int animation = 0;  // drawings left out as the animation's own frames
};

// Waits for the finished paint of what the user did at t0 (monotonic ms), calling pump while
// waiting (the in-process benchmarks run the program's event loop there; a tool just sleeps).
// nullopt when nothing came up within the time-out.
[[nodiscard]] std::optional<FinishedPaint>
waitForFinishedPaint(ScreenWatch& watch, double t0, const PaintRule& rule, const std::function<void()>& pump);

// Waits until the screen has not changed for quietMs (a settled start before a click), calling pump.
void waitForStillScreen(ScreenWatch& watch, double quietMs, const std::function<void()>& pump,
                        double timeoutMs = 30000);

} // namespace windowbench
