/*
 * Checks a gradient generator and the colour conversions beneath it against values worked out by
 * hand. A gradient runs across or down between two colours, by RGB or by HSL, and comes back as a
 * picture together with an error code, so bad sizes are tested through that code. The conversions
 * use a hue scale from -1 to 5, and converting back reports failure through its return value.
 */
#include "uicontrols/windowskin/GradientPicture.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace uicontrols;

namespace {

QColor at(const QImage& img, int x, int y) {
    return QColor(img.pixel(x, y));
}

} // namespace

TEST(GradientPicture, DownwardsRgbRoundsHalfToEven) {
    // The false asks for a gradient running down, so all pixels of a row must match. Of the two
    // whole numbers next to 127.5, 128 is the even one.
    const GradientPicture g = CreateGradientPicture(4, 3, false, 0x000000, 0xFFFFFF, GradientRgb);
    ASSERT_EQ(g.error, GradientError::None);
    ASSERT_EQ(g.picture.size(), QSize(4, 3));
    const int expected[] = {0, 128, 255}; // the middle row is 127.5
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(g.picture, x, y), QColor(expected[y], expected[y], expected[y]));
}

TEST(GradientPicture, AcrossInBothModes) {
    struct Case {
        int mode;
        QColor columns[5];
    };
    // Over five columns each RGB channel moves by 255 / 4 = 63.75 a step, so red goes 255, 191.25,
    // 127.5, 63.75, 0 before rounding. In HSL mode the hue moves by 1 a step, which keeps the
    // colours saturated.
    const Case cases[] = {
        {GradientRgb,
         {QColor(255, 0, 0), QColor(191, 0, 64), QColor(128, 0, 128), QColor(64, 0, 191), QColor(0, 0, 255)}},
        // Hue runs straight from 0 to 4, through yellow, green and cyan.
        {GradientHsl,
         {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0), QColor(0, 255, 255), QColor(0, 0, 255)}},
    };
    for (const Case& c : cases) {
        // Colours are given with red in the lowest byte: 0x0000FF is red and 0xFF0000 is blue.
        const GradientPicture g = CreateGradientPicture(5, 2, true, 0x0000FF, 0xFF0000, c.mode);
        ASSERT_EQ(g.error, GradientError::None);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(at(g.picture, x, 0), c.columns[x]) << "mode " << c.mode << " column " << x;
            EXPECT_EQ(at(g.picture, x, 1), c.columns[x]);
        }
    }
}

TEST(GradientPicture, OddInputs) {
    // An unknown mode writes nothing: black of the requested size.
    GradientPicture g = CreateGradientPicture(6, 4, false, 0xFFFFFF, 0xFFFFFF, 2);
    ASSERT_EQ(g.error, GradientError::None);
    EXPECT_EQ(g.picture.size(), QSize(6, 4));
    EXPECT_EQ(at(g.picture, 5, 3), QColor(0, 0, 0));
    // A system colour is not translated: its index comes out as red.
    g = CreateGradientPicture(1, 2, false, 0x80000005u, 0, GradientRgb);
    EXPECT_EQ(at(g.picture, 0, 0), QColor(5, 0, 0));
    // An axis one pixel long cannot be interpolated; the other axis may be one pixel.
    EXPECT_EQ(CreateGradientPicture(10, 1, false, 0, 0xFFFFFF, GradientRgb).error, GradientError::Overflow);
    EXPECT_TRUE(CreateGradientPicture(10, 1, false, 0, 0xFFFFFF, GradientRgb).picture.isNull());
    // Only the length along the gradient matters: the same 10 × 1 size works once it runs across.
    EXPECT_EQ(CreateGradientPicture(10, 1, true, 0, 0xFFFFFF, GradientRgb).error, GradientError::None);
    EXPECT_EQ(CreateGradientPicture(0, 5, true, 0, 0, GradientRgb).error, GradientError::SubscriptOutOfRange);
    EXPECT_EQ(CreateGradientPicture(5, -1, true, 0, 0, GradientRgb).error,
              GradientError::SubscriptOutOfRange);
}

TEST(ColourConversion, RgbToHslWorkedValues) {
    struct Case {
        int r, g, b;
        float h, s, l;
    };
    // Hue counts in sixths of the circle: red 0, green 2, blue 4. Magenta lies just before red and
    // is -1, not 5. Greys have no hue, so hue and saturation are both 0.
    const Case cases[] = {
        {255, 0, 0, 0.0f, 1.0f, 0.5f},
        {0, 0, 255, 4.0f, 1.0f, 0.5f},
        {255, 0, 255, -1.0f, 1.0f, 0.5f},
        {0, 255, 0, 2.0f, 1.0f, 0.5f},
        {128, 128, 128, 0.0f, 0.0f, 128.0f / 255.0f},
        {255, 255, 255, 0.0f, 0.0f, 1.0f},
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The starting 9 is no valid result, so an output left unwritten fails the comparison.
        float h = 9, s = 9, l = 9;
        RGBToHSL(c.r, c.g, c.b, h, s, l);
        EXPECT_FLOAT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(l, c.l);
    }
    float h = 0, s = 0, l = 0;
    RGBToHSL(0x1FF, 0x100, 0x100, h, s, l); // only the lowest byte counts: (255, 0, 0)
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST(ColourConversion, HslRoundTripAndOverflow) {
    // Every colour of a coarse grid survives the round trip.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                float h, s, l;
                RGBToHSL(r, g, b, h, s, l);
                quint8 rr = 0, gg = 0, bb = 0;
                ASSERT_TRUE(HSLToRGB(h, s, l, rr, gg, bb));
                EXPECT_EQ(QColor(rr, gg, bb), QColor(r, g, b));
            }
    // The 7s are markers that show whether a failed call has written to its outputs.
    quint8 r = 7, g = 7, b = 7;
    EXPECT_FALSE(HSLToRGB(6.0f, 1.0f, 0.5f, r, g, b)); // hue beyond 5
    EXPECT_FALSE(HSLToRGB(-2.0f, 1.0f, 0.5f, r, g, b));
    EXPECT_EQ(r, 7); // untouched on failure
    // Hue 1 is halfway between red at 0 and green at 2, which is yellow.
    ASSERT_TRUE(HSLToRGB(1.0f, 1.0f, 0.5f, r, g, b));
    EXPECT_EQ(QColor(r, g, b), QColor(255, 255, 0));
}
