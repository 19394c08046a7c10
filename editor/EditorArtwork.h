#pragma once
// The editor's own pictures, drawn at run time: the 35 ribbon pictures (48 x 48; the ribbon
// numbers them from 1) and the 16 toolbar pictures (16 x 16), and the light-blue gradient behind
// the toolbar.

#include <QIcon>
#include <QImage>
#include <QList>

namespace editor {

[[nodiscard]] QList<QImage> ribbonPictures();
[[nodiscard]] QList<QImage> toolbarPictures();
// 170 x 28: from RGB(200,217,237) at the top to RGB(207,222,239) at the bottom.
[[nodiscard]] QImage toolbarBackground();
// A document's icon (the ribbon's written sheet, 16 and 32 pixels): its own, so that a document's
// window never waits for the desktop's icon theme to be looked through.
[[nodiscard]] QIcon documentIcon();

} // namespace editor
