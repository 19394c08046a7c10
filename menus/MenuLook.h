#pragma once
// The two looks of the menus: the colour scheme every painter reads, the item heights, the
// fall-back to a plain look of system colours (few colours or high contrast), the colour blend
// used throughout, and the four variants of an item's picture (normal, selected, checked,
// disabled), each a magenta-keyed surface two pixels larger than the picture box.

#include "MemDC.h"
#include "Picture.h"
#include "SystemProbe.h"

#include "host/OleColor.h"
#include "host/OleFont.h"

#include <memory>

namespace qkmenu {

enum MenuLookKind : int { MenuXP = 0, Menu2003 = 1 };

struct LookState {
    host::OleColor selBorderColor = 0;
    host::OleColor selBackColor = 0;
    host::OleColor selForeColor = 0;
    host::OleColor checkSelBackColor = 0;
    host::OleColor borderColor = 0;
    host::OleColor marginColor = 0;
    host::OleColor foreColor = 0;
    host::OleColor checkBackColor = 0;
    host::OleColor checkMarkColor = 0;
    host::OleColor disabledBorderColor = 0;
    host::OleColor disabledBackColor = 0;
    host::OleColor grayTextColor = 0;
    host::OleColor menuBarColor = 0;
    host::OleColor menuBackColor = 0;
    host::OleColor gradientColor1 = 0;
    host::OleColor gradientColor2 = 0;
    int itemHeight = 0;     // height of a popup text item, also the icon margin's width
    int textItemHeight = 0; // text height + 7
    int edgeWidth = 0;
    int frameWidth = 0;
    bool plainLook = false;
};

// Per channel (first x w + second x (255 - w)) / 255 to the nearest integer; system colours are
// resolved first. The result is a plain RGB value.
[[nodiscard]] host::OleColor blendColor(host::OleColor first, host::OleColor second, int weight);
// (R x 76 + G x 150 + B x 29) \ 255 of the resolved colour: 0 black, 255 white.
[[nodiscard]] int luminance(host::OleColor c);

[[nodiscard]] bool isHighContrast(const SystemSettings& s);

// Recomputes the look for `menuLook` with the font the items are written in. A look outside the
// two known ones keeps every colour (only the metrics change). The plain look leaves the two
// gradient colours as they were.
void computeLook(LookState& look, int menuLook, int bitmapSize, const host::OleFont& itemFont);

// Picture variants, (bitmapSize + 2) square, magenta where the item's background shows.
[[nodiscard]] std::unique_ptr<MemDC> makeNormalIcon(const LookState& look, int bitmapSize, const Picture& pic,
                                                    OptColor maskColor);
[[nodiscard]] std::unique_ptr<MemDC> makeSelectedIcon(const LookState& look, int bitmapSize,
                                                      const Picture& pic, OptColor maskColor);
[[nodiscard]] std::unique_ptr<MemDC> makeCheckedIcon(int bitmapSize, const Picture& pic, OptColor maskColor);
[[nodiscard]] std::unique_ptr<MemDC> makeDisabledIcon(int bitmapSize, const Picture& pic, OptColor maskColor,
                                                      int thresholdLuminance);

} // namespace qkmenu
