// The looks pixel by pixel: frames, rounded buttons, hover and press, separators, the chevron
// button, the design-time marker and the background.

#include "ToolBarTestSupport.h"

#include "host/Twips.h"

#include <gtest/gtest.h>

using namespace qktoolbar;
using namespace toolbar_test;

namespace {

QColor px(GradToolBar* tb, int x, int y) {
    return QColor(tb->mainSurface()->canvasImage().pixel(x, y));
}

const QColor kFace(212, 208, 200);
const QColor kFaceLight(233, 231, 227); // halfway to white, each channel rounded
const QColor kFaceDark(106, 104, 100);  // halfway to black

} // namespace

TEST(ToolbarPaint, MainWindowLookIsRoundedWithDiagonalFacesAndHoverRing) {
    Hosted h = makeToolBar(mainWindowDesign(), host::twipsToPixels(14565));
    GradToolBar* tb = h.bar;
    const QColor pen(112, 112, 112); // &HE0E0E0 halfway to black
    // Button 1 at (2, 5), 69 x 74 with 6 x 6 corners; one pixel of gap before button 2.
    EXPECT_EQ(px(tb, 12, 5), pen);
    EXPECT_EQ(px(tb, 2, 20), pen);
    EXPECT_EQ(px(tb, 70, 20), pen);
    EXPECT_EQ(px(tb, 3, 6), pen); // corner
    EXPECT_NE(px(tb, 2, 5), pen); // the corner itself is cut away
    EXPECT_NE(px(tb, 71, 20), pen);
    EXPECT_EQ(px(tb, 72 + 10, 5), pen); // button 2
    // Upward diagonal face: white at the bottom-left, the button colour at the top-right.
    EXPECT_EQ(px(tb, 4, 5 + 2 + 69), QColor(255, 255, 255));
    EXPECT_EQ(px(tb, 2 + 2 + 64, 7), QColor(224, 224, 224));
    // The frame: raised, one ring in the back colour's light and dark halves.
    EXPECT_EQ(px(tb, 300, 0), kFaceLight);
    EXPECT_EQ(px(tb, 300, 81), kFaceDark);
    // Hovered: the hover colour shows as a ring inside the outline.
    move(tb->mainSurface(), QPointF(37, 40));
    EXPECT_EQ(px(tb, 4, 40), QColor(255, 192, 128));
    EXPECT_NE(px(tb, 72 + 2, 40), QColor(255, 192, 128)); // only the hovered button
    // Pressed: a flat face in the button colour.
    press(tb->mainSurface(), QPointF(37, 40));
    EXPECT_EQ(px(tb, 4, 40), QColor(224, 224, 224));
    EXPECT_EQ(px(tb, 4, 75), QColor(224, 224, 224));
}

TEST(ToolbarPaint, ClassicFramesFollowThePixelRules) {
    host::PropertyBag bag = buttonsDesign(3, 40, 30, 10);
    bag.write(QStringLiteral("BorderStyle"), 1);
    bag.write(QStringLiteral("ButtonCaption1"), QString());
    bag.write(QStringLiteral("ButtonCaption2"), QString());
    bag.write(QStringLiteral("ButtonPressed2"), true);
    bag.write(QStringLiteral("Button_Type3"), 1);
    bag.write(QStringLiteral("ButtonsSeperatorWidth"), 10);
    Hosted h = makeToolBar(bag, 300);
    GradToolBar* tb = h.bar;
    // Look 3 (two rings): outer top/left in the colour, right/bottom black; inner light and dark.
    EXPECT_EQ(px(tb, 20, 5), kFace);
    EXPECT_EQ(px(tb, 2, 20), kFace);
    EXPECT_EQ(px(tb, 41, 20), QColor(0, 0, 0));
    EXPECT_EQ(px(tb, 20, 34), QColor(0, 0, 0));
    EXPECT_EQ(px(tb, 20, 6), kFaceLight);
    EXPECT_EQ(px(tb, 40, 20), kFaceDark);
    // Button 2 is drawn pressed: black outside on the top and left, dark inside.
    EXPECT_EQ(px(tb, 60, 5), QColor(0, 0, 0));
    EXPECT_EQ(px(tb, 60, 6), kFaceDark);
    EXPECT_EQ(px(tb, 81, 20), kFace);
    // The separator: a dark and a light line in its middle, ending 4 pixels above the row's end.
    const int x = clng(10 / 2.0 + 82);
    EXPECT_EQ(px(tb, x, 5 + 2), kFaceDark);
    EXPECT_EQ(px(tb, x + 1, 5 + 2), kFaceLight);
    EXPECT_EQ(px(tb, x, 5 + 30 - 5), kFaceDark);
    EXPECT_EQ(px(tb, x, 5 + 30 - 4), kFace);
    tb->setShowSeperator(false);
    EXPECT_EQ(px(tb, x, 5 + 2), kFace);

    // Look 0 draws nothing for a button that is neither hovered nor pressed.
    tb->setButtonsMode(Style_Flat); // no border: buttons from (0, 0)
    EXPECT_EQ(px(tb, 0, 0), kFace);
    EXPECT_EQ(px(tb, 39, 29), kFace);
    move(tb->mainSurface(), QPointF(20, 15));
    EXPECT_EQ(px(tb, 0, 0), kFaceLight);
    EXPECT_EQ(px(tb, 39, 29), kFaceDark);
}

