#pragma once
// What of a control the user's eye takes in: what a note beside a box may not hide.

#include "host/HostExport.h"

#include <QRect>

class QWidget;

namespace host {

// All of a box, list or button; of a one-line label, the text it shows (the rest of its frame is
// blank to the eye). In the control's own coordinates.
[[nodiscard]] TORVANE_HOST_EXPORT QRect seenPart(const QWidget* control);
// The caption a control draws of its own (a captioned panel's title), in its own coordinates: seen
// even where the control is a panel the box stands in. Empty where it draws none.
[[nodiscard]] TORVANE_HOST_EXPORT QRect seenCaption(const QWidget* control);

// Marks a widget as the title bar a window draws of its own (a skin's strip, its caption, its
// buttons), which is no part of the window's client area: a note beside a box stands below it.
TORVANE_HOST_EXPORT void markTitleBar(QWidget* widget);
[[nodiscard]] TORVANE_HOST_EXPORT bool isTitleBar(const QWidget* widget);
// The window's client area, in its own coordinates: all of it below the title bar it draws of its
// own (a window framed by the window manager has its title bar outside).
[[nodiscard]] TORVANE_HOST_EXPORT QRect clientArea(const QWidget* window);

} // namespace host
