/*
 * Imitates a GDI device context on a QImage: text colours, back style, pen, brush, font, pen
 * position, clip and origin are kept between calls and used by later ones. A surface must first be
 * made with init, which owns its image, or wrap, which borrows one; without it drawing calls do
 * nothing. Shapes and text go through paint, which opens a painter with the clip and origin
 * applied, while the single-pixel routines apply both themselves. The block copies read this
 * surface in plain image pixels, and the picture routines are built from those copies, using
 * temporary surfaces where a mask colour is involved.
 */
#include "MemDC.h"

#include "SystemProbe.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace qkmenu {

namespace {

// Colours are translated first, so a system colour can be passed wherever a plain one can.
QColor qc(host::OleColor c) {
    return host::toQColor(host::translateColor(c));
}

host::OleColor oleFromRgb(QRgb px) {
    return host::rgbOle(qRed(px), qGreen(px), qBlue(px));
}

QRgb rgbFromOle(host::OleColor c) {
    const host::OleColor t = host::translateColor(c);
    return host::oleToRgb(t);
}

// Alpha is ignored, so a mask colour matches whatever the pixel's opacity.
bool sameRgb(QRgb a, QRgb b) {
    return (a & 0xFFFFFFu) == (b & 0xFFFFFFu);
}

} // namespace

MemDC::~MemDC() {
    destroy();
}

// Starts a fresh surface and drops the previous one. Negative sizes count as 0, which leaves a
// null image: the result is still true and paint then skips all drawing. From a parent only the
// text colours, back style and font are taken over; pen, brush, clip and origin start at their
// defaults.
bool MemDC::init(int width, int height, const MemDC* parent) {
    if (isCreated()) destroy();
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    own_ = QImage(width_, height_, QImage::Format_ARGB32);
    // A new bitmap starts black, as a compatible bitmap does.
    if (!own_.isNull()) own_.fill(qRgb(0, 0, 0));
    target_ = &own_;
    wrapped_ = false;
    origin_ = {};
    current_ = {};
    clip_.reset();
    foreColor_ = 0;
    backColor_ = 0xFFFFFF;
    backStyle_ = Opaque;
    penColor_ = 0;
    brushColor_ = 0xFFFFFF;
    if (parent && parent->isCreated()) {
        foreColor_ = parent->foreColor_;
        backColor_ = parent->backColor_;
        backStyle_ = parent->backStyle_;
        if (parent->hasFont_)
            setFont(parent->font_);
        else
            setFont(systemMenuFont());
    } else {
        setFont(systemMenuFont());
        // Has to follow setFont, which sets the flag. The font is ready for measuring, yet font()
        // goes on asking the system for its menu font.
        hasFont_ = false; // the surface's font is the DC's own until one is set
    }
    return true;
}

// The image stays the caller's and must outlive its use here. The stored size is 0, so rectangles
// and sizes have to be given in full: the shorthands that stand for the surface's own width or
// height give 0 on a wrapped image. A null target returns false, but an owned surface is already
// gone by then.
bool MemDC::wrap(QImage* target) {
    if (isCreated()) destroy();
    if (!target) return false;
    target_ = target;
    wrapped_ = true;
    width_ = 0;
    height_ = 0;
    origin_ = {};
    clip_.reset();
    foreColor_ = 0;
    backColor_ = 0xFFFFFF;
    backStyle_ = Opaque;
    setFont(systemMenuFont());
    hasFont_ = false;
    return true;
}

void MemDC::destroy() {
    if (!isCreated()) return;
    hasFont_ = false;
    penColor_ = 0;
    brushColor_ = 0xFFFFFF;
    // Only an owned image is released; wrapped pixels belong to the caller.
    if (!wrapped_) {
        own_ = QImage();
        target_ = nullptr;
    }
}

// Takes a deep copy, so later drawing on the surface does not change the picture.
Picture MemDC::toPicture() const {
    if (!isCreated() || target_->isNull()) return {};
    return Picture::fromBitmap(target_->copy());
}

std::optional<host::OleFont> MemDC::font() const {
    if (!isCreated()) return std::nullopt;
    return hasFont_ ? font_ : systemMenuFont();
}

// Ignored while there is no surface, so init or wrap has to come first. The QFont is built here
// once and used by all measuring and drawing until the next call.
void MemDC::setFont(const host::OleFont& font) {
    if (!isCreated()) return;
    font_ = font;
    hasFont_ = true;
    qfont_ = toQFont(font);
}

