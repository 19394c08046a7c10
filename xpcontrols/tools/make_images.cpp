// Draws the 162 pictures of the library's image list into a folder (resources/xpcontrols/images).
// The pictures are ours: simple shapes and symbol glyphs of the DejaVu fonts, painted with
// QPainter. Run it again only to change the pictures; its output is committed and compiled into
// the library through a resource file.
//
//   qkxp_make_images <output folder>   (the skins' pictures go to <output folder>/../skin)
//
// Icons are written with an alpha channel, bitmaps (and the pictures the library treats as
// bitmaps: GIF and JPEG) without one; the library tells the two kinds apart by that.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cstdio>

namespace {

// Symbols drawn on the icons, in order; each icon takes one with a colour and a backdrop.
const char16_t* const kGlyphs[] = {
    u"\u2714", u"\u2716", u"\u271A", u"\u2212", u"\u2190", u"\u2192", u"\u2191", u"\u2193", u"\u2605",
    u"\u2665", u"\u2709", u"\u2302", u"\u260E", u"\u270E", u"\u2699", u"\u266A", u"\u263C", u"\u2602",
    u"\u2691", u"\u2600", u"\u2318", u"\u2702", u"\u2620", u"\u267B", u"\u26A1", u"\u2744", u"\u2615",
    u"\u2656", u"\u2660", u"\u2663", u"\u2666", u"\u27F3", u"\u21BA", u"\u21C4", u"\u2630", u"\u25B6",
    u"\u2668", u"\u25A0", u"\u25B2", u"\u25C6", u"\u2726", u"\u2709", u"\u00A7", u"\u20AC", u"$",
    u"%",      u"#",      u"@",      u"?",      u"!",      u"A",      u"B",      u"C",      u"1",
    u"2",      u"3",      u"\u03A3", u"\u03A9", u"\u221A", u"\u221E"};
// The table has 60 entries and icon indexes wrap around it, so icon 72 takes entry 12. Adding or
// removing a symbol changes this count and with it the glyph of each icon past the end of the
// table.
constexpr int kGlyphCount = int(sizeof(kGlyphs) / sizeof(kGlyphs[0]));

// Steps of 47 degrees keep neighbouring indexes clearly apart in hue, and since 47 and 360 share
// no factor, no hue comes back within 360 indexes. Index 8, for example, gives 376 % 360 = 16.
QColor hueColor(int i, int sat = 170, int val = 200) {
    return QColor::fromHsv((i * 47) % 360, sat, val);
}

// The fill is needed because a new QImage holds uninitialised pixels, which would show wherever
// nothing is painted.
QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Leaves its font and pen set on the painter, so a caller that draws lines afterwards must set its
// own pen. The size is cut to whole pixels: 32 * 0.55 = 17.6 becomes 17. Without the DejaVu fonts
// installed Qt substitutes another font, and the pictures come out different.
void drawGlyph(QPainter& p, const QRectF& r, const QString& glyph, const QColor& c, double px,
               bool bold = true) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(px));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, glyph);
}

