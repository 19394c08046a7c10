// Properties, persistence, layout and the button list operations.

#include "ToolBarTestSupport.h"

#include "host/Twips.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qktoolbar;
using namespace toolbar_test;

// Checks what a design loaded from a property bag turns into: property values, laid-out button
// positions and the outcome of list edits. The tests build a control from a bag, usually through
// makeToolBar, then read the result back through accessors, or write it to another bag and
// compare. Passing false as makeToolBar's last argument gives a design-time control, where the
// current button is a stored index that starts at 1. Without it the control is at run time, and
// the current button is the hovered one, or -1 when there is none. Button indexes are one-based
// throughout.
TEST(ToolbarDesign, EmptyBagAndNewInstanceDefaults) {
    Hosted h = makeToolBar(host::PropertyBag(), 300, false);
    GradToolBar* tb = h.bar;
    EXPECT_EQ(tb->buttonCount(), 1);
    EXPECT_EQ(tb->button(1).caption, QStringLiteral("B"));
    EXPECT_EQ(tb->button(1).toolTipIcon, 0); // a stored design without the key reads 0
    EXPECT_EQ(tb->buttonsWidth(), 32);
    EXPECT_EQ(tb->buttonsHeight(), 32);
    EXPECT_EQ(tb->buttonsPerRow(), 3);
    EXPECT_EQ(tb->buttonsMode(), Style_Win9X);
    EXPECT_EQ(tb->backColor(), 0x8000000Fu);
    EXPECT_EQ(tb->buttonsBackColor(), 0x8000000Fu);
    EXPECT_EQ(tb->hoverColor(), 0x8000000Fu);
    EXPECT_TRUE(tb->showSeperator());
    EXPECT_FALSE(tb->showChevron());
    EXPECT_EQ(tb->tooTipStyle(), Tip_Balloon);
    EXPECT_EQ(tb->buttonIndex(), 1); // design time
    EXPECT_EQ(tb->designFont(), host::OleFont());

    // A new instance: TooTipStyle 0 and ToolTipIcon 1 differ from the write defaults, so they are stored.
    GradToolBar fresh;
    host::Ambient designer;
    designer.userMode = false;
    fresh.initProperties(designer);
    EXPECT_EQ(fresh.tooTipStyle(), 0);
    EXPECT_EQ(fresh.button(1).toolTipIcon, Icon_Info);
    host::PropertyBag bag;
    fresh.writeProperties(bag);
    // The comparison is exact, so it also proves that properties equal to their write defaults are
    // left out of the bag. A changed write default shows up here as an extra or missing key.
    EXPECT_EQ(bag.keys(), (QStringList{QStringLiteral("TooTipStyle"), QStringLiteral("ButtonToolTipIcon1")}));
    // The fallback 2 differs from the expected 0, so a missing key could not pass as a stored
    // zero.
    EXPECT_EQ(bag.readInt(QStringLiteral("TooTipStyle"), 2), 0);
    // The round trip depends on ButtonToolTipIcon1 being stored: an absent key reads 0, and the
    // new instance's Icon_Info would be lost on loading.
    GradToolBar back;
    back.readProperties(bag, designer);
    EXPECT_EQ(back.button(1).toolTipIcon, Icon_Info);
    EXPECT_EQ(back.tooTipStyle(), 0);
}

