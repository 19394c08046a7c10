#pragma once
// What the desktop does with windows that are partly see-through. On a compositing desktop (and
// on platforms that always composite) the clear parts of a translucent window show what lies
// behind it; on an X11 desktop without a compositing manager they show black, so popups that
// draw soft shadows or rounded shapes must do without translucency there.

#include "host/HostExport.h"

#include <optional>

namespace host {

// Whether translucent windows blend over what lies behind them.
[[nodiscard]] TORVANE_HOST_EXPORT bool desktopComposites();

// Tests: answer `composites` instead of asking the desktop (std::nullopt asks it again).
TORVANE_HOST_EXPORT void overrideDesktopComposites(std::optional<bool> composites);

} // namespace host
