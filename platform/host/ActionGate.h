#pragma once
// What a user's press or pick does can be held back by the program before it runs: a button about
// to raise its Click, a list about to make another row the picked one. The program sets one gate
// (the windows that keep records ask there about typing the action would drop); every control that
// raises such an action asks it first, so that a window gets the question without naming its
// controls, whichever way the action came (a click, Space, Enter, an arrow key, an access key).

#include "host/HostExport.h"

#include <functional>

class QWidget;

namespace host {

// Answers whether `control` may go on with what the user asked of it; false leaves the control as
// it was, as if the user had not asked.
using ActionGate = std::function<bool(QWidget* control)>;

// The program's gate; none lets every action through.
TORVANE_HOST_EXPORT void setActionGate(ActionGate gate);
// Asked by a control before it acts on the user's press or pick.
[[nodiscard]] TORVANE_HOST_EXPORT bool mayAct(QWidget* control);

} // namespace host