TEST(ToolbarDesign, MainWindowDesignLoadsAndRoundTrips) {
    const host::PropertyBag design = mainWindowDesign();
    ASSERT_FALSE(design.isEmpty());
    // 14565 twips at 15 to the pixel make 971 pixels, the width used again for the second control
    // below.
    Hosted h = makeToolBar(design, host::twipsToPixels(14565));
    GradToolBar* tb = h.bar;
    EXPECT_EQ(tb->buttonCount(), 11);
    EXPECT_EQ(tb->buttonsMode(), Style_WinXP); // stored colours win over the look's preset
    EXPECT_EQ(tb->buttonsBackColor(), 0x00E0E0E0u);
    EXPECT_EQ(tb->hoverColor(), 0x0080C0FFu);
    EXPECT_EQ(tb->backColor(), 0x80000000u);
    EXPECT_EQ(tb->foreColor(), 0x00404040u);
    EXPECT_EQ(tb->toolTipBackCol(), 0x00FF0000u);
    EXPECT_EQ(tb->toolTipForeCol(), 0x00FFFFFFu);
    EXPECT_EQ(tb->backGradient(), Fill_Vertical);
    EXPECT_EQ(tb->buttonsGradient(), Fill_UpwardDiagonal);
    EXPECT_EQ(tb->borderStyle(), BDR_RAISED);
    EXPECT_FALSE(tb->showSeperator());
    EXPECT_EQ(tb->buttonIndex(), -1); // run time: nothing hovered
    const QStringList captions{"Clientes", "Compras",    "Cuenta Corr.", "Mails",  "Correo",  "P.Control",
                               "Deudores", "C.C Deudor", "Backup",       "Tareas", "Busqueda"};
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(tb->button(i).caption, captions[i - 1]);
        EXPECT_EQ(tb->button(i).iconAlignment, ALN_Top);
        EXPECT_EQ(tb->button(i).toolTipIcon, Icon_Info);
        EXPECT_EQ(tb->button(i).icon.size(), QSize(32, 32));
        // Buttons 10 and 11 are the two without tip text, so the expected value flips to true at i
        // = 10.
        EXPECT_EQ(tb->button(i).toolTipText.isEmpty(), i >= 10);
    }
    // The trailing blank here and the leading one in button 8's text are part of the stored
    // strings; loading must not trim them.
    EXPECT_EQ(tb->button(5).toolTipText, QStringLiteral("Correo Recibido "));
    EXPECT_EQ(tb->button(8).toolTipText, QStringLiteral(" Acceso a Cuenta Corriente de Deudores en General"));

    // Written, read into a second control and written again: the same design, in the write order.
    host::PropertyBag first, second;
    tb->writeProperties(first);
    Hosted again = makeToolBar(first, 971);
    again.bar->writeProperties(second);
    // Comparing two written bags, rather than the first with the source design, leaves out
    // differences in how the source was stored and tests only that write, read and write again is
    // stable.
    EXPECT_TRUE(first == second);
    const QStringList keys = first.keys();
    const QStringList expectedStart{"BackColor",          "BorderStyle",           "ForeColor",
                                    "Button_Count",       "Button_Index",          "ButtonsWidth",
                                    "ButtonsHeight",      "ButtonsPerRow",         "HoverColor",
                                    "ToolTipBackCol",     "ToolTipForeCol",        "BackGradient",
                                    "ButtonsMode",        "ButtonsSeperatorWidth", "ShowSeperator",
                                    "ButtonsBackColor",   "ButtonsGradient",       "ButtonsPerRow_Chev",
                                    "ButtonCaption1",     "ButtonIcon1",           "ButtonToolTipText1",
                                    "ButtonToolTipIcon1", "ButtonIconAllignment1"};
    // Toolbar-wide keys come first, then each button's keys with its one-based index as suffix.
    // Only the start is compared, up to the end of button 1's group. Keys whose value equals the
    // write default, such as TooTipStyle in this design, do not appear in the sequence.
    EXPECT_EQ(keys.mid(0, expectedStart.size()), expectedStart);
    // The run-time index is written as it stands, so saving with nothing hovered stores -1. The
    // fallback 1 would expose a missing key.
    EXPECT_EQ(first.readInt(QStringLiteral("Button_Index"), 1), -1);
}

TEST(ToolbarDesign, EveryMemberIsReachableByItsDispatchName) {
    const QMetaObject& mo = GradToolBar::staticMetaObject;
    for (const DispatchMember& m : kDispatchMembers) {
        // Methods in the dispatch table have no entry among the meta-object's properties, so only
        // the remaining members are looked up.
        if (m.isMethod) continue;
        EXPECT_GE(mo.indexOfProperty(m.name), 0) << m.name;
    }
    EXPECT_STREQ(mo.classInfo(mo.indexOfClassInfo("ProgID")).value(), kProgId);
    // The registry can create the control only once its class is registered, so this has to
    // precede create().
    registerControls();
    QWidget form;
    QWidget* w = host::ControlRegistry::instance().create(QStringLiteral("toolbar.gradtoolbar"),
                                                          QStringLiteral("GradToolBar1"), &form);
    ASSERT_NE(qobject_cast<GradToolBar*>(w), nullptr);
    EXPECT_NE(host::asHosted(w), nullptr);
    // Properties set by name behave as the accessors.
    w->setProperty("ButtonsWidth", 50);
    // Read through the typed accessor on purpose: QObject::setProperty with an undeclared name
    // creates a dynamic property, and reading that back by name would succeed without the control
    // having changed.
    EXPECT_EQ(qobject_cast<GradToolBar*>(w)->buttonsWidth(), 50);
}

