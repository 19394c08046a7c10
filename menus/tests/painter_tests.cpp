// Measuring and painting items: the geometry of the worked example (item height 23, picture box
// 16, text item height 20), mirrored items, separators, bar items and the bar shadow.

#include "TestApp.h"

#include "menus/ItemPainter.h"
#include "menus/MenuItems.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace qkmenu;
using host::OleColor;

namespace {

// A look whose every colour is distinct, so each region can be told by its colour.
LookState testLook() {
    LookState l;
    l.selBorderColor = 0x000001u;
    l.selBackColor = 0x101010u;
    l.selForeColor = 0x202020u;
    l.checkSelBackColor = 0x303030u;
    l.borderColor = 0x00AA00u;
    l.marginColor = 0xAA0000u;
    l.foreColor = 0x0000AAu;
    l.checkBackColor = 0x404040u;
    l.checkMarkColor = 0x505050u;
    l.disabledBorderColor = 0x606060u;
    l.disabledBackColor = 0x707070u;
    l.grayTextColor = 0x808080u;
    l.menuBarColor = 0x909090u;
    l.menuBackColor = 0xFFFFFFu;
    l.gradientColor1 = 0x00FFFFu;
    l.gradientColor2 = 0xFFFF00u;
    // The height also sets the horizontal layout: the margin is H + 3 = 26 columns wide, and texts
    // and separators start at H + 10 = 33.
    l.itemHeight = 23;
    l.textItemHeight = 20;
    l.frameWidth = 3;
    return l;
}

// Paints one item at a time into the shared dc and lets tests read pixels back. Every call of
// paint starts the surface anew, and the references it returns all name the same dc, so pixels of
// one item must be read before the next is painted.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        SystemProbe::override(test::classicDesktop());
        look = testLook();
    }
    void TearDown() override { SystemProbe::reset(); }

    // The input is taken by value, so setting its look pointer leaves the caller's copy unchanged
    // and one input can be altered and painted again.
    MemDC& paint(ItemPaintInput in, bool bar = false) {
        in.look = &look;
        // The spare three columns and one row show what is painted past the item's rectangle;
        // BarItemsInBothLooks reads column 61 of an item 60 wide.
        dc.init(in.rc.right + 3, in.rc.bottom + 1);
        // A colour that no field of testLook holds, so a pixel the painter missed matches none of
        // the expected ones.
        dc.cls(0x123456u);
        dc.setBackStyle(MemDC::Transparent);
        if (bar)
            paintBarItem(dc, in);
        else
            paintPopupItem(dc, in);
        return dc;
    }

    static ItemPaintInput item(quint32 state = 0, quint32 type = 0) {
        ItemPaintInput in;
        in.rc = {0, 0, 150, 23};
        in.state = state;
        in.type = type;
        return in;
    }

    LookState look;
    MemDC dc;
};

} // namespace

TEST_F(PainterTest, PopupItemRegions) {
    MemDC& d = paint(item(MF_POPUP));
    // With H = 23 the margin fills columns 0 to 25 and the menu background columns 26 to 148.
    // Column 149 is the popup's right border, which the item draws itself.
    EXPECT_EQ(d.getPixel(0, 0), look.marginColor);
    EXPECT_EQ(d.getPixel(25, 12), look.marginColor);
    EXPECT_EQ(d.getPixel(26, 12), look.menuBackColor);
    EXPECT_EQ(d.getPixel(148, 12), look.menuBackColor);
    EXPECT_EQ(d.getPixel(149, 12), look.borderColor);
    EXPECT_EQ(d.getPixel(0, 22), look.marginColor); // not the last item: the margin runs to the bottom
    // The arrow: columns 136 to 139, tip at (139, 11), base from row 8 to 14.
    EXPECT_EQ(d.getPixel(139, 11), look.foreColor);
    // Each column toward the tip loses one pixel at both ends: 7 pixels in column 136, then 5, 3
    // and 1 in column 139.
    EXPECT_EQ(d.getPixel(136, 8), look.foreColor);
    EXPECT_EQ(d.getPixel(136, 14), look.foreColor);
    EXPECT_EQ(d.getPixel(136, 15), look.menuBackColor);
    EXPECT_EQ(d.getPixel(135, 11), look.menuBackColor);
    EXPECT_EQ(d.getPixel(140, 11), look.menuBackColor);
    EXPECT_EQ(d.getPixel(139, 10), look.menuBackColor);
}