// Converts points to pixels at 96 per inch: the product with 96 is rounded to a whole number, then
// divided by 72 with the fraction dropped. 8.25 points give 792 / 72 = 11 pixels; 10 points give
// 960 / 72 = 13.
int MemDC::fontPixelHeight(double points) {
    const double n = std::nearbyint(std::nearbyint(points * 96.0 * 10000.0) / 10000.0);
    return int(qint64(n) / 72);
}

// The size is set in pixels, so the text does not grow with the screen's resolution. A size of 0
// or less counts as 8.25 points, and the result is kept at 1 pixel or more because Qt rejects a
// pixel size of 0. A weight of 600 or more is bold even without the bold flag.
QFont MemDC::toQFont(const host::OleFont& font) {
    QFont f(host::mapFontFamily(font.name));
    f.setPixelSize(std::max(1, fontPixelHeight(font.size > 0 ? font.size : 8.25)));
    f.setBold(font.bold || font.weight >= 600);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikethrough);
    return f;
}

int MemDC::fontHeight() const {
    return isCreated() ? QFontMetrics(qfont_).height() : 0;
}

// Measures the characters as they stand: an & counts here, while single-line measuring in drawText
// leaves it out.
int MemDC::textWidth(const QString& text) const {
    return isCreated() ? QFontMetrics(qfont_).horizontalAdvance(text) : 0;
}

// One line's height whatever the text holds, also when it is empty or has line breaks.
int MemDC::textHeight(const QString& text) const {
    (void)text;
    return isCreated() ? QFontMetrics(qfont_).height() : 0;
}

host::OleFont MemDC::systemMenuFont() {
    return SystemProbe::current().menuFont;
}
host::OleFont MemDC::systemIconFont() {
    return SystemProbe::current().iconFont;
}

// A system colour is resolved now, so a later change of the system colours does not reach a colour
// already set.
void MemDC::setForeColor(host::OleColor c) {
    if (isCreated()) foreColor_ = host::translateColor(c);
}

void MemDC::setBackColor(host::OleColor c) {
    if (isCreated()) backColor_ = host::translateColor(c);
}

void MemDC::setBackStyle(int style) {
    if (isCreated()) backStyle_ = style;
}

// The no-colour value passes through unchanged, so callers can still tell it from a real colour
// afterwards; other values are cut to 24 bits.
OptColor MemDC::translateColor(OptColor c) {
    if (c == kNoColor) return kNoColor;
    return OptColor(host::translateColor(host::OleColor(c)) & 0xFFFFFFu);
}

// In image pixels, without the origin. A clip that lies wholly outside the image gives an empty
// rectangle, and nothing is drawn.
QRect MemDC::deviceClip() const {
    QRect all(0, 0, target_ ? target_->width() : 0, target_ ? target_->height() : 0);
    return clip_ ? all.intersected(*clip_) : all;
}

// The clip is in image pixels, so it must be set before the translation; the other way round it
// would be shifted by the origin. Each call opens its own painter, and Qt allows one painter on an
// image at a time, so fn must draw with the painter it gets and not call this surface's drawing
// methods. Without an image fn is not run.
void MemDC::paint(const std::function<void(QPainter&)>& fn) {
    if (!isCreated() || target_->isNull()) return;
    QPainter p(target_);
    host::gdiBegin(p);
    p.setClipRect(deviceClip());
    p.translate(origin_);
    fn(p);
}

void MemDC::cls(OptColor fill) {
    fillRect(0, 0, width_, height_, fill);
}

// A right edge left of left, or a bottom above top, stands for the surface's own width or height:
// 0, 0, -1, -1 on a 20 by 10 surface fills it all. Equal edges stay an empty rectangle. No colour
// means no drawing.
void MemDC::fillRect(int left, int top, int right, int bottom, OptColor fill) {
    if (!isCreated() || fill == kNoColor) return;
    const int r = right < left ? width_ : right;
    const int b = bottom < top ? height_ : bottom;
    paint([&](QPainter& p) { host::gdiFillRect(p, {left, top, r, b}, qc(host::OleColor(fill))); });
}

