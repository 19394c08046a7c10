/*
 * Drives an XP-style push button through synthetic Qt events and checks what comes back: stored
 * properties, emitted events, played sounds, opened links and painted pixels. The fixture builds
 * each button under a hidden host widget, loads it from a property bag, sizes it to 100 × 40 and
 * refreshes it before the test touches it. Signal handlers turn events into text lines, so one
 * list comparison checks both content and order. The sound player and the launcher record are
 * shared by all buttons, so they are set up anew for each test.
 */
#include "uicontrols/buttons/XpBs.h"

#include "TestApp.h"
#include "host/PropertyBag.h"
#include "host/Services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace uicontrols;

namespace {

// Googletest builds a new fixture object for each test, so the event list starts empty without
// being cleared. Buttons from make() are children of the host widget and are deleted with it, so a
// test must not delete them itself.
class XpBsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any QWidget is constructed. That is why the
        // host is a pointer filled in here and not a plain widget member, which would be built
        // before SetUp runs.
        buttontest::ensureApp();
        host = std::make_unique<QWidget>();
        host->resize(300, 200);
        host::Launcher::setRecording(true, true);
        host::Launcher::clearRecord();
        sounds.clear();
        // The player is static and its lambda holds this fixture's address, so it must not outlive
        // the test.
        XpBs::setSoundPlayer([this](const QString& path) { sounds << path; });
    }
    // Drops the lambda that points into this fixture before the fixture is destroyed; a later
    // click would otherwise write to a dead list.
    void TearDown() override { XpBs::setSoundPlayer(nullptr); }

    // Loads properties first, then sets the size, then refreshes, so the drawing uses both. With
    // no argument the bag is empty and each property read takes its default.
    XpBs* make(host::PropertyBag bag = {}) {
        auto* b = new XpBs(host.get());
        host::Ambient amb;
        amb.displayName = QStringLiteral("XpBs1");
        b->readProperties(bag, amb);
        b->setGeometry(0, 0, 100, 40);
        b->Refresh();
        return b;
    }
    // Records the events as text, in order.
    void record(XpBs* b) {
        // These signals pass their arguments by reference. The handlers only read them, so the
        // recorded values are the ones the button sent.
        QObject::connect(b, &XpBs::Click, [this] { events << QStringLiteral("click"); });
        QObject::connect(b, &XpBs::MouseDown, [this](qint16& bt, qint16& sh, float& x, float& y) {
            events << QStringLiteral("down %1 %2 %3 %4").arg(bt).arg(sh).arg(x).arg(y);
        });
        QObject::connect(b, &XpBs::MouseUp, [this](qint16& bt, qint16& sh, float& x, float& y) {
            events << QStringLiteral("up %1 %2 %3 %4").arg(bt).arg(sh).arg(x).arg(y);
        });
        QObject::connect(b, &XpBs::KeyUp,
                         [this](qint16& code, qint16&) { events << QStringLiteral("keyup %1").arg(code); });
        QObject::connect(b, &XpBs::MouseIn,
                         [this](qint16& sh) { events << QStringLiteral("in %1").arg(sh); });
        QObject::connect(b, &XpBs::MouseOut,
                         [this](qint16& sh) { events << QStringLiteral("out %1").arg(sh); });
        QObject::connect(b, &XpBs::HyperlinkNavigate,
                         [this](const QString& t) { events << QStringLiteral("nav ") + t; });
    }
    static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Qt reports the buttons still held after the event: a press or double click includes its
        // own button, while a release of the only button leaves none.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
        // sendEvent delivers synchronously, so the event can live on the stack and its results can
        // be checked on the next line.
        QApplication::sendEvent(w, &e);
    }
    static void key(QWidget* w, QEvent::Type type, int k, bool repeat = false) {
        // The repeat flag marks the event as auto-repeat, which is how a held key looks to the
        // widget. Only Space carries text.
        QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        QApplication::sendEvent(w, &e);
    }

    std::unique_ptr<QWidget> host;
    QStringList events;
    QStringList sounds;
};

} // namespace

