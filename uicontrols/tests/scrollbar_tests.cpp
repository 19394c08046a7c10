#include "TestSupport.h"

#include "uicontrols/scrollbar/XPVScroll.h"

#include "host/ControlHost.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "host/tests/ShownMessages.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <tuple>

using uicontrols::XPVScroll;

namespace {

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::app();
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        host_ = std::make_unique<QWidget>();
        host_->resize(100, 300);
        host_->show(); // size changes reach hidden widgets only when they are shown
        bar_ = new XPVScroll(host_.get());
        bar_->setGeometry(0, 0, 16, 200); // 3000 twips tall
        bar_->readProperties(host::PropertyBag(), host::Ambient());
        bar_->show();
        QObject::connect(bar_, &XPVScroll::Change, [this] { log_ += QLatin1Char('C'); });
        QObject::connect(bar_, &XPVScroll::Scroll, [this] { log_ += QLatin1Char('S'); });
    }

    void configure(int max, int large, int small, int value) {
        bar_->setMax(max);
        bar_->setLargeChange(large);
        bar_->setSmallChange(small);
        bar_->setValue(value);
        log_.clear();
    }

    QWidget* part(const char* name) { return bar_->findChild<QWidget*>(QLatin1String(name)); }

    std::unique_ptr<QWidget> host_;
    XPVScroll* bar_ = nullptr;
    QString log_;
};

} // namespace

TEST_F(ScrollBarTest, SettersClampAndReport) {
    bar_->setMax(-1200); // what the client and debtor windows pass
    EXPECT_EQ(bar_->Max(), 32767);
    bar_->setMax(40000);
    EXPECT_EQ(bar_->Max(), 32767);
    bar_->setMin(40000);
    EXPECT_EQ(bar_->Min(), 0);
    bar_->setMin(-3);
    EXPECT_EQ(bar_->Min(), 0);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    bar_->setSmallChange(-1);
    EXPECT_EQ(bar_->SmallChange(), 1);
    bar_->setLargeChange(32768);
    EXPECT_EQ(bar_->LargeChange(), 1);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("Invalid property value"));
    EXPECT_EQ(shownmessages::at(0).style & 0xF0, int(host::vbCritical));
    bar_->setSmallChange(32767);
    EXPECT_EQ(bar_->SmallChange(), 32767);

    QSignalSpy notices(bar_, &XPVScroll::propertyChanged);
    bar_->setMin(10);
    bar_->setMax(100);
    log_.clear();
    bar_->setValue(5);
    EXPECT_EQ(bar_->Value(), 10);
    bar_->setValue(10); // unchanged, still announced
    bar_->setValue(500);
    EXPECT_EQ(bar_->Value(), 100);
    EXPECT_EQ(log_, QStringLiteral("CCC"));
    // Raising Min above Value moves Value up through its setter.
    log_.clear();
    bar_->setMin(60);
    EXPECT_EQ(bar_->Value(), 100);
    bar_->setValue(70);
    bar_->setMin(80);
    EXPECT_EQ(bar_->Value(), 80);
    EXPECT_EQ(log_, QStringLiteral("CCC"));
    // Min above Max: below Min gives Min, anything else above Max gives Max.
    bar_->setMax(50);
    bar_->setValue(10);
    EXPECT_EQ(bar_->Value(), 80);
    bar_->setValue(90);
    EXPECT_EQ(bar_->Value(), 50);
    QStringList names;
    for (const QList<QVariant>& n : notices)
        names << n.first().toString();
    // The Value setter announces itself before the range setter that called it.
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Value", "Min", "Value", "Max"}));
}

TEST_F(ScrollBarTest, LayoutForcesWidthAndMinimumHeight) {
    bar_->resize(40, 20); // 300 twips
    EXPECT_EQ(bar_->width(), 16);
    EXPECT_EQ(bar_->heightTwips(), 645);
    bar_->resize(16, 200);
    EXPECT_DOUBLE_EQ(bar_->downTop(), 3000 - 255);

    // Until the stored settings are read, size changes leave the parts alone.
    XPVScroll fresh(host_.get());
    const double top = fresh.barTop(), down = fresh.downTop();
    fresh.resize(30, 300);
    EXPECT_EQ(fresh.width(), 30);
    EXPECT_DOUBLE_EQ(fresh.barTop(), top);
    EXPECT_DOUBLE_EQ(fresh.downTop(), down);
}