// Unlike fillRect, it takes reversed edges as given.
void MemDC::frameRect(int left, int top, int right, int bottom, OptColor fill) {
    if (!isCreated() || fill == kNoColor) return;
    paint([&](QPainter& p) { host::gdiFrameRect(p, {left, top, right, bottom}, qc(host::OleColor(fill))); });
}

// Passing no colour does not leave the part out: the brush or pen colour of an earlier call is
// used again, at first white and black. Colours given here stay for later calls.
void MemDC::rectangle(int left, int top, int right, int bottom, OptColor fill, OptColor outline) {
    if (!isCreated()) return;
    if (fill != kNoColor) brushColor_ = host::translateColor(host::OleColor(fill));
    if (outline != kNoColor) penColor_ = host::translateColor(host::OleColor(outline));
    const int r = right < left ? width_ : right;
    const int b = bottom < top ? height_ : bottom;
    const QColor brush = qc(brushColor_);
    paint([&](QPainter& p) { host::gdiRectangle(p, {left, top, r, b}, qc(penColor_), &brush); });
}

// A negative x1 continues from the end of the previous line and y1 is then ignored, so a line
// cannot be started left of 0.
void MemDC::drawLine(int x1, int y1, int x2, int y2, OptColor color) {
    if (!isCreated()) return;
    // Without a colour the DC's first pen (black) is put back.
    penColor_ = color == kNoColor ? 0 : host::translateColor(host::OleColor(color));
    const QPoint from = x1 >= 0 ? QPoint(x1, y1) : current_;
    paint([&](QPainter& p) { host::gdiLine(p, from.x(), from.y(), x2, y2, qc(penColor_)); });
    current_ = QPoint(x2, y2);
}

// Steps through n one-pixel bands and stops one step short of the second colour: a channel going
// from 0 to 100 over 4 bands takes 0, 25, 50 and 75. A missing colour counts as black, and an
// empty or reversed rectangle draws nothing.
void MemDC::fillGradient(int left, int top, int right, int bottom, OptColor first, OptColor second,
                         bool vertical) {
    if (!isCreated() || right <= left || bottom <= top) return;
    const QRgb a = rgbFromOle(host::OleColor(first == kNoColor ? 0 : first));
    const QRgb b = rgbFromOle(host::OleColor(second == kNoColor ? 0 : second));
    const int n = vertical ? bottom - top : right - left;
    auto lerp = [n](int x, int y, int i) { return x + (y - x) * i / n; };
    paint([&](QPainter& p) {
        for (int i = 0; i < n; ++i) {
            const QColor c(lerp(qRed(a), qRed(b), i), lerp(qGreen(a), qGreen(b), i),
                           lerp(qBlue(a), qBlue(b), i));
            if (vertical)
                p.fillRect(QRect(left, top + i, right - left, 1), c);
            else
                p.fillRect(QRect(left + i, top, 1, bottom - top), c);
        }
    });
}

// With DT_CALCRECT nothing is drawn and rect receives the measured size; otherwise rect is left as
// it was.
void MemDC::drawText(const QString& text, host::WinRect& rect, unsigned flags) {
    if (!isCreated()) return;
    // Tabs are not expanded: a tab takes the room of one blank.
    QString shown = text;
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (flags & host::DT_CALCRECT) {
        if (flags & host::DT_SINGLELINE) {
            // One line measures as the text's advance, the access-key markers left out.
            QString plain = shown;
            if (!(flags & host::DT_NOPREFIX)) {
                plain.clear();
                for (qsizetype i = 0; i < shown.size(); ++i) {
                    // A marker is skipped and the character after it kept without a test, so
                    // "&File" measures as "File" and "A&&B" as "A&B". A single & at the very end
                    // is kept.
                    if (shown.at(i) == QLatin1Char('&') && i + 1 < shown.size()) ++i;
                    plain += shown.at(i);
                }
            }
            const QFontMetrics fm(qfont_);
            rect = {rect.left, rect.top, rect.left + fm.horizontalAdvance(plain), rect.top + fm.height()};
            return;
        }
        rect = host::gdiMeasureText(qfont_, shown, rect, flags);
        return;
    }
    const QColor fg = qc(foreColor_);
    const QColor bg = qc(backColor_);
    const bool opaque = backStyle_ == Opaque;
    paint([&](QPainter& p) {
        p.setFont(qfont_);
        // The background box covers only the text, not the whole rectangle, so it has to be placed
        // by the same alignment: a text 40 wide centred in 100 gets its box 30 from the left. It
        // is filled before the text, which it would otherwise hide.
        if (opaque) {
            const host::WinRect need = host::gdiMeasureText(qfont_, shown, rect, flags);
            int x = rect.left;
            if (flags & host::DT_CENTER)
                x = rect.left + (rect.width() - need.width()) / 2;
            else if (flags & host::DT_RIGHT)
                x = rect.right - need.width();
            int y = rect.top;
            if ((flags & host::DT_SINGLELINE) && (flags & host::DT_VCENTER))
                y = rect.top + (rect.height() - need.height()) / 2;
            host::gdiFillRect(p, {x, y, x + need.width(), y + need.height()}, bg);
        }
        host::gdiDrawText(p, shown, rect, flags, fg);
    });
}

