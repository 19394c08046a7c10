#pragma once
// OLE colours: 0x00BBGGRR, or a system colour 0x800000xx resolved through a fixed table of the
// classic desktop colours so that looks do not depend on the desktop theme.

#include "host/HostExport.h"

#include <QColor>
#include <QtGlobal>

namespace host {

using OleColor = quint32;

inline constexpr OleColor kSystemColorFlag = 0x80000000u;

// Indices of the system colours (low byte of a system OLE colour).
enum SystemColor : int {
    ScrollBar = 0,
    Desktop = 1,
    ActiveCaption = 2,
    InactiveCaption = 3,
    Menu = 4,
    Window = 5,
    WindowFrame = 6,
    MenuText = 7,
    WindowText = 8,
    CaptionText = 9,
    ActiveBorder = 10,
    InactiveBorder = 11,
    AppWorkspace = 12,
    Highlight = 13,
    HighlightText = 14,
    ButtonFace = 15,
    ButtonShadow = 16,
    GrayText = 17,
    ButtonText = 18,
    InactiveCaptionText = 19,
    ButtonHighlight = 20,
    ButtonDarkShadow = 21,
    ButtonLight = 22,
    InfoText = 23,
    InfoBackground = 24,
    HotLight = 26,
    GradientActiveCaption = 27,
    GradientInactiveCaption = 28,
    MenuHighlight = 29,
    MenuBar = 30
};

[[nodiscard]] constexpr bool isSystemColor(OleColor c) {
    return (c & kSystemColorFlag) != 0;
}
[[nodiscard]] constexpr OleColor systemOleColor(int index) {
    return kSystemColorFlag | quint32(index);
}
[[nodiscard]] constexpr OleColor rgbOle(int r, int g, int b) {
    return quint32(r & 0xFF) | (quint32(g & 0xFF) << 8) | (quint32(b & 0xFF) << 16);
}

// The channels of a plain 0x00BBGGRR value, as stored (a system colour is not resolved here: see
// translateColor).
[[nodiscard]] constexpr int oleRed(OleColor c) {
    return int(c & 0xFF);
}
[[nodiscard]] constexpr int oleGreen(OleColor c) {
    return int((c >> 8) & 0xFF);
}
[[nodiscard]] constexpr int oleBlue(OleColor c) {
    return int((c >> 16) & 0xFF);
}
// A plain 0x00BBGGRR value as an opaque QRgb (0xFFRRGGBB).
[[nodiscard]] constexpr QRgb oleToRgb(OleColor c) {
    return qRgb(oleRed(c), oleGreen(c), oleBlue(c));
}

// The classic system colour as 0x00BBGGRR; unknown indices give black.
[[nodiscard]] TORVANE_HOST_EXPORT OleColor systemColorRgb(int index);

// Resolves system colours and returns the plain 0x00BBGGRR value.
[[nodiscard]] TORVANE_HOST_EXPORT OleColor translateColor(OleColor c);

[[nodiscard]] TORVANE_HOST_EXPORT QColor toQColor(OleColor c);
[[nodiscard]] TORVANE_HOST_EXPORT OleColor fromQColor(const QColor& c);

// Parses "&H00E0E0E0&", "&H80000000&", "0x..." or a decimal number; nullopt-like false on failure.
[[nodiscard]] TORVANE_HOST_EXPORT bool parseOleColor(const QString& text, OleColor* out);
[[nodiscard]] TORVANE_HOST_EXPORT QString formatOleColor(OleColor c); // "&H00E0E0E0&"

} // namespace host
