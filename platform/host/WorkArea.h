#pragma once
// Every window of the program within the work area of its screen: the part that the desktop's
// panels, docks and trays leave free (on X11 the window manager's _NET_WORKAREA, which Qt gives as
// QScreen::availableGeometry). A window placed by its own code, remembered from another screen or
// made larger than the screen would otherwise stand with its title bar or its foot under a panel.

#include "host/HostExport.h"

#include <QRect>

namespace host {

// Where a window's frame stands within `area`: where it is when it fits there, moved in just
// enough when it does not, and given the area's width or height where it is wider or taller.
[[nodiscard]] TORVANE_HOST_EXPORT QRect keptInside(const QRect& frame, const QRect& area);

// Installs on the running application, once, the rule that every window (dialogs included, not
// pop-ups, tool tips or maximised windows) is brought within the work area of its screen as soon
// as the window system shows it framed.
TORVANE_HOST_EXPORT void keepWindowsInWorkArea();

} // namespace host