// The rectangle serves only the two flags; the text is placed by x and y alone. The back style
// plays no part, and markers and tabs get no special treatment.
void MemDC::extTextOut(const QString& text, int left, int top, int right, int bottom, int x, int y,
                       unsigned flags) {
    if (!isCreated()) return;
    const QColor fg = qc(foreColor_);
    const QColor bg = qc(backColor_);
    paint([&](QPainter& p) {
        if (flags & ETO_OPAQUE) host::gdiFillRect(p, {left, top, right, bottom}, bg);
        // Intersecting keeps the surface's own clip in force.
        if (flags & ETO_CLIPPED)
            p.setClipRect(host::WinRect{left, top, right, bottom}.toQRect(), Qt::IntersectClip);
        p.setFont(qfont_);
        p.setPen(fg);
        // y is the top of the text, while QPainter wants the baseline, hence the ascent.
        p.drawText(QPoint(x, y + QFontMetrics(qfont_).ascent()), text);
    });
}

void MemDC::drawEllipse(int left, int top, int right, int bottom, OptColor outline) {
    if (!isCreated()) return;
    if (outline != kNoColor) penColor_ = host::translateColor(host::OleColor(outline));
    const int r = right < left ? width_ : right;
    const int b = bottom < top ? height_ : bottom;
    paint([&](QPainter& p) {
        p.setPen(qc(penColor_));
        p.setBrush(Qt::NoBrush);
        // Qt's outline reaches one pixel beyond the rectangle's width and height, so 1 is taken
        // off to exclude the right and bottom edges: 0 to 10 covers pixels 0 to 9.
        p.drawEllipse(QRect(left, top, r - left - 1, b - top - 1));
    });
}

// Each ring takes its own bits of edge, raised winning when both are set. Right and bottom are
// painted after left and top, so they own the two shared corners.
void MemDC::drawEdge(int left, int top, int right, int bottom, unsigned edge, unsigned sides) {
    if (!isCreated()) return;
    int l = left, t = top;
    int r = right < left ? width_ : right;
    int b = bottom < top ? height_ : bottom;
    const QColor light = qc(host::systemOleColor(host::ButtonHighlight));
    const QColor face = qc(host::systemOleColor(host::ButtonLight));
    const QColor shadow = qc(host::systemOleColor(host::ButtonShadow));
    const QColor dark = qc(host::systemOleColor(host::ButtonDarkShadow));
    paint([&](QPainter& p) {
        // The outer edge first, then the inner one inside it.
        for (int ring = 0; ring < 2; ++ring) {
            const unsigned raised = ring == 0 ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
            const unsigned sunken = ring == 0 ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
            // A ring that is left out does not narrow the rectangle, so an edge with only an inner
            // ring lies at the outermost pixels.
            if (!(edge & (raised | sunken))) continue;
            QColor topLeft, bottomRight;
            if (edge & raised) {
                topLeft = ring == 0 ? face : light;
                bottomRight = ring == 0 ? dark : shadow;
            } else {
                topLeft = ring == 0 ? shadow : dark;
                bottomRight = ring == 0 ? light : face;
            }
            if (sides & BF_LEFT) host::gdiFillRect(p, {l, t, l + 1, b}, topLeft);
            if (sides & BF_TOP) host::gdiFillRect(p, {l, t, r, t + 1}, topLeft);
            if (sides & BF_RIGHT) host::gdiFillRect(p, {r - 1, t, r, b}, bottomRight);
            if (sides & BF_BOTTOM) host::gdiFillRect(p, {l, b - 1, r, b}, bottomRight);
            // Only sides that were drawn move inwards; an open side keeps its full length in the
            // second ring.
            if (sides & BF_LEFT) ++l;
            if (sides & BF_TOP) ++t;
            if (sides & BF_RIGHT) --r;
            if (sides & BF_BOTTOM) --b;
        }
    });
}

