#pragma once
// The pictures of the ribbon's three colour themes (0 black, 1 blue, 2 silver), drawn here at the
// sizes the layout expects. Ids as the theme families number them: 101-103 the background strip
// and its ends, 118-120 the dialog-launcher glyph, 121-126 the category frame at rest and hovered,
// 127-132 the tab frame selected and hovered, 133-134 the "more" arrow, 135-137 the pressed button
// frame, 138-140 the hovered button frame, 141 the host window's background.

#include <QImage>
#include <QSize>

namespace uicontrols {

// The picture of that id in that theme; a null image for an id the themes do not use or a theme
// outside 0..2.
[[nodiscard]] QImage ribbonThemePicture(int theme, int id);
// The size in pixels of a picture id (141 depends on the theme).
[[nodiscard]] QSize ribbonPictureSize(int theme, int id);

} // namespace uicontrols
