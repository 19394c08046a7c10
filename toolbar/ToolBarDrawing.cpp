/*
 * Turns toolbar colours, pictures and captions into pixels on a caller's QPainter. Colours given
 * as OLE values are first resolved to plain RGB, then blended into a lookup table that fills
 * gradients pixel by pixel. Pictures take one of two paths, masked icon or plain bitmap, chosen by
 * whether their format has an alpha channel. Captions are wrapped against font metrics and then
 * drawn line by line. Nothing is kept between calls, and the routines here that change the
 * painter's mode, brush origin or font put it back afterwards.
 */
#include "ToolBarDrawing.h"

#include "host/Gdi.h"

#include <algorithm>
#include <cmath>

namespace qktoolbar {

using host::OleColor;

int clng(double v) {
    // The tie rule relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives
    // 4. Halved sizes below depend on this, so std::round would shift some of them by a pixel.
    return static_cast<int>(std::nearbyint(v));
}

OleColor resolveColor(OleColor c) {
    if (host::isSystemColor(c)) {
        const int index = int(c & 0xFFu);
        // Only a known system colour index translates; anything else in the high bytes fails.
        if ((c & 0x7FFFFF00u) != 0 || index > host::MenuBar) return 0;
        return host::systemColorRgb(index);
    }
    // The top byte selects the kind of colour. Kinds 0 and 2 carry RGB in the low three bytes, so
    // 0x02112233 becomes 0x00112233.
    const quint32 kind = c >> 24;
    if (kind != 0 && kind != 2) return 0; // palette-relative colours need a palette we do not have
    return c & 0x00FFFFFFu;
}

QColor rgbToQColor(OleColor rgb) {
    return QColor(host::oleToRgb(rgb));
}

OleColor mixColors(OleColor a, OleColor b, int weight) {
    const OleColor ra = resolveColor(a), rb = resolveColor(b);
    auto channel = [&](int ca, int cb) {
        // The weight is the share of a: 255 gives a, 0 gives b. For ca = 200, cb = 100 and weight
        // 51 the sum is 80 + 40 = 120. The clamp keeps a weight outside 0..255 from producing an
        // invalid channel.
        return std::clamp(clng((255.0 - weight) * double(cb) / 255.0 + weight * double(ca) / 255.0), 0, 255);
    };
    return host::rgbOle(channel(host::oleRed(ra), host::oleRed(rb)),
                        channel(host::oleGreen(ra), host::oleGreen(rb)),
                        channel(host::oleBlue(ra), host::oleBlue(rb)));
}

// Computes each distinct colour once in a table and then picks an entry per pixel by its distance
// along the gradient. Both colours must already be resolved, since the channels are read directly.
// An empty size, or a direction that is not a single linear run, gives a null image, which
// gradientFill takes as nothing to paint.
QImage gradientBuffer(int w, int h, OleColor a, OleColor b, int direction) {
    if (w < 1 || h < 1) return {};
    // The last table index, not the number of entries. On a diagonal the farthest pixel is (w - 1)
    // + (h - 1) steps from the start, hence w + h - 2.
    int n = 0;
    switch (direction) {
    case Fill_Horizontal:
        n = w - 1;
        break;
    case Fill_Vertical:
        n = h - 1;
        break;
    case Fill_DownwardDiagonal:
    case Fill_UpwardDiagonal:
        n = w + h - 2;
        break;
    default:
        return {};
    }
    std::vector<QRgb> table(size_t(n) + 1);
    const int channelsA[3] = {host::oleRed(a), host::oleGreen(a), host::oleBlue(a)};
    const int channelsB[3] = {host::oleRed(b), host::oleGreen(b), host::oleBlue(b)};
    for (int i = 0; i <= n; ++i) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int ca = channelsA[k], cb = channelsB[k];
            // A single step would divide by zero, so it takes the sum of the two halves instead.
            // Otherwise the offset truncates toward zero: from 0 to 255 with n = 4, step 1 gives
            // 63, while from 255 to 0 it gives 255 - 63 = 192.
            rgb[k] = n == 0 ? ca / 2 + cb / 2 : ca + (cb - ca) * i / n; // truncating, as the integer division
        }
        table[size_t(i)] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
    QImage buf(w, h, QImage::Format_RGB32);
    for (int r = 0; r < h; ++r) {
        auto* line = reinterpret_cast<QRgb*>(buf.scanLine(r));
        for (int c = 0; c < w; ++c) {
            int i = 0;
            switch (direction) {
            case Fill_Horizontal:
                i = c;
                break;
            case Fill_Vertical:
                i = r;
                break;
            case Fill_DownwardDiagonal:
                i = c + r;
                break;
            default:
                // The upward diagonal, as other directions have already returned. Row h - 1,
                // column 0 has index 0, so the start colour sits at the bottom left and the end
                // colour at the top right.
                i = c + (h - 1 - r);
                break;
            }
            line[c] = table[size_t(i)];
        }
    }
    return buf;
}

