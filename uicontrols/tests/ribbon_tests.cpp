// The ribbon: its tables and their capacities, the theme colours and pictures, the layout of tabs,
// categories and buttons, hover highlighting and the click events.

#include "TestSupport.h"

#include "host/PropertyBag.h"
#include "uicontrols/ribbon/RibbonArtwork.h"
#include "uicontrols/ribbon/RibbonBar.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using uicontrols::RibbonBar;

namespace {

QList<QImage> pictures(int count, QSize size = {32, 32}) {
    QList<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage img(size, QImage::Format_ARGB32);
        // The red part changes with the index, so neighbouring pictures in the list differ.
        img.fill(QColor(10 * i % 255, 80, 120));
        list << img;
    }
    return list;
}

// Base classes are constructed before members. Deriving from this creates the application before
// the ribbon widget member, which could not be constructed without it.
struct AppFirst {
    AppFirst() { uitest::app(); }
};

// A themed ribbon with three pictures, ready for tables to be filled. Adding rows does not lay
// them out: a test has to call refresh() before it asks for places or moves the mouse.
struct Ribbon : AppFirst {
    Ribbon() {
        bar.resize(900, 116);
        bar.setTheme(1);
        bar.setImageList(pictures(3));
    }
    // The caption is taken by value because addTab writes the one-line form back into its
    // argument. A failed ASSERT here leaves only this helper, and the test itself goes on.
    void tab(const QString& id, QString caption) { ASSERT_EQ(bar.addTab(id, caption), 0); }
    void cat(const QString& id, const QString& tab, QString caption, bool dlg = false) {
        ASSERT_EQ(bar.addCat(id, tab, caption, dlg), 0);
    }
    void button(const QString& id, const QString& cat, QString caption, bool more = false, QString tip = {}) {
        // Picture index 1 is the first of the three set in the constructor, so this call has a
        // valid picture.
        ASSERT_EQ(bar.addButton(id, cat, caption, 1, more, tip), 0);
    }
    [[nodiscard]] bool shown(const char* set, int i) const {
        const auto* p = bar.piece(QString::fromLatin1(set), i);
        // A piece that was not created counts as not shown, so tests may ask about members beyond
        // the ones laid out.
        return p && p->visible;
    }
    [[nodiscard]] QRectF place(const char* set, int i) const {
        const auto* p = bar.piece(QString::fromLatin1(set), i);
        // Places are in twips, 15 to the pixel, while the mouse helpers work with pixel positions
        // from centreOf. A missing piece gives an empty rectangle.
        return p ? p->place : QRectF();
    }
    void moveTo(const char* set, int i) {
        // No button is held, so this is a plain hover and not a drag.
        uitest::move(&bar, bar.centreOf(QString::fromLatin1(set), i), Qt::NoButton);
    }
    void click(const char* set, int i) {
        // The position is taken once, before the press, so press and release hit the same point
        // even if the press changes which pieces are visible.
        const QPoint at = bar.centreOf(QString::fromLatin1(set), i);
        uitest::press(&bar, at);
        uitest::release(&bar, at);
    }
    RibbonBar bar;
};

} // namespace