TEST(ToolbarDesign, PropertyWritesNotifyAndButtonsModeAppliesItsPreset) {
    Hosted h = makeToolBar(buttonsDesign(3), 300, false);
    GradToolBar* tb = h.bar;
    QSignalSpy spy(tb, &GradToolBar::PropertyChanged);
    tb->setButtonsMode(Style_WinXP);
    // The preset changes several other properties as well, yet the write raises a single
    // notification, and it names ButtonsMode.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("ButtonsMode"));
    EXPECT_EQ(tb->borderStyle(), BDR_None);
    EXPECT_EQ(tb->buttonsGradient(), Fill_Vertical);
    EXPECT_EQ(tb->hoverColor(), 0x80C0FFu);
    EXPECT_EQ(tb->buttonsBackColor(), 14807794u);
    EXPECT_EQ(tb->buttonsGradientCol(), 0xFFFFFFu);
    // Sets a gradient first so that the reset to Fill_None by the Style_Plastik preset can be
    // seen; otherwise the check below could pass on an untouched value.
    tb->setBackGradient(Fill_Horizontal);
    tb->setButtonsMode(Style_Plastik);
    EXPECT_EQ(tb->backGradient(), Fill_None);
    EXPECT_EQ(tb->backColor(), 0x8000000Fu);
    EXPECT_EQ(tb->borderStyle(), BDR_RAISED);
    EXPECT_EQ(tb->hoverColor(), 0x800000u);
    EXPECT_EQ(tb->buttonsBackColor(), 0x80000004u);
    EXPECT_EQ(tb->buttonsGradientCol(), 0x8000000Fu);
    EXPECT_EQ(tb->button(1).left, 2); // re-laid out with the preset's border
    tb->setButtonsMode(Style_OfficeXP);
    EXPECT_EQ(tb->hoverColor(), 0xFF8080u);
    EXPECT_EQ(tb->buttonsBackColor(), 0x80000004u); // unchanged by this look
    tb->setButtonsMode(9);                          // not a look: nothing changes
    EXPECT_EQ(tb->hoverColor(), 0xFF8080u);
    // All preset values are stored with the design.
    host::PropertyBag bag;
    tb->writeProperties(bag);
    // The fallback 0 is not the preset's colour, so this passes only if HoverColor was really
    // written.
    EXPECT_EQ(bag.readColor(QStringLiteral("HoverColor"), 0), 0xFF8080u);
}

TEST(ToolbarLayout, MainWindowPositions) {
    Hosted h = makeToolBar(mainWindowDesign(), host::twipsToPixels(14565));
    GradToolBar* tb = h.bar;
    EXPECT_EQ(tb->height(), 82); // one row of 75 plus the border's 7: 1230 twips
    EXPECT_EQ(host::pixelsToTwips(tb->height()), 1230);
    for (int i = 1; i <= 11; ++i) {
        // Each button is 70 wide and the border insets the row by 2, so button 11 starts at 2 + 70
        // * 10 = 702 and ends at 772, well inside the 971 pixels.
        EXPECT_EQ(tb->button(i).left, 2 + 70 * (i - 1)) << i;
        EXPECT_EQ(tb->button(i).top, 5);
        EXPECT_FALSE(tb->button(i).inChevron);
    }
    EXPECT_TRUE(tb->chevronList().empty());
    EXPECT_EQ(tb->mainSurface()->geometry(), QRect(0, 0, 971, 82));
}