void gradientFill(QPainter& dc, int x, int y, int w, int h, OleColor a, OleColor b, int direction) {
    const QImage buf = gradientBuffer(w, h, a, b, direction);
    if (buf.isNull()) return;
    dc.save();
    // Source mode overwrites the target, so where two transfers overlap the later one wins.
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(x, y, buf);
    dc.restore();
}

void fillGradientRect(QPainter& dc, int l, int t, int w, int h, OleColor base, OleColor gradient,
                      int direction) {
    if (direction == Fill_None) return;
    // The raw values are compared before resolving. A system colour and its equal RGB value
    // therefore take the gradient path, which then yields a flat fill.
    if (base == gradient) {
        if (w > 0 && h > 0) host::gdiFillRect(dc, {l, t, l + w, t + h}, rgbToQColor(resolveColor(base)));
        return;
    }
    // The order swaps here: a, the start colour, is the gradient colour and b is the base. The
    // middle-out cases run a to b and then b to a, placing the base colour in the middle.
    const OleColor a = resolveColor(gradient), b = resolveColor(base);
    switch (direction) {
    case Fill_HorizontalMiddleOut:
        gradientFill(dc, l, t, clng(w / 2.0), h, a, b, Fill_Horizontal);
        gradientFill(dc, clng(w / 2.0 + l - 1), t, clng(w / 2.0), h, b, a, Fill_Horizontal);
        break;
    case Fill_VerticalMiddleOut:
        gradientFill(dc, l, t, w, clng(h / 2.0), a, b, Fill_Vertical);
        // The second half starts one row early and is one row taller. With t = 0 and h = 10 the
        // halves cover rows 0 to 4 and 4 to 9, and this call redraws row 4.
        gradientFill(dc, l, clng(h / 2.0 + t - 1), w, clng(h / 2.0 + 1), b, a, Fill_Vertical);
        break;
    case Fill_Horizontal:
    case Fill_Vertical:
    case Fill_DownwardDiagonal:
    case Fill_UpwardDiagonal:
        gradientFill(dc, l, t, w, h, a, b, direction);
        break;
    default:
        break; // not a direction of the control
    }
}

bool hasPicture(const QImage& picture) {
    return !picture.isNull();
}

bool isIconPicture(const QImage& picture) {
    // The pixel format decides, not the pixels: an ARGB32 picture with every pixel opaque still
    // counts as an icon.
    return !picture.isNull() && picture.hasAlphaChannel();
}

void fillPattern(const QImage& picture, QPainter& dc, int left, int top, int right, int bottom) {
    if (!hasPicture(picture) || isIconPicture(picture)) return;
    if (right <= left || bottom <= top) return;
    const QImage tile = picture.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32);
    dc.save();
    // Without this the tile pattern would be aligned to the painter's origin instead of the
    // rectangle's corner.
    dc.setBrushOrigin(left, top);
    dc.fillRect(QRect(left, top, right - left, bottom - top), QBrush(tile));
    dc.restore();
}

namespace {

// The icon's colour bitmap (black where transparent) and its mask (white where transparent).
void splitIcon(const QImage& picture, QImage* colour, QImage* mask) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    *colour = QImage(argb.size(), QImage::Format_RGB32);
    *mask = QImage(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* c = reinterpret_cast<QRgb*>(colour->scanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask->scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // The mask holds one bit of transparency, so soft edges become hard: alpha 127 is
            // dropped and 128 is kept as fully opaque.
            const bool opaque = qAlpha(src[x]) >= 128;
            c[x] = opaque ? (src[x] | 0xFF000000u) : qRgb(0, 0, 0);
            m[x] = opaque ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
}

// Reads each scan line as 32-bit pixels, so the image must be in such a format. The mean
// truncates: channels 10, 20 and 32 give 20.
void greyInPlace(QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = (qBlue(line[x]) + qGreen(line[x]) + qRed(line[x])) / 3;
            line[x] = qRgb(g, g, g);
        }
    }
}

} // namespace

bool paintGrayScale(QPainter& dc, const QImage& picture, int left, int top, int width, int height) {
    if (!hasPicture(picture) || !dc.isActive()) return false;
    const int w = width == -1 ? picture.width() : width;
    const int h = height == -1 ? picture.height() : height;
    if (w == 0 || h == 0) return false;
    const QRect target(left, top, w, h);
    dc.save();
    if (isIconPicture(picture)) {
        QImage colour, mask;
        splitIcon(picture, &colour, &mask);
        greyInPlace(colour);
        // The AND must come first. The mask's black blanks the icon's opaque pixels and its white
        // keeps the background; the OR then puts the grey into the blanked area, while the black
        // surround of the colour bitmap changes nothing.
        dc.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        dc.drawImage(target, mask);
        dc.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        dc.drawImage(target, colour);
    } else {
        QImage grey = picture.convertToFormat(QImage::Format_RGB32);
        greyInPlace(grey);
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.drawImage(target, grey);
    }
    dc.restore();
    return true;
}