TEST_F(XpBsTest, StoredDesign) {
    // A new control: the always-written Booleans and its 0 × 0 natural size differ from the defaults.
    XpBs fresh(host.get());
    host::Ambient amb;
    amb.displayName = QStringLiteral("XpBs1");
    fresh.initProperties(amb);
    host::PropertyBag bag;
    fresh.writeProperties(bag);
    // Comparing the whole list pins the order of the keys as well as which ones are present. Every
    // other property still equals its default and is left out.
    EXPECT_EQ(bag.keys(), QStringList({"OriginalPicSizeW", "OriginalPicSizeH", "PictureHover",
                                       "ShowFocusRect", "XPDefaultColors"}));
    EXPECT_EQ(fresh.Caption(), QStringLiteral("XpBs1"));
    EXPECT_EQ(XpBs::Version(), QStringLiteral("030102-15"));

    // An absent key reads as its default; ShowFocusRect and XPDefaultColors read 1 as True.
    XpBs* b = make();
    EXPECT_EQ(b->ButtonStyle(), 2);
    EXPECT_EQ(b->PicturePosition(), 1);
    EXPECT_TRUE(b->ShowFocusRect());
    EXPECT_TRUE(b->XPDefaultColors());
    EXPECT_EQ(b->SoundClick(), QStringLiteral(".\\resources\\click.wav"));
    EXPECT_EQ(b->SoundOver().toString(), QStringLiteral(".\\resources\\over.wav"));
    EXPECT_EQ(b->BackColor(), 0x8000000Fu);
    EXPECT_EQ(b->BEVELDEPTH(), 8);

    b->setCaption(QStringLiteral("&Abrir"));
    b->setURL(QStringLiteral("https://example.org/"));
    b->setBEVEL(3);
    b->setMaskColor(0x00FF00FF);
    b->setXPShowBorderAlways(true);
    b->setPicture(QImage(20, 10, QImage::Format_RGB32));
    host::PropertyBag stored;
    b->writeProperties(stored);
    // Load what was stored, write it again and compare: a property that is written but not read
    // back, or read under another key, makes the two bags differ.
    XpBs* c = make(stored);
    host::PropertyBag again;
    c->writeProperties(again);
    EXPECT_TRUE(again == stored);
    // The natural size comes back with the loaded picture, since nothing sets it on the second
    // button.
    EXPECT_EQ(c->naturalPictureSize(), QSize(20, 10));
    EXPECT_EQ(stored.keys().first(), QStringLiteral("Caption"));
    EXPECT_EQ(stored.keys().last(), QStringLiteral("BEVEL"));
}

TEST_F(XpBsTest, AccessKeysAndPictureSizes) {
    XpBs* b = make();
    // A single ampersand marks the next character, given back in lower case; a doubled one is a
    // literal ampersand and marks nothing. So "Save && &Exit" skips the pair and yields "e", "Save
    // &" has nothing after the mark and yields an empty key, and in "A & B" the marked character
    // is the space.
    const std::pair<const char*, const char*> keys[] = {
        {"OK", ""},           {"&Save", "s"}, {"Save && &Exit", "e"},
        {"Save && Exit", ""}, {"Save &", ""}, {"A & B", " "}};
    for (const auto& [caption, key] : keys) {
        b->setCaption(QString::fromLatin1(caption));
        EXPECT_EQ(b->accessKey(), QString::fromLatin1(key)) << caption;
    }
    b->setPictureSize(2);
    EXPECT_EQ(std::pair(b->PictureWidth(), b->PictureHeight()), std::pair(32, 32));
    // Assigning a picture replaces the 32 × 32 chosen above with the picture's own 48 × 24.
    // Choosing a size afterwards overrides it again, so the later call wins.
    b->setPicture(QImage(48, 24, QImage::Format_RGB32));
    EXPECT_EQ(std::pair(b->PictureWidth(), b->PictureHeight()), std::pair(48, 24));
    b->setPictureSize(0);
    EXPECT_EQ(std::pair(b->PictureWidth(), b->PictureHeight()), std::pair(16, 16));
    b->setPicture(std::nullopt);
    // Without a picture the natural size falls back to 32 × 32, not to 0 × 0 and not to the last
    // picture's size.
    EXPECT_EQ(b->naturalPictureSize(), QSize(32, 32));

    // Style 3 clears TransparentBG, and another style does not set it back.
    b->setTransparentBG(true);
    b->setButtonStyle(3);
    EXPECT_FALSE(b->TransparentBG());
    // The mask removes the first two pixels of the top row and starts again at x = 2. (99, 39) is
    // the opposite corner of the 100 × 40 button.
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(b->mask().contains(QPoint(1, 0)));
    EXPECT_TRUE(b->mask().contains(QPoint(2, 0)));
    EXPECT_FALSE(b->mask().contains(QPoint(99, 39)));
    b->setButtonStyle(0);
    EXPECT_FALSE(b->TransparentBG());
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0))); // the cut corners stay

    // Too small: enlarged to 150 twips.
    b->resize(4, 40);
    QApplication::sendPostedEvents();
    b->Refresh();
    b->setButtonStyle(0);
    // At 15 twips to the pixel, 150 twips are 10 pixels, so the requested width of 4 grows to 10.
    EXPECT_EQ(b->width(), 10);
}