TEST(Ribbon, TablesStoreCaptionsOnOneLineAndFirstTabBecomesCurrent) {
    Ribbon r;
    QString empty;
    QString idless = QStringLiteral("sin id");
    ASSERT_EQ(r.bar.addTab(QString(), idless), 0);
    // A tab without an id takes row 0 but does not become current. The next tab, in row 1, is the
    // first with an id and is selected; later tabs leave that choice alone.
    EXPECT_TRUE(r.bar.currentTab().isEmpty());
    QString caption = QStringLiteral("A\r\nB");
    ASSERT_EQ(r.bar.addTab(QStringLiteral("1"), caption), 0);
    EXPECT_EQ(caption, QStringLiteral("A B")); // written back to the caller
    EXPECT_EQ(r.bar.tabTable()[1].Caption, QStringLiteral("A B"));
    EXPECT_EQ(r.bar.currentTab(), QStringLiteral("1"));
    QString second = QStringLiteral("Dos");
    ASSERT_EQ(r.bar.addTab(QStringLiteral("2"), second), 0);
    EXPECT_EQ(r.bar.currentTab(), QStringLiteral("1"));

    // Buttons keep the two-line caption; an empty tool tip becomes the one-line caption.
    QString two = QStringLiteral("A\r\nB"), tip;
    ASSERT_EQ(r.bar.addButton("b1", "c", two, 1, false, tip), 0);
    EXPECT_EQ(r.bar.buttonTable()[0].Caption, QStringLiteral("A\r\nB"));
    EXPECT_EQ(r.bar.buttonTable()[0].ToolTip, QStringLiteral("A B"));
    // The table keeps the line break because the button draws two lines, yet the caller's string
    // is flattened. A caller that reuses the variable gets "A B".
    EXPECT_EQ(two, QStringLiteral("A B"));
    QString mail = QStringLiteral("Mail"), tip2;
    ASSERT_EQ(r.bar.addButton("b2", "c", mail, 1, false, tip2), 0);
    EXPECT_EQ(r.bar.buttonTable()[1].ToolTip, QStringLiteral("Mail"));
    QString tip3 = QStringLiteral("x\r\ny");
    ASSERT_EQ(r.bar.addButton("b3", "c", empty, 1, false, tip3), 0);
    // A tool tip that is given is kept and flattened too; only an empty one is replaced by the
    // caption.
    EXPECT_EQ(r.bar.buttonTable()[2].ToolTip, QStringLiteral("x y"));
    EXPECT_TRUE(r.bar.buttonTable()[2].Caption.isEmpty());
}

TEST(Ribbon, FullTablesRefuseWithError9AndKeepTheirCounts) {
    Ribbon r;
    for (int i = 0; i < RibbonBar::kMaxTabs; ++i)
        r.tab(QString::number(i), QStringLiteral("t"));
    QString c = QStringLiteral("x");
    // The table is full after 31 rows. The call returns the error and adds nothing, so the count
    // below must not move.
    EXPECT_EQ(r.bar.addTab(QStringLiteral("x"), c), 9);
    EXPECT_EQ(r.bar.tabCount(), 31);
    for (int i = 0; i < RibbonBar::kMaxCats; ++i)
        r.cat(QString::number(i), QStringLiteral("0"), QStringLiteral("c"));
    EXPECT_EQ(r.bar.addCat(QStringLiteral("x"), QStringLiteral("0"), c, false), 9);
    EXPECT_EQ(r.bar.catCount(), 31);
    for (int i = 0; i < RibbonBar::kMaxButtons; ++i)
        r.button(QString::number(i), QStringLiteral("0"), QStringLiteral("b"));
    QString t;
    // Buttons have their own larger limit of 91, counted over the whole table and not for each
    // category.
    EXPECT_EQ(r.bar.addButton(QStringLiteral("x"), QStringLiteral("0"), c, 1, false, t), 9);
    EXPECT_EQ(r.bar.buttonCount(), 91);
}

TEST(Ribbon, MissingImageListOrBadIndexIsReportedAfterTheButtonCounts) {
    Ribbon r;
    r.bar.clearImageList();
    QString cap = QStringLiteral("B"), tip;
    // The row is added before its picture is looked up, so the failed call still leaves a button
    // in the table. The fields set after the picture keep their defaults: More was passed as true
    // but reads false below.
    EXPECT_EQ(r.bar.addButton("1", "c", cap, 1, true, tip), uicontrols::RibbonObjectNotSet);
    EXPECT_EQ(r.bar.buttonCount(), 1);
    EXPECT_TRUE(r.bar.buttonTable()[0].Picture.isNull());
    EXPECT_FALSE(r.bar.buttonTable()[0].More);
    r.bar.setImageList(pictures(2));
    // Picture indexes start at 1. With two pictures, 3 is past the end and 0 is before the start,
    // while 2 is the last valid one. Both failures still use up a row, which gives the count of 3.
    EXPECT_EQ(r.bar.addButton("2", "c", cap, 3, false, tip), uicontrols::RibbonBadImageIndex);
    EXPECT_EQ(r.bar.addButton("3", "c", cap, 0, false, tip), uicontrols::RibbonBadImageIndex);
    EXPECT_EQ(r.bar.buttonCount(), 3);
    EXPECT_EQ(r.bar.addButton("4", "c", cap, 2, false, tip), 0);
    EXPECT_FALSE(r.bar.buttonTable()[3].Picture.isNull());
}

