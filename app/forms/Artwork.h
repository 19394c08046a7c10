#pragma once
// The program's own pictures, drawn at run time: window backgrounds, the main window's picture
// buttons, the alert panel's background and the hand-shaped pointer of the picture buttons.

#include <QCursor>
#include <QImage>
#include <QSize>
#include <QString>

namespace app {

// The picture of that name at that size; a null image for an unknown name.
[[nodiscard]] QImage artwork(const QString& name, const QSize& size);
// The pointing hand over the main window's picture buttons (hot spot on the finger tip).
[[nodiscard]] QCursor handCursor();

} // namespace app
