#pragma once
// The editor's own pictures, drawn at run time: the 35 ribbon pictures (48 x 48; the ribbon
// numbers them from 1) and the 16 toolbar pictures (16 x 16), and the light-blue gradient behind
// the toolbar.

#include <QImage>
#include <QList>

namespace editor {

[[nodiscard]] QList<QImage> ribbonPictures();
[[nodiscard]] QList<QImage> toolbarPictures();
// 170 x 28: from RGB(200,217,237) at the top to RGB(207,222,239) at the bottom.
[[nodiscard]] QImage toolbarBackground();

} // namespace editor
