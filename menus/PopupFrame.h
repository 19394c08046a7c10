#pragma once
// The picture a popup menu window wears: a flat one-pixel frame in the look's border colour, the
// icon-margin band, an opening where the popup touches the menu-bar item it drops from, and a
// soft drop shadow on the right and at the bottom. Outside the frame the picture is transparent,
// so the shadow darkens whatever lies behind the popup (the window is translucent) instead of a
// copy of the screen.

#include "MenuLook.h"

#include <QImage>

namespace qkmenu {

struct PopupFrameInput {
    int width = 0; // the popup window's size
    int height = 0;
    enum Opening { None, Below, Above };
    Opening opening = None;
    int barItemWidth = 0;      // width of the menu-bar item the popup drops from
    bool rightJustify = false; // that item is right-justified
    bool reachesBar = true;    // opened above: the popup reaches down to the bar item
};

struct PopupGeometry {
    int fr = 0;  // right edge of the frame rectangle (excluded)
    int fb = 0;  // bottom edge of the frame rectangle (excluded)
    int sx0 = 3; // first column of the bottom shadow
    int sx1 = 0; // last column of the bottom shadow
};

[[nodiscard]] PopupGeometry popupGeometry(const LookState& look, const PopupFrameInput& in);
[[nodiscard]] QImage buildPopupImage(const LookState& look, const PopupFrameInput& in);
// The weight (0-255) by which the shadow darkens a pixel of the bottom row k (0-2) at column x,
// and of the right column k at row y.
[[nodiscard]] int bottomShadowWeight(const PopupGeometry& g, int k, int x);
[[nodiscard]] int rightShadowWeight(int k, int y);

} // namespace qkmenu
