#pragma once
// The user's hand on the X server: pointer moves, clicks and keys sent through its test extension
// (XTest), so they reach the program as a person's do, through the server and the program's own
// event queue. Also finds a program's top-level windows on screen.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace windowbench {

class XInput {
public:
    XInput(); // connects to $DISPLAY
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    [[nodiscard]] bool ok() const;

    void moveTo(QPoint rootPosition);
    // The left button down, and up; each returns once the server has it (the time of the up is the
    // click's time: the program's buttons act on it).
    void pressLeft();
    void releaseLeft();
    // A key by its X name ("Return", "a"), down and up.
    void key(const char* keysymName);
    void typeText(const QString& latinLetters);

    // The whole screen as it stands (for looking at what was timed).
    [[nodiscard]] QImage screen();

    // Asks a window to close as its title bar's cross does (WM_DELETE_WINDOW).
    void closeWindow(unsigned long id);

    // The mapped top-level windows of a process (by _NET_WM_PID), in root coordinates of their
    // inside (without the window manager's frame), largest first; icons in the tray are left out.
    struct Window {
        unsigned long id = 0;
        QRect area;
        QString title;
    };
    [[nodiscard]] std::vector<Window> windowsOf(long pid);
    // Where a window is now (its inside, root coordinates); nothing when it is not on screen.
    [[nodiscard]] std::optional<QRect> areaOf(unsigned long id);

private:
    void* display_ = nullptr;
};

} // namespace windowbench
