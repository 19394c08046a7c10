#include "widgets/Intrinsics.h"
#include "widgets/Registration.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace widgets;

namespace {
struct App : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "widgets_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        registerControls();
    }
    QApplication* app = nullptr;
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new App);
} // namespace

TEST(XpCheckBoxTest, ValueReadsOneForAnyTickAndClickNeedsEnabled) {
    XpCheckBox box;
    box.resize(120, 20);
    QSignalSpy clicks(&box, &XpCheckBox::Click);
    for (int written : {1, -1, 7}) {
        box.setValue(written);
        EXPECT_EQ(box.value(), 1) << written;
    }
    box.setValue(0);
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(clicks.count(), 0); // writing the value raises no Click

    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(clicks.count(), 1);
    box.setEnabled(false);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(XpTextBoxTest, KeyPressCanReplaceOrDropTheKey) {
    XpTextBox box;
    box.resize(150, 24);
    QObject::connect(&box, &XpTextBox::KeyPress, [](host::KeyAsciiArg& k) {
        if (k == ',')
            k = '.'; // decimal comma becomes a point
        else if (k == 'x')
            k = 0; // dropped
        else if (k == 13)
            k = 0; // Enter types nothing
    });
    QTest::keyClicks(box.editor(), QStringLiteral("1,5x0"));
    QTest::keyClick(box.editor(), Qt::Key_Return);
    EXPECT_EQ(box.text(), QStringLiteral("1.50"));

    QSignalSpy changes(&box, &XpTextBox::Change);
    box.setText(QStringLiteral("abc"));
    EXPECT_EQ(changes.count(), 1);
}

TEST(XpTextBoxTest, PasswordCharacterHidesWhatIsTyped) {
    host::PropertyBag bag;
    bag.write(QStringLiteral("passwordchar"), QStringLiteral("*"));
    XpTextBox box;
    box.readProperties(bag, {});
    QTest::keyClicks(box.editor(), QStringLiteral("secreto"));
    EXPECT_EQ(box.text(), QStringLiteral("secreto"));
    EXPECT_EQ(box.editor()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.editor()->displayText(), QString(7, QLatin1Char('*')));
}

TEST(WndShowTest, RegionsGrowStepByStep) {
    WndShow ws;
    ws.style = WndShow::PullShowing;
    ws.extendedStyle = 1;
    ws.steps = 20;
    EXPECT_TRUE(ws.regionAt(0, 100, 200).isEmpty());
    EXPECT_EQ(ws.regionAt(5, 100, 200).boundingRect(), QRect(0, 150, 100, 50)); // from the bottom up
    EXPECT_EQ(ws.regionAt(20, 100, 200).boundingRect(), QRect(0, 0, 100, 200));

    ws.style = WndShow::BlindShowing;
    ws.blockWidth = 20;
    const QRegion half = ws.regionAt(10, 100, 50);
    EXPECT_EQ(half.rectCount(), 5); // five slats of 10 px each
    qint64 area = 0;
    for (const QRect& r : half)
        area += qint64(r.width()) * r.height();
    EXPECT_EQ(area, 5 * 10 * 50);
}

// Show and Hide step the window's region through every step, one after the other, and return only
// when the last one has been reached: a sampler running in the effect's own event loop sees each
// region in turn (all but the last, which gives way at once to the whole window, or to none).
TEST(WndShowTest, ShowAndHideStepThroughEveryRegionAndReturnWhenTheAnimationEnds) {
    QWidget host;
    host.resize(300, 300);
    XpFrame panel(&host);
    panel.setGeometry(10, 10, 200, 100);
    panel.hide();
    host.show();
    WndShow ws(&host);
    ws.steps = 5;
    ws.stepInterval = 10;
    ws.setWindowHandle(&panel);
    QSignalSpy finished(&ws, &WndShow::finished);
    // The region after each step, with the pixel outside the window that keeps an empty one
    // from meaning "no mask".
    const QRegion outside(-1, -1, 1, 1);
    auto expectedRegions = [&](bool showing) {
        QList<QRegion> out;
        for (int step = 0; step <= ws.steps; ++step)
            out << ws.regionAt(showing ? step : ws.steps - step, panel.width(), panel.height()) + outside;
        return out;
    };
    QList<QRegion> seen;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!panel.mask().isEmpty() && (seen.isEmpty() || seen.last() != panel.mask())) seen << panel.mask();
    });

    sampler.start();
    ws.Show();
    sampler.stop();
    EXPECT_EQ(seen, expectedRegions(true).mid(0, ws.steps));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.mask().isEmpty()); // fully shown: no mask left

    seen.clear();
    sampler.start();
    ws.Hide();
    sampler.stop();
    // Hiding starts from the whole window (no mask) and ends hidden.
    EXPECT_EQ(seen, expectedRegions(false).mid(1, ws.steps - 1));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(panel.isVisible());
    ws.setWindowHandle(nullptr);
    ws.Show(); // nothing to animate: returns at once
    EXPECT_EQ(finished.count(), 2);
}

