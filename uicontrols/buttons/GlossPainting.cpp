// GlossButton: the looks of every style and state, the window region and the picture and caption.
#include "GlossButton.h"

#include "host/Gdi.h"

#include <QPainter>
#include <cmath>

namespace uicontrols {

using host::OleColor;

namespace {

int roundEven(double v) {
    return int(std::nearbyint(v));
}

QColor rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

QColor qc(OleColor c) {
    int r, g, b;
    GlossButton::GetRGB(r, g, b, c);
    return QColor(r, g, b);
}

// Mix(A, B, t) with t = num / den: each channel round(t × b + a − t × a); t is 0 when den is 0.
QColor mix(const QColor& a, const QColor& b, int num, int den) {
    const double t = den == 0 ? 0.0 : double(num) / double(den);
    auto ch = [t](int x, int y) { return std::clamp(roundEven(t * y + x - t * x), 0, 255); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

OleColor blend(OleColor c1, OleColor c2, int p) {
    return GlossButton::BlendColors(c1, c2, p);
}

void line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    host::gdiLine(p, x1, y1, x2, y2, c);
}

void pixel(QPainter& p, int x, int y, const QColor& c) {
    host::gdiSetPixel(p, x, y, c);
}

// Inside the rounded rectangle of CreateRoundRectRgn (right and bottom excluded).
bool inRoundRect(int x, int y, int l, int t, int r, int b, int ew, int eh) {
    if (x < l || x >= r || y < t || y >= b) return false;
    const double rx = ew / 2.0, ry = eh / 2.0;
    if (rx <= 0 || ry <= 0) return true;
    const double cx = x < l + rx ? l + rx : (x >= r - rx ? r - rx : x + 0.5);
    const double cy = y < t + ry ? t + ry : (y >= b - ry ? b - ry : y + 0.5);
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// A one-colour silhouette of a picture (its opaque pixels in the colour).
QImage silhouette(const QImage& picture, const QColor& colour) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(out.pixel(x, y));
            out.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    return out;
}

} // namespace

OleColor GlossButton::stateBase(int state) const {
    switch (state) {
    case Hover:
        return colorHover_;
    case Pressed:
    case CheckedLook:
        return colorDown_;
    default:
        return colorUp_;
    }
}

QColor GlossButton::containerBackColor(bool* ok) const {
    const QWidget* container = parentWidget();
    *ok = container != nullptr;
    return container ? container->palette().color(QPalette::Window) : QColor();
}

void GlossButton::RedrawButton(int& state) {
    if (checked_) state = CheckedLook;
    lastState_ = state;
    if (!paintReady_) return;
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(Qt::white);
    {
        QPainter p(&image_);
        host::gdiBegin(p);
        switch (style_) {
        case 0:
            paintBevelStyle(p, state);
            break;
        case 1:
            paintFlatStyle(p, state);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            paintGlossStyle(p, state);
            break;
        case 6:
            paintPearlStyle(p, state);
            break;
        default:
            break;
        }
    }
    DrawIconWCaption(state);
}

// ---------------------------------------------------------------- styles 0 and 1

void GlossButton::paintOutline(QPainter& p, const QColor& dot, const QColor& corner, const QColor& edge,
                               bool swapFirstTwo) {
    const int w1 = roundEven(width() - 1.0), h1 = roundEven(height() - 1.0);
    if (swapFirstTwo) {
        pixel(p, 0, 1, dot);
        pixel(p, 1, 0, dot);
    } else {
        pixel(p, 1, 0, dot);
        pixel(p, 0, 1, dot);
    }
    line(p, 0, 2, 2, 0, corner);
    line(p, 2, 0, w1 - 2, 0, edge);
    pixel(p, w1 - 1, 0, dot);
    pixel(p, w1, 1, dot);
    line(p, w1 - 2, 0, w1, 2, corner);
    line(p, w1, 2, w1, h1 - 2, edge);
    pixel(p, w1, h1 - 1, dot);
    pixel(p, w1 - 1, h1, dot);
    line(p, w1, h1 - 2, w1 - 2, h1, corner);
    line(p, w1 - 2, h1, 2, h1, edge);
    pixel(p, 1, h1, dot);
    pixel(p, 0, h1 - 1, dot);
    line(p, 2, h1, 0, h1 - 2, corner);
    line(p, 0, h1 - 2, 0, 2, edge);
}

void GlossButton::paintBevelStyle(QPainter& p, int state) {
    const int w1 = roundEven(width() - 1.0), h1 = roundEven(height() - 1.0);
    bool ok = false;
    const QColor back = containerBackColor(&ok);
    if (ok) host::gdiFillRect(p, {0, 0, w1, h1}, back);
    if (state == Pressed) {
        for (int i = 0; i <= 3; ++i)
            line(p, 0, i + 1, w1, i + 1, mix(rgb(209, 204, 193), rgb(229, 228, 221), i, 3));
        for (int y = 4; y <= h1 - 4; ++y)
            line(p, 0, y, w1, y, mix(rgb(229, 228, 221), rgb(226, 226, 218), y, h1 - 6));
        for (int i = 0; i <= 4; ++i)
            line(p, 0, h1 - 4 + i, w1, h1 - 4 + i, mix(rgb(226, 226, 218), rgb(242, 241, 238), i, 3));
    } else {
        for (int y = 0; y <= h1 - 3; ++y)
            line(p, 1, y, w1, y, mix(rgb(255, 255, 255), rgb(236, 235, 230), y, h1 - 3));
        for (int i = 0; i <= 3; ++i)
            line(p, 0, h1 - 4 + i, w1, h1 - 4 + i, mix(rgb(236, 235, 230), rgb(214, 208, 197), i, 3));
    }
    if (state == Focused || state == Hover) {
        const bool focus = state == Focused;
        line(p, 0, 1, w1, 1, focus ? rgb(206, 231, 255) : rgb(255, 240, 202));
        line(p, 0, 2, w1, 2, focus ? rgb(188, 212, 246) : rgb(253, 216, 137));
        const QColor from = focus ? rgb(188, 212, 246) : rgb(253, 216, 137);
        const QColor to = focus ? rgb(137, 173, 228) : rgb(248, 178, 48);
        for (int y = 3; y <= h1 - 3; ++y) {
            const QColor c = mix(from, to, y, h1);
            line(p, 0, y, 3, y, c);
            line(p, w1 - 2, y, w1, y, c);
        }
        line(p, 0, h1 - 2, w1, h1 - 2, to);
        line(p, 0, h1 - 1, w1, h1 - 1, focus ? rgb(105, 130, 238) : rgb(229, 151, 0));
    }
    paintOutline(p, rgb(122, 149, 168), rgb(37, 87, 131), rgb(0, 60, 116), true);
}

void GlossButton::paintFlatStyle(QPainter& p, int state) {
    const int w1 = roundEven(width() - 1.0), h1 = roundEven(height() - 1.0);
    bool ok = false;
    const QColor back = containerBackColor(&ok);
    if (ok) host::gdiFillRect(p, {0, 0, w1, h1}, back);
    auto bands = [&](QColor a, QColor b, QColor c, QColor d) {
        for (int i = 0; i <= 3; ++i)
            line(p, 0, i + 1, w1, i + 1, mix(a, b, i, 3));
        for (int y = 4; y <= h1 - 4; ++y)
            line(p, 0, y, w1, y, mix(b, c, y, h1 - 6));
        for (int i = 0; i <= 3; ++i)
            line(p, 0, h1 - 4 + i, w1, h1 - 4 + i, mix(c, d, i, 3));
    };
    switch (state) {
    case Pressed:
        bands(rgb(220, 218, 209), rgb(231, 230, 224), rgb(225, 224, 216), rgb(235, 234, 229));
        paintOutline(p, rgb(215, 215, 204), rgb(179, 179, 168), rgb(157, 157, 146), false);
        break;
    case Hover:
        bands(rgb(254, 254, 253), rgb(252, 252, 249), rgb(238, 237, 229), rgb(215, 210, 198));
        paintOutline(p, rgb(232, 232, 221), rgb(216, 216, 205), rgb(206, 206, 195), false);
        break;
    case CheckedLook:
        host::gdiFillRect(p, {1, 1, w1 - 1, h1 - 1}, Qt::white);
        paintOutline(p, rgb(203, 213, 214), rgb(152, 175, 190), rgb(122, 152, 175), false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- glossy styles

void GlossButton::paintGlow(QPainter& p, int w, int h, int glowW, int glowH, int glowX, int glowY,
                            int glowStep, OleColor base, OleColor bright) {
    const int rx = roundEven(w * glowW / 100.0);
    const int ry = roundEven(h * glowH / 100.0);
    if (rx <= 0 || ry <= 0) return;
    int sx = 1, sy = 1;
    if (rx > ry)
        sx = roundEven(double(rx) / ry);
    else
        sy = roundEven(double(ry) / rx);
    QRect box(QPoint(glowX - rx, glowY - ry), QPoint(glowX + rx - 1, glowY + ry - 1));
    p.setPen(Qt::NoPen);
    QColor brush = qc(base);
    int k = 1;
    while (box.width() > 0 && box.height() > 0) {
        p.setBrush(brush);
        p.drawEllipse(box.adjusted(0, 0, -1, -1));
        box.adjust(sx, sy, -sx, -sy);
        ++k;
        brush = qc(blend(base, bright, roundEven(double(glowStep) * k / ry)));
    }
    p.setBrush(Qt::NoBrush);
}

void GlossButton::paintGlossStyle(QPainter& p, int state) {
    if (cornerRadius_ < 1) cornerRadius_ = 1;
    const int R = cornerRadius_;
    const double SW = width(), SH = height();
    const int W = roundEven(SW), H = roundEven(SH);
    OleColor base = stateBase(state);
    OleColor bright = colorBright_;
    if (!enabled_) {
        base = 0x00B0C0C0u;
        bright = 0x00FFFFFFu;
    }
    const OleColor border = borderBrightness_ >= 0 ? blend(base, 0x00FFFFFFu, borderBrightness_)
                                                   : blend(base, 0, -borderBrightness_);

    struct Gloss {
        int rise, left, top, right, bottom, corner, glowW, glowH, glowX, glowY, glowStep;
    } g{};
    const int roundSH = roundEven(SH);
    switch (style_) {
    case 2:
        g = {50,      R / 2, 1, roundEven(SW + 2 * R), roundEven(1.1 * R), R / 2, 300, 60, roundEven(SW / 2),
             roundSH, 120};
        break;
    case 3:
        g = {70,
             R / 3,
             0,
             roundEven(SW + 2 * R),
             12,
             10,
             200,
             roundSH == 0 ? 80 : std::min(100 - 700 / roundSH, 80),
             roundEven(SW / 2),
             roundSH,
             130};
        break;
    case 4:
        g = {70, R / 3 - 1, 0, roundEven(SW + 2 * R), R, R / 2, 200, 70, roundEven(SW / 2), roundSH, 130};
        break;
    case 5:
        g = {40, -1 - R / 2, -R, roundEven(SW + 2 * R), R + 1, R, 60, 60, roundEven(SW / 2), roundSH, 130};
        break;
    default: // 7
        g = {50,
             roundEven(R / 2.0),
             2,
             roundEven(SW - R),
             R + 1,
             roundEven(R / 2.0),
             60,
             60,
             roundEven(SW / 2),
             roundEven(SH / 2),
             100};
        break;
    }
    host::gdiFillRect(p, {0, 0, W, H}, qc(base));
    paintGlow(p, W, H, g.glowW, g.glowH, g.glowX, g.glowY, g.glowStep, base, bright);

    const QColor borderColour = qc(border);
    bool afterHighlight = false;
    for (int i = 0; i <= H; ++i) {
        const int first = afterHighlight ? 1 : 0;
        afterHighlight = false;
        for (int j = first; j <= W / 2; ++j) {
            if (!innerRegion_.contains(QPoint(j, i))) {
                pixel(p, j, i, borderColour);
                pixel(p, W - j, i, borderColour);
            } else if (inRoundRect(j, i, g.left, g.top, g.right, g.bottom, 2 * g.corner, 2 * g.corner)) {
                line(p, j, i, W - j + 1, i, qc(blend(0x00FFFFFFu, base, (i * g.rise) / R)));
                afterHighlight = true;
                break;
            }
        }
    }
}

void GlossButton::paintPearlStyle(QPainter& p, int state) {
    const int R = std::max(cornerRadius_, 1);
    const int w1 = roundEven(width() - 1.0), h1 = roundEven(height() - 1.0);
    const OleColor base = stateBase(state);
    const QColor edge = qc(blend(0, base, 50));
    QColor row = qc(0x00FFFFFFu);
    for (int j = 0; j <= h1; ++j) {
        if (j < R) row = qc(blend(0x00FFFFFFu, base, (j * 30) / R));
        const int shade = h1 == 0 ? 0 : std::abs(((2 * j - h1) * 100) / h1);
        const QColor body = qc(blend(base, colorBright_, shade));
        for (int i = 0; i <= w1 / 2; ++i) {
            if (ShapeTest(i, j, 1, 1, w1 - 2, h1 - 2, R)) {
                const bool a = ShapeTest(i, j, 4, 2, w1 - R, 2 * R - 1, (2 * R) / 3);
                const bool b = ShapeTest(i, j, 4, R / 2, w1 - R, 2 * R - 1, (2 * R) / 3);
                const QColor c = a && !b ? row : body;
                pixel(p, i, j, c);
                pixel(p, w1 - i, j, c);
            } else if (ShapeTest(i, j, 0, 0, w1, h1, R)) {
                pixel(p, i, j, edge);
                pixel(p, w1 - i, j, edge);
            }
        }
    }
}

// ---------------------------------------------------------------- regions

void GlossButton::BuildButtonRegions() {
    innerRegion_ = QRegion();
    const double SW = width(), SH = height();
    const int W = roundEven(SW), H = roundEven(SH);
    auto clampTo = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    int radius = 0;
    switch (style_) {
    case 2:
    case 4:
    case 5:
        radius = clampTo(H / 2 + 1, 1, W / 2);
        break;
    case 3:
        radius = 12;
        break;
    case 6:
        radius = clampTo(H / 3, 1, W / 3);
        break;
    case 7:
        radius = clampTo(H / 4 + 1, 1, W / 4);
        break;
    default:
        if (!mask().isEmpty()) clearMask();
        return;
    }
    const QRegion outline = BuildRoundRegion(0, 0, W, H, radius);
    if (mask() != outline) setMask(outline);
    innerRegion_ = BuildRoundRegion(1, 1, roundEven(SW - 2), roundEven(SH - 2), radius);
}

QRegion GlossButton::BuildRoundRegion(int x, int y, int w, int h, int radius) {
    cornerRadius_ = radius < 1 ? 1 : radius;
    const int R = cornerRadius_;
    QRegion region;
    const int right = x + w;
    for (int r = 0; r <= y + h - 1; ++r) {
        int c = 0;
        for (int col = right / 2; col >= 0; --col)
            if (!ShapeTest(col, r, x, y, w, h, R)) {
                c = col;
                break;
            }
        const int from = c + 1, to = right - 1 - c;
        if (to >= from) region += QRect(from, r, to - from + 1, 1);
    }
    return region;
}

bool GlossButton::ShapeTest(int px, int py, int x, int y, int w, int h, int R) {
    const int dx = px - x, dy = py - y;
    if (dy > R && dx > R && dx + R < w && dy + R < h) return true;
    if (dx < R && dy <= R) return CornerTest(dx - R, dy, R);
    if (dx + R > w && dy <= R) return CornerTest(dx - w + R, dy, R);
    if (dy + R >= h && dx < R) return CornerTest(dx - R, dy - h + 2 * R, R);
    if (dx + R > w && dy + R >= h) return CornerTest(dx - w + R, dy - h + 2 * R, R);
    return dx > 0 && dx < w && dy > 0 && dy < h;
}

bool GlossButton::CornerTest(int a, int b, int R) {
    const double inside = double(R) * R - double(a) * a;
    if (inside < 0) return false;
    return std::abs(b - R) < roundEven(std::sqrt(inside));
}

// ---------------------------------------------------------------- picture and caption

void GlossButton::DrawIconWCaption(int& state) {
    if (image_.isNull()) return;
    const double SW = width(), SH = height();
    const int W = roundEven(SW), H = roundEven(SH);
    const int picW = picture_.isNull() ? 0 : picture_.width();
    const int picH = picture_.isNull() ? 0 : picture_.height();
    int textW = 0, textH = 0;
    const QFont font = QWidget::font();
    if (!caption_.isEmpty()) {
        const host::WinRect r = host::gdiMeasureText(font, caption_, {0, 0, 10000, 10000},
                                                     host::DT_SINGLELINE | host::DT_CALCRECT);
        textW = r.width();
        textH = r.height();
    }
    const int m = cornerRadius_ != 0 ? cornerRadius_ : 8;
    int px = 0, py = 0, cx = 0, cy = 0;
    switch (pictureAlignment_) {
    case 0:
        px = roundEven(SW - picW) / 2 + 1;
        py = roundEven(SH - (picH + textH)) / 2 + 1;
        cx = std::abs(W / 2 - textW / 2);
        cy = std::abs(H / 2 + picH / 2 - textH / 2);
        break;
    case 1:
        px = roundEven(SW - picW) / 2;
        py = roundEven(SH - (picH - textH)) / 2 + 1;
        cx = std::abs(W / 2 - textW / 2);
        cy = std::abs(H / 2 - (picH + textH) / 2);
        break;
    case 2:
        px = m;
        py = roundEven(SH - picH) / 2 + 1;
        cx = std::abs(W / 2 - textW / 2);
        cy = std::abs(H / 2 - textH / 2);
        break;
    case 3:
        px = roundEven(SW - m - picW);
        py = roundEven(SH - picH) / 2 + 1;
        cx = std::abs(W / 2 - textW / 2);
        cy = std::abs(H / 2 - textH / 2);
        break;
    default:
        break;
    }
    if (state == Pressed) {
        ++px;
        ++py;
        ++cx;
        ++cy;
    }
    QPainter p(&image_);
    host::gdiBegin(p);
    p.setFont(font);
    if (!caption_.isEmpty()) {
        const host::WinRect r{cx, cy, cx + textW, cy + textH};
        const unsigned flags = host::DT_LEFT | host::DT_SINGLELINE | host::DT_NOCLIP;
        if (!enabled_) {
            // Embossed: the highlight one pixel right and down, the shadow on it.
            host::gdiDrawText(p, caption_, {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, flags,
                              Qt::white);
            host::gdiDrawText(p, caption_, r, flags, QColor(128, 128, 128));
        } else {
            const OleColor colour = state == Hover && captionHighLite_ ? captionHighLiteColor_ : foreColor_;
            host::gdiDrawText(p, caption_, r, flags, qc(colour));
        }
    }
    if (!picture_.isNull()) {
        if (!enabled_) {
            p.drawImage(px + 1, py + 1, silhouette(picture_, Qt::white));
            p.drawImage(px, py, silhouette(picture_, QColor(128, 128, 128)));
        } else if (state == Hover && iconHighLite_) {
            p.drawImage(px, py, silhouette(picture_, qc(iconHighLiteColor_)));
        } else {
            p.drawImage(px, py, picture_);
        }
    }
    p.end();
    update();
}

} // namespace uicontrols
