// The drawing surface: its forms, the corner rule, lines, clipping, fonts, blits and pictures.

#include "TestApp.h"

#include "menus/MemDC.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace qkmenu;
using host::OleColor;

namespace {

// Each test runs with SystemProbe overridden by the classicDesktop values, so expected pixels do
// not depend on the machine. TearDown resets the override, which would otherwise stay in force for
// whatever test runs next.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        SystemProbe::override(test::classicDesktop());
    }
    void TearDown() override { SystemProbe::reset(); }
};

// An OleColor keeps red in the low byte and blue in the third, the reverse of qRgb: 0x0000FF is
// red here and must read back from a QImage as qRgb(255, 0, 0).
constexpr OleColor kRed = 0x0000FFu, kBlue = 0xFF0000u, kWhite = 0xFFFFFFu, kBlack = 0;

} // namespace

TEST_F(SurfaceTest, NewSurfaceDrawsAndReadsNothing) {
    MemDC dc;
    EXPECT_FALSE(dc.isCreated());
    EXPECT_FALSE(dc.isMemoryDC());
    EXPECT_EQ(dc.fontHeight(), 0);
    EXPECT_EQ(dc.textWidth(QStringLiteral("abc")), 0);
    EXPECT_FALSE(dc.font().has_value());
    dc.fillRect(0, 0, 10, 10, kRed); // nothing happens, nothing breaks
    // With no surface behind it, getPixel answers kInvalidColor rather than black, which is the
    // valid colour 0.
    EXPECT_EQ(dc.getPixel(0, 0), kInvalidColor);
}

TEST_F(SurfaceTest, WrappedSurfaceStaysTheCallers) {
    QImage target(8, 8, QImage::Format_ARGB32);
    target.fill(Qt::white);
    MemDC dc;
    dc.wrap(&target);
    EXPECT_TRUE(dc.isCreated());
    EXPECT_FALSE(dc.isMemoryDC());
    // A wrapped image does not report its size: width() is 0 although the target is 8 pixels wide.
    EXPECT_EQ(dc.width(), 0);
    dc.setPixel(2, 3, kRed);
    // For a wrapped image destroy() does not detach anything: the surface still counts as created,
    // and the pixel set before remains in the caller's image.
    dc.destroy();
    EXPECT_TRUE(dc.isCreated());
    EXPECT_EQ(target.pixel(2, 3), qRgb(255, 0, 0));
}

TEST_F(SurfaceTest, FillsUseTheCornerRule) {
    MemDC dc;
    dc.init(20, 12);
    dc.cls(kWhite);
    EXPECT_EQ(dc.getPixel(19, 11), kWhite);
    dc.cls(); // no colour: nothing painted
    EXPECT_EQ(dc.getPixel(19, 11), kWhite);
    // The last two numbers are the right and bottom corner, not a size. Right is 2, below left at
    // 5, so the fill covers columns 5 to 19; bottom is 8, so it covers rows 5 to 7.
    dc.fillRect(5, 5, 2, 8, kRed); // right below left: to the surface's right edge
    EXPECT_EQ(dc.getPixel(5, 5), kRed);
    EXPECT_EQ(dc.getPixel(19, 7), kRed);
    EXPECT_EQ(dc.getPixel(19, 8), kWhite); // bottom excluded
    EXPECT_EQ(dc.getPixel(4, 5), kWhite);
    // The fill colour comes before the border colour. Corners (0, 0) and (4, 4) give pixels 0 to 3
    // each way, with the border on 0 and 3 and the fill on 1 and 2.
    dc.rectangle(0, 0, 4, 4, kBlue, kBlack);
    EXPECT_EQ(dc.getPixel(0, 0), kBlack);
    EXPECT_EQ(dc.getPixel(3, 3), kBlack);
    EXPECT_EQ(dc.getPixel(1, 1), kBlue);
    EXPECT_EQ(dc.getPixel(4, 4), kWhite);
}

TEST_F(SurfaceTest, LinesContinueAndExcludeTheirEnd) {
    MemDC dc;
    dc.init(20, 20);
    dc.cls(kWhite);
    // This paints rows 2 to 5 and leaves the current position at (2, 6), unpainted, where the next
    // line takes up.
    dc.drawLine(2, 2, 2, 6, kRed);
    EXPECT_EQ(dc.getPixel(2, 5), kRed);
    EXPECT_EQ(dc.getPixel(2, 6), kWhite);
    // The -1 in the first place selects the current position, and the 0 after it is then ignored:
    // the line runs along row 6, through columns 2 to 9.
    dc.drawLine(-1, 0, 10, 6, kBlue); // from the current position (2, 6)
    EXPECT_EQ(dc.getPixel(2, 6), kBlue);
    EXPECT_EQ(dc.getPixel(9, 6), kBlue);
    EXPECT_EQ(dc.getPixel(10, 6), kWhite);
}

