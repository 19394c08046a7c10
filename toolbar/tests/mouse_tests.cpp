// Hover, clicks, tool tips and the chevron popup, driven through real events on the offscreen
// platform.

#include "ToolBarTestSupport.h"

#include "ToolTipWindow.h"
#include "WindowSubclasser.h"

#include "host/Twips.h"

#include <QFocusEvent>
#include <QMoveEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace qktoolbar;
using namespace toolbar_test;

namespace {

QPointF centreOf(int k) {
    return QPointF(2 + 70 * (k - 1) + 35, 40);
} // main window buttons

Hosted mainWindowToolBar(int width = 971, bool chevron = false) {
    host::PropertyBag bag = mainWindowDesign();
    if (chevron) bag.write(QStringLiteral("ShowChevron"), true);
    return makeToolBar(bag, width);
}

} // namespace

TEST(ToolbarMouse, HoverMoveAndClickCarryTheOneBasedIndex) {
    Hosted h = mainWindowToolBar();
    GradToolBar* tb = h.bar;
    QWidget* strip = tb->mainSurface();
    EventLog log(tb);

    move(strip, centreOf(3));
    // The surface's own notification comes first, the entering after it.
    EXPECT_EQ(log.take(), (QStringList{"Hover 3", "MouseMove 3 x177", "MouseEnter"}));
    EXPECT_EQ(tb->buttonIndex(), 3);
    EXPECT_EQ(tb->buttonCaption(), QStringLiteral("Cuenta Corr.")); // the hovered button at run time
    EXPECT_EQ(strip->cursor().shape(), Qt::BitmapCursor);           // the control's hand
    EXPECT_EQ(strip->cursor().hotSpot(), QPoint(4, 0));
    move(strip, centreOf(3) + QPointF(5, 1));
    EXPECT_EQ(log.take(), (QStringList{"MouseMove 3 x182"}));
    move(strip, centreOf(4));
    EXPECT_EQ(log.take(), (QStringList{"Hover 4", "MouseMove 4 x247"}));

    click(strip, centreOf(4));
    EXPECT_EQ(log.take(), (QStringList{"MouseDown 4 b1", "MouseUp 4", "Click 4"}));
    EXPECT_FALSE(tb->isMouseDown());

    // A double click: the second press arrives as the double click, and its release is no click.
    press(strip, centreOf(4));
    release(strip, centreOf(4));
    mouse(strip, QEvent::MouseButtonDblClick, centreOf(4), Qt::LeftButton, Qt::LeftButton);
    release(strip, centreOf(4));
    EXPECT_EQ(log.take(), (QStringList{"MouseDown 4 b1", "MouseUp 4", "Click 4", "DblClick 4", "MouseUp 4"}));

    // A gap below the buttons and the frame select nothing and raise nothing.
    move(strip, QPointF(centreOf(4).x(), 81));
    EXPECT_EQ(tb->buttonIndex(), -1);
    EXPECT_EQ(strip->cursor().shape(), Qt::ArrowCursor);
    click(strip, QPointF(centreOf(4).x(), 81));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST(ToolbarMouse, DisabledButtonsAndSeparatorsCannotBeHovered) {
    host::PropertyBag bag = buttonsDesign(4, 40, 30, 10);
    bag.write(QStringLiteral("ButtonEnabled2"), false);
    bag.write(QStringLiteral("Button_Type3"), 1);
    Hosted h = makeToolBar(bag, 300);
    GradToolBar* tb = h.bar;
    QWidget* strip = tb->mainSurface();
    EventLog log(tb);
    move(strip, QPointF(20, 15));
    EXPECT_EQ(tb->buttonIndex(), 1);
    log.take();
    for (QPointF p : {QPointF(60, 15), QPointF(85, 15)}) { // disabled button, separator
        move(strip, p);
        EXPECT_EQ(tb->buttonIndex(), -1);
        EXPECT_EQ(strip->cursor().shape(), Qt::ArrowCursor);
        click(strip, p);
        EXPECT_TRUE(log.take().isEmpty());
    }
    // The toolbar's Enabled false greys every button but leaves the input working.
    const QImage before = strip->grab().toImage();
    tb->setToolBarEnabled(false);
    EXPECT_NE(strip->grab().toImage(), before);
    move(strip, QPointF(20, 15));
    click(strip, QPointF(20, 15));
    EXPECT_EQ(log.take(),
              (QStringList{"Hover 1", "MouseMove 1 x20", "MouseDown 1 b1", "MouseUp 1", "Click 1"}));
}

TEST(ToolbarMouse, LeavingWhileHeldDropsThePressAndTheClick) {
    Hosted h = mainWindowToolBar();
    GradToolBar* tb = h.bar;
    QWidget* strip = tb->mainSurface();
    EventLog log(tb);
    move(strip, centreOf(2));
    press(strip, centreOf(2));
    EXPECT_TRUE(tb->isMouseDown());
    log.take();
    leave(strip);
    EXPECT_EQ(log.take(), (QStringList{"MouseLeave"}));
    EXPECT_FALSE(tb->isMouseDown());
    EXPECT_FALSE(tb->isHovering());
    EXPECT_EQ(tb->buttonIndex(), -1);
    release(strip, centreOf(2));
    EXPECT_TRUE(log.take().isEmpty());
    // Leaving is reported once per entering.
    leave(strip);
    EXPECT_TRUE(log.take().isEmpty());
    move(strip, centreOf(2) + QPointF(1, 0));
    EXPECT_EQ(log.take(), (QStringList{"Hover 2", "MouseMove 2 x108", "MouseEnter"}));
}

TEST(ToolbarMouse, ToolTipShowsCaptionAsTitleAfterTheDelay) {
    ToolTipWindow::setDelays(0, 60000);
    Hosted h = mainWindowToolBar();
    GradToolBar* tb = h.bar;
    QWidget* strip = tb->mainSurface();
    move(strip, centreOf(1));
    EXPECT_EQ(tb->toolTipWindow(), nullptr); // not before the fifth tick
    ASSERT_TRUE(QTest::qWaitFor([&] { return tb->toolTipWindow() != nullptr; }, 2000));
    ToolTipWindow* tip = tb->toolTipWindow();
    EXPECT_EQ(tip->title(), QStringLiteral("Clientes"));
    EXPECT_EQ(tip->text(), QStringLiteral("Clientes Estudio"));
    EXPECT_EQ(tip->icon(), Icon_Info);
    EXPECT_EQ(tip->style(), ToolTipWindow::Style::Balloon);
    EXPECT_EQ(tip->background(), QColor(0, 0, 255));
    EXPECT_EQ(tip->foreground(), QColor(255, 255, 255));
    EXPECT_EQ(tip->owner(), strip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 1000));

    // A repeated position neither removes the tip nor restarts the delay; a real move does.
    move(strip, centreOf(1));
    EXPECT_EQ(tb->toolTipWindow(), tip);
    move(strip, centreOf(1) + QPointF(1, 0));
    EXPECT_EQ(tb->toolTipWindow(), nullptr);

    // Plain style; and a button without tip text shows none.
    tb->setTooTipStyle(Tip_Normal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tb->toolTipWindow() != nullptr; }, 2000));
    EXPECT_EQ(tb->toolTipWindow()->style(), ToolTipWindow::Style::Normal);
    move(strip, centreOf(10));
    EXPECT_TRUE(tb->toolTipPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tb->toolTipPending(); }, 2000));
    EXPECT_EQ(tb->toolTipWindow(), nullptr);
    ToolTipWindow::setDelays(500, 5000);
}

