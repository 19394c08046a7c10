#pragma once
// Real input through the X server's test extension (XTest): the server itself produces the
// button presses, as a mouse would, and delivers them to whatever window lies under the pointer.
// Kept apart from Qt's headers, whose names Xlib's macros would clash with.

namespace severance_test {

// Whether the X server given by DISPLAY offers the test extension.
[[nodiscard]] bool realInputAvailable();
// One notch of the wheel: towards the user (down, button 5) or away from the user (up, button 4).
void wheelNotch(bool towardsUser);
// One click of the left button where the pointer is.
void leftClick();

} // namespace severance_test
