#pragma once
// The keys that do what a click does, in every window of the program and in every dialog it shows,
// whoever made the window (a design, code, Qt): a user without the mouse reaches every command.
// - Enter (or the keypad's) on a focused push button presses it as Space does: a user walking a
//   window with Tab presses the button the focus shows on with the key that ends every entry.
//   Held down, it presses once.
// - Shift+F10 and the Menu key open the focused control's context menu, where a right click on it
//   would: in a list or grid at the row the keys stand on (the control's input-method cursor
//   rectangle). The X server's Menu key, which Qt already turns into a context menu, is not served
//   twice.
// - Space in a list or grid picks the row the keys stand on as Enter does (a list's own pick, its
//   `activated`): the key that presses a button picks a row.

#include "host/HostExport.h"

class QWidget;

namespace host {

// Installs the rule on the running application, once.
TORVANE_HOST_EXPORT void pressWithTheKeys();

// Whether Enter presses the control as Space does: a push or tool button of Qt's, or a control of
// the program's libraries that says it is a push button (HostedControl::pushButton()).
[[nodiscard]] TORVANE_HOST_EXPORT bool pressedByEnter(const QWidget* control);

} // namespace host