// The pattern follows image pixels, not the rectangle's corner, so neighbouring fills join without
// a seam. Set bits take the back colour and clear ones the text colour: pixel 0, 0 is back, 1, 0
// is text.
void MemDC::fillDotted(int left, int top, int right, int bottom) {
    if (!isCreated() || target_->isNull()) return;
    const int r = right < left ? width_ : right;
    const int b = bottom < top ? height_ : bottom;
    const QRgb zero = rgbFromOle(foreColor_);
    const QRgb one = rgbFromOle(backColor_);
    const QRect clip = deviceClip();
    for (int y = top; y < b; ++y) {
        for (int x = left; x < r; ++x) {
            const QPoint d = QPoint(x, y) + origin_;
            if (!clip.contains(d)) continue;
            // Rows alternate the bytes AA and 55: the pattern bit is set where x + y is even.
            const bool bit = ((d.x() + d.y()) & 1) == 0;
            target_->setPixel(d, bit ? one : zero);
        }
    }
}

// No colour writes white. Pixels outside the image or the clip are dropped before QImage sees
// them, as it accepts only valid positions.
void MemDC::setPixel(int x, int y, OptColor color) {
    if (!isCreated() || target_->isNull()) return;
    const QPoint d = QPoint(x, y) + origin_;
    if (!deviceClip().contains(d)) return;
    target_->setPixel(d, rgbFromOle(host::OleColor(color == kNoColor ? 0xFFFFFF : color)));
}

// A pixel hidden by the clip gives kInvalidColor too, even though it exists in the image.
host::OleColor MemDC::getPixel(int x, int y) const {
    if (!isCreated() || target_->isNull()) return kInvalidColor;
    const QPoint d = QPoint(x, y) + origin_;
    if (!deviceClip().contains(d)) return kInvalidColor;
    return oleFromRgb(target_->pixel(d));
}

void MemDC::normalizeRect(int& left, int& top, int& right, int& bottom) {
    if (bottom < top) std::swap(top, bottom);
    if (right < left) std::swap(left, right);
}

void MemDC::setClipRect(int left, int top, int right, int bottom) {
    if (!isCreated()) return;
    // The test comes before the edges are put in order, so a negative left always removes the
    // clip, while a negative right is swapped in as the left edge.
    if (left < 0) {
        clip_.reset();
        return;
    }
    normalizeRect(left, top, right, bottom);
    // Stored in image pixels with the origin of this moment; moving the origin later does not move
    // the clip.
    clip_ = QRect(QPoint(left, top) + origin_, QSize(right - left, bottom - top));
}

// Takes image pixels without origin or clip. Parts beyond the image are filled with 0, and the
// conversion gives callers 32-bit rows that they can edit as QRgb values.
QImage MemDC::block(int x, int y, int w, int h) const {
    if (!isCreated() || target_->isNull()) return {};
    return target_->copy(QRect(x, y, w, h)).convertToFormat(QImage::Format_ARGB32);
}

// A width or height of 0 means this surface's own. Source mode replaces the target's pixels, alpha
// included, instead of blending; the painter's previous mode is put back.
void MemDC::bitBlt(QPainter& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc) const {
    if (!isCreated() || target_->isNull()) return;
    const int w = width ? width : width_;
    const int h = height ? height : height_;
    const QPainter::CompositionMode old = dest.compositionMode();
    dest.setCompositionMode(QPainter::CompositionMode_Source);
    dest.drawImage(QPoint(xDest, yDest), *target_, QRect(xSrc, ySrc, w, h));
    dest.setCompositionMode(old);
}

// Going through dest.paint applies the target's clip and origin.
void MemDC::bitBlt(MemDC& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc) const {
    dest.paint([&](QPainter& p) { bitBlt(p, xDest, yDest, width, height, xSrc, ySrc); });
}

