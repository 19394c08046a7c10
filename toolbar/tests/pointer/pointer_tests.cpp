// The toolbar under a real X server (Xvfb), moved by real pointer moves: the window system, not
// the test, decides which window has the pointer and when it is left. Run through xvfb-run by
// ctest; skipped on any other platform.

#include "../ToolBarTestSupport.h"

#include "ToolTipWindow.h"

#include "host/Desktop.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

using namespace qktoolbar;
using namespace toolbar_test;

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Moves the system pointer; the X server reports the motion, entering and leaving by itself.
void warpTo(QWidget* w, QPoint local) {
    QCursor::setPos(w->mapToGlobal(local));
    QTest::qWait(30);
}

QImage buttonLook(QWidget* strip, int k) {
    return strip->grab(QRect(2 + 70 * (k - 1), 2, 70, 76)).toImage();
}

} // namespace

TEST(ToolbarRealPointer, RestingOnAButtonKeepsItsRingAndShowsItsTip) {
    if (!onX11()) GTEST_SKIP() << "needs an X server";
    ToolTipWindow::setDelays(100, 60000);
    Hosted h = makeToolBar(mainWindowDesign(), 971);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.host.get()));
    QWidget* strip = h.bar->mainSurface();
    warpTo(h.host.get(), QPoint(500, 250)); // below the toolbar
    const QImage atRest = buttonLook(strip, 2);
    EventLog log(h.bar);

    warpTo(strip, QPoint(105, 40));
    warpTo(strip, QPoint(106, 41));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return h.bar->toolTipWindow() && h.bar->toolTipWindow()->isVisible(); }, 3000))
        << log.events.join(u", ").toStdString();
    // The balloon hangs from the pointer; appearing under it must not count as leaving the bar.
    QTest::qWait(300);
    EXPECT_FALSE(log.events.contains(QStringLiteral("MouseLeave"))) << log.events.join(u", ").toStdString();
    EXPECT_TRUE(log.events.contains(QStringLiteral("MouseEnter")));
    EXPECT_EQ(h.bar->buttonIndex(), 2);
    ASSERT_NE(h.bar->toolTipWindow(), nullptr);
    EXPECT_TRUE(h.bar->toolTipWindow()->isVisible());
    EXPECT_NE(buttonLook(strip, 2), atRest); // the hover ring is on

    // Really leaving still ends the hover and takes the tip away.
    log.take();
    warpTo(h.host.get(), QPoint(500, 250));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.events.contains(QStringLiteral("MouseLeave")); }, 2000));
    EXPECT_EQ(h.bar->toolTipWindow(), nullptr);
    EXPECT_EQ(buttonLook(strip, 2), atRest);
    ToolTipWindow::setDelays(500, 5000);
}

TEST(ToolbarRealPointer, WithoutACompositorTheTipTakesItsOwnShape) {
    if (!onX11()) GTEST_SKIP() << "needs an X server";
    // Xvfb runs no compositing manager: clear corners would show black.
    ASSERT_FALSE(host::desktopComposites());
    ToolTipWindow tip(nullptr, ToolTipWindow::Style::Balloon, QStringLiteral("Compras"), 1,
                      QStringLiteral("Gastos del Estudio"), Qt::white, Qt::blue);
    tip.popUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    EXPECT_FALSE(tip.testAttribute(Qt::WA_TranslucentBackground));
    const QRegion shape = tip.mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));                              // beside the stem
    EXPECT_FALSE(shape.contains(QPoint(tip.width() - 1, tip.height() - 1))); // rounded corner
    EXPECT_TRUE(shape.contains(QPoint(tip.width() / 2, tip.height() / 2)));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
