#pragma once
// Where the program's message boxes stand: centred on the window that asked.

#include "host/HostExport.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace host {

// The top-left corner of a box of `box` size centred on the window that asked (`asker`, its
// frame), kept within the screen's `area`. With no window asking, `asker` is the screen's area.
[[nodiscard]] TORVANE_HOST_EXPORT QPoint centredOn(const QRect& asker, const QSize& box, const QRect& area);

} // namespace host