TEST(Ribbon, ThemesSetColoursPicturesAndPersistence) {
    Ribbon r;
    struct Case {
        int written, stored;
        host::OleColor back, fore, tab, selected;
    };
    // Themes outside 0 to 2 are stored as 0, so 5 and -1 must give the same colours as 0. In theme
    // 0 the selected tab has its own text colour; in the other two it shares the tab colour.
    for (const Case& c :
         {Case{1, 1, 0xDAB08E, 0x8B4215, 0x8B4215, 0x8B4215}, Case{0, 0, 0x464646, 0xFFFFFF, 0xFFFFFF, 0x0},
          Case{2, 2, 0xDDD4D0, 0x6A625C, 0x6A625C, 0x6A625C}, Case{5, 0, 0x464646, 0xFFFFFF, 0xFFFFFF, 0x0},
          Case{-1, 0, 0x464646, 0xFFFFFF, 0xFFFFFF, 0x0}}) {
        r.bar.setTheme(c.written);
        EXPECT_EQ(r.bar.theme(), c.stored) << c.written;
        EXPECT_EQ(r.bar.backColor(), c.back) << c.written;
        EXPECT_EQ(r.bar.foreColor(), c.fore) << c.written;
        EXPECT_EQ(r.bar.tabForeColor(), c.tab) << c.written;
        EXPECT_EQ(r.bar.selectedTabForeColor(), c.selected) << c.written;
        // Natural pieces take their picture's size.
        EXPECT_EQ(r.place("Tab_left", 0).size(), QSizeF(150, 360));
        EXPECT_EQ(r.place("Cat_Dlg", 0).size(), QSizeF(225, 210));
        EXPECT_EQ(r.place("Glip_off", 0).size(), QSizeF(75, 60));
        EXPECT_EQ(r.place("Cat_Right_off", 0).size(), QSizeF(75, 1335));
    }
    r.bar.setTheme(2);
    EXPECT_EQ(r.bar.loadBackground().size(), QSize(1, 1));
    r.bar.setTheme(1);
    EXPECT_EQ(r.bar.loadBackground().size(), QSize(499, 157));
    EXPECT_EQ(r.bar.height(), 116); // 1740 twips whatever the host asks
    for (int theme = 0; theme < 3; ++theme)
        for (int id = 101; id <= 141; ++id) {
            // Picture numbers 104 to 117 belong to no theme and must give a null image, and all
            // others in the range must exist in all three themes.
            const bool used = id <= 103 || id >= 118;
            EXPECT_EQ(uicontrols::ribbonThemePicture(theme, id).isNull(), !used) << theme << " " << id;
        }

    host::PropertyBag bag;
    r.bar.setButtonCenter(true);
    r.bar.writeProperties(bag);
    EXPECT_EQ(bag.readInt(QStringLiteral("Theme"), 0), 1);
    EXPECT_TRUE(bag.readBool(QStringLiteral("ButtonCenter"), false));
    EXPECT_EQ(bag.readColor(QStringLiteral("BackColor"), 0), 0xDAB08Eu);
    host::PropertyBag stored;
    // The key is written in lower case here but is still found when the ribbon reads its theme.
    stored.write(QStringLiteral("theme"), 2);
    RibbonBar loaded; // an instance read from a stored design
    loaded.readProperties(stored, host::Ambient{});
    EXPECT_EQ(loaded.theme(), 2);
    // Reading only stores the number. The colour stays at its default and not at theme 2's
    // 0xDDD4D0 until setTheme is called, so a host that loads a design must not expect the theme's
    // colours from the number alone.
    EXPECT_EQ(loaded.backColor(), 0x404040u); // the theme is not applied by loading
}