// The effect's own event loop lets other work run: the control (here) or the panel going away
// meanwhile ends the effect early, without touching what is gone.
TEST(WndShowTest, TheControlOrItsWindowGoingAwayMidwayEndsTheEffect) {
    QWidget host;
    host.resize(300, 300);
    auto* panel = new XpFrame(&host);
    panel->setGeometry(10, 10, 200, 100);
    panel->hide();
    host.show();
    auto* ws = new WndShow(&host);
    ws->steps = 20;
    ws->stepInterval = 10;
    ws->setWindowHandle(panel);
    QTimer::singleShot(40, [ws] { delete ws; });
    ws->Show();
    EXPECT_TRUE(panel->isVisible());

    WndShow other(&host);
    other.steps = 20;
    other.stepInterval = 10;
    other.setWindowHandle(panel);
    QSignalSpy finished(&other, &WndShow::finished);
    QTimer::singleShot(40, [panel] { delete panel; });
    other.Hide();
    EXPECT_EQ(finished.count(), 1);
}

TEST(DesignControls, CreatedByClassNameWithStoredSettings) {
    QWidget form;
    const QByteArray json = R"({"name":"frmLogin","width":4680,"height":2415,"controls":[
      {"class":"DovranXpBasics.xpTextBox","name":"txtPassword","left":1200,"top":900,"width":2500,"height":330,
       "properties":{"passwordchar":"*","font":{"$font":"MS Sans Serif,9.75"}}},
      {"class":"DovranXpBasics.xpFrame","name":"xpFrame1","left":0,"top":0,"width":3000,"height":1500,
       "properties":{"caption":"Avisos"},
       "controls":[{"class":"DovranXpBasics.xpCheckBox","name":"xpCheckBox1","left":150,"top":300,"width":1500,"height":300,
                    "properties":{"caption":"Retirado","value":-1}}]},
      {"class":"VB.Timer","name":"Timer1","left":0,"top":0,"width":0,"height":0,"properties":{"Interval":0}},
      {"class":"MSComCtl2.DTPicker","name":"DTPicker1","left":0,"top":0,"width":1935,"height":375,"properties":{"Value":"2026-03-05"}}]})";
    const auto r = host::FormLoader::loadFromJson(&form, json);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.unknownClasses.isEmpty());
    auto* pw = form.findChild<XpTextBox*>(QStringLiteral("txtPassword"));
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->editor()->echoMode(), QLineEdit::Password);
    auto* frame = form.findChild<XpFrame*>(QStringLiteral("xpFrame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->caption(), QStringLiteral("Avisos"));
    auto* check = frame->findChild<XpCheckBox*>(QStringLiteral("xpCheckBox1"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->value(), 1);
    // A hidden panel hides everything on it.
    frame->hide();
    EXPECT_FALSE(check->isVisibleTo(&form));
    auto* timer = form.findChild<TimerControl*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 0);
    auto* picker = form.findChild<DatePicker*>(QStringLiteral("DTPicker1"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->value(), QDate(2026, 3, 5));
    EXPECT_EQ(picker->text(), QStringLiteral("05/03/2026"));
}