// A backdrop chosen by the index: a ball, a tile, a sheet of paper or a folder.
void drawBackdrop(QPainter& p, int kind, const QRectF& r, const QColor& base) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor dark = base.darker(150);
    switch (kind % 4) {
    case 0: {
        // The highlight sits a sixth of the size up and to the left of the centre, which makes the
        // disc look like a ball lit from there.
        QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() * 0.7);
        g.setColorAt(0, base.lighter(160));
        g.setColorAt(1, base);
        p.setBrush(g);
        p.setPen(QPen(dark, 1));
        // Moving the shape in by half a pixel centres the 1-pixel pen on the pixels, so the
        // outline stays sharp and inside r.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    case 1: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, base.lighter(150));
        g.setColorAt(1, base);
        p.setBrush(g);
        p.setPen(QPen(dark, 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.width() / 6, r.height() / 6);
        break;
    }
    case 2: {
        // The page is inset by 15% on both sides, and its top right corner is cut off diagonally
        // by a quarter of the width. For a 30-pixel rectangle that is 4.5 and 7.5 pixels.
        const double fold = r.width() / 4;
        QPainterPath page;
        page.moveTo(r.left() + r.width() * 0.15, r.top() + 0.5);
        page.lineTo(r.right() - r.width() * 0.15 - fold, r.top() + 0.5);
        page.lineTo(r.right() - r.width() * 0.15, r.top() + fold);
        page.lineTo(r.right() - r.width() * 0.15, r.bottom() - 0.5);
        page.lineTo(r.left() + r.width() * 0.15, r.bottom() - 0.5);
        page.closeSubpath();
        p.setBrush(QColor(252, 252, 246));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawPath(page);
        p.setPen(QPen(base, 1));
        // Ruled lines fill the lower part only. In a 32-pixel icon r runs from 1 to 31, so y takes
        // 19.6, 23.35 and 27.1 and stops before 29: three lines.
        for (double y = r.top() + r.height() * 0.62; y < r.bottom() - 2; y += r.height() / 8)
            p.drawLine(QPointF(r.left() + r.width() * 0.25, y), QPointF(r.right() - r.width() * 0.25, y));
        break;
    }
    default: {
        const QColor folder(236, 196, 84);
        p.setPen(QPen(folder.darker(160), 1));
        p.setBrush(folder.darker(115));
        // The tab goes first because the front of the folder, which starts at 30% of the height,
        // has to cover the tab's lower part.
        p.drawRoundedRect(
            QRectF(r.left() + 0.5, r.top() + r.height() * 0.18, r.width() * 0.45, r.height() * 0.3), 2, 2);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, folder.lighter(120));
        g.setColorAt(1, folder);
        p.setBrush(g);
        p.drawRoundedRect(
            QRectF(r.left() + 0.5, r.top() + r.height() * 0.3, r.width() - 1, r.height() * 0.65), 2, 2);
        break;
    }
    }
}

// Colour, backdrop and glyph all follow from the index, so a run repeats the same picture. Index 7
// gives hue 329, backdrop 7 / 3 = 2 (the sheet) and glyph entry 7. Three neighbours share a
// backdrop, and the four kinds come round again after twelve icons.
QImage makeIcon(int index, int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    const QRectF r(0, 0, size, size);
    const QColor base = hueColor(index);
    const int kind = index / 3;
    drawBackdrop(p, kind, r.adjusted(1, 1, -1, -1), base);
    const QString glyph = QString::fromUtf16(kGlyphs[index % kGlyphCount]);
    // Kinds 2 and 3, the sheet and the folder, are light and need dark ink; the ball and the tile
    // carry a white glyph.
    const bool onPaper = kind % 4 >= 2;
    const QColor ink = onPaper ? base.darker(170) : QColor(Qt::white);
    // The translucent shadow lies one pixel down and to the right and must be painted before the
    // glyph, or it would dull the white.
    if (!onPaper) drawGlyph(p, r.translated(1, 1), glyph, QColor(0, 0, 0, 90), size * 0.55);
    // Top and bottom move by the same 5%, which lowers the glyph without resizing its rectangle,
    // towards the middle of the page or folder front.
    drawGlyph(p, onPaper ? r.adjusted(0, size * 0.05, 0, size * 0.05) : r, glyph, ink, size * 0.55);
    return img;
}

// The four message icons of the message boxes.
QImage makeMessageIcon(int which) {
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(1, 1, 30, 30);
    if (which == 0) { // exclamation: a yellow warning triangle
        QPainterPath tri;
        tri.moveTo(16, 1.5);
        tri.lineTo(30.5, 29.5);
        tri.lineTo(1.5, 29.5);
        tri.closeSubpath();
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, QColor(255, 236, 120));
        g.setColorAt(1, QColor(240, 190, 20));
        p.setBrush(g);
        p.setPen(QPen(QColor(150, 110, 0), 1.2));
        p.drawPath(tri);
        // The rectangle starts at 6, so the mark is centred at y = 19, where the triangle is wide
        // enough to hold it.
        drawGlyph(p, QRectF(0, 6, 32, 26), QStringLiteral("!"), QColor(20, 20, 20), 20);
        return img;
    }
    // The first entry of both tables is a filler for the triangle that has already returned; it
    // keeps which usable as a direct index.
    const QColor colours[] = {QColor(), QColor(210, 30, 30), QColor(30, 90, 210), QColor(30, 90, 210)};
    const QString glyphs[] = {QString(), QStringLiteral("\u2716"), QStringLiteral("i"), QStringLiteral("?")};
    QRadialGradient g(QPointF(11, 10), 22);
    g.setColorAt(0, colours[which].lighter(170));
    g.setColorAt(1, colours[which]);
    p.setBrush(g);
    p.setPen(QPen(colours[which].darker(160), 1));
    p.drawEllipse(r);
    drawGlyph(p, QRectF(0, 0, 32, 32), glyphs[which], Qt::white, which == 1 ? 16 : 21, true);
    return img;
}