TEST(Ribbon, TabsLieSideBySideAndOnlyTheFirstLooksSelected) {
    Ribbon r;
    r.tab("1", "Editor de Texto");
    r.tab("2", "Plantillas");
    r.bar.refresh();
    // The caption width depends on the font, so the places are checked relative to it and not as
    // fixed numbers.
    const double w = r.place("Tab_caption", 0).width();
    EXPECT_EQ(r.place("Tab_left", 0).left(), 90);
    // The left edge is 150 wide, so the caption starts at 90 + 150 = 240. The right edge follows
    // at 240 + w and is 150 wide too, which puts the next tab at 390 + w. The mouse area spans all
    // three parts: 150 + w + 150.
    EXPECT_EQ(r.place("Tab_caption", 0).left(), 240);
    EXPECT_EQ(r.place("Tab_caption", 0).top(), 60);
    EXPECT_EQ(r.place("Tab_right", 0).left(), 240 + w);
    EXPECT_EQ(r.place("Tab_left", 1).left(), 390 + w);
    EXPECT_EQ(r.place("TabMouse", 0).width(), 300 + w);
    EXPECT_TRUE(r.shown("Tab_center", 0));
    EXPECT_FALSE(r.shown("Tab_center", 1));
    EXPECT_TRUE(r.shown("Tab_caption", 1));
    EXPECT_TRUE(r.shown("TabMouse", 1));
    // A second refresh builds the same members in the same places.
    const QRectF before = r.place("Tab_right", 1);
    r.bar.refresh();
    EXPECT_EQ(r.place("Tab_right", 1), before);
    // The highest member is still 1, so refreshing reuses the pieces and does not append new ones.
    EXPECT_EQ(r.bar.highestMember(QStringLiteral("Tab_left")), 1);
}

TEST(Ribbon, CategoriesAndButtonsAreLaidOutFromTheirTables) {
    Ribbon r;
    r.tab("1", "Uno");
    r.cat("a", "1", "Primera", true);
    r.cat("b", "1", "x");
    // There is no tab "9". This row sits between used ones to show that members are numbered by
    // what is laid out and not by table row: "empty" is row 3 but member 2.
    r.cat("orphan", "9", "nunca");
    r.cat("empty", "1", "   Sola   ", true);
    r.button("1", "a", "Uno");
    r.button("2", "a", "Dos", true);
    r.button("3", "b", "Tres");
    r.button("4", "b", "Cuatro");
    r.button("5", "b", "A\r\nB");
    r.bar.refresh();

    // Three categories of tab "1"; the orphan is never shown.
    EXPECT_EQ(r.bar.highestMember(QStringLiteral("CatMouse")), 2);
    EXPECT_EQ(r.place("Cat_Left_off", 0).left(), 120);
    EXPECT_EQ(r.place("Cat_Left_off", 0).top(), 360);
    EXPECT_EQ(r.place("Cat_Caption", 0).top(), 1400);
    // Neighbouring categories touch: the next one starts where the 75 twip right edge of the
    // previous one ends.
    EXPECT_EQ(r.place("Cat_Left_off", 1).left(), r.place("Cat_Right_off", 0).left() + 75);
    // Buttons 1-2 in category 0, 3-5 in category 1; tags name the category member.
    EXPECT_EQ(r.bar.highestMember(QStringLiteral("ButMouse")), 5);
    for (int k : {1, 2})
        EXPECT_EQ(r.bar.piece("Button_center", k)->tag, QStringLiteral("0"));
    for (int k : {3, 4, 5})
        EXPECT_EQ(r.bar.piece("Button_center", k)->tag, QStringLiteral("1"));
    // The tag of a mouse area names the button member itself, while the tag of the frame behind it
    // names the category. Hover needs both links to light up the button and its category.
    EXPECT_EQ(r.bar.piece("ButMouse", 4)->tag, QStringLiteral("4"));
    EXPECT_EQ(r.place("ButMouse", 1).left(), r.place("Cat_Center_off", 0).left());
    EXPECT_EQ(r.place("ButMouse", 2).left(), r.place("ButMouse", 1).right() + 30);
    EXPECT_EQ(r.place("ButMouse", 1).top(), 420);
    // The buttons start at 420, so without centring the icon sits a fixed 90 twips below the top.
    EXPECT_EQ(r.place("Button_Icon", 1).top(), 510); // ButtonCenter false
    EXPECT_TRUE(r.shown("Glip_off", 2));
    EXPECT_FALSE(r.shown("Glip_off", 1));
    EXPECT_FALSE(r.shown("Glip_on", 2));
    // Buttons wider than the caption: the middle takes their width and the caption is centred.
    const QRectF mid = r.place("Cat_Center_off", 1);
    // The width runs from the left of the first button to the right of the last, so the 30 twip
    // gaps between buttons are included but none is added at the ends.
    EXPECT_DOUBLE_EQ(mid.width(), r.place("ButMouse", 5).right() - r.place("ButMouse", 3).left());
    EXPECT_DOUBLE_EQ(r.place("Cat_Caption", 1).center().x(), mid.center().x());
    // A category without buttons: caption plus launcher; the glyph sits in the frame's corner.
    const QRectF lone = r.place("Cat_Center_off", 2);
    // The launcher is 225 wide and has to fit beside the caption, so it is added to the caption's
    // width.
    EXPECT_DOUBLE_EQ(lone.width(), r.place("Cat_Caption", 2).width() + 225);
    EXPECT_DOUBLE_EQ(r.place("Cat_Dlg", 2).left(), r.place("Cat_Right_off", 2).left() - 225 + 15);
    // The frame starts at 360 and is 1335 high, so it ends at 1695. Taking off the launcher's 210
    // and a margin of 60 gives 1425.
    EXPECT_DOUBLE_EQ(r.place("Cat_Dlg", 2).top(), 360 + 1335 - (210 + 60));
    EXPECT_TRUE(r.shown("Cat_Dlg", 2));
    EXPECT_FALSE(r.shown("Cat_Dlg", 1));
    // A two-line caption is twice as high as a one-line one.
    EXPECT_DOUBLE_EQ(r.place("Button_Caption", 5).height(), 2 * r.place("Button_Caption", 3).height());
    // No frame at rest.
    EXPECT_FALSE(r.shown("Button_center", 1));

    r.bar.setButtonCenter(true);
    r.bar.refresh();
    const QRectF icon = r.place("Button_Icon", 3), cap = r.place("Button_Caption", 3);
    // Buttons are 990 high and start at 420, so the space above the icon must equal the space
    // below the caption.
    EXPECT_DOUBLE_EQ(icon.top() - 420, 990 - (cap.bottom() - 420)); // centred as one block
}

