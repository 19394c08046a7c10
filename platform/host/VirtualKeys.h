#pragma once
// Key and mouse values in the numbering the controls' events report (the classic virtual-key
// codes, button and shift masks, mouse-pointer numbers), so that hosts read them as the old
// handlers did.

#include "host/HostExport.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace host {

[[nodiscard]] TORVANE_HOST_EXPORT int virtualKeyCode(const QKeyEvent* e);
// 1 Shift, 2 Ctrl, 4 Alt.
[[nodiscard]] TORVANE_HOST_EXPORT int shiftMask(Qt::KeyboardModifiers m);
// 1 left, 2 right, 4 middle.
[[nodiscard]] TORVANE_HOST_EXPORT int buttonMask(Qt::MouseButtons b);
[[nodiscard]] TORVANE_HOST_EXPORT int buttonValue(Qt::MouseButton b);
// The cursor of a classic mouse-pointer number (0 default, 1 arrow, 2 cross, 3 I-beam ... 15).
[[nodiscard]] TORVANE_HOST_EXPORT Qt::CursorShape mousePointerShape(int pointer);

} // namespace host