TEST(ToolbarChevron, NarrowedToolBarShowsTheRestInThePopup) {
    Hosted h = mainWindowToolBar(500, true);
    GradToolBar* tb = h.bar;
    QWidget* strip = tb->mainSurface();
    // Right edges 2 + 70k pass 500 - 12 from button 7 on.
    EXPECT_EQ(tb->chevronList(), (std::vector<int>{7, 8, 9, 10, 11}));
    DrawingSurface* popup = tb->chevronPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->size(), QSize(5 * 70 + 4, 75 + 7));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(QPoint(tb->button(7 + k).left, tb->button(7 + k).top), QPoint(2 + 70 * k, 5));
    EventLog log(tb);

    // The chevron zone: index 0, no events; a press opens the popup under the control's right end.
    move(strip, QPointF(494, 40));
    EXPECT_EQ(tb->buttonIndex(), 0);
    press(strip, QPointF(494, 40));
    EXPECT_EQ(log.take(), (QStringList{"MouseEnter"}));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(tb->popupShown());
    EXPECT_EQ(tb->drawingTarget(), popup);
    const QPoint corner = tb->mapToGlobal(QPoint(tb->width(), tb->height()));
    EXPECT_EQ(popup->pos(), QPoint(corner.x() - popup->width(), corner.y() + 1));
    // The popup shows the moved buttons: their pictures are on its canvas.
    const QImage canvas = popup->canvasImage();
    EXPECT_NE(canvas.pixel(2 + 35, 5 + 21), canvas.pixel(1, 40));

    // The release belongs to the strip, which is no longer the drawing target.
    release(strip, QPointF(494, 40));
    leave(strip);
    EXPECT_EQ(log.take(), (QStringList{"MouseLeave"}));

    // A click on a popup button raises Click with that button's index and leaves the popup open.
    move(popup, QPointF(2 + 70 + 35, 40));
    EXPECT_EQ(log.take(), (QStringList{"Hover 8", "MouseMove 8 x107", "MouseEnter"}));
    click(popup, QPointF(2 + 70 + 35, 40));
    EXPECT_EQ(log.take(), (QStringList{"MouseDown 8 b1", "MouseUp 8", "Click 8"}));
    EXPECT_TRUE(popup->isVisible());
    // A point over the popup on no button selects nothing.
    move(popup, QPointF(1, 1));
    EXPECT_EQ(tb->buttonIndex(), -1);

    // Hovering an ordinary button of the strip hides the popup.
    leave(popup);
    move(strip, centreOf(2));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(tb->drawingTarget(), strip);

    // So do the host window moving and the strip losing the focus.
    for (int trigger = 0; trigger < 2; ++trigger) {
        move(strip, QPointF(494, 41 + trigger));
        press(strip, QPointF(494, 41 + trigger));
        ASSERT_TRUE(popup->isVisible());
        if (trigger == 0) {
            QMoveEvent e(QPoint(10, 10), QPoint(0, 0));
            QCoreApplication::sendEvent(h.host.get(), &e);
        } else {
            QFocusEvent e(QEvent::FocusOut, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(strip, &e);
        }
        EXPECT_FALSE(popup->isVisible()) << trigger;
        leave(strip);
    }
}