// The window icon of the frame skins: a small window with a blue title bar.
QImage makeFormIcon(int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    // The shapes are laid out on a 16-unit grid. At the two sizes used, 16 and 32, a unit is 1 or
    // 2 whole pixels, so the edges stay crisp.
    const double s = size / 16.0;
    p.fillRect(QRectF(1 * s, 2 * s, 14 * s, 12 * s), QColor(40, 80, 160));
    // Painted over the blue, this leaves one unit of it as the border and three units at the top
    // as the title bar.
    p.fillRect(QRectF(2 * s, 5 * s, 12 * s, 8 * s), QColor(250, 250, 250));
    p.fillRect(QRectF(11 * s, 3 * s, 3 * s, 1 * s), QColor(240, 240, 240));
    p.fillRect(QRectF(3 * s, 7 * s, 7 * s, 1 * s), QColor(160, 170, 190));
    p.fillRect(QRectF(3 * s, 9 * s, 9 * s, 1 * s), QColor(160, 170, 190));
    return img;
}

// An opaque bitmap on the classic mask grey, which the buttons treat as transparent.
QImage makeBitmap(int index, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&img);
    // A blended edge pixel would no longer be exactly the mask grey, so shapes are drawn with hard
    // edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor base = hueColor(index + 7, 190, 210);
    p.fillRect(QRect(3, 4, w - 6, h - 8), base);
    p.fillRect(QRect(3, 4, w - 6, 3), base.lighter(140));
    p.setPen(base.darker(170));
    // A 1-pixel pen covers one pixel more than the rectangle's size, so the outline is given one
    // less than the fill. At 32 x 36 the fill is 26 x 28 and the outline 25 x 27, and both end on
    // the same pixels.
    p.drawRect(QRect(3, 4, w - 7, h - 9));
    // Since 5 divides the table's 60 entries, only twelve glyphs can come up here. Position 153
    // gives 765 % 60 = 45.
    drawGlyph(p, QRectF(0, 2, w, h), QString::fromUtf16(kGlyphs[(index * 5) % kGlyphCount]), Qt::white,
              w * 0.5);
    return img;
}

// A banner picture (the GIFs of the old list): a gradient band with a lettering.
QImage makeBanner(int index, int w, int h, const QString& text) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // Both ends use the hue of the index, pale at the top left corner and dark at the bottom
    // right.
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, hueColor(index, 120, 250));
    g.setColorAt(1, hueColor(index, 200, 150));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawGlyph(p, QRectF(0, 0, w, h), text, QColor(255, 255, 255), h * 0.35);
    return img;
}

// The 800 x 600 desktop-like backgrounds: sky, hills and soft light.
QImage makeBackground(int variant) {
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, variant ? QColor(40, 100, 200) : QColor(70, 130, 220));
    sky.setColorAt(1, variant ? QColor(170, 210, 250) : QColor(200, 225, 250));
    p.fillRect(img.rect(), sky);
    // Each cloud is two translucent ellipses that grow denser where they overlap. Their heights
    // cycle through 80, 125 and 170, and the last one may run past the right edge, where it is
    // simply clipped.
    for (int c = 0; c < 6; ++c) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 70));
        const double x = 90 + c * 130 + variant * 40, y = 80 + (c % 3) * 45;
        p.drawEllipse(QPointF(x, y), 70, 22);
        p.drawEllipse(QPointF(x + 40, y - 10), 50, 20);
    }
    QPainterPath hill;
    hill.moveTo(0, 600);
    hill.lineTo(0, 430);
    hill.cubicTo(200, 330 + variant * 30, 450, 420, 800, 360 - variant * 20);
    hill.lineTo(800, 600);
    hill.closeSubpath();
    QLinearGradient grass(0, 340, 0, 600);
    grass.setColorAt(0, variant ? QColor(90, 170, 60) : QColor(110, 185, 70));
    grass.setColorAt(1, QColor(40, 110, 30));
    // The pen is still switched off from the cloud loop, so the hill gets no outline.
    p.setBrush(grass);
    p.drawPath(hill);
    return img;
}