TEST(ToolbarLayout, RowsBordersAndSeparators) {
    // Four items of 40 by 30, three to a row.
    host::PropertyBag bag = buttonsDesign(4, 40, 30, 3);
    // Type 1 is a separator. It counts as one of the three items in the row but takes
    // ButtonsSeperatorWidth instead of the button width.
    bag.write(QStringLiteral("Button_Type2"), 1);
    bag.write(QStringLiteral("ButtonsSeperatorWidth"), 6);
    Hosted h = makeToolBar(bag, 400);
    GradToolBar* tb = h.bar;
    EXPECT_EQ(tb->height(), 60); // four items, three to a row: two rows
    EXPECT_EQ(tb->button(1).left, 0);
    EXPECT_EQ(tb->button(2).left, 40);
    EXPECT_EQ(tb->button(3).left, 46); // after a 6-pixel separator
    EXPECT_EQ(tb->button(4).left, 0);
    EXPECT_EQ(tb->button(4).top, 30);
    // Both border styles inset the buttons by 2 and 5 and add 7 to the height, so the two rows
    // give 2 * 30 + 7 = 67.
    for (int border : {1, 2}) {
        tb->setBorderStyle(border);
        EXPECT_EQ(tb->button(1).left, 2);
        EXPECT_EQ(tb->button(1).top, 5);
        EXPECT_EQ(tb->height(), 67);
    }
    EXPECT_EQ(tb->ComputeButtonPosition(4, false), QPoint(2, 35));
    // Edges are exclusive. With the border, button 1 spans x from 2 to 42, so x = 3 hits it while
    // 2 and 42 hit nothing. The separator then spans 42 to 48, which is why 45 returns 2.
    EXPECT_EQ(tb->HitTestButton(3, 6, false), 1);
    EXPECT_EQ(tb->HitTestButton(2, 6, false), -1);  // on the left edge
    EXPECT_EQ(tb->HitTestButton(42, 6, false), -1); // on the edge between 1 and 2
    EXPECT_EQ(tb->HitTestButton(45, 6, false), 2);  // the separator is an item too
}

TEST(ToolbarLayout, ChevronTakesButtonsPastTheChevronZone) {
    // ScaleWidth 140: a right edge at exactly 140 - 12 stays, one beyond moves into the popup;
    // separators never move.
    host::PropertyBag bag = buttonsDesign(8, 40, 30, 20);
    bag.write(QStringLiteral("ShowChevron"), true);
    bag.write(QStringLiteral("Button_Type2"), 1);
    bag.write(QStringLiteral("Button_Type6"), 1);
    bag.write(QStringLiteral("ButtonsSeperatorWidth"), 8);
    Hosted h = makeToolBar(bag, 140); // items at 0, 40 (separator), 48, 88, 128, 168 (separator), 176, 216
    GradToolBar* tb = h.bar;
    // Its right edge is 88 + 40 = 128, exactly 140 - 12, so it stays. Button 5 would end at 168
    // and moves.
    EXPECT_EQ(tb->button(4).left, 88);
    EXPECT_FALSE(tb->button(4).inChevron);
    EXPECT_TRUE(tb->button(5).inChevron);
    // Item 6 lies past the limit too, but being a separator it stays out of the popup, which
    // leaves a gap between 5 and 7 in the list.
    EXPECT_FALSE(tb->button(6).inChevron);
    EXPECT_EQ(tb->chevronList(), (std::vector<int>{5, 7, 8}));
    tb->resize(180, tb->height()); // button 5 now ends exactly at 180 - 12
    // Resizing lays the strip out again. The limit is now 168, which button 5 just meets, while
    // button 7 ends at 176 + 40 = 216 and remains in the popup.
    EXPECT_EQ(tb->chevronList(), (std::vector<int>{7, 8}));
}