TEST_F(PainterTest, LastItemAndMenu2003Margin) {
    ItemPaintInput in = item();
    in.lastItem = true;
    // The margin stops one row above the bottom of the last item, which leaves row 22 in the
    // background colour; other items carry it through so that the margin runs on without a gap.
    EXPECT_EQ(paint(in).getPixel(0, 22), look.menuBackColor);
    in.menuLook = Menu2003;
    MemDC& d = paint(in);
    // The gradient runs from left to right, so column 0 has the pure first colour and column 25 is
    // already mixed.
    EXPECT_EQ(d.getPixel(0, 5), look.gradientColor1);
    EXPECT_NE(d.getPixel(25, 5), look.gradientColor1); // shades toward the second colour
}

TEST_F(PainterTest, SelectionAndCheckBox) {
    ItemPaintInput in = item(MF_CHECKED);
    in.selected = true;
    MemDC& d = paint(in);
    // Selection box (1, 0, 148, 22) spanning the margin.
    EXPECT_EQ(d.getPixel(1, 0), look.selBorderColor);
    // Limits are exclusive, so (1, 0, 148, 22) ends at pixel (147, 21) and row 22 keeps the margin
    // colour.
    EXPECT_EQ(d.getPixel(147, 21), look.selBorderColor);
    EXPECT_EQ(d.getPixel(2, 1), look.selBackColor);
    EXPECT_EQ(d.getPixel(0, 0), look.marginColor);
    EXPECT_EQ(d.getPixel(1, 22), look.marginColor);
    // Check box (3, 1, 23, 21), filled for a selected item, and the mark in columns 9 to 15.
    EXPECT_EQ(d.getPixel(3, 1), look.selBorderColor);
    EXPECT_EQ(d.getPixel(22, 20), look.selBorderColor);
    EXPECT_EQ(d.getPixel(4, 2), look.checkSelBackColor);
    // The mark is two pixels high in each column. It falls from row 10 in column 9 to row 12 in
    // column 11, then climbs to row 8 in column 15.
    for (const QPoint p : {QPoint(9, 10), QPoint(9, 11), QPoint(11, 12), QPoint(11, 13), QPoint(12, 11),
                           QPoint(15, 8), QPoint(15, 9)})
        EXPECT_EQ(d.getPixel(p.x(), p.y()), look.checkMarkColor) << p.x() << "," << p.y();
    EXPECT_EQ(d.getPixel(16, 8), look.checkSelBackColor);
    EXPECT_EQ(d.getPixel(9, 9), look.checkSelBackColor);
}

TEST_F(PainterTest, DisabledItemsAndSelectDisabled) {
    ItemPaintInput in = item(MF_GRAYED | MF_DISABLED | MF_CHECKED);
    in.selected = true;
    MemDC& d = paint(in);
    EXPECT_EQ(d.getPixel(1, 0), look.disabledBorderColor);
    EXPECT_EQ(d.getPixel(3, 1), look.disabledBorderColor);
    EXPECT_EQ(d.getPixel(4, 2), look.disabledBackColor);
    // The item stays selected and only this switch changes, so the missing box comes from the
    // switch and not from the state.
    in.selectDisabled = false;
    MemDC& e = paint(in);
    EXPECT_EQ(e.getPixel(1, 0), look.marginColor); // no selection box
    EXPECT_EQ(e.getPixel(40, 0), look.menuBackColor);
}

TEST_F(PainterTest, PictureVariantPlacementAndNoCheckMark) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    // Black differs from the magenta mask, so all 16 x 16 pixels are drawn. The input holds only a
    // pointer, so the entry must outlive the paint call.
    PictureEntry entry{Picture::fromBitmap(img), 0xFF00FFu, QStringLiteral("#x")};
    ItemPaintInput in = item(MF_CHECKED);
    in.picture = &entry;
    MemDC& d = paint(in);
    // The checked variant sits at (4, 2) with the picture one pixel in: black from (5, 3).
    EXPECT_EQ(d.getPixel(5, 3), 0u);
    // The far corner of the picture: 5 + 15 = 20 and 3 + 15 = 18.
    EXPECT_EQ(d.getPixel(20, 18), 0u);
    EXPECT_EQ(d.getPixel(4, 2), look.checkBackColor); // the variant's magenta border leaves the box
    EXPECT_EQ(d.getPixel(3, 1), look.selBorderColor);
}

