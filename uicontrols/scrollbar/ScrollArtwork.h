#pragma once
// The pictures of the themed scroll bar, drawn once in code: the 17 x 17 arrow buttons, the
// 15 x 937 thumb strip (every row the same horizontal profile) and the 15 x 3 rounded caps of
// the thumb's ends.

#include <QImage>

namespace uicontrols::scrollart {

[[nodiscard]] const QImage& upArrow();
[[nodiscard]] const QImage& downArrow();
[[nodiscard]] const QImage& thumbStrip();
[[nodiscard]] const QImage& thumbTopCap();
[[nodiscard]] const QImage& thumbBottomCap();

} // namespace uicontrols::scrollart
