/*
 * Builds the image a popup wears, from the window's size and the look. popupGeometry settles where
 * the frame ends and which columns the bottom shadow covers; buildPopupImage then draws the frame,
 * margin band, opening and shadow in that order on a transparent ground.
 */
#include "PopupFrame.h"

#include "MemDC.h"

#include <QPainter>
#include <cmath>

namespace qkmenu {

namespace {
constexpr host::OleColor kWindow = 0x80000005u;
constexpr host::OleColor kBtnShadow = 0x80000010u;

// Ramps the shadow in at its start: 3 gives 1, 4 gives 2, 5 gives 3, and 6 or more gives the full
// 4. Callers divide by 4.
double fade(int v) {
    return v < 7 ? double(v - 2) : 4.0;
}
} // namespace

// For a 200 by 100 window with a frameWidth of 3, fr is 195, fb is 97 and the bottom shadow runs
// over columns 3 to 197.
PopupGeometry popupGeometry(const LookState& look, const PopupFrameInput& in) {
    PopupGeometry g;
    const int F = look.frameWidth;
    g.fr = in.width - 2 * F + 1;
    g.fb = in.height - 2 * F + 3;
    g.sx0 = 3;
    g.sx1 = g.fr + 2;
    // Where the popup's bottom edge meets its bar item, the shadow leaves that stretch out, at the
    // right or the left end.
    if (in.opening == PopupFrameInput::Above && in.reachesBar) {
        if (in.rightJustify)
            g.sx1 -= in.barItemWidth + 3;
        else
            g.sx0 = in.barItemWidth;
    }
    return g;
}

// Away from the ends the three rows weigh 64, 43 and 21. Columns fr to fr + 2 fall to three, two
// and one quarter of that.
int bottomShadowWeight(const PopupGeometry& g, int k, int x) {
    const double a = fade(x);
    const double b = x >= g.fr ? double(g.fr + 3 - x) : 4.0;
    return int(std::nearbyint((a / 4.0) * (b / 4.0) * (64.0 - 64.0 * k / 3.0)));
}

int rightShadowWeight(int k, int y) {
    return int(std::nearbyint((fade(y) / 4.0) * (64.0 - 64.0 * k / 3.0)));
}

QImage buildPopupImage(const LookState& look, const PopupFrameInput& in) {
    MemDC image;
    image.init(in.width, in.height);
    QImage* img = image.image();
    if (!img || img->isNull()) return {};
    img->fill(Qt::transparent);
    const PopupGeometry g = popupGeometry(look, in);
    const int H = look.itemHeight;

    image.rectangle(0, 0, g.fr, g.fb, kWindow, look.borderColor);
    image.fillRect(1, 2, H + 4, g.fb - 2, look.marginColor);

    const int bw = in.barItemWidth;
    // The opening replaces a stretch of the border line with the margin colour, starting one pixel
    // in so that the frame's side line stays whole.
    if (in.opening == PopupFrameInput::Below) {
        if (in.rightJustify)
            image.fillRect(g.fr - (bw - 1), 0, g.fr - 1, 1, look.marginColor);
        else
            image.fillRect(1, 0, bw - 1, 1, look.marginColor);
    } else if (in.opening == PopupFrameInput::Above && in.reachesBar) {
        if (in.rightJustify)
            image.fillRect(g.fr - (bw - 1), g.fb - 1, g.fr - 1, g.fb, look.marginColor);
        else
            image.fillRect(1, g.fb - 1, bw - 1, g.fb, look.marginColor);
    }

    if (look.plainLook) {
        image.fillRect(g.sx0, g.fb, g.sx1, g.fb + 2, kBtnShadow);
        image.fillRect(g.fr, 3, g.fr + 2, g.fb, kBtnShadow);
        return *img;
    }
    // The shadow is black laid over what is behind the popup with the pixel's weight as opacity,
    // which darkens that pixel by weight/255. Pixels are written once each: the bottom rows own
    // the corner.
    auto shade = [&](int x, int y, int w) {
        if (x < 0 || y < 0 || x >= img->width() || y >= img->height() || w <= 0) return;
        img->setPixel(x, y, qRgba(0, 0, 0, std::min(255, w)));
    };
    for (int k = 0; k < 3; ++k) {
        for (int x = g.sx0; x <= g.sx1; ++x)
            shade(x, g.fb + k, bottomShadowWeight(g, k, x));
        for (int y = 3; y <= g.fb - 1; ++y)
            shade(g.fr + k, y, rightShadowWeight(k, y));
    }
    return *img;
}

} // namespace qkmenu