TEST(Ribbon, HoverHighlightsOneTabCategoryAndButton) {
    Ribbon r;
    r.tab("1", "Uno");
    r.tab("2", "Dos");
    r.cat("a", "1", "Primera", true);
    r.cat("b", "1", "Segunda");
    r.button("1", "a", "Uno", true);
    r.button("2", "b", "Dos");
    r.bar.refresh();

    r.moveTo("TabMouse", 0); // the selected tab shows no hover frame
    EXPECT_FALSE(r.shown("Tab_center_over", 0));
    r.moveTo("TabMouse", 1);
    EXPECT_TRUE(r.shown("Tab_center_over", 1));

    r.moveTo("ButMouse", 1);
    // Only one highlight is active at a time: entering a button has to clear the tab left behind,
    // since no separate leave event is sent here.
    EXPECT_FALSE(r.shown("Tab_center_over", 1));
    EXPECT_TRUE(r.shown("Button_center", 1));
    EXPECT_TRUE(r.shown("Glip_on", 1));
    EXPECT_TRUE(r.shown("Cat_Center_on", 0)); // the category that holds the button
    // Hovering a button also lights the launcher of its category, if the category has one.
    EXPECT_TRUE(r.shown("Cat_Dlg_on", 0));
    r.moveTo("ButMouse", 2);
    EXPECT_FALSE(r.shown("Button_center", 1));
    EXPECT_FALSE(r.shown("Glip_on", 1));
    EXPECT_FALSE(r.shown("Cat_Center_on", 0));
    EXPECT_TRUE(r.shown("Cat_Center_on", 1));
    EXPECT_FALSE(r.shown("Glip_on", 2)); // no arrow without More

    // Onto the background strip: every highlight goes.
    uitest::move(&r.bar, QPoint(880, 5), Qt::NoButton);
    EXPECT_FALSE(r.shown("Button_center", 2));
    EXPECT_FALSE(r.shown("Cat_Center_on", 1));

    // The launcher: on, then over once the mouse moves on it.
    r.moveTo("CatMouse", 0);
    EXPECT_TRUE(r.shown("Cat_Dlg_on", 0));
    EXPECT_FALSE(r.shown("Cat_Dlg_over", 0));
    // The launcher changes look in two steps: it lights up when its category is hovered, and only
    // a move on the lit piece brings the "over" look.
    r.moveTo("Cat_Dlg_on", 0);
    EXPECT_TRUE(r.shown("Cat_Dlg_over", 0));
    EXPECT_FALSE(r.shown("Cat_Dlg_on", 1)); // no launcher, never on
}

