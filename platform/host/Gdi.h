#pragma once
// The pixel rules the designs and the controls' looks are drawn by, in one place for every control:
//  - rectangles are given as left/top/right/bottom with right and bottom excluded;
//  - a line excludes its end point;
//  - a frame lies inside its rectangle;
//  - text is placed with the classic alignment flags.
// Painting is done without antialiasing so results are reproducible pixel for pixel.

#include "host/HostExport.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

namespace host {

struct WinRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    [[nodiscard]] int width() const { return right - left; }
    [[nodiscard]] int height() const { return bottom - top; }
    [[nodiscard]] bool isEmpty() const { return right <= left || bottom <= top; }
    [[nodiscard]] QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    [[nodiscard]] static WinRect fromQRect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    [[nodiscard]] WinRect inflated(int dx, int dy) const {
        return {left - dx, top - dy, right + dx, bottom + dy};
    }
    bool operator==(const WinRect&) const = default;
};

// Prepares a painter for pixel-exact drawing (no antialiasing, no transform rounding surprises).
TORVANE_HOST_EXPORT void gdiBegin(QPainter& p);

TORVANE_HOST_EXPORT void gdiSetPixel(QPainter& p, int x, int y, const QColor& c);
// A line from (x1,y1) towards (x2,y2), the end point excluded (Bresenham).
TORVANE_HOST_EXPORT void gdiLine(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c);
// Fills left..right-1 x top..bottom-1.
TORVANE_HOST_EXPORT void gdiFillRect(QPainter& p, const WinRect& r, const QColor& c);
// A one-pixel frame inside the rectangle.
TORVANE_HOST_EXPORT void gdiFrameRect(QPainter& p, const WinRect& r, const QColor& c);
// Outline inside the rectangle, interior filled when a brush colour is given.
TORVANE_HOST_EXPORT void gdiRectangle(QPainter& p, const WinRect& r, const QColor& pen,
                                      const QColor* brush = nullptr);

// Classic text alignment flags (the values the controls' looks are written with).
enum DtFlags : unsigned {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
    DT_WORD_ELLIPSIS = 0x40000
};

// Draws text in the rectangle with the classic flags; with DT_CALCRECT only measures and
// returns the rectangle the text needs (width kept for DT_WORDBREAK). "&" marks an access key
// unless DT_NOPREFIX is given ("&&" prints one "&").
TORVANE_HOST_EXPORT WinRect gdiDrawText(QPainter& p, const QString& text, const WinRect& r, unsigned flags,
                                        const QColor& c);
[[nodiscard]] TORVANE_HOST_EXPORT WinRect gdiMeasureText(const QFont& font, const QString& text,
                                                         const WinRect& r, unsigned flags);

// Straight-alpha linear mix with the classic integer rounding: a + (b - a) * num / den, truncated.
[[nodiscard]] TORVANE_HOST_EXPORT QColor gdiMix(const QColor& a, const QColor& b, int num, int den);

} // namespace host