TEST_F(ScrollBarTest, ThumbSizeAndGrip) {
    struct Case {
        int max, large;
        double height;
        bool grip;
    };
    const Case cases[] = {
        {32767, 1, 135, false}, // the minimum thumb
        {74, 9, 270, false},    // 2490 * 9 / 83, exactly 270
        {2219, 271, 271, true},
        {1000, 1000, 1245, true},
    };
    for (const Case& c : cases) {
        configure(c.max, c.large, 1, 0);
        EXPECT_DOUBLE_EQ(bar_->barHeight(), c.height) << c.max << "/" << c.large;
        EXPECT_DOUBLE_EQ(bar_->bottomCapTop(), c.height - 45);
        const QImage& grip = bar_->gripLayer();
        bool any = false;
        for (int y = 0; y < grip.height() && !any; ++y)
            for (int x = 0; x < grip.width() && !any; ++x)
                any = qAlpha(grip.pixel(x, y)) != 0;
        EXPECT_EQ(any, c.grip) << c.height;
    }
    // 1245 twips: y0 = 622.5 - 60, to the even 562; light dots from (60, y0), shaded one pixel
    // below and to the right in the grip colours.
    const QImage& grip = bar_->gripLayer();
    const int y0 = host::twipsToPixels(562);
    EXPECT_EQ(QColor(grip.pixel(4, y0)), QColor(Qt::white));
    EXPECT_EQ(QColor(grip.pixel(9, y0 + 6)), QColor(Qt::white));
    EXPECT_EQ(QColor(grip.pixel(5, y0 + 1)), host::toQColor(XPVScroll::gripColors()[0]));
    EXPECT_EQ(QColor(grip.pixel(10, y0 + 7)), host::toQColor(XPVScroll::gripColors()[5]));
    EXPECT_EQ(qAlpha(grip.pixel(4, y0 + 1)), 0);
}

TEST_F(ScrollBarTest, ValueMapsOntoTheTravel) {
    configure(1000, 500, 100, 0);
    EXPECT_DOUBLE_EQ(bar_->barHeight(), 830);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 255);
    bar_->setValue(250);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1660.0 / 1000 * 250 + 255);
    bar_->setValue(1000);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 3000 - 255 - 830);
    EXPECT_EQ(part("Bar")->y(), host::twipsToPixels(1915));
}

TEST_F(ScrollBarTest, ArrowsAndTrackStep) {
    configure(1000, 500, 100, 0);
    uitest::press(part("Up"), {5, 5});
    uitest::release(part("Up"), {5, 5});
    EXPECT_EQ(bar_->Value(), 0);
    EXPECT_EQ(log_, QStringLiteral("C"));                 // raised although nothing moved
    uitest::press(part("Down"), {5, 5}, Qt::RightButton); // any button
    uitest::release(part("Down"), {5, 5}, Qt::RightButton);
    EXPECT_EQ(bar_->Value(), 100);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 421); // 255 + 100/500 * 830 * (100/100)
    EXPECT_FALSE(bar_->repeatTimer().isActive());

    // The track below the thumb pages down, above it pages up; the thumb stays where the step
    // put it on release and no further event comes.
    log_.clear();
    uitest::press(bar_, {8, 190});
    EXPECT_TRUE(bar_->pressed());
    EXPECT_EQ(bar_->Value(), 600);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1251); // 255 + 830 * (600/500)
    uitest::release(bar_, {8, 190});
    EXPECT_FALSE(bar_->pressed());
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1251);
    EXPECT_EQ(log_, QStringLiteral("C"));
    uitest::press(bar_, {8, 18});
    uitest::release(bar_, {8, 18});
    EXPECT_EQ(bar_->Value(), 100);
}

TEST_F(ScrollBarTest, TrackLevelWithThumbBottomPagesUp) {
    configure(1000, 1000, 200, 0); // thumb 1245 twips from 255: bottom edge at pixel 100
    uitest::press(bar_, {8, 100});
    uitest::release(bar_, {8, 100});
    EXPECT_EQ(bar_->Value(), 0);
    uitest::press(bar_, {8, 101});
    uitest::release(bar_, {8, 101});
    EXPECT_EQ(bar_->Value(), 1000);
}

