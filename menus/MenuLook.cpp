/*
 * Works out the colours and item heights for drawing menus and renders a picture's normal,
 * selected, checked and disabled variants. computeLook fills a LookState from the system settings,
 * the chosen look and the item font; the normal and selected variants then take colours from it,
 * so it has to run before them. Every variant is painted on a magenta surface two pixels larger
 * than the bitmap size, and magenta left afterwards stands for "no picture here". Colours may be
 * references to system colours, which are resolved only when they are blended or measured.
 */
#include "MenuLook.h"

#include <cmath>

namespace qkmenu {

using host::OleColor;
using host::systemOleColor;

namespace {

// System colour references: the high bit marks them as such and the low byte is the index of the
// system colour.
constexpr OleColor kMenu = 0x80000004u, kWindow = 0x80000005u, kMenuText = 0x80000007u,
                   kWindowText = 0x80000008u, kHighlight = 0x8000000Du, kHighlightText = 0x8000000Eu,
                   kBtnFace = 0x8000000Fu, kBtnShadow = 0x80000010u, kGrayText = 0x80000011u,
                   kBtnText = 0x80000012u;

} // namespace

// The weight is the first colour's share out of 255. Channels of 200 and 100 at weight 70 give
// (14000 + 18500) / 255 = 127. The result is a fixed RGB value, so it no longer follows a change
// of the system colours.
OleColor blendColor(OleColor first, OleColor second, int weight) {
    const OleColor a = host::translateColor(first);
    const OleColor b = host::translateColor(second);
    auto mix = [weight](int x, int y) {
        return std::clamp(int(std::lround(double(x * weight + y * (255 - weight)) / 255.0)), 0, 255);
    };
    return host::rgbOle(mix(host::oleRed(a), host::oleRed(b)), mix(host::oleGreen(a), host::oleGreen(b)),
                        mix(host::oleBlue(a), host::oleBlue(b)));
}

// The factors add up to 255, so the result runs from 0 for black to 255 for white; pure green
// gives 150.
int luminance(OleColor c) {
    const OleColor t = host::translateColor(c);
    return (host::oleRed(t) * 76 + host::oleGreen(t) * 150 + host::oleBlue(t) * 29) / 255;
}

bool isHighContrast(const SystemSettings& s) {
    if (s.highContrastFlag) return true;
    // The prefix is 13 characters long, so scheme names that continue after it match as well.
    return s.appearanceScheme.left(13) == QLatin1String("High Contrast");
}

// The plain look overrides the requested one. A menuLook that is neither MenuXP nor Menu2003
// leaves the colours set inside the branches as they were, while the menu bar and background
// colours and the sizes are still renewed.
void computeLook(LookState& look, int menuLook, int bitmapSize, const host::OleFont& itemFont) {
    const SystemSettings& sys = SystemProbe::current();
    look.edgeWidth = sys.edgeWidth;
    look.frameWidth = sys.dialogFrameWidth;
    look.plainLook = sys.colorDepth <= 8 || isHighContrast(sys);

    if (look.plainLook) {
        const bool hc = isHighContrast(sys);
        look.selBorderColor = kBtnText;
        // High contrast uses the system's selection colours; a display of low depth alone gets
        // window colours, and the selection stands out by its border.
        look.selBackColor = hc ? kHighlight : kWindow;
        look.selForeColor = hc ? kHighlightText : kWindowText;
        look.checkSelBackColor = look.selBackColor;
        look.borderColor = kBtnText;
        look.marginColor = kBtnFace;
        look.foreColor = kMenuText;
        look.checkBackColor = look.selBackColor;
        look.checkMarkColor = look.selForeColor;
        look.disabledBorderColor = kBtnText;
        look.disabledBackColor = look.selBackColor;
        look.grayTextColor = kGrayText;
        // The Menu2003 look fills the icon margin and the open bar item with its gradient: in the
        // plain look that is the flat button face of the plain margin (never black).
        look.gradientColor1 = kBtnFace;
        look.gradientColor2 = kBtnFace;
    } else if (menuLook == MenuXP) {
        look.selBorderColor = kHighlight;
        look.selBackColor = blendColor(kHighlight, kWindow, 70);
        look.selForeColor = kMenuText;
        // Half highlight, then half of that again, leaves about a quarter of the highlight above
        // the selection colour. selBackColor must be set before this line, as marginColor must be
        // before disabledBackColor.
        look.checkSelBackColor =
            blendColor(blendColor(kHighlight, look.selBackColor, 128), look.selBackColor, 128);
        look.borderColor = kBtnShadow;
        look.marginColor = blendColor(kBtnFace, kWindow, 214);
        look.foreColor = kWindowText;
        look.checkBackColor = blendColor(kWindow, look.selBackColor, 128);
        look.checkMarkColor = kMenuText;
        look.disabledBorderColor = kBtnShadow;
        look.disabledBackColor = blendColor(look.marginColor, kWindow, 128);
        look.grayTextColor = kGrayText;
        // Overwrites the gradient that an earlier computation may have left in the same state.
        look.gradientColor1 = 0;
        look.gradientColor2 = 0;
    } else if (menuLook == Menu2003) {
        look.selBorderColor = host::rgbOle(49, 105, 198);
        look.selBackColor = host::rgbOle(255, 238, 194);
        look.selForeColor = kMenuText;
        look.checkSelBackColor = host::rgbOle(254, 128, 62);
        look.borderColor = host::rgbOle(49, 105, 198);
        look.marginColor = host::rgbOle(198, 211, 239);
        look.foreColor = kWindowText;
        look.checkBackColor = host::rgbOle(255, 192, 111);
        look.checkMarkColor = kMenuText;
        look.disabledBorderColor = host::rgbOle(49, 105, 198);
        look.disabledBackColor = blendColor(host::rgbOle(198, 211, 239), kWindow, 128);
        look.grayTextColor = kGrayText;
        look.gradientColor1 = host::rgbOle(221, 236, 254);
        look.gradientColor2 = host::rgbOle(146, 181, 231);
    }
    // The menu bar keeps a reference to the menu colour unless flat menus give it one of its own,
    // which is then frozen until the next computation.
    look.menuBarColor = sys.flatMenu ? host::systemColorRgb(host::MenuBar) : kMenu;
    look.menuBackColor = kWindow;

    MemDC probe;
    probe.init();
    probe.setFont(itemFont);
    const int h = probe.textHeight(QStringLiteral("ABCH"));
    look.textItemHeight = h + 7;
    // With a text height of 13 and 16-pixel bitmaps, text items are 20 high and items with room
    // for a picture 23.
    look.itemHeight = std::max(h + 7, bitmapSize + 7);
}

namespace {

struct Placed {
    std::unique_ptr<MemDC> dc;
    int dx = 0;
    int dy = 0;
};

// The common start of every variant: a magenta surface and the picture's centred offset.
Placed startVariant(int bitmapSize, const Picture& pic) {
    Placed v;
    const int w = bitmapSize + 2;
    v.dc = std::make_unique<MemDC>();
    v.dc->init(w, w);
    v.dc->cls(kMagenta);
    const double pw = hiMetricToPixels(pic.hiMetricWidth());
    const double ph = hiMetricToPixels(pic.hiMetricHeight());
    // A 16-pixel picture on the 18-pixel surface starts at 1. One of 24 pixels starts at -3, so it
    // overhangs both edges and its middle shows.
    v.dx = int(std::nearbyint(w - pw)) / 2;
    v.dy = int(std::nearbyint(w - ph)) / 2;
    return v;
}

// The test is for the exact colour, so a picture pixel of pure magenta also counts as empty.
bool isMagenta(const MemDC& dc, int x, int y) {
    return dc.getPixel(x, y) == kMagenta;
}

} // namespace

std::unique_ptr<MemDC> makeNormalIcon(const LookState& look, int bitmapSize, const Picture& pic,
                                      OptColor maskColor) {
    Placed v = startVariant(bitmapSize, pic);
    v.dc->paintPicture(pic, v.dx, v.dy, 0, 0, 0, 0, maskColor);
    QImage& img = *v.dc->image();
    // With its offset of 1, a picture of the full bitmap size covers 1 to bitmapSize, which this
    // range includes.
    for (int y = 0; y <= bitmapSize; ++y) {
        for (int x = 0; x <= bitmapSize; ++x) {
            const OleColor px = v.dc->getPixel(x, y);
            if (px == kMagenta) continue;
            // The margin colour takes 70 parts of 255, which fades the picture slightly: a black
            // pixel over a margin channel of 198 becomes 54.
            const OleColor c = blendColor(look.marginColor, px, 70);
            img.setPixel(x, y, host::oleToRgb(c));
        }
    }
    // The pointer is a member of a local object, so it needs the explicit move; a unique_ptr
    // cannot be copied out.
    return std::move(v.dc);
}

std::unique_ptr<MemDC> makeSelectedIcon(const LookState& look, int bitmapSize, const Picture& pic,
                                        OptColor maskColor) {
    Placed v = startVariant(bitmapSize, pic);
    // One pixel up and left of centre makes room for the shadow, which falls two pixels down and
    // right of the picture: a 16-pixel picture fills 0 to 15 and its shadow reaches 17.
    v.dc->paintPicture(pic, v.dx - 1, v.dy - 1, 0, 0, 0, 0, maskColor);
    const int w = bitmapSize + 2;
    const OleColor shadow = blendColor(look.selBackColor, kBtnShadow, 70);
    // From the bottom-right corner, so a pixel just turned into shadow is never read as picture.
    for (int y = w - 1; y >= 2; --y) {
        for (int x = w - 1; x >= 2; --x) {
            // Shadow goes only onto empty pixels, so it never covers the picture. Both loops stop
            // at 2 because the source pixel lies two to the left and two up.
            if (isMagenta(*v.dc, x, y) && !isMagenta(*v.dc, x - 2, y - 2)) v.dc->setPixel(x, y, shadow);
        }
    }
    return std::move(v.dc);
}

// The picture keeps its own colours and sits centred, so no LookState is needed.
std::unique_ptr<MemDC> makeCheckedIcon(int bitmapSize, const Picture& pic, OptColor maskColor) {
    Placed v = startVariant(bitmapSize, pic);
    v.dc->paintPicture(pic, v.dx, v.dy, 0, 0, 0, 0, maskColor);
    return std::move(v.dc);
}

// Reduces the picture to a one-colour silhouette: pixels darker than the threshold become button
// shadow, the rest turn back to magenta and so vanish. A threshold of 0 removes everything, one
// above 255 keeps every picture pixel as shadow.
std::unique_ptr<MemDC> makeDisabledIcon(int bitmapSize, const Picture& pic, OptColor maskColor,
                                        int thresholdLuminance) {
    Placed v = startVariant(bitmapSize, pic);
    v.dc->paintPicture(pic, v.dx - 1, v.dy - 1, 0, 0, 0, 0, maskColor);
    const int w = bitmapSize + 2;
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            const OleColor px = v.dc->getPixel(x, y);
            if (px == kMagenta) continue;
            v.dc->setPixel(x, y,
                           luminance(px) < thresholdLuminance ? OptColor(kBtnShadow) : OptColor(kMagenta));
        }
    }
    return std::move(v.dc);
}

} // namespace qkmenu
