// The popup frame picture: frame, margin band, the opening toward the bar item and the shadow.

#include "TestApp.h"

#include "menus/PopupFrame.h"

#include <gtest/gtest.h>

using namespace qkmenu;

namespace {

// Builds popup pictures from a small fixed look and compares single pixels and shadow weights with
// worked-out values. SetUp sets the look's fields before each test; popupGeometry then yields the
// limits of the frame, and buildPopupImage draws from the same look and input. Expected colours go
// through rgb, which resolves system colour indexes and turns OLE colours into the QRgb that
// QImage::pixel returns. Right and bottom limits are exclusive: fr = 115 puts the right border in
// column 114.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        look.frameWidth = 3;
        look.itemHeight = 23;
        look.borderColor = 0x00AA00u;
        look.marginColor = 0xAA0000u;
    }
    [[nodiscard]] static QRgb rgb(host::OleColor c) { return host::toQColor(host::translateColor(c)).rgb(); }
    LookState look;
};

} // namespace

TEST_F(FrameTest, GeometryOfA120By100Popup) {
    PopupFrameInput in{120, 100};
    // The frame covers columns 0 to 114 and rows 0 to 96. The shadow follows in columns 115 to 117
    // and rows 97 to 99.
    const PopupGeometry g = popupGeometry(look, in);
    EXPECT_EQ(g.fr, 115);
    EXPECT_EQ(g.fb, 97);
    const QImage img = buildPopupImage(look, in);
    ASSERT_EQ(img.size(), QSize(120, 100));
    EXPECT_EQ(img.pixel(0, 0), rgb(look.borderColor));
    EXPECT_EQ(img.pixel(114, 50), rgb(look.borderColor));
    EXPECT_EQ(img.pixel(50, 96), rgb(look.borderColor));
    EXPECT_EQ(img.pixel(1, 2), rgb(look.marginColor)); // band (1, 2, H + 4, 95)
    EXPECT_EQ(img.pixel(26, 94), rgb(look.marginColor));
    // With H = 23 the band's exclusive right limit is 27, so column 26 is still margin and column
    // 27 already window colour. Rows 1 and 95 separate the band from the border.
    EXPECT_EQ(img.pixel(27, 50), rgb(0x80000005u));
    EXPECT_EQ(img.pixel(1, 95), rgb(0x80000005u));
    EXPECT_EQ(img.pixel(1, 1), rgb(0x80000005u));
    EXPECT_EQ(qAlpha(img.pixel(118, 50)), 0); // columns 118, 119 keep what is behind
    EXPECT_EQ(qAlpha(img.pixel(115, 2)), 0);  // the right shadow starts at row 3
}

TEST_F(FrameTest, ShadowWeightsFadeAtTheEnds) {
    PopupFrameInput in{120, 100};
    const PopupGeometry g = popupGeometry(look, in);
    EXPECT_EQ(bottomShadowWeight(g, 0, 3), 16);
    EXPECT_EQ(bottomShadowWeight(g, 0, 4), 32);
    EXPECT_EQ(bottomShadowWeight(g, 0, 5), 48);
    EXPECT_EQ(bottomShadowWeight(g, 0, 6), 64);
    EXPECT_EQ(bottomShadowWeight(g, 0, 114), 64);
    EXPECT_EQ(bottomShadowWeight(g, 0, 115), 48);
    EXPECT_EQ(bottomShadowWeight(g, 0, 117), 16);
    // Away from the frame the full weight of 64 falls by thirds: 42.7 rounds to 43, then 21.3 to
    // 21.
    EXPECT_EQ(bottomShadowWeight(g, 1, 50), 43);
    EXPECT_EQ(bottomShadowWeight(g, 2, 50), 21);
    EXPECT_EQ(rightShadowWeight(0, 3), 16);
    EXPECT_EQ(rightShadowWeight(0, 6), 64);
    const QImage img = buildPopupImage(look, in);
    EXPECT_EQ(qAlpha(img.pixel(50, 97)), 64);
    EXPECT_EQ(qAlpha(img.pixel(50, 99)), 21);
    EXPECT_EQ(qAlpha(img.pixel(116, 50)), 43);
    EXPECT_EQ(qAlpha(img.pixel(3, 97)), 16);
    EXPECT_EQ(qAlpha(img.pixel(2, 97)), 0);
    EXPECT_EQ(qRed(img.pixel(50, 97)), 0); // black laid over what is behind
}

TEST_F(FrameTest, OpeningTowardTheBarItem) {
    PopupFrameInput below{120, 100, PopupFrameInput::Below, 40};
    QImage img = buildPopupImage(look, below);
    // For an item 40 wide the opening covers columns 1 to 38, so the border pixels at 0 and 39
    // remain as its corners.
    EXPECT_EQ(img.pixel(1, 0), rgb(look.marginColor));
    EXPECT_EQ(img.pixel(38, 0), rgb(look.marginColor));
    EXPECT_EQ(img.pixel(39, 0), rgb(look.borderColor));
    EXPECT_EQ(img.pixel(0, 0), rgb(look.borderColor));

    PopupFrameInput above{120, 100, PopupFrameInput::Above, 40};
    img = buildPopupImage(look, above);
    EXPECT_EQ(img.pixel(38, 96), rgb(look.marginColor));
    EXPECT_EQ(img.pixel(1, 0), rgb(look.borderColor));
    EXPECT_EQ(qAlpha(img.pixel(39, 97)), 0); // the bottom shadow starts at column 40
    EXPECT_GT(qAlpha(img.pixel(40, 97)), 0);

    PopupFrameInput right{120, 100, PopupFrameInput::Below, 40, true};
    img = buildPopupImage(look, right);
    EXPECT_EQ(img.pixel(76, 0), rgb(look.marginColor)); // (fr - 39, 0, fr - 1, 1)
    EXPECT_EQ(img.pixel(113, 0), rgb(look.marginColor));
    EXPECT_EQ(img.pixel(75, 0), rgb(look.borderColor));
}

TEST_F(FrameTest, PlainLookHasSolidBands) {
    look.plainLook = true;
    const QImage img = buildPopupImage(look, PopupFrameInput{120, 100});
    const QRgb shadow = rgb(0x80000010u);
    // The plain shadow is opaque and two pixels thick, rows 97 and 98 and columns 115 and 116,
    // without the fading ends or the third line.
    EXPECT_EQ(img.pixel(3, 97), shadow);
    EXPECT_EQ(img.pixel(116, 98), shadow); // ends one column before sx1 = 117
    EXPECT_EQ(qAlpha(img.pixel(117, 97)), 0);
    EXPECT_EQ(img.pixel(115, 3), shadow);
    EXPECT_EQ(img.pixel(116, 96), shadow);
    EXPECT_EQ(qAlpha(img.pixel(117, 50)), 0);
    EXPECT_EQ(qAlpha(img.pixel(50, 99)), 0);
}