TEST_F(ScrollBarTest, StepsThatCannotBeComputedLeaveTheThumbToTheSetter) {
    // A minimum thumb with LargeChange 1: the step position passes the 16-bit range.
    configure(32767, 1, 1, 300);
    const double laidOut = bar_->barTop();
    uitest::press(part("Down"), {5, 5});
    uitest::release(part("Down"), {5, 5});
    EXPECT_EQ(bar_->Value(), 301);
    EXPECT_NEAR(bar_->barTop(), laidOut + 2355.0 / 32767, 1e-9);
    // Steps of 0 change nothing and divide by nothing.
    configure(1000, 0, 0, 10);
    uitest::press(bar_, {8, 190});
    uitest::release(bar_, {8, 190});
    EXPECT_EQ(bar_->Value(), 10);
}

// The repeat timer's ticks are delivered by hand: what each tick does, and the intervals the timer
// is given, do not depend on how busy the machine is.
TEST_F(ScrollBarTest, HeldArrowRepeatsAfter550MsThenEvery50) {
    configure(1000, 500, 100, 1000); // at Max: the value stays, Change still comes
    int changes = 0;
    QObject::connect(bar_, &XPVScroll::Change, [&] { ++changes; });
    auto& timer = const_cast<QTimer&>(bar_->repeatTimer());
    auto tick = [&] { ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout")); };
    uitest::press(part("Down"), {5, 5});
    EXPECT_EQ(changes, 1); // at the press
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    tick(); // at 500 ms: the first tick only switches to 50 ms
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(timer.interval(), 50);
    tick(); // 550 ms
    EXPECT_EQ(changes, 2);
    tick(); // 600 ms
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(timer.interval(), 50);
    uitest::release(part("Down"), {5, 5});
    EXPECT_EQ(bar_->Value(), 1000);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_EQ(changes, 3);
}

TEST_F(ScrollBarTest, HeldTrackKeepsPagingInItsFirstDirection) {
    configure(1000, 100, 10, 0);
    uitest::press(bar_, {8, 190});
    EXPECT_EQ(bar_->Value(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar_->Value() >= 300; }, 5000));
    uitest::release(bar_, {8, 190});
    EXPECT_FALSE(bar_->pressed());
    const int released = bar_->Value();
    QTest::qWait(80);
    EXPECT_EQ(bar_->Value(), released);
}

TEST_F(ScrollBarTest, DraggingTheThumb) {
    configure(1000, 500, 100, 0);
    QWidget* thumb = part("Bar");
    ASSERT_EQ(thumb->y(), 17);
    uitest::press(thumb, {5, 10}); // 150 twips into the thumb
    EXPECT_TRUE(bar_->pressed());
    auto dragTo = [&](int controlY, Qt::MouseButtons buttons = Qt::LeftButton) {
        uitest::move(thumb, {5, controlY - thumb->y()}, buttons);
    };
    dragTo(47); // new top 705 - 150
    EXPECT_DOUBLE_EQ(bar_->barTop(), 555);
    EXPECT_EQ(bar_->Value(), 181); // 300 / 1.66, to the nearest
    EXPECT_EQ(log_, QStringLiteral("CS"));
    dragTo(0);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 255);
    EXPECT_EQ(bar_->Value(), 0);
    dragTo(199);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1915);
    EXPECT_EQ(bar_->Value(), 1000);
    dragTo(60, Qt::LeftButton | Qt::RightButton); // not the left button alone: ignored
    EXPECT_EQ(bar_->Value(), 1000);
    EXPECT_EQ(log_, QStringLiteral("CSCSCS"));
    uitest::release(thumb, {5, 10});
    EXPECT_FALSE(bar_->pressed());
    EXPECT_EQ(log_, QStringLiteral("CSCSCSC"));
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1915);

    // With the right button the thumb does not follow, but the release snaps it and reports.
    bar_->setValue(200);
    log_.clear();
    uitest::press(thumb, {5, 5}, Qt::RightButton);
    uitest::move(thumb, {5, 40}, Qt::RightButton);
    uitest::release(thumb, {5, 40}, Qt::RightButton);
    EXPECT_EQ(log_, QStringLiteral("C"));
    EXPECT_DOUBLE_EQ(bar_->barTop(), 1.66 * 200 + 255);
}

TEST_F(ScrollBarTest, DragClampsToMin) {
    configure(1000, 500, 100, 0);
    bar_->setMin(50);
    QWidget* thumb = part("Bar");
    uitest::press(thumb, {5, 2});
    uitest::move(thumb, {5, -40});
    EXPECT_EQ(bar_->Value(), 50);
    EXPECT_DOUBLE_EQ(bar_->barTop(), 255);
    uitest::release(thumb, {5, -40});
}

