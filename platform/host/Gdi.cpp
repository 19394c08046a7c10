/*
 * Draws lines, frames, fills and text on a QPainter with exclusive right and bottom edges. Shapes
 * are built from filled rectangles, so the painter's pen and brush play no part in them. Text goes
 * through Qt's own layout after the DT_ flags are translated, and measuring shares that
 * translation with drawing.
 */
#include "Gdi.h"

#include <QFontMetrics>
#include <cstdlib>

namespace host {

// Only shapes lose their smoothing; glyph edges stay antialiased. The hints remain set on the
// painter afterwards.
void gdiBegin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

void gdiSetPixel(QPainter& p, int x, int y, const QColor& c) {
    p.fillRect(QRect(x, y, 1, 1), c);
}

void gdiLine(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    if (x1 == x2 && y1 == y2) return;
    if (y1 == y2) { // horizontal: one fill
        const int len = std::abs(x2 - x1);
        // Leftward the start pixel counts and the end does not: from 5 to 2 the fill starts at 3
        // and covers 3, 4 and 5.
        p.fillRect(QRect(x2 < x1 ? x2 + 1 : x1, y1, len, 1), c);
        return;
    }
    if (x1 == x2) {
        const int len = std::abs(y2 - y1);
        p.fillRect(QRect(x1, y2 < y1 ? y2 + 1 : y1, 1, len), c);
        return;
    }
    // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), err starts
    // at 2 and the pixels are (0,0), (1,0) and (2,1).
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        p.fillRect(QRect(x, y, 1, 1), c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void gdiFillRect(QPainter& p, const WinRect& r, const QColor& c) {
    if (r.isEmpty()) return;
    p.fillRect(r.toQRect(), c);
}

void gdiFrameRect(QPainter& p, const WinRect& r, const QColor& c) {
    if (r.isEmpty()) return;
    gdiFillRect(p, {r.left, r.top, r.right, r.top + 1}, c);
    gdiFillRect(p, {r.left, r.bottom - 1, r.right, r.bottom}, c);
    gdiFillRect(p, {r.left, r.top, r.left + 1, r.bottom}, c);
    gdiFillRect(p, {r.right - 1, r.top, r.right, r.bottom}, c);
}

void gdiRectangle(QPainter& p, const WinRect& r, const QColor& pen, const QColor* brush) {
    // The interior leaves out the one-pixel outline. A rectangle two pixels wide or high has none,
    // and the fill is skipped as empty.
    if (brush) gdiFillRect(p, r.inflated(-1, -1), *brush);
    gdiFrameRect(p, r, pen);
}

namespace {

// Centre wins over right when both are given. Vertical placement counts only with DT_SINGLELINE;
// other text starts at the top.
int qtFlags(unsigned flags) {
    int f = 0;
    if (flags & DT_CENTER)
        f |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        f |= Qt::AlignRight;
    else
        f |= Qt::AlignLeft;
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            f |= Qt::AlignVCenter;
        else if (flags & DT_BOTTOM)
            f |= Qt::AlignBottom;
        else
            f |= Qt::AlignTop;
    } else {
        f |= Qt::AlignTop;
    }
    if (flags & DT_WORDBREAK) f |= Qt::TextWordWrap;
    if (!(flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
    if (flags & DT_SINGLELINE) f |= Qt::TextSingleLine;
    return f;
}

} // namespace

WinRect gdiMeasureText(const QFont& font, const QString& text, const WinRect& r, unsigned flags) {
    const QFontMetrics fm(font);
    // Unwrapped text gets a width large enough not to constrain it, while wrapping needs at least
    // one pixel even for an empty rectangle.
    const int width = (flags & DT_WORDBREAK) ? std::max(1, r.width()) : 100000;
    const QRect b =
        fm.boundingRect(QRect(0, 0, width, 100000), qtFlags(flags & ~unsigned(DT_CENTER | DT_RIGHT)), text);
    return {r.left, r.top, r.left + b.width(), r.top + b.height()};
}

WinRect gdiDrawText(QPainter& p, const QString& text, const WinRect& r, unsigned flags, const QColor& c) {
    if (flags & DT_CALCRECT) return gdiMeasureText(p.font(), text, r, flags);
    QString shown = text;
    if (flags & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        shown = QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, r.width(), Qt::TextShowMnemonic);
    }
    p.save();
    p.setPen(c);
    // Intersecting keeps a clip the caller has set in force; restore() then brings back both that
    // clip and the pen.
    if (!(flags & DT_NOCLIP)) p.setClipRect(r.toQRect(), Qt::IntersectClip);
    p.drawText(r.toQRect(), qtFlags(flags), shown);
    p.restore();
    return r;
}

QColor gdiMix(const QColor& a, const QColor& b, int num, int den) {
    if (den == 0) return a;
    // The division truncates towards zero, so the result leans to a: halfway from 200 to 101 is
    // 200 - 49 = 151. Alpha is not mixed; the result is opaque.
    auto mix = [&](int x, int y) { return x + (y - x) * num / den; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace host
