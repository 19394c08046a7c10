/*
 * Converts OLE colours between their stored number, Qt's colour type and text. System colours are
 * looked up by position in a fixed table, so the table's order must match the SystemColor values.
 * Drawing code goes through translateColor, while the text functions keep the system flag, so a
 * system colour survives being written and read back.
 */
#include "OleColor.h"

#include <QString>
#include <array>

namespace host {

namespace {
// Classic (Windows Standard) scheme, 0x00BBGGRR.
constexpr std::array<OleColor, 31> kClassic = {
    rgbOle(212, 208, 200), // ScrollBar
    rgbOle(58, 110, 165),  // Desktop
    rgbOle(10, 36, 106),   // ActiveCaption
    rgbOle(128, 128, 128), // InactiveCaption
    rgbOle(212, 208, 200), // Menu
    rgbOle(255, 255, 255), // Window
    rgbOle(0, 0, 0),       // WindowFrame
    rgbOle(0, 0, 0),       // MenuText
    rgbOle(0, 0, 0),       // WindowText
    rgbOle(255, 255, 255), // CaptionText
    rgbOle(212, 208, 200), // ActiveBorder
    rgbOle(212, 208, 200), // InactiveBorder
    rgbOle(128, 128, 128), // AppWorkspace
    rgbOle(10, 36, 106),   // Highlight
    rgbOle(255, 255, 255), // HighlightText
    rgbOle(212, 208, 200), // ButtonFace
    rgbOle(128, 128, 128), // ButtonShadow
    rgbOle(128, 128, 128), // GrayText
    rgbOle(0, 0, 0),       // ButtonText
    rgbOle(212, 208, 200), // InactiveCaptionText
    rgbOle(255, 255, 255), // ButtonHighlight
    rgbOle(64, 64, 64),    // ButtonDarkShadow
    rgbOle(212, 208, 200), // ButtonLight
    rgbOle(0, 0, 0),       // InfoText
    rgbOle(255, 255, 225), // InfoBackground
    rgbOle(181, 181, 181), // 25: unused
    rgbOle(0, 0, 128),     // HotLight
    rgbOle(166, 202, 240), // GradientActiveCaption
    rgbOle(192, 192, 192), // GradientInactiveCaption
    rgbOle(49, 106, 197),  // MenuHighlight
    rgbOle(212, 208, 200), // MenuBar
};
} // namespace

OleColor systemColorRgb(int index) {
    // Indices 31 to 255 can arrive from the low byte of a stored value, and they give black
    // instead of reading past the table.
    if (index < 0 || index >= int(kClassic.size())) return 0;
    return kClassic[size_t(index)];
}

OleColor translateColor(OleColor c) {
    // 0x8000000F has the flag set and low byte 15, so it gives ButtonFace, 0x00C8D0D4.
    if (isSystemColor(c)) return systemColorRgb(int(c & 0xFF));
    return c & 0x00FFFFFFu;
}

QColor toQColor(OleColor c) {
    // Resolving comes first, since the channels of an unresolved 0x8000000F would read as red 15.
    const OleColor v = translateColor(c);
    return QColor(oleRed(v), oleGreen(v), oleBlue(v));
}

// Alpha is dropped, and the result is a plain colour even if it began as a system one.
OleColor fromQColor(const QColor& c) {
    return rgbOle(c.red(), c.green(), c.blue());
}

bool parseOleColor(const QString& text, OleColor* out) {
    QString t = text.trimmed();
    bool ok = false;
    quint32 v = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        t = t.mid(2);
        if (t.endsWith(QLatin1Char('&'))) t.chop(1);
        v = t.toUInt(&ok, 16);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        v = t.mid(2).toUInt(&ok, 16);
    } else {
        // Read as signed 64 bits because a system colour may be written as a negative decimal:
        // -2147483633 wraps to 0x8000000F.
        const qlonglong n = t.toLongLong(&ok);
        v = quint32(n);
    }
    // On failure the caller's value stays untouched; a null out only tests the text.
    if (ok && out) *out = v;
    return ok;
}

QString formatOleColor(OleColor c) {
    return QStringLiteral("&H") + QString::number(c, 16).rightJustified(8, QLatin1Char('0')).toUpper() +
           QStringLiteral("&");
}

} // namespace host