TEST_F(ScrollBarTest, DesignSettingsRoundTrip) {
    host::PropertyBag empty;
    bar_->writeProperties(empty);
    EXPECT_TRUE(empty.isEmpty());

    bar_->setEnabled(false);
    configure(900, 300, 60, 120);
    bar_->setMin(5);
    host::PropertyBag bag;
    bar_->writeProperties(bag);
    EXPECT_EQ(bag.keys(), (QStringList{"Enabled", "LargeChange", "Min", "Max", "SmallChange", "Value"}));

    // Read back as stored, without the setters' checks, messages or events.
    host::PropertyBag odd;
    odd.write(QStringLiteral("largechange"), 0);
    odd.write(QStringLiteral("MAX"), -7);
    odd.write(QStringLiteral("value"), 99999);
    odd.write(QStringLiteral("enabled"), false);
    XPVScroll other(host_.get());
    other.setGeometry(0, 0, 16, 200);
    QSignalSpy changes(&other, &XPVScroll::Change);
    other.readProperties(odd, host::Ambient());
    EXPECT_EQ(other.LargeChange(), 0);
    EXPECT_EQ(other.Max(), -7);
    EXPECT_EQ(other.Value(), 99999);
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(other.settingsRead());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // Stored values at the ends of the 32-bit range still step into the range.
    for (const auto& [stored, arrow, expected] :
         {std::tuple{2147483647, "Down", 32767}, std::tuple{-2147483647 - 1, "Up", 0}}) {
        host::PropertyBag wild;
        wild.write(QStringLiteral("Value"), stored);
        wild.write(QStringLiteral("SmallChange"), 100);
        XPVScroll edge(host_.get());
        edge.setGeometry(0, 0, 16, 200);
        edge.readProperties(wild, host::Ambient());
        QWidget* button = edge.findChild<QWidget*>(QString::fromLatin1(arrow));
        ASSERT_NE(button, nullptr);
        uitest::press(button, {5, 5});
        uitest::release(button, {5, 5});
        EXPECT_EQ(edge.Value(), expected) << arrow;
    }
}

TEST_F(ScrollBarTest, WheelGoesToTheHostOrStepsByTheWheelStep) {
    configure(32767, 1000, 200, 1000);
    // Hooking the control's window: a filter on hwnd() sees the wheel first.
    struct Hook : QObject {
        XPVScroll* bar;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Wheel) return false;
            bar->setValue(bar->Value() + (static_cast<QWheelEvent*>(e)->angleDelta().y() < 0 ? 277 : -277));
            return true;
        }
    } hook;
    hook.bar = bar_;
    auto wheel = [&](int delta) {
        QWheelEvent ev(QPointF(5, 50), QPointF(bar_->mapToGlobal(QPoint(5, 50))), QPoint(), QPoint(0, delta),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar_->hwnd(), &ev);
        return ev.isAccepted();
    };
    bar_->hwnd()->installEventFilter(&hook);
    wheel(-120);
    EXPECT_EQ(bar_->Value(), 1277);
    EXPECT_EQ(log_, QStringLiteral("C"));
    bar_->hwnd()->removeEventFilter(&hook);

    EXPECT_FALSE(wheel(-120)); // no step: left to the host
    EXPECT_EQ(bar_->Value(), 1277);
    bar_->setWheelStep(277);
    wheel(-120);
    wheel(240);
    EXPECT_EQ(bar_->Value(), 1277 + 277 - 2 * 277);
}

TEST_F(ScrollBarTest, CreatedFromADesign) {
    QWidget form;
    const QByteArray json = R"({"name":"Form2","width":9000,"height":6000,"controls":[
        {"class":"Torvane.XPVScroll","name":"VScroll1","left":8000,"top":600,"width":240,"height":4500,
         "properties":{"_ExtentX":423,"_ExtentY":7938}}]})";
    ASSERT_TRUE(host::FormLoader::loadFromJson(&form, json).ok);
    auto* bar = form.findChild<XPVScroll*>(QStringLiteral("VScroll1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Max(), 32767);
    EXPECT_EQ(bar->LargeChange(), 1);
    EXPECT_EQ(bar->heightTwips(), 4500);
    EXPECT_DOUBLE_EQ(bar->barHeight(), 135);
}
