// The colour schemes, the blend and the picture variants.

#include "TestApp.h"

#include "menus/ItemPainter.h"
#include "menus/MenuLook.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace qkmenu;
using host::OleColor;

namespace {

// Checks how a look is computed from simulated desktop settings and how its colours reach painted
// items and picture variants. SetUp installs a classic desktop through SystemProbe, and
// computeLook then fills a LookState that the painter and the icon makers take as input. A test
// that needs other settings must override the probe before it calls computeLook. The override is
// shared state outside the fixture, so TearDown resets it to keep one test's desktop out of the
// next.
class LookTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        SystemProbe::override(test::classicDesktop());
    }
    void TearDown() override { SystemProbe::reset(); }
};

// A 16 x 16 bitmap: the left half red, the right half white, the top-left pixel in the mask colour.
Picture halfPicture() {
    QImage img(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
    img.setPixel(0, 0, qRgb(0, 255, 0));
    return Picture::fromBitmap(img);
}

// Green has the same value in OLE's blue-green-red order and in QRgb's order, so this matches the
// corner pixel set in halfPicture.
constexpr OleColor kGreenMask = 0x00FF00u;

host::OleFont itemsFont() {
    return host::OleFont{QStringLiteral("Tahoma"), 8.25};
}

} // namespace

TEST_F(LookTest, BlendAndLuminance) {
    // The third argument is the weight of the first colour out of 255: 0 gives the second colour,
    // 255 the first. Black over white at 70 leaves 255 * 185 / 255 = 185 in each channel. System
    // colours are resolved on the way, so the result is a plain RGB value.
    EXPECT_EQ(blendColor(0x123456u, 0x80000005u, 0), host::systemColorRgb(host::Window));
    EXPECT_EQ(blendColor(0x123456u, 0xABCDEFu, 255), 0x123456u);
    EXPECT_EQ(blendColor(host::rgbOle(0, 0, 0), host::rgbOle(255, 255, 255), 70),
              host::rgbOle(185, 185, 185));
    EXPECT_EQ(blendColor(host::rgbOle(255, 255, 255), host::rgbOle(0, 0, 0), 128),
              host::rgbOle(128, 128, 128));
    EXPECT_EQ(luminance(0), 0);
    EXPECT_EQ(luminance(0xFFFFFFu), 255);
    const OleColor face = host::systemColorRgb(host::ButtonFace);
    EXPECT_EQ(luminance(0x8000000Fu), luminance(face));
}

TEST_F(LookTest, SchemesOfBothLooks) {
    LookState xp;
    computeLook(xp, MenuXP, 16, itemsFont());
    EXPECT_FALSE(xp.plainLook);
    EXPECT_EQ(xp.selBorderColor, 0x8000000Du);
    EXPECT_EQ(xp.selBackColor, blendColor(0x8000000Du, 0x80000005u, 70));
    EXPECT_EQ(xp.marginColor, blendColor(0x8000000Fu, 0x80000005u, 214));
    EXPECT_EQ(xp.borderColor, 0x80000010u);
    EXPECT_EQ(xp.menuBarColor, 0x80000004u);
    EXPECT_EQ(xp.menuBackColor, 0x80000005u);
    EXPECT_EQ(xp.frameWidth, 3);
    EXPECT_EQ(xp.edgeWidth, 2);

    LookState o3;
    computeLook(o3, Menu2003, 16, itemsFont());
    EXPECT_EQ(o3.selBorderColor, host::rgbOle(49, 105, 198));
    // Hex literals hold blue in the highest byte: 0xC2EEFF is red 255, green 238, blue 194. The
    // rgbOle calls take red first.
    EXPECT_EQ(o3.selBackColor, 0xC2EEFFu);
    EXPECT_EQ(o3.checkSelBackColor, 0x3E80FEu);
    EXPECT_EQ(o3.marginColor, 0xEFD3C6u);
    EXPECT_EQ(o3.checkBackColor, 0x6FC0FFu);
    EXPECT_EQ(o3.gradientColor1, 0xFEECDDu);
    EXPECT_EQ(o3.gradientColor2, 0xE7B592u);
    EXPECT_EQ(o3.disabledBackColor, blendColor(0xEFD3C6u, 0x80000005u, 128));

    // An unknown look keeps every colour of the last computation.
    LookState kept = o3;
    computeLook(kept, 5, 16, itemsFont());
    EXPECT_EQ(kept.selBackColor, o3.selBackColor);
    EXPECT_EQ(kept.gradientColor1, o3.gradientColor1);
}