TEST(ToolbarLayout, ChevronPopupGrid) {
    host::PropertyBag bag = buttonsDesign(8, 40, 30, 20);
    bag.write(QStringLiteral("ShowChevron"), true);
    bag.write(QStringLiteral("ButtonsPerRow_Chev"), 3);
    Hosted h = makeToolBar(bag, 132); // 132 - 12 = 120: buttons 1..3 stay (right edges 40, 80, 120)
    GradToolBar* tb = h.bar;
    EXPECT_EQ(tb->chevronList(), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(tb->chevronKeys(), (QStringList{"B4", "B5", "B6", "B7", "B8"}));
    ASSERT_NE(tb->chevronPopup(), nullptr);
    EXPECT_EQ(tb->chevronPopup()->objectName(), QStringLiteral("picChevron"));
    // Five buttons at three to a row need two rows; the popup adds 4 to the width and 7 to the
    // height, giving 124 by 67.
    EXPECT_EQ(tb->chevronPopup()->size(), QSize(3 * 40 + 4, 2 * 30 + 7));
    // Once a button has moved, left and top are popup coordinates: 2 + 40 * column and 5 + 30 *
    // row. Button 7, the fourth in the popup, starts the second row at (2, 35).
    const QPoint expected[] = {{2, 5}, {42, 5}, {82, 5}, {2, 35}, {42, 35}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(tb->button(4 + k).inChevron);
        EXPECT_EQ(QPoint(tb->button(4 + k).left, tb->button(4 + k).top), expected[k]) << k;
    }
    // Setting ShowChevron waits for the next layout.
    tb->setShowChevron(false);
    EXPECT_EQ(tb->chevronList().size(), 5u);
    tb->resize(tb->width() + 1, tb->height());
    EXPECT_TRUE(tb->chevronList().empty());

    // At design time nothing moves into the popup.
    Hosted design = makeToolBar(bag, 132, false);
    EXPECT_TRUE(design.bar->chevronList().empty());
    EXPECT_EQ(design.bar->chevronPopup(), nullptr);
}

TEST(ToolbarList, IndexChecksAndCurrentButton) {
    Hosted h = makeToolBar(buttonsDesign(3), 300, false);
    GradToolBar* tb = h.bar;
    // With three buttons the valid range is 1 to 3. A refused index reports error 33 and keeps the
    // previous current button.
    for (int bad : {0, 4, -1}) {
        const ToolBarError e = tb->setButtonIndex(bad);
        EXPECT_EQ(e.number, 33);
        EXPECT_EQ(e.description, QStringLiteral("Index out or range!!"));
        EXPECT_EQ(tb->buttonIndex(), 1);
    }
    tb->setProperty("Button_Index", 7);
    // A write by property name cannot return a ToolBarError, so the failure is picked up from
    // lastError().
    EXPECT_EQ(tb->lastError().number, 33);
    ASSERT_TRUE(tb->setButtonIndex(2).ok());
    EXPECT_EQ(tb->buttonCaption(), QStringLiteral("B"));
    tb->setButtonCaption(QStringLiteral("Compras"));
    EXPECT_EQ(tb->button(2).caption, QStringLiteral("Compras"));

    // At run time the current button is the hovered one: nothing while nothing is hovered.
    Hosted run = makeToolBar(buttonsDesign(3), 300);
    EXPECT_EQ(run.bar->buttonIndex(), -1);
    EXPECT_EQ(run.bar->buttonCaption(), QString());
    EXPECT_FALSE(run.bar->buttonEnabled());
    // With no current button the setter has no target and must not fall back to button 1, which
    // the next check confirms.
    run.bar->setButtonCaption(QStringLiteral("X"));
    EXPECT_EQ(run.bar->button(1).caption, QStringLiteral("A"));
    EXPECT_EQ(run.bar->setButtonRemove(UserOption_Yes).number, 33);
    EXPECT_EQ(run.bar->setButtonMoveTo(2).number, 33);
    EXPECT_EQ(run.bar->property("ButtonRemove").toInt(), -1);
    EXPECT_EQ(run.bar->property("ButtonMoveTo").toInt(), -1);
    EXPECT_EQ(run.bar->property("ButtonInsertTo").toInt(), -1);
}

namespace {
// Joins the captions in index order. The designs from buttonsDesign caption their buttons A, B, C
// and so on, so the string shows the order at a glance.
QString order(const GradToolBar* tb) {
    QString s;
    for (int i = 1; i <= tb->buttonCount(); ++i)
        s += tb->button(i).caption;
    return s;
}
} // namespace

TEST(ToolbarList, InsertMoveRemoveAndCount) {
    Hosted h = makeToolBar(buttonsDesign(5), 400, false);
    GradToolBar* tb = h.bar;
    ASSERT_TRUE(tb->InsertButtonTo(5, 2).ok());
    // Inserting takes the button out and shifts those in between: E goes to place 2 and B, C, D
    // move up by one. The reverse call restores ABCDE.
    EXPECT_EQ(order(tb), QStringLiteral("AEBCD"));
    ASSERT_TRUE(tb->InsertButtonTo(2, 5).ok());
    EXPECT_EQ(order(tb), QStringLiteral("ABCDE"));
    ASSERT_TRUE(tb->MoveButtonTo(5, 2).ok());
    // Moving, unlike inserting, swaps the two buttons: E and B change places while C and D stay.
    EXPECT_EQ(order(tb), QStringLiteral("AECDB"));
    EXPECT_EQ(tb->button(2).left, 40); // positions follow the records
    EXPECT_EQ(tb->MoveButtonTo(0, 2).number, 33);
    EXPECT_EQ(tb->InsertButtonTo(1, 6).number, 33);
    EXPECT_EQ(tb->RemoveButton(0).number, 33);
    // The three refused calls above must leave the order as it was.
    EXPECT_EQ(order(tb), QStringLiteral("AECDB"));
    ASSERT_TRUE(tb->RemoveButton(2).ok());
    EXPECT_EQ(order(tb), QStringLiteral("ACDB"));

    // Count: 0 or the same count does nothing; growing adds "B" buttons and makes the last current.
    QSignalSpy spy(tb, &GradToolBar::PropertyChanged);
    tb->setButtonCount(0);
    tb->setButtonCount(4);
    EXPECT_EQ(spy.count(), 0);
    tb->setButtonCount(6);
    EXPECT_EQ(order(tb), QStringLiteral("ACDBBB"));
    EXPECT_EQ(tb->buttonIndex(), 6);
    // Buttons added by growing the count get the new-instance icon, not the 0 that a loaded design
    // without the key gives.
    EXPECT_EQ(tb->button(6).toolTipIcon, Icon_Info);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("Button_Count"));
    tb->setButtonCount(3);
    EXPECT_EQ(order(tb), QStringLiteral("ACD"));
    // Shrinking drops buttons from the end, and the current index, 6 until now, comes down to the
    // new last button.
    EXPECT_EQ(tb->buttonIndex(), 3);

    // The designer's action properties.
    ASSERT_TRUE(tb->setButtonRemove(UserOption_Yes).ok()); // the last of three
    EXPECT_EQ(order(tb), QStringLiteral("AC"));
    EXPECT_EQ(tb->buttonIndex(), 2);
    // UserOption_No is accepted without error but removes nothing.
    ASSERT_TRUE(tb->setButtonRemove(UserOption_No).ok());
    EXPECT_EQ(tb->buttonCount(), 2);
    ASSERT_TRUE(tb->setButtonMoveTo(1).ok());
    EXPECT_EQ(order(tb), QStringLiteral("CA"));
    // The current index follows the moved button to its new place, so the next action property
    // acts on the same button, C.
    EXPECT_EQ(tb->buttonIndex(), 1);
    ASSERT_TRUE(tb->setButtonInsertTo(2).ok());
    EXPECT_EQ(order(tb), QStringLiteral("AC"));
    EXPECT_EQ(tb->buttonIndex(), 2);
    EXPECT_EQ(tb->setButtonInsertTo(5).number, 33);
    EXPECT_EQ(tb->buttonIndex(), 2);

    // The list never becomes empty.
    Hosted one = makeToolBar(buttonsDesign(1), 100, false);
    // Removing the only button reports success but leaves it in place, so callers cannot take ok()
    // as proof that the count fell.
    EXPECT_TRUE(one.bar->RemoveButton(1).ok());
    EXPECT_EQ(one.bar->buttonCount(), 1);
}