TEST(ToolbarPaint, ChevronButtonMarkerAndBackground) {
    host::PropertyBag bag = buttonsDesign(6, 40, 30, 10);
    bag.write(QStringLiteral("ShowChevron"), true);
    Hosted h = makeToolBar(bag, 150);
    GradToolBar* tb = h.bar;
    ASSERT_FALSE(tb->chevronList().empty());
    // The chevron button: 10 pixels wide at the right end of the last row, framed as a button.
    const int L = clng(150 - 12.0);
    EXPECT_EQ(px(tb, L + 5, 0), kFace);
    EXPECT_EQ(px(tb, L + 5, 1), kFaceLight);
    EXPECT_EQ(px(tb, L + 9, 15), QColor(0, 0, 0));
    bool glyph = false;
    for (int y = 2; y < 28 && !glyph; ++y)
        for (int x = L + 2; x < L + 8; ++x)
            glyph |= px(tb, x, y) != kFace;
    EXPECT_TRUE(glyph);

    // At design time the current button is marked and every item numbered.
    Hosted design = makeToolBar(buttonsDesign(2, 40, 30, 10), 150, false);
    EXPECT_EQ(px(design.bar, 1, 1), QColor(0, 0, 0));
    EXPECT_EQ(px(design.bar, 2, 2), QColor(255, 255, 255));
    EXPECT_NE(px(design.bar, 41, 1), QColor(0, 0, 0)); // not the current one

    // Background: a tiled picture, or a gradient from BackGradientCol to BackColor.
    QImage tile(3, 3, QImage::Format_RGB32);
    tile.fill(qRgb(10, 200, 30));
    tile.setPixel(0, 0, qRgb(200, 10, 10));
    tb->setButtonCount(1);
    tb->setBackGround(tile);
    EXPECT_EQ(px(tb, 60, 0), QColor(200, 10, 10));
    EXPECT_EQ(px(tb, 61, 1), QColor(10, 200, 30));
    tb->setBackGradient(Fill_Horizontal);
    tb->setBackGradientCol(0x0000FFu);
    EXPECT_EQ(px(tb, 60, 20), px(tb, 60, 5)); // horizontal: columns are even
    EXPECT_NE(px(tb, 60, 20), px(tb, 120, 20));
}

TEST(ToolbarPaint, MainWindowToolBarComesFromItsStoredDesign) {
    registerControls();
    QWidget form;
    const host::FormLoadResult r =
        host::FormLoader::load(&form, QStringLiteral(TORVANE_RESOURCES_DIR "/toolbar/GradToolBar1.json"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.unknownClasses.isEmpty());
    auto* tb = form.findChild<GradToolBar*>(QStringLiteral("GradToolBar1"));
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->geometry(), QRect(8, 24, 971, 82));
    EXPECT_EQ(tb->buttonCount(), 11);
    EXPECT_EQ(tb->button(11).caption, QStringLiteral("Busqueda"));
    ASSERT_NE(form.findChild<QWidget*>(QStringLiteral("picMain")), nullptr);
    QList<int> clicks;
    QObject::connect(tb, &GradToolBar::Click, [&](int i) { clicks << i; });
    form.show();
    move(tb->mainSurface(), QPointF(2 + 70 * 8 + 30, 40));
    click(tb->mainSurface(), QPointF(2 + 70 * 8 + 30, 40));
    EXPECT_EQ(clicks, QList<int>{9});
}