TEST_F(PainterTest, MirroredItem) {
    ItemPaintInput in = item(MF_POPUP | MF_CHECKED, MFT_RIGHTJUSTIFY);
    MemDC& d = paint(in);
    // The margin moves to the right side and starts at R - H - 4 = 150 - 27 = 123.
    EXPECT_EQ(d.getPixel(123, 12), look.marginColor);
    EXPECT_EQ(d.getPixel(122, 12), look.menuBackColor);
    EXPECT_EQ(d.getPixel(126, 1), look.selBorderColor); // check box (126, 1, 146, 21)
    EXPECT_EQ(d.getPixel(145, 20), look.selBorderColor);
    // The mark is moved but not flipped: its low left end goes from column 9 to 133 and its high
    // right end from 15 to 139, both by 124.
    EXPECT_EQ(d.getPixel(133, 10), look.checkMarkColor); // mark columns 133 to 139
    EXPECT_EQ(d.getPixel(139, 8), look.checkMarkColor);
    // Unlike the mark, the arrow is flipped. Column x becomes R - x, so the tip goes from 139 to
    // 150 - 139 = 11 and the base from 136 to 14.
    EXPECT_EQ(d.getPixel(11, 11), look.foreColor); // arrow tip, pointing left
    EXPECT_EQ(d.getPixel(14, 8), look.foreColor);
    EXPECT_EQ(d.getPixel(10, 11), look.menuBackColor);
}

TEST_F(PainterTest, SeparatorLine) {
    ItemPaintInput in = item(0, MFT_SEPARATOR);
    // A separator is two rows high, as measureItem reports: the line fills row 0 from L + H + 10 =
    // 33 to the right edge, and row 1 stays background.
    in.rc = {0, 0, 150, 2};
    MemDC& d = paint(in);
    EXPECT_EQ(d.getPixel(33, 0), look.borderColor);
    EXPECT_EQ(d.getPixel(149, 0), look.borderColor);
    EXPECT_EQ(d.getPixel(32, 0), look.menuBackColor);
    EXPECT_EQ(d.getPixel(40, 1), look.menuBackColor);
}

TEST_F(PainterTest, BarItemsInBothLooks) {
    ItemPaintInput in;
    in.rc = {0, 0, 60, 23};
    in.hot = true;
    MemDC& hot = paint(in, true);
    EXPECT_EQ(hot.getPixel(0, 0), look.selBorderColor);
    EXPECT_EQ(hot.getPixel(1, 1), look.selBackColor);
    // Column 61 lies past the item, and the painter fills it with the bar colour too.
    EXPECT_EQ(hot.getPixel(61, 5), look.menuBarColor);
    in.hot = false;
    in.selected = true;
    MemDC& sel = paint(in, true);
    // An open item takes the popup's border and margin colours instead of the highlight, so it
    // looks joined to the popup under it. Menu2003 uses the selection border and the gradient.
    EXPECT_EQ(sel.getPixel(0, 0), look.borderColor);
    EXPECT_EQ(sel.getPixel(1, 1), look.marginColor);
    in.menuLook = Menu2003;
    MemDC& o3 = paint(in, true);
    EXPECT_EQ(o3.getPixel(0, 0), look.selBorderColor);
    EXPECT_EQ(o3.getPixel(5, 1), look.gradientColor1);
    // The item is still marked as selected here; the grayed state wins and leaves the plain bar.
    in.state = MF_GRAYED | MF_DISABLED;
    MemDC& gray = paint(in, true);
    EXPECT_EQ(gray.getPixel(0, 0), look.menuBarColor); // no highlight box
}

TEST_F(PainterTest, BarShadowDarkensWhatLiesThere) {
    for (bool plain : {false, true}) {
        QImage img(70, 23, QImage::Format_ARGB32);
        img.fill(qRgb(200, 200, 200));
        {
            // The inner block ends the painter before the pixels are read, since a QImage should
            // not be accessed while a QPainter is active on it.
            QPainter p(&img);
            paintBarShadow(p, {0, 0, 60, 23}, plain);
        }
        if (plain) {
            // The plain shadow is opaque and covers columns 60 and 61 only.
            EXPECT_EQ(img.pixel(60, 3), host::toQColor(host::systemColorRgb(host::ButtonShadow)).rgb());
            EXPECT_EQ(img.pixel(62, 3), qRgb(200, 200, 200));
            continue;
        }
        // Black at weights 64, 43 and 21 over grey 200 leaves 149, 166 and 183 after integer
        // division. The weights match those of the popup's own shadow, and the tolerance of 1
        // allows for a different rounding.
        const int expected[] = {200 * (255 - 64) / 255, 200 * (255 - 43) / 255, 200 * (255 - 21) / 255};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(qRed(img.pixel(60 + i, 10)), expected[i], 1) << i;
        EXPECT_EQ(img.pixel(60, 2), qRgb(200, 200, 200));
        EXPECT_EQ(img.pixel(63, 10), qRgb(200, 200, 200));
    }
}

