/*
 * Builds a two-colour gradient image by computing one colour per step along the chosen axis and
 * painting it across the other axis. The end colours are split into bytes once, then blended
 * either directly as bytes or as hue, saturation and lightness that are turned back into bytes at
 * each step. Failures come back as an error code beside a null picture, and no state is kept
 * between calls.
 */
#include "GradientPicture.h"

#include <algorithm>
#include <cmath>

namespace uicontrols {

namespace {

// Rounding of the old runtime: to the nearest integer, a half to the even neighbour.
double roundEven(double v) {
    // nearbyint follows the current floating-point rounding mode; in the default mode 2.5 gives 2
    // and 3.5 gives 4.
    return std::nearbyint(v);
}

// Weight t is the share of c1, so 1 gives c1 and 0 gives c2. With t = 0.25, c1 = 10 and c2 = 20
// the sum is 17.5, stored as 18. While t stays within 0..1 the result lies between the two bytes
// and the cast loses nothing.
quint8 interpolateByte(double t, int c1, int c2) {
    return quint8(roundEven(t * double(c1 - c2) + c2));
}

} // namespace

void SplitColor(host::OleColor color, quint8& r, quint8& g, quint8& b) {
    r = quint8(host::oleRed(color));
    g = quint8(host::oleGreen(color));
    b = quint8(host::oleBlue(color));
}

float MaxOfThree(float a, float b, float c) {
    return std::max(a, std::max(b, c));
}
float MinOfThree(float a, float b, float c) {
    return std::min(a, std::min(b, c));
}

void RGBToHSL(qint32 r, qint32 g, qint32 b, float& h, float& s, float& l) {
    const float rf = float(r & 0xFF) / 255.0f;
    const float gf = float(g & 0xFF) / 255.0f;
    const float bf = float(b & 0xFF) / 255.0f;
    const float mx = MaxOfThree(rf, gf, bf);
    const float mn = MinOfThree(rf, gf, bf);
    l = (mx + mn) / 2.0f;
    // Greys leave here because d would be 0 below, and for black or white the saturation divisor
    // would be 0 too.
    if (mx == mn) {
        s = 0.0f;
        h = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // Exact comparison works because mx is a copy of one of the three. Red is tested first, so
    // pure magenta (255, 0, 255) gets hue -1, not 5.
    if (rf == mx)
        h = (gf - bf) / d;
    else if (gf == mx)
        h = 2.0f + (bf - rf) / d;
    else
        h = 4.0f + (rf - gf) / d;
}

bool HSLToRGB(float h, float s, float l, quint8& r, quint8& g, quint8& b) {
    float rf = l, gf = l, bf = l;
    if (s != 0.0f) {
        // m1 is the smallest component and m2 the largest, with l midway: l = 0.5 and s = 1 give 0
        // and 1.
        const float m1 = l <= 0.5f ? l * (1.0f - s) : l - s * (1.0f - l);
        const float m2 = 2.0f * l - m1;
        const float span = m2 - m1;
        // The hue is negative here, so subtracting h * span raises blue above m1.
        if (h < 0.0f) {
            rf = m2, gf = m1, bf = m1 - h * span;
        } else if (h < 1.0f) {
            rf = m2, gf = m1 + h * span, bf = m1;
        } else if (h < 2.0f) {
            rf = m1 + (2.0f - h) * span, gf = m2, bf = m1;
        } else if (h < 3.0f) {
            rf = m1, gf = m2, bf = m1 + (h - 2.0f) * span;
        } else if (h < 4.0f) {
            rf = m1, gf = m1 + (4.0f - h) * span, bf = m2;
        } else {
            rf = m1 + (h - 4.0f) * span, gf = m1, bf = m2;
        }
    }
    const double rr = roundEven(rf * 255.0f), gg = roundEven(gf * 255.0f), bb = roundEven(bf * 255.0f);
    auto fits = [](double v) { return v >= 0.0 && v <= 255.0; };
    if (!fits(rr) || !fits(gg) || !fits(bb)) return false;
    r = quint8(rr);
    g = quint8(gg);
    b = quint8(bb);
    return true;
}

GradientPicture CreateGradientPicture(int width, int height, bool horizontal, host::OleColor color1,
                                      host::OleColor color2, int mode) {
    GradientPicture out;
    // Tested before the one-pixel case, so a 1 x 0 request reports the subscript error.
    if (width < 1 || height < 1) {
        out.error = GradientError::SubscriptOutOfRange;
        return out;
    }
    const int n = horizontal ? width : height;
    if (n == 1) {
        out.error = GradientError::Overflow; // the weight would be 0 / 0
        return out;
    }
    quint8 r1, g1, b1, r2, g2, b2;
    SplitColor(color1, r1, g1, b1);
    SplitColor(color2, r2, g2, b2);
    float h1 = 0, s1 = 0, l1 = 0, h2 = 0, s2 = 0, l2 = 0;
    if (mode == GradientHsl) {
        RGBToHSL(r1, g1, b1, h1, s1, l1);
        RGBToHSL(r2, g2, b2, h2, s2, l2);
    }

    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int i = 0; i < n; ++i) {
        // Falls from exactly 1 to exactly 0, so both end colours appear unblended; n = 5 gives 1,
        // 0.75, 0.5, 0.25, 0.
        const double t = double(n - 1 - i) / double(n - 1);
        quint8 r = 0, g = 0, b = 0;
        if (mode == GradientRgb) {
            r = interpolateByte(t, r1, r2);
            g = interpolateByte(t, g1, g2);
            b = interpolateByte(t, b1, b2);
        } else if (mode == GradientHsl) {
            // Hue is blended as a plain number, not the shorter way round: magenta (-1) to blue
            // (4) passes through red and green.
            const float h = float(t * double(h1 - h2) + h2);
            const float s = float(t * double(s1 - s2) + s2);
            const float l = float(t * double(l1 - l2) + l2);
            if (!HSLToRGB(h, s, l, r, g, b)) {
                out.error = GradientError::Overflow;
                return out;
            }
        } else {
            continue; // unknown mode: the picture stays black
        }
        const QRgb px = qRgb(r, g, b);
        if (horizontal) {
            // Step i is a column here, so one pixel is set in each row.
            for (int y = 0; y < height; ++y)
                reinterpret_cast<QRgb*>(img.scanLine(y))[i] = px;
        } else {
            std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(i)), width, px);
        }
    }
    out.picture = std::move(img);
    return out;
}

} // namespace uicontrols