TEST(ToolbarChevron, PopupColumnsBeyondButtonsPerRowCannotBeHovered) {
    host::PropertyBag bag = buttonsDesign(6, 40, 30, 2);
    bag.write(QStringLiteral("ShowChevron"), true);
    bag.write(QStringLiteral("ButtonsPerRow_Chev"), 3);
    Hosted h = makeToolBar(bag, 60); // right edges 40 and 80: the second of every row moves
    GradToolBar* tb = h.bar;
    ASSERT_EQ(tb->chevronList(), (std::vector<int>{2, 4, 6}));
    move(tb->chevronPopup(), QPointF(62, 20)); // popup column 1
    EXPECT_EQ(tb->buttonIndex(), 4);
    move(tb->chevronPopup(), QPointF(102, 20)); // popup column 2: Int(102 / 40) is not below 2
    EXPECT_EQ(tb->buttonIndex(), -1);
}

TEST(ToolbarSubclassing, TablesCallbacksAndRecords) {
    QWidget a, b;
    QStringList calls;
    WindowSubclasser layer(
        [&](bool before, bool& handled, qintptr&, QObject*& w, unsigned& msg, quintptr&, qintptr& lParam) {
            calls << QStringLiteral("%1 %2 %3 %4")
                         .arg(before ? "before" : "after")
                         .arg(w->objectName())
                         .arg(msg)
                         .arg(lParam);
            if (before && msg == WM_SIZE) handled = true;
        });
    a.setObjectName(QStringLiteral("a"));
    b.setObjectName(QStringLiteral("b"));
    a.setMouseTracking(true);
    b.setMouseTracking(true);
    EXPECT_EQ(layer.FindSubclassSlot(&a, false), -1);
    EXPECT_EQ(layer.SubclassWindow(&a), 0);
    layer.AddWindowMessage(&a, WM_MOUSEMOVE, MSG_AFTER);
    layer.AddWindowMessage(&a, WM_MOUSEMOVE, MSG_AFTER); // once only
    layer.AddWindowMessage(&a, WM_SIZE, MSG_BEFORE);
    EXPECT_EQ(layer.afterCount(&a), 1);
    EXPECT_EQ(layer.beforeCount(&a), 1);

    move(&a, QPointF(3, 2));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("after a 512 %1").arg(3 | (2 << 16))}));
    calls.clear();
    // A message in neither table reaches the window unchanged and calls back nothing.
    QFocusEvent focus(QEvent::FocusOut);
    QCoreApplication::sendEvent(&a, &focus);
    EXPECT_TRUE(calls.isEmpty());
    // A message answered in the before phase never reaches the window.
    a.resize(10, 10);
    QResizeEvent resize(QSize(50, 40), QSize(10, 10));
    QCoreApplication::sendEvent(&a, &resize);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before a 5 %1").arg(50 | (40 << 16))}));
    calls.clear();
    // The mouse leaving is reported only when asked for, once.
    layer.AddWindowMessage(&a, WM_MOUSELEAVE, MSG_AFTER);
    leave(&a);
    EXPECT_TRUE(calls.isEmpty());
    layer.StartLeaveTracking(&a);
    leave(&a);
    leave(&a);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("after a 675 0")}));
    calls.clear();

    // Unsubclassing restores the window; the freed record is reused by the next window.
    layer.UnsubclassWindow(&a);
    move(&a, QPointF(4, 4));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(layer.SubclassWindow(&b), 0);
    EXPECT_EQ(layer.recordCount(), 1);
    EXPECT_EQ(layer.SubclassWindow(&a), 1);
    layer.AddWindowMessage(&b, unsigned(-1), MSG_AFTER); // every message
    EXPECT_EQ(layer.afterCount(&b), -1);
    move(&b, QPointF(1, 1));
    EXPECT_TRUE(calls.contains(QStringLiteral("after b 512 %1").arg(1 | (1 << 16))));
    layer.UnsubclassAllWindows();
    calls.clear();
    move(&b, QPointF(2, 2));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(ToolbarSubclassing, TwoToolBarsEachHearOnlyTheirOwnWindows) {
    Hosted one = mainWindowToolBar();
    Hosted two = mainWindowToolBar();
    EventLog logOne(one.bar), logTwo(two.bar);
    move(one.bar->mainSurface(), centreOf(1));
    EXPECT_TRUE(logOne.take().contains(QStringLiteral("MouseEnter")));
    EXPECT_TRUE(logTwo.take().isEmpty());
    leave(two.bar->mainSurface());
    EXPECT_TRUE(logOne.take().isEmpty());
    EXPECT_TRUE(logTwo.take().isEmpty()); // two never asked to hear its surface being left
    EXPECT_TRUE(one.bar->isHovering());
}
