#pragma once
// Two-colour gradient pictures and the red/green/blue <-> hue/saturation/lightness conversion the
// caption strip is painted with. The arithmetic (single precision for the colour models, rounding
// halves to the even neighbour) is kept as the strip's looks depend on it pixel for pixel.

#include "host/OleColor.h"

#include <QImage>
#include <QtGlobal>

namespace uicontrols {

// Components of an OLE colour: byte 0 red, byte 1 green, byte 2 blue; a system colour is not
// translated (its index comes out as red).
void SplitColor(host::OleColor color, quint8& r, quint8& g, quint8& b);

[[nodiscard]] float MaxOfThree(float a, float b, float c);
[[nodiscard]] float MinOfThree(float a, float b, float c);

// Hue in sixths of the colour circle (0 red .. 5 magenta, from -1 up to 5), saturation and
// lightness 0..1. Only the lowest byte of each component is used.
void RGBToHSL(qint32 r, qint32 g, qint32 b, float& h, float& s, float& l);
// False (overflow) when a component leaves 0..255, which only a hue outside -1..5 can cause;
// the outputs are then untouched.
[[nodiscard]] bool HSLToRGB(float h, float s, float l, quint8& r, quint8& g, quint8& b);

enum class GradientError {
    None = 0,
    Overflow = 6,           // a gradient along an axis one pixel long
    SubscriptOutOfRange = 9 // a width or height below 1
};

struct GradientPicture {
    QImage picture; // null when an error occurred
    GradientError error = GradientError::None;
};

enum GradientMode : int { GradientRgb = 0, GradientHsl = 1 };

// A width x height picture filled with a straight gradient from color1 (first column or row) to
// color2 (last one), across when horizontal, else downwards. Any mode but 0 and 1 gives black.
[[nodiscard]] GradientPicture CreateGradientPicture(int width, int height, bool horizontal,
                                                    host::OleColor color1, host::OleColor color2, int mode);

} // namespace uicontrols