TEST_F(SurfaceTest, ClippingAndNormalising) {
    int l = 10, t = 20, r = 5, b = 3;
    // The four values are changed in place, and each axis is ordered by itself: 10 and 5 become 5
    // and 10, 20 and 3 become 3 and 20.
    MemDC::normalizeRect(l, t, r, b);
    EXPECT_EQ((QList<int>{l, t, r, b}), (QList<int>{5, 3, 10, 20}));
    MemDC dc;
    dc.init(20, 20);
    dc.cls(kWhite);
    dc.setClipRect(10, 10, 0, 0); // clips to (0, 0, 10, 10)
    dc.fillRect(0, 0, 20, 20, kRed);
    EXPECT_EQ(dc.getPixel(9, 9), kRed);
    // A pixel outside the clip cannot be read either, so this says nothing yet about its colour.
    // Only after the clip is lifted below does the white show that the red fill stopped at the
    // clip's edge.
    EXPECT_EQ(dc.getPixel(12, 12), kInvalidColor);
    dc.setClipRect(-1);
    EXPECT_EQ(dc.getPixel(12, 12), kWhite);
}

TEST_F(SurfaceTest, FontsTakeTheOldHeightRule) {
    // The figures fit 96 pixels to the inch: 8.25 * 96 / 72 is exactly 11, while 8.0 gives 10.67
    // and must become 10, so the fraction is dropped and not rounded.
    EXPECT_EQ(MemDC::fontPixelHeight(8.25), 11);
    EXPECT_EQ(MemDC::fontPixelHeight(8.0), 10);
    MemDC parent;
    parent.init(4, 4);
    parent.setFont(host::OleFont{QStringLiteral("Tahoma"), 8.25});
    parent.setForeColor(kRed);
    MemDC child;
    // The third argument is the surface whose font and text colour the new one takes over.
    child.init(10, 10, &parent);
    ASSERT_TRUE(child.font().has_value());
    EXPECT_EQ(child.font()->name, QStringLiteral("Tahoma"));
    EXPECT_DOUBLE_EQ(child.font()->size, 8.25);
    EXPECT_EQ(child.fontHeight(), parent.fontHeight());
    EXPECT_EQ(child.foreColor(), kRed);
}

TEST_F(SurfaceTest, GradientRunsFromFirstToSecond) {
    MemDC dc;
    dc.init(10, 10);
    dc.fillGradient(0, 0, 10, 10, kBlack, kWhite, true);
    EXPECT_EQ(dc.getPixel(5, 0), kBlack);
    // The low byte is red. The last row has only to come near white, since the final step of the
    // gradient need not reach the second colour exactly.
    EXPECT_GT(dc.getPixel(5, 9) & 0xFF, 200u);
    EXPECT_EQ(dc.getPixel(0, 5), dc.getPixel(9, 5)); // vertical: rows are even
    dc.fillGradient(0, 0, 10, 10, kBlack, kWhite, false);
    EXPECT_EQ(dc.getPixel(0, 5), kBlack);
    EXPECT_EQ(dc.getPixel(5, 0), dc.getPixel(5, 9));
}

TEST_F(SurfaceTest, TransparentAndDisabledBlits) {
    MemDC src;
    src.init(6, 6);
    src.cls(kMagenta);
    // The square covers pixels 2 to 5 each way and leaves a magenta margin on the left and top.
    src.fillRect(2, 2, 4, 4, kBlack);
    MemDC dest;
    dest.init(10, 10);
    dest.cls(kWhite);
    // No colour is passed, so magenta is what the call leaves out by default. Source pixel (0, 0)
    // falls on (1, 1) and is skipped; (2, 2) falls on (3, 3) and is drawn black.
    src.transBlt(dest, 1, 1);
    EXPECT_EQ(dest.getPixel(1, 1), kWhite); // magenta left out
    EXPECT_EQ(dest.getPixel(3, 3), kBlack);

    MemDC shape;
    shape.init(6, 6);
    shape.cls(kWhite);
    shape.fillRect(1, 1, 3, 3, kBlack);
    MemDC target;
    target.init(8, 8);
    target.cls(kRed);
    // The black square, pixels 1 to 2, appears twice: in the shadow colour where it stands, and in
    // the highlight colour moved to pixels 2 to 3. Pixel (4, 4) lies beyond both.
    shape.disabledBlt(target, 0, 0);
    const OleColor hi = host::systemColorRgb(host::ButtonHighlight),
                   sh = host::systemColorRgb(host::ButtonShadow);
    EXPECT_EQ(target.getPixel(1, 1), sh);   // in place: shadow colour
    EXPECT_EQ(target.getPixel(3, 3), hi);   // one right and down: highlight
    EXPECT_EQ(target.getPixel(4, 4), kRed); // the white background stays transparent
    EXPECT_EQ(target.getPixel(0, 0), kRed);
}