TEST_F(LookTest, PlainLookFromColourDepthOrHighContrast) {
    struct Case {
        int depth;
        bool flag;
        QString scheme;
        bool plain;
        OleColor selBack;
        OleColor selFore;
    };
    // A depth of 8 bits selects with window colours, high contrast with the highlight pair. High
    // contrast is recognised by the flag alone or by the scheme name alone; the lower-case name in
    // the last row does not count.
    const Case cases[] = {
        {8, false, {}, true, 0x80000005u, 0x80000008u},
        {32, true, {}, true, 0x8000000Du, 0x8000000Eu},
        {32, false, QStringLiteral("High Contrast Black (large)"), true, 0x8000000Du, 0x8000000Eu},
        {32, false, QStringLiteral("high contrast black"), false, 0, 0},
    };
    for (const Case& c : cases) {
        SystemSettings s = test::classicDesktop();
        s.colorDepth = c.depth;
        s.highContrastFlag = c.flag;
        s.appearanceScheme = c.scheme;
        SystemProbe::override(s);
        for (int look : {MenuXP, Menu2003}) {
            LookState l;
            // Seeds a leftover colour, so the gradient checks below fail if computeLook leaves the
            // field untouched.
            l.gradientColor1 = 0x123456u;
            computeLook(l, look, 16, itemsFont());
            EXPECT_EQ(l.plainLook, c.plain) << c.scheme.toStdString();
            // The last case expects no plain look, and its zero colours are placeholders that must
            // not be compared.
            if (!c.plain) continue;
            EXPECT_EQ(l.selBackColor, c.selBack);
            EXPECT_EQ(l.selForeColor, c.selFore);
            EXPECT_EQ(l.checkMarkColor, c.selFore);
            // The gradient of the Menu2003 margin and open bar item: a flat button face, not the
            // colours of an earlier look (nor black when there was none).
            EXPECT_EQ(l.gradientColor1, 0x8000000Fu);
            EXPECT_EQ(l.gradientColor2, 0x8000000Fu);
        }
    }
}

TEST_F(LookTest, PlainMenu2003MarginAndOpenBarItemAreNotBlack) {
    SystemSettings s = test::classicDesktop();
    s.colorDepth = 8;
    SystemProbe::override(s);
    LookState l; // a first computation: no earlier look left colours behind
    computeLook(l, Menu2003, 16, itemsFont());
    const QRgb face = host::toQColor(host::translateColor(0x8000000Fu)).rgb();
    ItemPaintInput in;
    in.rc = {0, 0, 150, 23};
    in.menuLook = Menu2003;
    in.look = &l;
    MemDC popupItem;
    // Three columns and one row more than the item's rectangle, the same spare room that
    // PainterTest::paint gives.
    popupItem.init(153, 24);
    paintPopupItem(popupItem, in);
    MemDC barItem;
    barItem.init(63, 24);
    in.rc = {0, 0, 60, 23};
    in.selected = true;
    paintBarItem(barItem, in);
    // Both gradient ends are the button face, so points anywhere inside the gradient must equal it
    // exactly. The first element spells out std::tuple because the type of the braced ones is
    // taken from it.
    for (const auto& [dc, x, y] :
         {std::tuple{&popupItem, 0, 5}, {&popupItem, 20, 12}, {&barItem, 5, 1}, {&barItem, 30, 20}}) {
        EXPECT_EQ(dc->image()->pixel(x, y), face) << x << "," << y;
    }
}

