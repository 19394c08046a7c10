#pragma once
// Units of the stored designs: positions and sizes in twips, 15 twips to the pixel at 96 dpi.

#include <QRect>
#include <cmath>

namespace host {

inline constexpr int kTwipsPerPixel = 15;

// Twips to pixels, rounding a half to the even neighbour as the old runtime did.
[[nodiscard]] inline int twipsToPixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel)); // default FE mode: to nearest even
}

[[nodiscard]] inline int pixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

[[nodiscard]] inline QRect twipsRect(double left, double top, double width, double height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// Points to pixels at 96 dpi (font sizes of the designs are in points).
[[nodiscard]] inline double pointsToPixels(double points) {
    return points * 96.0 / 72.0;
}

} // namespace host
