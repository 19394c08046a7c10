/*
 * Holds the two fixed colour sets of the skin and hands one out by style number. The light set is
 * written out in full, and the dark set starts as a copy of it and overwrites what differs. Each
 * request builds a fresh set, so changing a returned one does not affect later requests.
 */
#include "SkinColors.h"

namespace uicontrols {

namespace {

SkinColors lightBlue() {
    SkinColors c;
    c.ForeColor = 0x000000;
    // Blue is the high byte: 0xD0B498 is red 0x98, green 0xB4, blue 0xD0.
    c.CaptionTopColor = 0xD0B498;
    c.FrameColor = 0xEAD1B9;
    c.FrameHighlightColor = 0xE7D3C1;
    c.FrameShadowColor = 0xE4CF28;
    c.FrameOuterColor = 0x000000;
    c.ButtonBorderColor = 0x886F5D;
    c.ButtonInnerColor = 0xF2E7DE;
    c.ButtonFaceColor = 0xE7D3C1;
    c.ButtonHoverFaceColor = 0xEFCB96;
    c.ButtonPressedFaceColor = 0x9C886E;
    // The fourth and fifth rows are equal in each gradient of this set, which leaves a flat band
    // just below the middle.
    c.ButtonGradient = {0xCCB198, 0xD1B79E, 0xD8BEA4, 0xDFC5AC, 0xDFC5AC, 0xE5CBB2, 0xE9D0B7};
    c.ButtonHoverGradient = {0xA3732D, 0xAF7B2C, 0xBF892C, 0xD09A2C, 0xD09A2C, 0xDFA929, 0xEBC624};
    c.ButtonPressedGradient = {0x523B20, 0x5B441F, 0x736223, 0x918727, 0x918727, 0xACA82B, 0xC8C927};
    c.CloseBorderColor = 0x221443;
    c.CloseInnerColor = 0xCCD3F4;
    c.CloseFaceColor = 0x929FE4;
    c.CloseHoverFaceColor = 0xADB9FC;
    c.ClosePressedFaceColor = 0x768FBF;
    c.CloseGradient = {0x2C43B8, 0x3249BA, 0x3F54BF, 0x4F62C5, 0x4F62C5, 0x6373CD, 0x7685D5};
    c.CloseHoverGradient = {0x0223D2, 0x0223D2, 0x0D33D5, 0x2151DA, 0x2151DA, 0x3974E0, 0x56A0E8};
    c.ClosePressedGradient = {0x001883, 0x001987, 0x012B85, 0x124391, 0x124391, 0x2C68A8, 0x4A93C1};
    return c;
}

SkinColors darkGrey() {
    // Each field outside the Close group is assigned again below. A field added to SkinColors
    // later would keep its light value here unless it is set too.
    SkinColors c = lightBlue(); // the close button is the same in both styles
    c.ForeColor = 0xFFFFFF;
    c.CaptionTopColor = 0x9E9794;
    c.FrameColor = 0x322624;
    c.FrameHighlightColor = 0xE0E0E0;
    c.FrameShadowColor = 0xB9B8B4;
    c.FrameOuterColor = 0x000000;
    c.ButtonBorderColor = 0x322624;
    c.ButtonInnerColor = 0xB9B8B4;
    c.ButtonFaceColor = 0xC0BDB8;
    c.ButtonHoverFaceColor = 0xD1CAC4;
    c.ButtonPressedFaceColor = 0x4D4D4D;
    c.ButtonGradient = {0x433E35, 0x464138, 0x413E36, 0x403D35, 0x403C37, 0x413D38, 0x423E39};
    c.ButtonHoverGradient = {0x7B695B, 0x816F60, 0x8C7B6C, 0x9A8979, 0x9A8979, 0xAA9A88, 0xBAAA97};
    c.ButtonPressedGradient = {0x2B2B2B, 0x353535, 0x414141, 0x4F4F4F, 0x4F4F4F, 0x535353, 0x666666};
    return c;
}

} // namespace

// On success the whole of out is replaced, including colours the caller had changed.
bool styleColors(int style, SkinColors& out) {
    if (style == 0) {
        out = lightBlue();
        return true;
    }
    if (style == 1) {
        out = darkGrey();
        return true;
    }
    // Negative numbers and those above 1 end here with out unwritten.
    return false;
}

} // namespace uicontrols
