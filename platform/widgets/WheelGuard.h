#pragma once
// The wheel and the boxes that hold a value. A list, a date or time box or a number box takes the
// wheel only once the user has put the focus in it (a click into it, Tab or a shortcut; never the
// focus its window gives as it opens or comes back, nor one code gives): under a pointer that merely passes
// over it on the way down a panel, the wheel goes on to the panel or window that holds it, which scrolls, and
// the value stays as the user left it. A list's rows still scroll under the wheel where nothing
// around the list scrolls. And a click into a number box (a spin box, an editable list or a text
// box that shows a number) that has not the focus selects its whole number, as Tab does, so that a
// number typed after the click replaces it rather than mixing with it. One filter on the application does
// it for every window, the program's own controls and Qt's alike.

namespace widgets {

// Installs the filter on the running application, once; nothing before the application exists.
void keepWheelFromUnfocusedBoxes();

} // namespace widgets