TEST(ToolbarList, GetAndSetButtonValues) {
    Hosted h = makeToolBar(buttonsDesign(3), 300, false);
    GradToolBar* tb = h.bar;
    ToolBarError err;
    EXPECT_EQ(tb->GetButtonValue(2, BTN_Caption, &err).toString(), QStringLiteral("B"));
    EXPECT_TRUE(err.ok());
    const QVariant icon = tb->GetButtonValue(2, BTN_Icon);
    EXPECT_EQ(icon.typeId(), QMetaType::QImage);
    EXPECT_TRUE(icon.value<QImage>().isNull()); // no picture: an empty reference
    // An unknown value selector yields an invalid QVariant.
    EXPECT_FALSE(tb->GetButtonValue(2, 99).isValid());
    (void)tb->GetButtonValue(4, BTN_Caption, &err);
    // The value accessors report a bad index as error 9, whereas the list operations use 33.
    EXPECT_EQ(err.number, 9);

    ASSERT_TRUE(tb->SetButtonValue(2, BTN_Caption, QStringLiteral("Compras")).ok());
    EXPECT_EQ(tb->button(2).caption, QStringLiteral("Compras"));
    // Text is converted to the field's type: "False" becomes a boolean. Text that cannot be
    // converted, as with the alignment below, gives error 13.
    ASSERT_TRUE(tb->SetButtonValue(2, BTN_Enabled, QStringLiteral("False")).ok());
    EXPECT_FALSE(tb->button(2).enabled);
    ASSERT_TRUE(tb->SetButtonValue(2, BTN_ToolTipIcon, 2.5).ok()); // rounds half to even
    EXPECT_EQ(tb->button(2).toolTipIcon, 2);
    EXPECT_EQ(tb->SetButtonValue(2, BTN_IconAlignment, QStringLiteral("arriba")).number, 13);
    EXPECT_EQ(tb->SetButtonValue(2, BTN_Icon, QStringLiteral("no")).number, 13);
    EXPECT_EQ(tb->SetButtonValue(0, BTN_Caption, QStringLiteral("x")).number, 9);
    // The failed conversion above must leave the field at its earlier value.
    EXPECT_EQ(tb->button(2).iconAlignment, ALN_Center);
    // A type change is drawn at once but keeps the old width until the next layout.
    ASSERT_TRUE(tb->SetButtonValue(2, BTN_Type, 1).ok());
    EXPECT_EQ(tb->button(2).type, TYP_Seperator);
    EXPECT_EQ(tb->button(3).left, 80);
    tb->Layout();
    // Button 1 takes 40 and the separator now takes 10, so button 3 moves from 80 to 50.
    EXPECT_EQ(tb->button(3).left, 50);
}

