#pragma once
// The window benchmarks that run the program's windows in their own process: the same hand and eye
// as the real program's (XInput, ScreenWatch), with the program's event loop run while they wait.

#include "ScreenWatch.h"
#include "XInput.h"

#include <QWidget>

#include <optional>

namespace windowbench {

// Runs the program's event loop for a moment (what an in-process benchmark does while it waits).
void pumpEvents();

// Lets the screen settle: the event loop runs until nothing has been drawn for quietMs.
void settle(ScreenWatch& watch, double quietMs);

// A left click in the middle of the widget (or at `at`, inside it) through the X server, as the
// user makes it: the pointer moved there and the screen let settle (hover marks, a tool tip), the
// button pressed and let settle, then released. Returns the time of the release.
double click(XInput& hand, ScreenWatch& watch, QWidget* widget, std::optional<QPoint> at = std::nullopt);

// The area of a widget on the screen (root coordinates).
[[nodiscard]] QRect screenArea(const QWidget* widget);

} // namespace windowbench
