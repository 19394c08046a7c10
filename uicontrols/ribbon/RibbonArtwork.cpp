/*
 * Paints the ribbon's pictures on demand, chosen by a theme number and a picture id.
 * ribbonThemePicture takes the size from ribbonPictureSize and the colours from paletteOf, then
 * hands both to the drawing function for that id. Category, tab and button frames are drawn as
 * left, middle and right pieces that fit together when set side by side. Nothing is kept between
 * calls, so each call paints a new image, and an unknown theme or id gives a null one.
 */
#include "RibbonArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace uicontrols {

namespace {

// The colours one theme draws with.
struct Palette {
    // The Top and Bottom pairs are the two ends of a vertical gradient.
    QColor stripTop, stripBottom;       // the tab row behind the tabs
    QColor bodyTop, bodyBottom;         // the ribbon body under the tabs
    QColor groupTop, groupBottom;       // inside a category frame
    QColor groupHotTop, groupHotBottom; // hovered category
    QColor captionBand;                 // band that holds the category caption
    QColor rim;                         // frame lines
    QColor rimLight;                    // inner highlight
    QColor tabTop, tabBottom;           // selected tab
    QColor tabHotTop, tabHotBottom;     // hovered tab
    QColor glyph;                       // launcher and arrow
    QColor backTop, backBottom;         // host window background
};

// The 18 colours are matched to the fields of Palette by position alone. A field that is added or
// moved there needs the same change in all three lists, or the later colours shift to the wrong
// parts.
Palette paletteOf(int theme) {
    switch (theme) {
    case 0:
        return {QColor(83, 83, 83),    QColor(58, 58, 58),    QColor(79, 79, 79),    QColor(52, 52, 52),
                QColor(96, 96, 96),    QColor(66, 66, 66),    QColor(118, 118, 118), QColor(84, 84, 84),
                QColor(44, 44, 44),    QColor(30, 30, 30),    QColor(128, 128, 128), QColor(235, 235, 235),
                QColor(200, 200, 200), QColor(110, 110, 110), QColor(80, 80, 80),    QColor(220, 220, 220),
                QColor(70, 70, 70),    QColor(40, 40, 40)};
    case 1:
        return {QColor(191, 219, 255), QColor(176, 207, 247), QColor(219, 231, 247), QColor(193, 216, 240),
                QColor(223, 233, 245), QColor(199, 218, 240), QColor(237, 243, 251), QColor(213, 228, 246),
                QColor(194, 217, 240), QColor(141, 178, 227), QColor(250, 252, 255), QColor(250, 252, 255),
                QColor(219, 231, 247), QColor(225, 238, 255), QColor(200, 222, 250), QColor(21, 66, 139),
                QColor(142, 176, 218), QColor(190, 212, 240)};
    case 2:
        return {QColor(208, 212, 221), QColor(192, 197, 207), QColor(236, 238, 241), QColor(212, 216, 224),
                QColor(240, 241, 243), QColor(218, 221, 227), QColor(250, 250, 251), QColor(228, 231, 235),
                QColor(206, 211, 219), QColor(160, 165, 175), QColor(255, 255, 255), QColor(252, 252, 253),
                QColor(232, 235, 239), QColor(240, 242, 245), QColor(220, 224, 230), QColor(92, 98, 106),
                QColor(208, 212, 221), QColor(208, 212, 221)};
    // Invalid colours; ribbonThemePicture turns such themes away before it gets here.
    default:
        return {};
    }
}

QImage blank(QSize s) {
    // A new QImage holds undefined pixels, so it must be filled before anything is drawn that
    // leaves parts uncovered.
    QImage img(s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void vGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    // The gradient runs between the edges of the rectangle itself, so it shows its full range
    // wherever the rectangle lies.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// The background strip (and its two ends): the hidden top rows and the tab row in the strip
// colours, the body below in the body colours, a light line where body meets tabs.
QImage strip(const Palette& c, QSize s, int edge) {
    QImage img = blank(s);
    QPainter p(&img);
    // The body starts at row 50, which leaves it 92 of the 142 rows.
    const int tabRowTop = 26, bodyTop = 50;
    vGradient(p, QRectF(0, 0, s.width(), bodyTop), c.stripTop, c.stripBottom);
    vGradient(p, QRectF(0, bodyTop, s.width(), s.height() - bodyTop), c.bodyTop, c.bodyBottom);
    p.setPen(c.rim);
    // 49.5 is the middle of pixel row 49, the last one above the body.
    p.drawLine(QPointF(0, bodyTop - 0.5), QPointF(s.width(), bodyTop - 0.5));
    p.setPen(c.rim.darker(110));
    p.drawLine(QPointF(0, s.height() - 0.5), QPointF(s.width(), s.height() - 0.5));
    if (edge != 0) {
        // The ends round the body off towards the window's edge.
        const double x = edge < 0 ? 0.5 : s.width() - 0.5;
        // Drawn from the body's top down, so the tab row has no side line. In a piece 7 wide it
        // stands at 0.5 or 6.5.
        p.setPen(c.rim);
        p.drawLine(QPointF(x, bodyTop), QPointF(x, s.height()));
    }
    (void)tabRowTop;
    return img;
}

// Category frame pieces, 89 high: `part` -1 left end, 0 middle, 1 right end.
QImage category(const Palette& c, QSize s, int part, bool hot) {
    QImage img = blank(s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = s.width(), h = s.height();
    const double band = 17;
    // Extend the shape past the piece's open sides so only the closed side shows rounded.
    const double left = part < 0 ? 0.5 : -6, right = part > 0 ? w - 0.5 : w + 6;
    QPainterPath path;
    // A left piece 4 wide gets a shape from 0.5 to 10. Its right corners have a radius of 3 and so
    // begin at 7, well outside the picture, and the visible part joins the middle piece with
    // straight edges.
    path.addRoundedRect(QRectF(left, 0.5, right - left, h - 1), 3, 3);
    // The gradient ends where the caption band starts: at height 89 that is row 72, and the band
    // takes the remaining 17.
    QLinearGradient g(0, 0, 0, h - band);
    g.setColorAt(0, hot ? c.groupHotTop : c.groupTop);
    g.setColorAt(1, hot ? c.groupHotBottom : c.groupBottom);
    // The two fills are plain rectangles; the clip gives them the rounded corners of the frame.
    p.setClipPath(path);
    p.fillRect(QRectF(0, 0, w, h - band), g);
    p.fillRect(QRectF(0, h - band, w, band), hot ? c.captionBand.lighter(106) : c.captionBand);
    // The outline is centred on the path, so half its width lies outside and would be cut off if
    // the clip stayed on.
    p.setClipping(false);
    p.setPen(QPen(c.rim, 1));
    p.drawPath(path);
    p.setPen(QPen(c.rimLight, 1));
    // The highlight lies one pixel inside the frame, along the top only.
    p.drawLine(QPointF(left + 1, 1.5), QPointF(right - 1, 1.5));
    return img;
}

// Tab frame pieces, 24 high, open at the bottom.
QImage tab(const Palette& c, QSize s, int part, bool hot) {
    QImage img = blank(s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = s.width(), h = s.height();
    // The closed side stands 2.5 pixels in from the edge of the picture, while an open side runs 6
    // past it.
    const double left = part < 0 ? 2.5 : -6, right = part > 0 ? w - 2.5 : w + 6;
    QPainterPath path;
    // The path starts and ends one pixel below the picture and is never closed, so the outline has
    // no bottom edge. Filling closes it implicitly.
    path.moveTo(left, h + 1);
    path.lineTo(left, 4);
    // Each top corner is a curve 3 pixels wide and 2.5 high, with its control point where the
    // straight edges would meet.
    path.quadTo(left, 1.5, left + 3, 1.5);
    path.lineTo(right - 3, 1.5);
    path.quadTo(right, 1.5, right, 4);
    path.lineTo(right, h + 1);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, hot ? c.tabHotTop : c.tabTop);
    g.setColorAt(1, hot ? c.tabHotBottom : c.tabBottom);
    p.fillPath(path, g);
    p.setPen(QPen(hot ? c.rim.lighter(115) : c.rim, 1));
    p.drawPath(path);
    return img;
}

// Button frame pieces, 66 high: hovered in gold, pressed in orange (the same in every theme).
QImage button(QSize s, int part, bool pressed) {
    QImage img = blank(s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = s.width(), h = s.height();
    // The same overhang as in category: open sides run 6 pixels past the picture, beyond the
    // corner radius of 3.
    const double left = part < 0 ? 0.5 : -6, right = part > 0 ? w - 0.5 : w + 6;
    QPainterPath path;
    path.addRoundedRect(QRectF(left, 0.5, right - left, h - 1), 3, 3);
    QLinearGradient g(0, 0, 0, h);
    if (pressed) {
        g.setColorAt(0, QColor(248, 181, 106));
        // The middle stop lies at 0.4 of the height, near row 26 of 66; the pressed face is at its
        // deepest orange there and fades to pale yellow below.
        g.setColorAt(0.4, QColor(251, 140, 60));
        g.setColorAt(1, QColor(253, 238, 179));
    } else {
        g.setColorAt(0, QColor(255, 252, 217));
        g.setColorAt(0.4, QColor(255, 230, 158));
        g.setColorAt(1, QColor(255, 232, 167));
    }
    p.fillPath(path, g);
    p.setPen(QPen(pressed ? QColor(194, 138, 48) : QColor(219, 206, 153), 1));
    p.drawPath(path);
    return img;
}

// State 0 draws the glyph alone on a transparent ground; states 1 and 2 put a filled and framed
// square beneath it.
QImage launcher(const Palette& c, QSize s, int state) {
    QImage img = blank(s);
    QPainter p(&img);
    if (state > 0) {
        // Hovered category: a framed square; under the mouse: the gold of a hovered button.
        const QColor fill = state == 2 ? QColor(255, 226, 140) : c.groupHotTop;
        p.fillRect(QRectF(1, 1, s.width() - 2, s.height() - 2), fill);
        p.setPen(state == 2 ? QColor(219, 206, 153) : c.rim);
        p.drawRect(QRectF(1.5, 1.5, s.width() - 3, s.height() - 3));
    }
    // The glyph is a corner at the top left and a diagonal arrow that ends at (10.5, 10.5). Its
    // coordinates are fixed, so they suit the 15 by 14 picture and do not scale.
    p.setPen(c.glyph);
    p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(4.5, 4.5), QPointF(4.5, 9.5));
    p.drawLine(QPointF(6.5, 6.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 8.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(8.5, 10.5), QPointF(10.5, 10.5));
    return img;
}

QImage arrow(const Palette& c, QSize s, bool hot) {
    QImage img = blank(s);
    QPainter p(&img);
    const QColor col = hot ? QColor(194, 96, 20) : c.glyph;
    // Draws a triangle pointing down, each row one pixel shorter at both ends. At 5 by 4 the rows
    // hold 5, 3 and 1 pixels; row 0 stays transparent, and stopping one short of the height keeps
    // y + 1 inside the image.
    for (int y = 0; y < s.height() - 1; ++y)
        for (int x = y; x < s.width() - y; ++x)
            img.setPixelColor(x, y + 1, col);
    return img;
}

QImage background(const Palette& c, QSize s) {
    QImage img = blank(s);
    QPainter p(&img);
    vGradient(p, QRectF(QPointF(0, 0), QSizeF(s)), c.backTop, c.backBottom);
    return img;
}

} // namespace

// The one place that sets the sizes; the drawing functions adapt to most of them but have fixed
// offsets, such as the body's start at row 50. The theme matters only for id 141, and an unknown
// id gives an invalid size, which counts as empty.
QSize ribbonPictureSize(int theme, int id) {
    switch (id) {
    case 101:
        return {11, 142};
    case 102:
    case 103:
        return {7, 142};
    case 118:
    case 119:
    case 120:
        return {15, 14};
    case 121:
    case 124:
    case 125:
        // The middle category piece is 4 wide when hovered (125) but 5 at rest (122); the end
        // pieces keep their widths.
        return {4, 89};
    case 122:
    case 123:
    case 126:
        return {5, 89};
    case 127:
    case 129:
    case 130:
    case 132:
        return {10, 24};
    case 128:
        return {18, 24};
    // The middle tab piece also differs, 37 wide when hovered against 18 at rest.
    case 131:
        return {37, 24};
    case 133:
    case 134:
        return {5, 4};
    case 135:
    case 137:
    case 138:
    case 140:
        return {3, 66};
    case 136:
    case 139:
        return {49, 66};
    case 141:
        // Theme 2 has the same colour at both ends of its background gradient, so a single pixel
        // is enough to hold it.
        return theme == 2 ? QSize(1, 1) : QSize(499, 157);
    default:
        return {};
    }
}

QImage ribbonThemePicture(int theme, int id) {
    // Checked first, because ribbonPictureSize would still give a size for a theme that has no
    // colours.
    if (theme < 0 || theme > 2) return {};
    const QSize s = ribbonPictureSize(theme, id);
    // Unknown ids end here. A new id therefore needs an entry in ribbonPictureSize as well as a
    // case below.
    if (s.isEmpty()) return {};
    const Palette c = paletteOf(theme);
    switch (id) {
    case 101:
        return strip(c, s, 0);
    case 102:
        return strip(c, s, -1);
    case 103:
        return strip(c, s, 1);
    case 118:
        return launcher(c, s, 0);
    case 119:
        return launcher(c, s, 1);
    case 120:
        return launcher(c, s, 2);
    // Each frame takes three ids in a row for left, middle and right. Categories and tabs list the
    // resting set first, then the hovered one.
    case 121:
        return category(c, s, -1, false);
    case 122:
        return category(c, s, 0, false);
    case 123:
        return category(c, s, 1, false);
    case 124:
        return category(c, s, -1, true);
    case 125:
        return category(c, s, 0, true);
    case 126:
        return category(c, s, 1, true);
    case 127:
        return tab(c, s, -1, false);
    case 128:
        return tab(c, s, 0, false);
    case 129:
        return tab(c, s, 1, false);
    case 130:
        return tab(c, s, -1, true);
    case 131:
        return tab(c, s, 0, true);
    case 132:
        return tab(c, s, 1, true);
    case 133:
        return arrow(c, s, false);
    case 134:
        return arrow(c, s, true);
    // Buttons have no resting frame: 135 to 137 are the pressed pieces and 138 to 140 the hovered
    // ones. They take no palette, since their colours do not depend on the theme.
    case 135:
        return button(s, -1, true);
    case 136:
        return button(s, 0, true);
    case 137:
        return button(s, 1, true);
    case 138:
        return button(s, -1, false);
    case 139:
        return button(s, 0, false);
    case 140:
        return button(s, 1, false);
    case 141:
        return background(c, s);
    default:
        return {};
    }
}

} // namespace uicontrols