TEST(ToolbarDesign, DamagedDesignsLoadWithoutHarm) {
    // Loading clamps the count to the range 1 to 4096 instead of rejecting the design.
    for (const auto& [count, expected] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{2147483647, 4096}}) {
        host::PropertyBag bag;
        bag.write(QStringLiteral("Button_Count"), count);
        Hosted h = makeToolBar(bag, 300);
        EXPECT_EQ(h.bar->buttonCount(), expected) << count;
    }
    // Zero or negative sizes and counts lay out and paint without dividing by zero.
    host::PropertyBag bag = buttonsDesign(5, 0, -3, 0);
    bag.write(QStringLiteral("ButtonsPerRow_Chev"), 0);
    bag.write(QStringLiteral("ShowChevron"), true);
    Hosted h = makeToolBar(bag, 100);
    EXPECT_EQ(h.bar->height(), 0);
    h.bar->setButtonsHeight(20);
    // Zero buttons per row is treated as one, so five buttons of height 20 stack to 100.
    EXPECT_EQ(h.bar->height(), 100); // one item to a row
    move(h.bar->mainSurface(), QPointF(5, 5));
    // The buttons have zero width, so no point can lie inside one.
    EXPECT_EQ(h.bar->buttonIndex(), -1);
    h.bar->setButtonCount(1 << 20);
    // At run time of the control, a count of 1048576 is ignored and the five buttons stay; it is
    // not clamped as it would be on loading.
    EXPECT_EQ(h.bar->buttonCount(), 5);

    // Wild button sizes keep both surfaces to a size that can be drawn.
    host::PropertyBag wild = buttonsDesign(40, 2147483647, 2147483647, 1);
    wild.write(QStringLiteral("BorderStyle"), 1);
    wild.write(QStringLiteral("ShowChevron"), true);
    Hosted w = makeToolBar(wild, 100);
    // Forty rows of the largest int would overflow 32-bit arithmetic; the height has to come out
    // as the cap 32767.
    EXPECT_EQ(w.bar->height(), 32767);
    // Each button's right edge lies far past the limit of 100 - 12 = 88, so the whole list goes
    // into the popup.
    EXPECT_EQ(w.bar->chevronList().size(), 40u);
    ASSERT_NE(w.bar->chevronPopup(), nullptr);
    EXPECT_LE(w.bar->chevronPopup()->width(), 32767);
    EXPECT_LE(w.bar->chevronPopup()->height(), 32767);
    EXPECT_TRUE(w.bar->chevronPopup()->canvas().isNull()); // too large to draw: not allocated
}
