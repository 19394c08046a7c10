// The calculator under a real X server (Xvfb) with the real wheel and the real left button: the
// X server turns the test extension's button presses into the wheel and click events that Qt
// receives from it, and delivers them to the window under the pointer. Run by ctest on a display
// of its own with a window manager; skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "XPButton.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "severance/SeveranceWindow.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using app::SeveranceWindow;
using namespace realinput;

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && available();
}

// The pointer over a point of a widget, once the X server has it there and the widget knows.
void pointTo(QWidget* w, QPoint local) {
    ASSERT_TRUE(desktop::pointTo(w, local));
}

class RealWheel : public ::testing::Test {
protected:
    void SetUp() override {
        host::Clock::set(QDateTime(QDate(2015, 3, 10), QTime(9, 0)));
        host::MessageBoxes::setScripted(true);
    }
    void TearDown() override { host::Clock::set(QDateTime()); }

    static uicontrols::XPVScroll* bar(SeveranceWindow& w) {
        return w.findChild<uicontrols::XPVScroll*>(QStringLiteral("VScroll1"));
    }
    static QWidget* panel(SeveranceWindow& w) { return w.findChild<QWidget*>(QStringLiteral("Picture2")); }
    // One notch, handled once the bar has moved (the X server keeps the order of the pointer's
    // moves and buttons; all the steps of one notch are taken while its one event is handled).
    static void notch(uicontrols::XPVScroll* scroll, bool towardsUser) {
        const int before = scroll->Value();
        wheelNotch(towardsUser);
        EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->Value() != before; }, desktop::kServerTime))
            << "the wheel turned nothing";
    }
    static void clickOn(QWidget* target) { ASSERT_TRUE(desktop::click(target)); }
};

} // namespace

TEST_F(RealWheel, OneNotchIsOneStepWhereverOverThePanelAndAfterTheReport) {
    if (!onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    SeveranceWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, desktop::kServerTime));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, desktop::kServerTime));
    uicontrols::XPVScroll* scroll = bar(w);
    QWidget* viewport = w.findChild<QWidget*>(QStringLiteral("Picture1"));
    auto* entry = w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"));
    ASSERT_TRUE(scroll && viewport && entry);
    const QDate entryDate = entry->value();

    // Over the bare panel: the bar takes the focus, and one notch is one step of 277.
    pointTo(viewport, QPoint(8, 8));
    pointTo(viewport, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->hasFocus(); }, desktop::kServerTime));
    notch(scroll, true);
    EXPECT_EQ(scroll->Value(), 277);
    EXPECT_EQ(panel(w)->y(), host::twipsToPixels(-110.8));
    notch(scroll, true);
    EXPECT_EQ(scroll->Value(), 2 * 277);
    notch(scroll, false);
    EXPECT_EQ(scroll->Value(), 277);

    // Over a date picker inside the panel: the panel scrolls, the date stays.
    pointTo(entry, QPoint(entry->width() / 2, entry->height() / 2));
    notch(scroll, true);
    EXPECT_EQ(scroll->Value(), 2 * 277);
    EXPECT_EQ(entry->value(), entryDate);

    // "Informe" then "Salir": the focus goes to another button, and the wheel over a box of the
    // panel still turns it, one step a notch.
    QWidget* report = w.findChild<QWidget*>(QStringLiteral("xpFrame5"));
    clickOn(w.findChild<QWidget*>(QStringLiteral("XPButton3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return report->isVisible(); }, desktop::kServerTime));
    clickOn(w.findChild<QWidget*>(QStringLiteral("XPButton2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !report->isVisible(); }, desktop::kServerTime));
    auto* box = w.findChild<QWidget*>(QStringLiteral("XPText3"));
    pointTo(box, QPoint(box->width() / 2, box->height() / 2));
    notch(scroll, true);
    EXPECT_EQ(scroll->Value(), 3 * 277);
    EXPECT_EQ(entry->value(), entryDate);

    // Over the scroll bar itself: one step too.
    pointTo(scroll, QPoint(scroll->width() / 2, scroll->height() / 2));
    notch(scroll, false);
    EXPECT_EQ(scroll->Value(), 2 * 277);
    w.close();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
