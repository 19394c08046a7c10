#pragma once
// The part of the screen the desktop leaves to windows (panels such as the tray strip stay
// visible): the editor's windows are sized and placed within it, frame included.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace editor {

// The free part of the screen a window shows on (that of `near` when given, else its own).
[[nodiscard]] QRect workArea(const QWidget* window, const QWidget* near = nullptr);
// The window manager's frame around a window: its own once it is framed, else that of `near`,
// else a usual one.
[[nodiscard]] QMargins frameAround(const QWidget* window, const QWidget* near = nullptr);
// Sizes a top-level window to `wanted`, or to the work area when that is smaller; a shown window's
// frame is moved into the work area as little as it takes.
void fitIntoWorkArea(QWidget* window, const QSize& wanted, const QWidget* near = nullptr);

} // namespace editor