// Reports a failure on stderr and returns false without stopping, which lets the callers go on
// with the remaining pictures.
bool save(const QImage& img, const QString& path, const char* format = "PNG") {
    if (!img.save(path, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ---- the window-frame skins ----------------------------------------------------------------

QColor hex(unsigned rrggbb) {
    return QColor(int((rrggbb >> 16) & 0xFF), int((rrggbb >> 8) & 0xFF), int(rrggbb & 0xFF));
}

// The inactive frame: the same shapes in a paler, greyer blue.
QColor inactive(const QColor& c) {
    const QColor pale(176, 192, 228);
    return QColor((c.red() * 40 + pale.red() * 60) / 100, (c.green() * 40 + pale.green() * 60) / 100,
                  (c.blue() * 40 + pale.blue() * 60) / 100);
}

// One colour per pixel row of the title bar, top to bottom. The 30 entries must match the height
// used in titleMiddle and titleCap, which index the table by row.
const unsigned kTitleRows[30] = {
    0x005AE7, 0x3994FF, 0x2994FF, 0x006BFF, 0x0063F7, 0x005AE7, 0x005AE7, 0x0052E7, 0x0052E7, 0x0052E7,
    0x0052E7, 0x0052E7, 0x0052E7, 0x0052E7, 0x0052E7, 0x0052E7, 0x0052E7, 0x005AEF, 0x005AEF, 0x005AF7,
    0x0063F7, 0x0063FF, 0x0063FF, 0x006BFF, 0x006BFF, 0x006BFF, 0x0063FF, 0x0063F7, 0x0042E7, 0x0042CE};
const unsigned kLeftColumns[4] = {0x0018CE, 0x0831DE, 0x106BEF, 0x0852DE};  // outside in
const unsigned kRightColumns[4] = {0x004AF7, 0x0039DE, 0x0018A5, 0x00108C}; // inside out
const int kCutCells[5] = {5, 3, 2, 1, 1};                                   // rows 0-4, outermost pixels

using Tint = QColor (*)(const QColor&);
// Leaves the colour as it is, so the active set can run through the same Tint parameter as the
// inactive one.
QColor same(const QColor& c) {
    return c;
}

// The gradient changes only from row to row, so a single column holds all of it.
QImage titleMiddle(Tint t) {
    QImage img(1, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        img.setPixelColor(0, y, t(hex(kTitleRows[y])));
    return img;
}

// A cap continues the gradient, darkens towards its outer edge and loses its top corner.
QImage titleCap(bool left, Tint t) {
    QImage img(10, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y) {
        for (int i = 0; i < 10; ++i) { // i counts from the outer edge
            QColor c = hex(kTitleRows[y]);
            // From row 5 down the outer four pixels take the side border's colours, so the border
            // runs on into the title bar. The right table is listed inside out while i counts from
            // outside, hence 3 - i: the outermost pixel takes its last entry.
            if (y >= 5 && i < 4)
                c = left ? hex(kLeftColumns[i]) : hex(kRightColumns[3 - i]);
            else if (i == 0)
                c = c.darker(140);
            else if (i == 1)
                c = c.darker(115);
            // The corner is rounded by clearing 5, 3, 2, 1 and 1 pixels in rows 0 to 4. Cut pixels
            // bypass the tint, since inactive() would return them opaque.
            const bool cut = y < 5 && i < kCutCells[y];
            img.setPixelColor(left ? i : 9 - i, y, cut ? QColor(0, 0, 0, 0) : t(c));
        }
    }
    return img;
}

// The array parameter is really a pointer, so the compiler does not check its length; it must have
// four entries. A vertical border is a strip 4 wide and 1 high, a horizontal one 1 wide and 4
// high, and the entries run left to right or top to bottom.
QImage border(const unsigned cols[4], bool vertical, Tint t) {
    QImage img(vertical ? 4 : 1, vertical ? 1 : 4, QImage::Format_ARGB32);
    for (int i = 0; i < 4; ++i)
        img.setPixelColor(vertical ? i : 0, vertical ? 0 : i, t(hex(cols[i])));
    return img;
}

QImage corner(bool left, Tint t) {
    QImage img(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const QColor side = left ? hex(kLeftColumns[x]) : hex(kRightColumns[x]);
            // The bottom border is made from the right-hand colours too, so the corner uses the
            // same table by row and meets it without a step.
            const QColor bottom = hex(kRightColumns[y]);
            const QColor c((side.red() + bottom.red()) / 2, (side.green() + bottom.green()) / 2,
                           (side.blue() + bottom.blue()) / 2);
            img.setPixelColor(x, y, t(left && x < y ? side : (!left && x > y ? side : c)));
        }
    return img;
}

enum class Glyph { Close, Help, Minimize, Maximize, Restore };
enum class Look { Normal, Hover, Pressed, Disabled, Inactive };

// Paints in layers: the face colour is settled first from button and look, then the gradient tile,
// then the symbol. Normal falls to the default case and keeps the starting colours.
QImage captionButton(Glyph g, Look look) {
    QImage img(21, 21, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor face = g == Glyph::Close ? QColor(226, 86, 48) : QColor(40, 110, 240);
    QColor glyph = Qt::white;
    switch (look) {
    case Look::Hover:
        face = face.lighter(125);
        break;
    case Look::Pressed:
        face = face.darker(135);
        glyph = QColor(220, 220, 230);
        break;
    case Look::Disabled:
        glyph = QColor(150, 175, 235);
        break;
    case Look::Inactive:
        // Uses the same mix as the frame, so the buttons fade together with the title bar they sit
        // on.
        face = inactive(face).lighter(105);
        glyph = QColor(235, 240, 250);
        break;
    default:
        break;
    }
    QLinearGradient grad(0, 0, 0, 21);
    grad.setColorAt(0, face.lighter(130));
    grad.setColorAt(0.5, face);
    grad.setColorAt(1, face.darker(115));
    p.setPen(QPen(QColor(255, 255, 255, look == Look::Inactive ? 150 : 220), 1));
    p.setBrush(grad);
    p.drawRoundedRect(QRectF(0.5, 0.5, 20, 20), 3, 3);
    // The square cap lengthens each stroke by half its width, 1.1 pixels at both ends. Only the
    // cross uses this pen; the other symbols set their own or are filled.
    p.setPen(QPen(glyph, 2.2, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::Close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 6.5), QPointF(6.5, 14.5));
        break;
    case Glyph::Help:
        drawGlyph(p, QRectF(0, 0, 21, 21), QStringLiteral("?"), glyph, 14);
        break;
    case Glyph::Minimize:
        p.fillRect(QRectF(5, 13, 7, 3), glyph);
        break;
    case Glyph::Maximize:
        // Here the outline's pen covers 5 to 16, the same 11 pixels as the filled bar laid over
        // its top edge.
        p.setPen(QPen(glyph, 1));
        p.drawRect(QRectF(5.5, 5.5, 10, 10));
        p.fillRect(QRectF(5, 5, 11, 3), glyph);
        break;
    case Glyph::Restore:
        p.setPen(QPen(glyph, 1));
        p.drawRect(QRectF(8.5, 4.5, 7, 7));
        p.fillRect(QRectF(8, 4, 8, 2), glyph);
        // The rear window is already drawn, and filling the front one with the face colour hides
        // the part of it that lies behind.
        p.setBrush(face);
        p.drawRect(QRectF(4.5, 8.5, 7, 7));
        p.fillRect(QRectF(4, 8, 8, 2), glyph);
        break;
    }
    return img;
}

// Writes 16 frame pieces, eight for each of the two tints, and 22 button pictures. The names are
// the contract with whoever loads them: "_a" and "_i" for the frame sets, and a number for the
// buttons.
bool writeSkin(const QDir& out) {
    bool ok = true;
    auto put = [&](const QImage& img, const QString& name) {
        // The save stands before && so that it runs even after an earlier failure; the other way
        // round, the first error would skip all later pictures.
        ok = save(img, out.filePath(name + QStringLiteral(".png"))) && ok;
    };
    for (int set = 0; set < 2; ++set) {
        const Tint t = set == 0 ? same : inactive;
        const QString s = set == 0 ? QStringLiteral("a") : QStringLiteral("i");
        put(titleMiddle(t), QStringLiteral("title_") + s);
        put(titleCap(true, t), QStringLiteral("titleleft_") + s);
        put(titleCap(false, t), QStringLiteral("titleright_") + s);
        put(border(kLeftColumns, true, t), QStringLiteral("left_") + s);
        put(border(kRightColumns, true, t), QStringLiteral("right_") + s);
        put(border(kRightColumns, false, t), QStringLiteral("bottom_") + s);
        put(corner(false, t), QStringLiteral("bottomright_") + s);
        put(corner(true, t), QStringLiteral("bottomleft_") + s);
    }
    // The order of the looks matters, because it sets the file numbers. Only min and max have a
    // disabled look.
    const struct {
        const char* name;
        Glyph glyph;
        std::initializer_list<Look> looks;
    } sets[] = {
        {"close", Glyph::Close, {Look::Normal, Look::Hover, Look::Pressed, Look::Inactive}},
        {"help", Glyph::Help, {Look::Normal, Look::Hover, Look::Pressed, Look::Inactive}},
        {"min", Glyph::Minimize, {Look::Normal, Look::Hover, Look::Pressed, Look::Disabled, Look::Inactive}},
        {"max", Glyph::Maximize, {Look::Normal, Look::Hover, Look::Pressed, Look::Disabled, Look::Inactive}},
        {"restore", Glyph::Restore, {Look::Normal, Look::Hover, Look::Pressed, Look::Inactive}},
    };
    for (const auto& set : sets) {
        // The number is the place in the button's own list, not the value of the Look. Inactive is
        // therefore close_3 but min_4, and inserting a look renumbers those after it.
        int i = 0;
        for (Look look : set.looks)
            put(captionButton(set.glyph, look),
                QStringLiteral("%1_%2").arg(QLatin1String(set.name)).arg(i++));
    }
    return ok;
}

} // namespace

// Returns 2 when the folder argument is missing, 1 when a folder cannot be made or a picture
// cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    // Drawing text into a QImage needs the application object for its fonts. It is built before
    // argc is checked because Qt removes the options it recognises, such as -platform, from the
    // arguments.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    // Pads the position to three digits, so 7 becomes "007.png" and the files sort in list order.
    auto name = [&](int pos, const char* ext) {
        return out.filePath(
            QStringLiteral("%1.%2").arg(pos, 3, 10, QLatin1Char('0')).arg(QLatin1String(ext)));
    };
    bool ok = true;
    // The order of the tests below matters, because the wide ranges would swallow the single
    // positions. So 61 to 64 and 21 come before "up to 72", and 123 and 126 before "up to 144".
    for (int pos = 1; pos <= 162; ++pos) {
        QImage img;
        const char* ext = "png";
        const char* format = "PNG";
        if (pos >= 61 && pos <= 64)
            img = makeMessageIcon(pos - 61);
        else if (pos == 21)
            img = makeIcon(pos, 31);
        else if (pos <= 72)
            img = makeIcon(pos, 32);
        else if (pos == 123)
            img = makeFormIcon(16);
        else if (pos == 126)
            img = makeFormIcon(32);
        else if (pos <= 144)
            img = makeIcon(pos, 16);
        else if (pos <= 149 || pos == 157)
            img = makeIcon(pos, 32);
        else if (pos == 150)
            img = makeIcon(pos, 16);
        else if (pos == 151 || (pos >= 153 && pos <= 155) || pos == 158)
            img = makeBitmap(pos, 32, 36);
        else if (pos == 156)
            img = makeBitmap(pos, 36, 36);
        else if (pos == 152)
            img = makeBanner(pos, 133, 61, QStringLiteral("QKXP"));
        else if (pos == 159 || pos == 160)
            img = makeBanner(pos, 75, 65, pos == 159 ? QStringLiteral("XP") : QStringLiteral("2.0"));
        else {
            // Only 161 and 162 get this far. They are written as JPEG, so the extension and the
            // format have to change together.
            img = makeBackground(pos == 162 ? 1 : 0);
            ext = "jpg";
            format = "JPG";
        }
        ok = save(img, name(pos, ext), format) && ok;
    }
    // A sibling of the output folder: resources/xpcontrols/images leads to
    // resources/xpcontrols/skin. The output folder already exists by now, so the ".." has
    // something to start from.
    const QDir skin(out.filePath(QStringLiteral("../skin")));
    if (!QDir().mkpath(skin.path())) return 1;
    // absolutePath() resolves the "..", so the skin's file names are built on a plain path. As in
    // the loop, the skin is written even if a picture before it failed.
    ok = writeSkin(QDir(skin.absolutePath())) && ok;
    return ok ? 0 : 1;
}