// Sizes of 0 mean the surface's own, for source and target separately. It draws in the painter's
// current mode, so unlike bitBlt it may blend.
void MemDC::stretchBlt(QPainter& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                       int srcWidth, int srcHeight) const {
    if (!isCreated() || target_->isNull()) return;
    const int w = width ? width : width_;
    const int h = height ? height : height_;
    const int sw = srcWidth ? srcWidth : width_;
    const int sh = srcHeight ? srcHeight : height_;
    dest.drawImage(QRect(xDest, yDest, w, h), *target_, QRect(xSrc, ySrc, sw, sh));
}

// The bytes are 24-bit rows, each padded to a multiple of 4: a width of 5 needs 15 bytes and takes
// (15 + 3) / 4 * 4 = 16.
bool MemDC::setDIBits(int xDest, int yDest, int width, int height, const QByteArray& bits) {
    if (!isCreated() || target_->isNull() || width <= 0 || height <= 0) return false;
    // In 64 bits: a huge width or height must not wrap round to a size the bytes seem to hold.
    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    // Counts the whole rows present: 31 bytes at a stride of 16 hold one, so a height of 2 is
    // refused before anything is drawn. Surplus bytes are ignored.
    if (qint64(bits.size()) / stride < height) return false;
    const auto* data = reinterpret_cast<const uchar*>(bits.constData());
    for (int row = 0; row < height; ++row) {
        const uchar* line = data + stride * row;
        const int y = yDest + height - 1 - row; // bottom row first
        for (int x = 0; x < width; ++x) {
            const QPoint d = QPoint(xDest + x, y) + origin_;
            if (!deviceClip().contains(d)) continue;
            // Each pixel is stored blue, green, red.
            target_->setPixel(d, qRgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]));
        }
    }
    return true;
}

// Opens its own painter instead of using paint, so target positions are image pixels and neither
// origin nor clip applies. Pixels are replaced together with their alpha.
void MemDC::loadBlt(const QImage& src, int xSrc, int ySrc, int xDest, int yDest, int width, int height) {
    if (!isCreated() || target_->isNull()) return;
    const int w = width ? width : width_;
    const int h = height ? height : height_;
    QPainter p(target_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(xDest, yDest), src, QRect(xSrc, ySrc, w, h));
}

// Makes pixels of exactly the mask colour clear and forces the rest opaque, whatever alpha they
// had; no mask means magenta. The work is done on a copy, so this surface stays as it is. Keep the
// source block inside the surface: parts beyond it read as 0 and come out opaque black unless the
// mask is black.
void MemDC::transBlt(QPainter& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                     OptColor mask) const {
    if (!isCreated() || target_->isNull()) return;
    QImage b = block(xSrc, ySrc, width ? width : width_, height ? height : height_);
    const QRgb key = rgbFromOle(host::OleColor(mask == kNoColor ? kMagenta : mask));
    for (int y = 0; y < b.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(b.scanLine(y));
        for (int x = 0; x < b.width(); ++x) {
            if (sameRgb(line[x], key))
                line[x] = 0;
            else
                line[x] |= 0xFF000000u;
        }
    }
    dest.drawImage(QPoint(xDest, yDest), b);
}

void MemDC::transBlt(MemDC& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                     OptColor mask) const {
    dest.paint([&](QPainter& p) { transBlt(p, xDest, yDest, width, height, xSrc, ySrc, mask); });
}

// Draws an embossed picture: the dark pixels once in the highlight colour, moved by 1, 1, and once
// in the shadow colour on top. Here no mask means white, not magenta as in transBlt.
void MemDC::disabledBlt(MemDC& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                        OptColor mask, OptColor highlight, OptColor shadow) const {
    if (!isCreated() || target_->isNull() || !dest.isCreated()) return;
    const int w = width ? width : width_;
    const int h = height ? height : height_;
    const QImage src = block(xSrc, ySrc, w, h);
    const QRgb key = rgbFromOle(host::OleColor(mask == kNoColor ? 0xFFFFFF : mask));
    const QColor hi = qc(host::OleColor(highlight));
    const QColor sh = qc(host::OleColor(shadow));
    // The two-colour image: the mask colour counts as white, every other pixel goes to the
    // nearer of black and white.
    QImage layer(w, h, QImage::Format_ARGB32);
    layer.fill(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb px = src.pixel(x, y);
            if (sameRgb(px, key)) continue;
            // Only dark pixels are drawn: pure red has a gray value of 87 and is kept, yellow has
            // 215 and is left out.
            if (qGray(px) < 128) layer.setPixel(x, y, 0xFF000000u);
        }
    }
    auto tinted = [&](const QColor& c) {
        // The copy shares its pixels until scanLine detaches it, so layer stays intact for the
        // second tint.
        QImage t = layer;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(t.scanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x])) line[x] = c.rgb() | 0xFF000000u;
            }
        }
        return t;
    };
    const QImage hiLayer = tinted(hi);
    const QImage shLayer = tinted(sh);
    dest.paint([&](QPainter& p) {
        p.save();
        // The shifted highlight would stick out by one pixel at the right and bottom; the clip
        // holds it inside the block.
        p.setClipRect(QRect(xDest, yDest, w, h), Qt::IntersectClip);
        p.drawImage(QPoint(xDest + 1, yDest + 1), hiLayer);
        p.restore();
        p.drawImage(QPoint(xDest, yDest), shLayer);
    });
}

