#pragma once
// The colour set of the window skin's two styles (0: light blue caption with black text, 1: dark
// grey caption with white text) and the fixed colours of the caption-button glyphs.
// Every colour is an OLE colour 0x00BBGGRR.

#include "host/OleColor.h"

#include <array>

namespace uicontrols {

using Gradient7 = std::array<host::OleColor, 7>; // top row first

struct SkinColors {
    host::OleColor ForeColor = 0;
    host::OleColor CaptionTopColor = 0;
    host::OleColor FrameColor = 0;
    host::OleColor FrameHighlightColor = 0;
    host::OleColor FrameShadowColor = 0;
    host::OleColor FrameOuterColor = 0;
    host::OleColor ButtonBorderColor = 0;
    host::OleColor ButtonInnerColor = 0;
    host::OleColor ButtonFaceColor = 0;
    host::OleColor ButtonHoverFaceColor = 0;
    host::OleColor ButtonPressedFaceColor = 0;
    Gradient7 ButtonGradient{};
    Gradient7 ButtonHoverGradient{};
    Gradient7 ButtonPressedGradient{};
    host::OleColor CloseBorderColor = 0;
    host::OleColor CloseInnerColor = 0;
    host::OleColor CloseFaceColor = 0;
    host::OleColor CloseHoverFaceColor = 0;
    host::OleColor ClosePressedFaceColor = 0;
    Gradient7 CloseGradient{};
    Gradient7 CloseHoverGradient{};
    Gradient7 ClosePressedGradient{};
};

// The set of style 0 or 1; false for any other style (the caller keeps its colours).
[[nodiscard]] bool styleColors(int style, SkinColors& out);

inline constexpr host::OleColor kGlyphOutlineColor = 0x665653;
inline constexpr host::OleColor kGlyphWhite = 0xFFFFFF;
inline constexpr host::OleColor kGlyphGrey1 = 0xE9E9E9;
inline constexpr host::OleColor kGlyphGrey2 = 0xE2E2E2;
inline constexpr host::OleColor kGlyphGrey3 = 0xDCDCDC;
inline constexpr host::OleColor kGlyphGrey4 = 0xD7D7D7;
inline constexpr host::OleColor kCloseCornerColor = 0xBCA6A0;
inline constexpr host::OleColor kButtonCornerColor = 0xC4AA91;
inline constexpr host::OleColor kGlyphCornerColor = 0x9E8A7C;
// Pixels of the strip's top corners painted in this colour are cut out of the window's region.
inline constexpr host::OleColor kCornerKeyColor = 0xFF00FF;

} // namespace uicontrols