TEST_F(PainterTest, Measuring) {
    const host::OleFont font{QStringLiteral("Tahoma"), 8.25};
    MemDC m;
    m.init();
    m.setFont(font);
    const ItemSize sep = measureItem(QString(), MFT_SEPARATOR, false, 23, font);
    EXPECT_EQ(sep.height, 2);
    // Popup items add 2 * H + 8 = 54 for the margin on one side and the arrow room on the other. A
    // separator has no text, so 54 is its whole width.
    EXPECT_EQ(sep.width, 2 * 23 + 8);
    const ItemSize bar = measureItem(QStringLiteral("&Archivo"), 0, true, 23, font);
    // The ampersand is not measured, and a bar item adds only 2 to its text.
    EXPECT_EQ(bar.width, m.textWidth(QStringLiteral("Archivo")) + 2);
    EXPECT_EQ(bar.height, 23);
    const ItemSize withKey = measureItem(QStringLiteral("&Abrir...\tCtrl+A"), 0, false, 23, font);
    // The tab before the shortcut counts as one space in the width.
    EXPECT_EQ(withKey.width, m.textWidth(QStringLiteral("Abrir... Ctrl+A")) + 2 * 23 + 8);
}

TEST_F(PainterTest, TextsSitBetweenTheMarginAndTheArrowRoom) {
    // The columns that carry ink of the texts (the text area holds nothing else here).
    auto inkColumns = [this](const ItemPaintInput& in, int from, int to) {
        MemDC& d = paint(in);
        QVector<int> cols;
        // A column counts once, at its first pixel that is not background, so the list is in
        // ascending order. The caller must choose a range without margin or border, since those
        // would count as ink.
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < 22; ++y) {
                if (d.getPixel(x, y) != look.menuBackColor) {
                    cols << x;
                    break;
                }
            }
        }
        return cols;
    };
    ItemPaintInput in = item();
    in.caption = QStringLiteral("&Abrir...\tCtrl+O");
    // Starts after the margin, which ends at column 25, and stops before the border in column 149.
    const QVector<int> cols = inkColumns(in, 26, 149);
    ASSERT_FALSE(cols.isEmpty());
    EXPECT_GE(cols.first(), 33); // text0 from L + H + 10
    // The one or two columns of slack here and below allow for the blank edge that a glyph may
    // carry.
    EXPECT_LE(cols.first(), 34);
    EXPECT_LE(cols.last(), 126); // the shortcut ends at R - H
    EXPECT_GE(cols.last(), 124);

    // The mnemonic marker becomes an underline: more ink than the plain caption.
    ItemPaintInput plain = item();
    plain.caption = QStringLiteral("Abrir...\tCtrl+O");
    MemDC& a = paint(in);
    // Counted before the second paint, because a and b are the same surface.
    int inkWith = 0;
    for (int x = 26; x < 60; ++x)
        for (int y = 0; y < 22; ++y)
            inkWith += a.getPixel(x, y) != look.menuBackColor;
    MemDC& b = paint(plain);
    int inkWithout = 0;
    for (int x = 26; x < 60; ++x)
        for (int y = 0; y < 22; ++y)
            inkWithout += b.getPixel(x, y) != look.menuBackColor;
    EXPECT_GT(inkWith, inkWithout);

    // Mirrored: text0 ends at R - H - 11, the shortcut starts at L + H.
    in.type = MFT_RIGHTJUSTIFY;
    // The mirrored margin starts at column 123, so the range ends there. The limits become 150 -
    // 23 - 11 = 116, exclusive, for the caption and 23 for the shortcut.
    const QVector<int> mirrored = inkColumns(in, 0, 123);
    ASSERT_FALSE(mirrored.isEmpty());
    EXPECT_GE(mirrored.first(), 23);
    EXPECT_LE(mirrored.first(), 24);
    EXPECT_LE(mirrored.last(), 115);
    EXPECT_GE(mirrored.last(), 113);
}