// Takes width and height as they are; -1 has no special meaning here, unlike in paintGrayScale.
// The clear pixels leave the background alone only while the painter is in its default source-over
// mode.
void paintIconShadow(QPainter& dc, const QImage& picture, int x, int y, int width, int height) {
    if (!hasPicture(picture)) return;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const bool icon = isIconPicture(picture);
    QImage silhouette(argb.size(), QImage::Format_ARGB32);
    for (int r = 0; r < argb.height(); ++r) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(r));
        auto* dst = reinterpret_cast<QRgb*>(silhouette.scanLine(r));
        for (int c = 0; c < argb.width(); ++c) {
            // An icon casts its opaque pixels; a bitmap everything that is not its white ground.
            const bool solid = icon ? qAlpha(src[c]) >= 128 : (src[c] & 0x00FFFFFFu) != 0x00FFFFFFu;
            dst[c] = solid ? qRgba(128, 128, 128, 255) : qRgba(0, 0, 0, 0);
        }
    }
    dc.drawImage(QRect(x, y, width, height), silhouette);
}

bool isBreakCharacter(QChar c) {
    const char16_t u = c.unicode();
    // Only ASCII letters and the underscore hold a word together. Digits, punctuation and accented
    // letters all count as places to break.
    return !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_');
}

namespace {

QString trimSpaces(const QString& s) {
    int b = 0, e = int(s.size());
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString trimLeadingSpaces(const QString& s) {
    int b = 0;
    while (b < s.size() && s[b] == QLatin1Char(' '))
        ++b;
    return s.mid(b);
}

} // namespace

QStringList wrapCaption(const QString& source, int limit, bool removeLineBreaks, const QFontMetrics& fm) {
    QString text = source;
    // The pair is removed without a space in its place, so "Save\r\nAs" becomes "SaveAs". A lone
    // line feed stays in the text.
    if (removeLineBreaks) text.remove(QStringLiteral("\r\n"));
    if (fm.horizontalAdvance(text) < limit) return {trimLeadingSpaces(text)};
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QString candidate = current + c;
        // A width equal to the limit already wraps. The final character never triggers a cut; it
        // joins the current line whatever the width.
        if (fm.horizontalAdvance(candidate) >= limit && i != text.size() - 1) {
            // Cut before the last break character of the line (not one standing first), else before c.
            qsizetype cut = current.size();
            for (qsizetype j = candidate.size() - 1; j >= 1; --j) {
                if (isBreakCharacter(candidate[j])) {
                    cut = j;
                    break;
                }
            }
            lines << trimSpaces(candidate.left(cut));
            // The break character moves to the next line, and a space there is trimmed when that
            // line is stored. If "Open fi" is too wide, the cut is at 4: "Open" is stored and "
            // fi" carries on.
            current = candidate.mid(cut);
        } else {
            current = candidate;
        }
    }
    lines << trimLeadingSpaces(current);
    return lines;
}

void paintCaption(QPainter& dc, const QString& text, int x, int y, int w, int h, bool enabled, int bias,
                  const CaptionStyle& style) {
    if (text.isEmpty()) return;
    const QFontMetrics fm(style.font);
    const int lh = clng(fm.height());
    const QStringList lines = wrapCaption(text, w - 5, true, fm);
    const int n = int(lines.size());
    // Centres the block of n lines, with bias counted as extra lines. For y = 0, h = 40, lh = 14
    // and n = 2, bias 0 starts at 6 and bias 1 at -1.
    const int y0 = clng((h - (bias + n) * double(lh)) / 2.0 + y);
    const QColor colour = rgbToQColor(enabled ? resolveColor(style.foreColor) : resolveColor(0x80000011u));
    dc.save();
    dc.setFont(style.font);
    for (int k = 0; k < n; ++k) {
        // The bottom is that of the surface, not of the caption area, so lines may run past h.
        // style.targetBottom must be set, because its default of 0 leaves an empty rectangle for a
        // line starting at or below 0.
        const host::WinRect r{x, y0 + k * lh, x + w, style.targetBottom};
        if (r.isEmpty()) continue;
        host::gdiDrawText(dc, lines[k], r, host::DT_CENTER, colour);
    }
    dc.restore();
}

} // namespace qktoolbar
