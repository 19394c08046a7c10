#pragma once
// What of a control the user's eye takes in: what a note beside a box may not hide.

#include "host/HostExport.h"

#include <QRect>

class QWidget;

namespace host {

// All of a box, list or button; of a one-line label, the text it shows (the rest of its frame is
// blank to the eye). In the control's own coordinates.
[[nodiscard]] TORVANE_HOST_EXPORT QRect seenPart(const QWidget* control);

} // namespace host