// Without a surface one is made in the picture's size, even for a null picture. An icon is scaled
// to the given size and shown through its own alpha, with source offset and mask ignored; a bitmap
// is not scaled, the size only says how much of it is copied.
void MemDC::paintPicture(const Picture& pic, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                         OptColor mask) {
    const int pw = int(std::nearbyint(hiMetricToPixels(pic.hiMetricWidth())));
    const int ph = int(std::nearbyint(hiMetricToPixels(pic.hiMetricHeight())));
    if (!isCreated()) init(pw, ph);
    if (pic.isNull()) return;
    const int w = width ? width : pw;
    const int h = height ? height : ph;
    const OptColor key = translateColor(mask);
    if (pic.type == Picture::Icon) {
        paint([&](QPainter& p) { p.drawImage(QRect(xDest, yDest, w, h), pic.image); });
        return;
    }
    // A size of 0 must not go on to transBlt, which would take it for the whole source.
    if (w <= 0 || h <= 0) return;
    if (key == kNoColor) {
        paint([&](QPainter& p) {
            // Without a mask the pixels are copied as they are, see-through ones included.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(xDest, yDest), pic.image, QRect(xSrc, ySrc, w, h));
        });
        return;
    }
    // The mask is matched pixel by pixel on a temporary surface of the image's size, then drawn
    // here through this surface's clip and origin.
    MemDC src;
    src.init(pic.image.width(), pic.image.height());
    src.loadBlt(pic.image, 0, 0);
    src.transBlt(*this, xDest, yDest, w, h, xSrc, ySrc, key);
}

void MemDC::paintDisabledPicture(const Picture& pic, int xDest, int yDest, int width, int height, int xSrc,
                                 int ySrc, OptColor mask, OptColor highlight, OptColor shadow) {
    const int pw = int(std::nearbyint(hiMetricToPixels(pic.hiMetricWidth())));
    const int ph = int(std::nearbyint(hiMetricToPixels(pic.hiMetricHeight())));
    if (!isCreated()) init(pw, ph);
    const int w = width ? width : pw;
    const int h = height ? height : ph;
    if (w <= 0 || h <= 0) return;
    MemDC second;
    second.init(w, h);
    // The ground is the mask colour, so places an icon leaves clear count as background in
    // disabledBlt.
    second.cls(mask);
    // Painted without a mask: mask-coloured pixels have to arrive unchanged for disabledBlt to
    // find them. The source offset is used up here, which is why the next call reads from 0, 0.
    second.paintPicture(pic, 0, 0, w, h, xSrc, ySrc, kNoColor);
    second.disabledBlt(*this, xDest, yDest, w, h, 0, 0, mask, highlight, shadow);
}

// Reads the whole image, whatever the origin and clip. Pixels of exactly the mask colour turn
// clear and the others fully opaque; the surface itself is not changed.
Picture MemDC::extractIcon(host::OleColor mask) const {
    if (!isCreated() || target_->isNull()) return {};
    QImage a(target_->size(), QImage::Format_ARGB32);
    const QRgb key = rgbFromOle(mask);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb px = target_->pixel(x, y);
            a.setPixel(x, y, sameRgb(px, key) ? 0u : (px | 0xFF000000u));
        }
    }
    Picture p;
    p.type = Picture::Icon;
    p.image = a;
    return p;
}

} // namespace qkmenu