TEST_F(XpBsTest, ClicksSoundsAndLinks) {
    XpBs* b = make();
    record(b);
    b->setURL(QStringLiteral("mailto:estudio@example.org"));
    mouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(b->IsPressed());
    mouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    // Click comes between MouseDown and MouseUp, so a Click handler runs before the release is
    // reported. The numbers are button, shift state, x and y.
    EXPECT_EQ(events, QStringList({"down 1 0 10 10", "click", "up 1 0 10 10"}));
    EXPECT_EQ(sounds, QStringList({".\\resources\\click.wav"}));
    ASSERT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_EQ(host::Launcher::openedUrls()[0], QUrl(QStringLiteral("mailto:estudio@example.org")));
    EXPECT_TRUE(host::Launcher::started().isEmpty()); // no shell, no program started by name

    // Released outside, or the right button: no sound, no click, no link.
    events.clear();
    mouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // x = 150 lies outside the 100 pixel width. MouseUp still arrives, with the outside position,
    // because the press began on the button.
    mouse(b, QEvent::MouseButtonRelease, {150, 10}, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    EXPECT_FALSE(b->IsPressed());
    mouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton);
    EXPECT_EQ(events, QStringList({"down 1 0 10 10", "up 1 0 150 10", "down 2 0 10 10", "up 2 0 10 10"}));
    EXPECT_EQ(sounds.size(), 1);

    // Capitals are not "mailto:": the host's navigation. A double click clicks twice.
    events.clear();
    b->setURL(QStringLiteral("MAILTO:x@example.org"));
    mouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
    // Qt sends the second press of a double click as its own event type. The button has to treat
    // it as a press, or the release after it would not click.
    mouse(b, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(events.count(QStringLiteral("click")), 2);
    EXPECT_EQ(events.count(QStringLiteral("nav MAILTO:x@example.org")), 2);
    // Still the one link opened at the start of the test; the navigation event replaces the
    // launcher and is not raised in addition to it.
    EXPECT_EQ(host::Launcher::openedUrls().size(), 1);

    // Space held with key repeat presses once; its release clicks once, MouseUp before KeyUp.
    events.clear();
    b->setURL(QString());
    key(b, QEvent::KeyPress, Qt::Key_Space);
    key(b, QEvent::KeyPress, Qt::Key_Space, true);
    key(b, QEvent::KeyRelease, Qt::Key_Space, true);
    key(b, QEvent::KeyRelease, Qt::Key_Space);
    // The Space press raises no MouseDown, but its release reports a MouseUp for button 1 at (0,
    // 0). The two repeat events leave no trace.
    EXPECT_EQ(events, QStringList({"click", "up 1 0 0 0", "keyup 32"}));
    EXPECT_EQ(host::Launcher::openedUrls().size(), 1); // an empty link opens nothing

    // The access key clicks and follows the link, without sound.
    events.clear();
    b->setURL(QStringLiteral("https://example.org/"));
    b->accessKeyPressed();
    EXPECT_EQ(events, QStringList({"click", "nav https://example.org/"}));
    // One sound from the first click, two from the double click and one from Space make 4. The
    // access key adds none.
    EXPECT_EQ(sounds.size(), 4);
}

TEST_F(XpBsTest, HoverStartAndEnd) {
    XpBs* b = make();
    record(b);
    QImage normal(16, 16, QImage::Format_RGB32), over(16, 16, QImage::Format_RGB32);
    // Plain, different colours let a single pixel tell which of the two pictures is in use.
    normal.fill(Qt::red);
    over.fill(Qt::green);
    b->setPicture(normal);
    b->setPictureHover(over);
    // No stray MouseOut: a tick before any hover reports nothing.
    b->overTimerTick();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(b->overTimerActive());

    bool pointerOver = true;
    // Replaces the real cursor position with a flag the test controls, so the outcome of a tick
    // does not depend on where the mouse happens to be.
    b->setCursorOverTest([&] { return pointerOver; });
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(b, &move);
    EXPECT_TRUE(b->IsHovered());
    EXPECT_TRUE(b->overTimerActive());
    EXPECT_EQ(b->picture()->pixelColor(0, 0), QColor(Qt::green));
    // A tick while the pointer is still over the button must leave the hover state alone.
    b->overTimerTick();
    EXPECT_TRUE(b->IsHovered());

    // Leaving while pressed: MouseOut with the press's Shift, the released look, no click outside.
    mouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::ControlModifier);
    pointerOver = false;
    // Leaving is noticed by the tick and not by a mouse event, so there are no modifiers to read
    // at that moment. Shift counts as 1 and Ctrl as 2: the hover began with "in 1", but the press
    // made the remembered state 2, hence "out 2".
    b->overTimerTick();
    EXPECT_FALSE(b->IsHovered());
    // Hover and press are separate states: the look reverts, yet the button still waits for its
    // release.
    EXPECT_TRUE(b->IsPressed());
    EXPECT_EQ(b->picture()->pixelColor(0, 0), QColor(Qt::red));
    mouse(b, QEvent::MouseButtonRelease, {200, 5}, Qt::LeftButton);
    EXPECT_EQ(events, QStringList({"in 1", "down 1 2 5 5", "out 2", "up 1 0 200 5"}));
}