TEST(Ribbon, ClicksRaiseTheirEvents) {
    Ribbon r;
    r.tab("1", "Uno");
    r.tab("2", "Dos");
    r.cat("a", "1", "Primera", true);
    r.cat("z", "2", "Otra");
    r.button("7", "a", "Mail");
    r.button("8", "z", "Ocho");
    r.bar.refresh();
    QSignalSpy buttons(&r.bar, &RibbonBar::ButtonClick);
    QSignalSpy cats(&r.bar, &RibbonBar::CatClick);
    QSignalSpy tabs(&r.bar, &RibbonBar::TabClick);

    r.click("ButMouse", 1);
    ASSERT_EQ(buttons.size(), 1);
    // The event carries the id from the table, not the member number: button "7" is member 1
    // because it is the first one laid out.
    EXPECT_EQ(buttons[0][0].toString(), QStringLiteral("7"));
    EXPECT_EQ(buttons[0][1].toString(), QStringLiteral("Mail"));
    EXPECT_FALSE(r.shown("Button_center_over", 1)); // pressed frame already gone

    // The right button shows the pressed frame until released, and clicks nothing.
    const QPoint at = r.bar.centreOf(QStringLiteral("ButMouse"), 1);
    uitest::press(&r.bar, at, Qt::RightButton);
    EXPECT_TRUE(r.shown("Button_center_over", 1));
    uitest::release(&r.bar, at, Qt::RightButton);
    EXPECT_FALSE(r.shown("Button_center_over", 1));
    EXPECT_EQ(buttons.size(), 1);

    // A click on the category is nothing; on the launcher in its "over" state, CatClick.
    r.click("CatMouse", 0);
    EXPECT_EQ(cats.size(), 0);
    r.moveTo("Cat_Dlg", 0); // first touch: the launcher in its hovered-category look
    // The lit piece has to be hovered once more before the "over" piece appears, and that is the
    // one that answers a click. Without both moves the click below would raise nothing.
    r.moveTo("Cat_Dlg_on", 0);
    r.click("Cat_Dlg_over", 0);
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats[0][0].toString(), QStringLiteral("a"));
    EXPECT_EQ(cats[0][1].toString(), QStringLiteral("Primera"));

    // A tab click selects it, lays its categories out and then reports it.
    r.bar.setTheme(0);
    r.bar.refresh();
    r.click("TabMouse", 1);
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0][0].toString(), QStringLiteral("2"));
    EXPECT_EQ(r.bar.currentTab(), QStringLiteral("2"));
    EXPECT_TRUE(r.shown("Tab_center", 1));
    EXPECT_FALSE(r.shown("Tab_center", 0));
    EXPECT_EQ(r.bar.piece("Tab_caption", 1)->foreColor, QColor(Qt::black));
    EXPECT_EQ(r.bar.piece("Tab_caption", 0)->foreColor, QColor(Qt::white));
    EXPECT_EQ(r.bar.buttonMember(QStringLiteral("8")), 1);
    // Members exist only for the current tab, so a button of another tab gives -1. Its row stays
    // in the table, and "8" now takes the member number that "7" had.
    EXPECT_EQ(r.bar.buttonMember(QStringLiteral("7")), -1);
    r.click("TabMouse", 1); // the selected tab again: laid out and reported again
    EXPECT_EQ(tabs.size(), 2);

    // A double click raises its event once.
    const QPoint b = r.bar.centreOf(QStringLiteral("ButMouse"), 1);
    const auto before = buttons.size();
    uitest::press(&r.bar, b);
    uitest::release(&r.bar, b);
    EXPECT_EQ(buttons.size(), before + 1);
    // The second press arrives as a double click event and not as a press, so the release after it
    // raises nothing more.
    uitest::mouse(&r.bar, QEvent::MouseButtonDblClick, b);
    uitest::release(&r.bar, b);
    EXPECT_EQ(buttons.size(), before + 1);
}

TEST(Ribbon, NoTabsShowOnlyTheBackground) {
    Ribbon r;
    // The category names a tab that was not added. With no current tab nothing matches it, and
    // refreshing must cope with the empty tab table.
    r.cat("a", "1", "x");
    r.bar.refresh();
    EXPECT_FALSE(r.shown("Cat_Left_off", 0));
    EXPECT_FALSE(r.shown("TabMouse", 0));
    EXPECT_TRUE(r.shown("Barra2", 0));
    // grab() renders the widget without showing it, so this also runs the painting with no tabs or
    // categories laid out.
    const QImage shot = r.bar.grab().toImage();
    EXPECT_EQ(shot.height(), 116);
}
