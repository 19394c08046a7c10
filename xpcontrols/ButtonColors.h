#pragma once
// Colour arithmetic of the themed button looks. Colours are plain 0x00BBGGRR values (the OLE
// layout with system colours already resolved).

#include "host/OleColor.h"

#include <QColor>
#include <QtGlobal>

namespace qkxp {

using Rgb = quint32; // 0x00BBGGRR

// The shading step of every look: red and green move by `amount`; blue moves by `amount` too, or
// in gloss mode by its own value times amount / 192 (which tints the XP look). Soft bevels halve
// the amount first. Channels clamp only in the direction of the move.
[[nodiscard]] Rgb shiftColor(Rgb c, int amount, bool gloss, bool softBevel);

// Each channel x becomes amount + (255 - amount) * x / 255, at most 255.
[[nodiscard]] Rgb lightenColor(Rgb c, int amount);

[[nodiscard]] inline QColor qcolor(Rgb c) {
    return QColor(host::oleToRgb(c));
}
[[nodiscard]] inline Rgb rgbOf(QRgb q) {
    return host::rgbOle(qRed(q), qGreen(q), qBlue(q));
}

// The eleven working colours a button paints with.
struct ButtonPalette {
    Rgb face = 0, light = 0, highlight = 0, shadow = 0, darkShadow = 0, text = 0, textOver = 0, hot = 0,
        hotLight = 0, mask = 0, gloss = 0;
};

struct SchemeInputs {
    int colorScheme = 1;
    Rgb backColor = 0, foreColor = 0, foreOver = 0, maskColor = 0; // resolved
    Rgb parentBack = 0, parentText = 0;                            // for the container scheme
    bool softBevel = false;
    int buttonType = 3;
};

[[nodiscard]] ButtonPalette computeSchemeColors(const SchemeInputs& in);

} // namespace qkxp