TEST_F(XpBsTest, LooksAtTheirPixels) {
    const struct {
        int r, g, b, n;
        QColor shifted, lightened;
    } colours[] = {{100, 100, 192, 10, QColor(110, 110, 202), QColor(110, 110, 202)},
                   {250, 5, 96, 20, QColor(255, 25, 106), QColor(255, 25, 116)},
                   {30, 40, 50, -40, QColor(0, 0, 40), QColor(0, 0, 10)}};
    for (const auto& c : colours) {
        EXPECT_EQ(host::toQColor(XpBs::ShiftColor(host::rgbOle(c.r, c.g, c.b), c.n)), c.shifted);
        EXPECT_EQ(host::toQColor(XpBs::Lighten(host::rgbOle(c.r, c.g, c.b), c.n)), c.lightened);
    }

    host::PropertyBag bag;
    // The empty caption is written explicitly so that no text covers the centre pixel sampled
    // below.
    bag.write(QStringLiteral("Caption"), QString());
    XpBs* b = make(bag);
    // Reads the button's own image, so nothing has to be shown on a screen.
    auto px = [b](int x, int y) { return QColor(b->image().pixel(x, y)); };
    // Style 2 with its own colours from the classic highlight (10, 36, 106).
    b->preview(true, false, false);
    EXPECT_EQ(px(50, 20), QColor(181, 190, 214));
    EXPECT_EQ(px(0, 20), host::toQColor(host::translateColor(0x80000012u))); // the border in ForeColor
    b->preview(false, true, false);
    EXPECT_EQ(px(50, 20), QColor(166, 175, 214));
    // Style 0: the raised frame, light top and left, shadow right and bottom.
    b->setButtonStyle(0);
    b->preview(false, false, false);
    EXPECT_EQ(px(0, 20), host::toQColor(host::translateColor(0x80000014u)));
    EXPECT_EQ(px(50, 0), host::toQColor(host::translateColor(0x80000014u)));
    EXPECT_EQ(px(99, 20), host::toQColor(host::translateColor(0x80000010u)));
    EXPECT_EQ(px(50, 39), host::toQColor(host::translateColor(0x80000010u)));
    b->preview(false, true, false); // sunken
    EXPECT_EQ(px(0, 20), host::toQColor(host::translateColor(0x80000010u)));
    // Style 1 at rest: no frame. Style 4: never.
    b->setButtonStyle(1);
    b->preview(false, false, false);
    EXPECT_EQ(px(0, 20), host::toQColor(host::translateColor(0x8000000Fu)));
    b->setButtonStyle(4);
    // Hovered and pressed at once is the state most likely to draw a frame, and the edge still
    // shows the plain background.
    b->preview(true, true, false);
    EXPECT_EQ(px(0, 20), host::toQColor(host::translateColor(0x8000000Fu)));
    // Style 3: the dark border with its four inner corner pixels.
    b->setButtonStyle(3);
    b->preview(false, false, false);
    EXPECT_EQ(px(50, 0), host::toQColor(host::translateColor(0x80000015u)));
    // The outermost corner pixels are cut away by the mask, so the pixel diagonally inside closes
    // the border.
    EXPECT_EQ(px(1, 1), host::toQColor(host::translateColor(0x80000015u)));
}
