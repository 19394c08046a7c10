#pragma once
// Real input through the X server's test extension (XTest): the server itself produces the
// pointer moves, button presses and keys, as a mouse and a keyboard would, and delivers them to
// whatever window lies under the pointer or holds the focus, through the window manager when one
// runs. Kept apart from Qt's headers, whose names Xlib's macros would clash with.

#include <vector>

namespace realinput {

// Whether the X server given by DISPLAY offers the test extension.
[[nodiscard]] bool available();
// Moves the pointer to a point of the screen.
void moveTo(int x, int y);
// One notch of the wheel: towards the user (down, button 5) or away from the user (up, button 4).
void wheelNotch(bool towardsUser);
// One click of the left button where the pointer is.
void leftClick();
// One click of the right button where the pointer is.
void rightClick();
// The left button pressed (down) or let go where the pointer is: a drag moves the pointer between.
void leftPress(bool down);
// A double click of the left button where the pointer is.
void leftDoubleClick();
// Presses and releases one key given by its X key name ("Tab", "Return", "Escape", "a", "F4"),
// with Control, Shift or Alt held when asked.
void key(const char* keyName, bool control = false, bool shift = false, bool alt = false);
// Types plain text of ASCII letters, digits, spaces and the punctuation of dates and amounts.
void type(const char* text);
// Waits until the X server has handled every request sent so far.
void sync();

// What the X server itself shows, which may lag behind what the program has asked for (a window
// manager on a busy machine takes its time over a new window, a move or a raise). A window is
// given by its native id (QWidget::winId()).
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the window's inside stands on the screen, and its size; false while it is not mapped.
[[nodiscard]] bool placeOf(unsigned long window, Place& inside);
// The window manager's frame around the window (the window itself where it has none): the
// outermost window under the screen's root that holds it; false while it is not mapped.
[[nodiscard]] bool frameOf(unsigned long window, Place& frame);
// Whether the pointer lies over the window, with no other window over it at that point.
[[nodiscard]] bool pointerOver(unsigned long window);
// Whether the pointer lies over the frame the window manager drew around the window (its title
// bar, its buttons, its borders), and not over the window itself.
[[nodiscard]] bool pointerOverFrameOf(unsigned long window);
// Whether the window, or a window inside it, holds the keyboard (the X input focus): keys go
// there.
[[nodiscard]] bool holdsFocus(unsigned long window);
// The window of another process that holds the keyboard: the top-level window around the X input
// focus, when the process that made it (its _NET_WM_PID, which Qt sets) is `pid`; 0 otherwise.
[[nodiscard]] unsigned long focusedWindowOf(long pid);
// The top-level windows of another process that the X server shows (mapped, under the window
// manager's frames), bottom to top: those whose _NET_WM_PID is `pid`.
[[nodiscard]] std::vector<unsigned long> shownWindowsOf(long pid);
// Asks the window manager to bring the window in front and give it the keyboard, as a click on its
// button in a task bar does.
void bringToFront(unsigned long window);
// Asks the window manager to minimise the window, as its title bar's button does.
void minimise(unsigned long window);
// The work area the window manager leaves free of panels and trays (_NET_WORKAREA); false
// where none is announced.
[[nodiscard]] bool workArea(Place& area);

} // namespace realinput