TEST_F(LookTest, MenuBarColourFollowsFlatMenus) {
    SystemSettings s = test::classicDesktop();
    // Without flat menus the bar keeps the index 0x80000004, as SchemesOfBothLooks shows. With
    // them the colour is resolved when the look is computed, so a later change of system colours
    // needs a new computeLook.
    s.flatMenu = true;
    SystemProbe::override(s);
    LookState l;
    computeLook(l, MenuXP, 16, itemsFont());
    EXPECT_EQ(l.menuBarColor, host::systemColorRgb(host::MenuBar)); // frozen as RGB
    EXPECT_FALSE(host::isSystemColor(l.menuBarColor));
}

TEST_F(LookTest, ItemHeightsFromFontAndBitmapSize) {
    MemDC probe;
    probe.init();
    probe.setFont(itemsFont());
    const int h = probe.textHeight(QStringLiteral("ABCH"));
    ASSERT_GT(h, 8);
    LookState l;
    computeLook(l, MenuXP, 16, itemsFont());
    // Text needs its height plus 7, a picture its size plus 7, and the item takes the larger. Size
    // 16 gives 23 and size 24 gives 31, the latter as long as the font is no taller than 24. The
    // bitmap size leaves textItemHeight alone.
    EXPECT_EQ(l.textItemHeight, h + 7);
    EXPECT_EQ(l.itemHeight, std::max(h + 7, 23));
    computeLook(l, MenuXP, 24, itemsFont());
    EXPECT_EQ(l.itemHeight, 31);
    EXPECT_EQ(l.textItemHeight, h + 7);
}

TEST_F(LookTest, PictureVariantsPlaceShadeAndKeepTheMask) {
    LookState l;
    computeLook(l, MenuXP, 16, itemsFont());
    const Picture pic = halfPicture();
    const OleColor red = host::rgbOle(255, 0, 0);

    auto normal = makeNormalIcon(l, 16, pic, kGreenMask);
    // The variant is two pixels larger than the picture, which sits one pixel in: source (0, 0)
    // lands on (1, 1) and source (15, 15) on (16, 16). Column and row 17 stay magenta, the colour
    // that marks transparent pixels.
    ASSERT_EQ(normal->width(), 18);
    EXPECT_EQ(normal->getPixel(0, 0), kMagenta);
    EXPECT_EQ(normal->getPixel(1, 1), kMagenta); // the mask pixel stays transparent
    EXPECT_EQ(normal->getPixel(2, 2), blendColor(l.marginColor, red, 70));
    EXPECT_EQ(normal->getPixel(17, 17), kMagenta);

    auto checked = makeCheckedIcon(16, pic, kGreenMask);
    EXPECT_EQ(checked->getPixel(2, 2), red);
    EXPECT_EQ(checked->getPixel(16, 16), 0xFFFFFFu);

    auto selected = makeSelectedIcon(l, 16, pic, kGreenMask);
    EXPECT_EQ(selected->getPixel(1, 1), red); // one pixel up and left
    EXPECT_EQ(selected->getPixel(0, 0), kMagenta);
    // The shadow lies two pixels down and right of the picture, so source (15, 15) casts it on
    // (17, 17). It uses one flat colour for red and white parts alike.
    const OleColor shadow = blendColor(l.selBackColor, 0x80000010u, 70);
    EXPECT_EQ(selected->getPixel(17, 17), shadow); // reaches column and row 17
    EXPECT_EQ(selected->getPixel(16, 17), shadow);
    EXPECT_EQ(selected->getPixel(2, 2), red);

    // This variant is not shifted: the mask pixel is at (0, 0) and red already at (1, 1). The last
    // argument is the brightness that divides dark from light; red falls below that of the margin
    // and is drawn in the shadow colour, white lies above it and disappears.
    auto disabled = makeDisabledIcon(16, pic, kGreenMask, luminance(l.marginColor));
    EXPECT_EQ(disabled->getPixel(1, 1), host::systemColorRgb(host::ButtonShadow)); // dark part
    EXPECT_EQ(disabled->getPixel(12, 5), kMagenta);                                // light part vanishes
    EXPECT_EQ(disabled->getPixel(0, 0), kMagenta);                                 // mask pixel
}