TEST_F(SurfaceTest, PicturesSizeTheSurfaceAndConvert) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    img.setPixel(0, 15, qRgb(0, 0, 255));
    const Picture pic = Picture::fromBitmap(img);
    // HiMetric counts hundredths of a millimetre, 2540 to the inch: 16 * 2540 / 96 is 423.3, kept
    // as 423.
    EXPECT_EQ(pic.hiMetricWidth(), 423);
    MemDC dc;
    // The surface was never given a size, so painting creates it in memory with the picture's own
    // 16 x 16.
    dc.paintPicture(pic, 0, 0);
    EXPECT_TRUE(dc.isMemoryDC());
    EXPECT_EQ(dc.width(), 16);
    EXPECT_EQ(dc.height(), 16);
    EXPECT_EQ(dc.getPixel(0, dc.height() - 1), kBlue);

    MemDC masked;
    masked.init(16, 16);
    masked.cls(kWhite);
    masked.paintPicture(pic, 0, 0, 0, 0, 0, 0, kMagenta);
    EXPECT_EQ(masked.getPixel(5, 5), kWhite);
    EXPECT_EQ(masked.getPixel(0, 15), kBlue);

    const Picture icon = dc.extractIcon(kMagenta);
    EXPECT_EQ(icon.type, Picture::Icon);
    EXPECT_EQ(qAlpha(icon.image.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(icon.image.pixel(0, 15)), 255);
    // Under a transparent pixel the colour bitmap must be black and the mask white: the mask is
    // combined by AND and the colour by XOR, which leaves the background as it was.
    EXPECT_EQ(icon.iconColorBitmap().pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(icon.iconMaskBitmap().pixel(5, 5), qRgb(255, 255, 255));
}

TEST_F(SurfaceTest, BitsDotsEdgesAndText) {
    MemDC dc;
    dc.init(8, 8);
    dc.cls(kWhite);
    // 2 x 2 pixels: two rows of 6 colour bytes and 2 filler bytes, the bottom row first.
    const QByteArray bits("\x00\x00\xFF\x00\xFF\x00\x00\x00"
                          "\xFF\x00\x00\x00\x00\x00\x00\x00",
                          16);
    // A pixel's bytes run blue, green, red, so 00 00 FF is red. The length 16 is given above
    // because the zero bytes would otherwise end the literal early.
    EXPECT_TRUE(dc.setDIBits(1, 1, 2, 2, bits));
    EXPECT_EQ(dc.getPixel(1, 2), kRed); // bottom row, first pixel
    EXPECT_EQ(dc.getPixel(2, 2), host::rgbOle(0, 255, 0));
    EXPECT_EQ(dc.getPixel(1, 1), kBlue);                   // top row
    EXPECT_FALSE(dc.setDIBits(1, 1, 2, 2, bits.left(12))); // too few bytes: nothing drawn
    // A width whose row size passes the 32-bit range is not taken for a small one.
    EXPECT_FALSE(dc.setDIBits(0, 0, 0x55555556, 1, bits));

    dc.setForeColor(kBlack);
    dc.setBackColor(kWhite);
    // The dots alternate like a chessboard: where x + y is even, as at (0, 4), the back colour
    // shows, and where it is odd, as at (1, 4), the text colour.
    dc.fillDotted(0, 4, 4, 6);
    EXPECT_EQ(dc.getPixel(0, 4), kWhite);
    EXPECT_EQ(dc.getPixel(1, 4), kBlack);
    EXPECT_EQ(dc.getPixel(0, 5), kBlack);
    EXPECT_EQ(dc.getPixel(1, 5), kWhite);

    MemDC edge;
    edge.init(6, 6);
    edge.cls(kWhite);
    edge.drawEdge(); // sunken outer edge round the whole surface
    EXPECT_EQ(edge.getPixel(0, 3), host::systemColorRgb(host::ButtonShadow));
    EXPECT_EQ(edge.getPixel(5, 3), host::systemColorRgb(host::ButtonHighlight));
    EXPECT_EQ(edge.getPixel(2, 2), kWhite);

    MemDC text;
    text.init(40, 20);
    text.cls(kWhite);
    text.setBackColor(kBlue);
    // The opaque flag fills the whole rectangle with the back colour, so even its last pixel, well
    // away from the letter, turns blue.
    text.extTextOut(QStringLiteral("x"), 0, 0, 40, 20, 2, 2, MemDC::ETO_OPAQUE);
    EXPECT_EQ(text.getPixel(39, 19), kBlue);
}
