// Colour mixing, gradients, patterns, grey pictures and caption wrapping.

#include "ToolBarDrawing.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace qktoolbar;

namespace {

QImage canvas(int w, int h, QColor fill = QColor(1, 2, 3)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

template <typename F> QImage paint(QImage img, F f) {
    QPainter p(&img);
    f(p);
    p.end();
    return img;
}

QRgb at(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0x00FFFFFFu;
}

constexpr QRgb kUnpainted = 0x010203;

} // namespace

TEST(ToolbarDrawing, MixColorsRoundsEachChannel) {
    EXPECT_EQ(mixColors(0xFFFFFFu, 0, 128), host::rgbOle(128, 128, 128));
    for (host::OleColor x : {0x000000u, 0x123456u, 0xE0E0E0u, 0x8000000Fu})
        for (int w : {0, 1, 77, 128, 200, 255})
            EXPECT_EQ(mixColors(x, x, w), resolveColor(x)) << x << " " << w;
    // System colours resolve before mixing: the button face (212, 208, 200) halfway to black.
    EXPECT_EQ(mixColors(0x8000000Fu, 0, 128), host::rgbOle(106, 104, 100));
    EXPECT_EQ(resolveColor(0x800000FFu), 0u); // unknown system colour: black
    EXPECT_EQ(resolveColor(0x0180C0FFu), 0u); // palette-relative without a palette
    EXPECT_EQ(resolveColor(0x0080C0FFu), 0x0080C0FFu);
}

TEST(ToolbarDrawing, VerticalGradientRunsFromGradientColourToBase) {
    const QImage img =
        paint(canvas(10, 3), [](QPainter& p) { fillGradientRect(p, 0, 0, 10, 3, 0xFFFFFF, 0, 3); });
    for (int x : {0, 9}) {
        EXPECT_EQ(at(img, x, 0), 0x000000u);
        EXPECT_EQ(at(img, x, 1), 0x7F7F7Fu);
        EXPECT_EQ(at(img, x, 2), 0xFFFFFFu);
    }
}

TEST(ToolbarDrawing, GradientDirectionsAndDegenerateSizes) {
    // One column wide: the single entry is the per-channel mean A \ 2 + B \ 2.
    QImage one = gradientBuffer(1, 4, host::rgbOle(255, 10, 3), host::rgbOle(1, 20, 255), 1);
    EXPECT_EQ(one.pixel(0, 3) & 0xFFFFFFu, qRgb(127 + 0, 5 + 10, 1 + 127) & 0xFFFFFFu);
    // Diagonals: downward has A top-left and B bottom-right; upward A bottom-left, B top-right.
    const host::OleColor a = host::rgbOle(0, 0, 0), b = host::rgbOle(200, 100, 50);
    QImage down = gradientBuffer(5, 4, a, b, 5), up = gradientBuffer(5, 4, a, b, 6);
    EXPECT_EQ(down.pixel(0, 0) & 0xFFFFFFu, 0u);
    EXPECT_EQ(down.pixel(4, 3) & 0xFFFFFFu, qRgb(200, 100, 50) & 0xFFFFFFu);
    EXPECT_EQ(up.pixel(0, 3) & 0xFFFFFFu, 0u);
    EXPECT_EQ(up.pixel(4, 0) & 0xFFFFFFu, qRgb(200, 100, 50) & 0xFFFFFFu);
    EXPECT_EQ(down.pixel(1, 1), up.pixel(1, 2)); // entry 2 in both
    EXPECT_TRUE(gradientBuffer(0, 5, a, b, 1).isNull());
    // Direction 0 paints nothing; equal colours paint a solid rectangle, right/bottom excluded.
    QImage none = paint(canvas(6, 6), [](QPainter& p) { fillGradientRect(p, 0, 0, 6, 6, 0xFFFFFF, 0, 0); });
    EXPECT_EQ(at(none, 3, 3), kUnpainted);
    QImage solid =
        paint(canvas(6, 6), [](QPainter& p) { fillGradientRect(p, 1, 1, 3, 3, 0x8000000F, 0x8000000F, 6); });
    EXPECT_EQ(at(solid, 1, 1), 0xD4D0C8u);
    EXPECT_EQ(at(solid, 3, 3), 0xD4D0C8u);
    EXPECT_EQ(at(solid, 4, 4), kUnpainted);
}

TEST(ToolbarDrawing, MiddleOutGradientsShareTheMiddleAndLeaveTheirEdge) {
    // Horizontal: 0..15 from A to B, then 15..30 from B to A; column 31 is not painted.
    const QImage h =
        paint(canvas(32, 2), [](QPainter& p) { fillGradientRect(p, 0, 0, 32, 2, 0xFFFFFF, 0, 2); });
    EXPECT_EQ(at(h, 0, 0), 0x000000u);
    EXPECT_EQ(at(h, 15, 0), 0xFFFFFFu); // the second half starts with B over the first half's end
    EXPECT_EQ(at(h, 30, 0), 0x000000u);
    EXPECT_EQ(at(h, 31, 0), kUnpainted);
    // Vertical: rows 0..15, then 15..31 ending on the bottom edge.
    const QImage v =
        paint(canvas(2, 32), [](QPainter& p) { fillGradientRect(p, 0, 0, 2, 32, 0xFFFFFF, 0, 4); });
    EXPECT_EQ(at(v, 0, 0), 0x000000u);
    EXPECT_EQ(at(v, 0, 15), 0xFFFFFFu);
    EXPECT_EQ(at(v, 0, 31), 0x000000u);
}

TEST(ToolbarDrawing, PatternTilesBitmapsFromTheTopLeftCorner) {
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    tile.setPixel(1, 0, qRgb(0, 255, 0));
    tile.setPixel(0, 1, qRgb(0, 0, 255));
    tile.setPixel(1, 1, qRgb(255, 255, 255));
    const QImage img = paint(canvas(8, 8), [&](QPainter& p) { fillPattern(tile, p, 3, 1, 7, 6); });
    EXPECT_EQ(at(img, 3, 1), 0xFF0000u);
    EXPECT_EQ(at(img, 4, 1), 0x00FF00u);
    EXPECT_EQ(at(img, 5, 3), 0xFF0000u);
    EXPECT_EQ(at(img, 6, 4), 0xFFFFFFu);
    EXPECT_EQ(at(img, 7, 1), kUnpainted);
    EXPECT_EQ(at(img, 3, 6), kUnpainted);
    // Only bitmaps tile: a picture with transparency (an icon) paints nothing.
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(qRgba(255, 0, 0, 255));
    const QImage none = paint(canvas(4, 4), [&](QPainter& p) { fillPattern(icon, p, 0, 0, 4, 4); });
    EXPECT_EQ(at(none, 1, 1), kUnpainted);
}

TEST(ToolbarDrawing, GreyPicturesUseTheEqualWeightMeanAndKeepIconTransparency) {
    QImage bmp(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            bmp.setPixel(x, y, qRgb(30 * x, 10 + y, 200));
    QImage out = canvas(8, 8);
    {
        QPainter p(&out);
        EXPECT_TRUE(paintGrayScale(p, bmp, 2, 1));
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int g = (30 * x + 10 + y + 200) / 3;
            EXPECT_EQ(at(out, x + 2, y + 1), qRgb(g, g, g) & 0xFFFFFFu) << x << "," << y;
        }
    EXPECT_EQ(at(out, 7, 1), kUnpainted);

    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(90, 60, 30, 255));
    icon.setPixel(1, 0, qRgba(255, 255, 255, 0));
    QImage out2 = canvas(4, 4, QColor(250, 10, 10));
    {
        QPainter p(&out2);
        EXPECT_TRUE(paintGrayScale(p, icon, 0, 0, -1, -1));
        EXPECT_FALSE(paintGrayScale(p, QImage(), 0, 0));
    }
    EXPECT_EQ(at(out2, 0, 0), qRgb(60, 60, 60) & 0xFFFFFFu);
    EXPECT_EQ(at(out2, 1, 0), qRgb(250, 10, 10) & 0xFFFFFFu); // transparent: the ground stays
}

TEST(ToolbarDrawing, BreakCharacters) {
    for (QChar c : QStringLiteral("AZaz_m"))
        EXPECT_FALSE(isBreakCharacter(c)) << int(c.unicode());
    for (QChar c : QStringLiteral(" -.09,áÑ"))
        EXPECT_TRUE(isBreakCharacter(c)) << int(c.unicode());
}

TEST(ToolbarDrawing, CaptionWrapping) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    auto w = [&](const char* s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
    auto wrap = [&](const char* s, int limit) { return wrapCaption(QString::fromUtf8(s), limit, true, fm); };

    // A caption that fits stays one line, also with a space before its last character.
    EXPECT_EQ(wrap("Pagina 2", w("Pagina 2") + 1), QStringList{QStringLiteral("Pagina 2")});
    EXPECT_EQ(wrap("  Backup", 200), QStringList{QStringLiteral("Backup")});
    // Too wide: cut before the last break character of the line; a space there is trimmed away.
    EXPECT_EQ(wrap("Clientes del Estudio", w("Clientes del Est")),
              (QStringList{QStringLiteral("Clientes del"), QStringLiteral("Estudio")}));
    // A hyphen at the cut starts the next line.
    EXPECT_EQ(wrap("Oficios-Cedulas", w("Oficios-Ce")),
              (QStringList{QStringLiteral("Oficios"), QStringLiteral("-Cedulas")}));
    // One long word is cut where it reaches the limit.
    const QStringList cut = wrap("Mandamientos", w("Manda"));
    ASSERT_GE(cut.size(), 2);
    EXPECT_EQ(cut.first(), QStringLiteral("Mand"));
    EXPECT_EQ(cut.join(QString()), QStringLiteral("Mandamientos"));
    for (qsizetype i = 0; i + 1 < cut.size(); ++i)
        EXPECT_LT(fm.horizontalAdvance(cut[i]), w("Manda"));
    // Line breaks are removed before wrapping, without a space.
    EXPECT_EQ(wrap("Cuenta\r\nCorr.", 500), QStringList{QStringLiteral("CuentaCorr.")});
}

TEST(ToolbarDrawing, EmptyCaptionDrawsNothing) {
    CaptionStyle style{QFont(QStringLiteral("Liberation Sans")), 0, 40};
    const QImage img =
        paint(canvas(40, 40), [&](QPainter& p) { paintCaption(p, QString(), 0, 0, 40, 40, true, 0, style); });
    EXPECT_EQ(img, canvas(40, 40));
    const QImage drawn = paint(canvas(40, 40), [&](QPainter& p) {
        paintCaption(p, QStringLiteral("B"), 0, 0, 40, 40, true, 0, style);
    });
    EXPECT_NE(drawn, canvas(40, 40));
}
