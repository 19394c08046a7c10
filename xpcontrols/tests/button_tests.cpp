/*
 * Exercises XPButton from its colour arithmetic and saved properties to input, layout and painted
 * pixels. Most tests build a Fixture, change the button through its setters or send it events, and
 * then read back its signals, its last drawn state or single pixels of its surface. Expected
 * colours are OLE values with red in the low byte. Painting tests call preview to fix hover and
 * focus first, since a shown window may give its button the focus. The action gate is global
 * state, so the test that sets it must clear it before it ends.
 */
#include "ImageList.h"
#include "TestSupport.h"
#include "XPButton.h"
#include "host/ActionGate.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qkxp;
using namespace qkxp::test;

namespace {

// A shown window with one button placed by a designer (defaults of a new instance).
struct Fixture {
    // The window owns the button as its child, so button is a plain pointer that is valid only as
    // long as the fixture lives.
    std::unique_ptr<QWidget> window;
    XPButton* button = nullptr;
    explicit Fixture(int look = WindowsXP, QSize size = QSize(100, 41), bool userMode = true) {
        // The application object must exist before the first widget is created, and app() creates
        // it on first use.
        app();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        button = new XPButton(window.get());
        host::Ambient amb;
        amb.displayName = QStringLiteral("XPButton1");
        amb.userMode = userMode;
        // The defaults of a new instance are loaded first; the look passed in would otherwise be
        // overwritten by them. The ambient name becomes the caption, and userMode false stands for
        // design mode.
        button->initProperties(amb);
        button->setButtonType(look);
        button->setGeometry(QRect(QPoint(20, 20), size));
        window->show();
        // Delivers the show and paint events, so that a test starts with a button that has been
        // drawn.
        QCoreApplication::processEvents();
    }
    QImage surface() const { return button->surface(); }
};

// A bitmap picture of a few pixels (no alpha: copied pixel by pixel).
QImage bitmap(std::initializer_list<QRgb> pixels) {
    // One row high and one column per colour, so the n-th colour is found n pixels to the right of
    // the picture's corner.
    QImage img(int(pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb p : pixels)
        img.setPixel(x++, 0, p);
    return img;
}

} // namespace

TEST(ButtonColorsTest, ShiftAndLightenFollowTheLookArithmetic) {
    struct Case {
        Rgb c;
        int amount;
        bool gloss, soft;
        Rgb expected;
    };
    // In the plain cases each channel moves by the amount: 0xC0 + 48 = 0xF0. Soft halves it,
    // truncated: 47 becomes 23 and 0xC0 gives 0xD7. With gloss, red and green still move by the
    // amount (0x80 - 25 = 0x67) but blue goes its own way, here to 0x70. Results stop at 0 and
    // 255.
    const Case cases[] = {
        {0x808080, -25, true, false, 0x706767},  {0xD8E9EC, +48, true, false, 0xFFFFFF},
        {0xD8E9EC, +48, true, true, 0xF3FFFF},   {0xC0C0C0, +48, false, false, 0xF0F0F0},
        {0xC0C0C0, +47, false, true, 0xD7D7D7},  {0xC0C0C0, +47, false, false, 0xEFEFEF},
        {0xFFFFFF, -24, true, false, 0xE0E7E7},  {0x000000, 0, false, false, 0x000000},
        {0x10FF00, -32, false, false, 0x00DF00}, // clamps at 0 only on the way down
    };
    for (const Case& c : cases)
        EXPECT_EQ(shiftColor(c.c, c.amount, c.gloss, c.soft), c.expected)
            << std::hex << c.c << " " << c.amount;
    // Each channel covers 176/255 of its distance to 255, truncated. For red, 10 + 245 * 176 / 255
    // = 10 + 169 = 179, which is 0xB3.
    EXPECT_EQ(lightenColor(0x6A240A, 176), 0xD0BBB3u);

    SchemeInputs standard;
    standard.colorScheme = ForceStandard;
    standard.maskColor = 0xC0C0C0;
    standard.buttonType = Windows16;
    const ButtonPalette p = computeSchemeColors(standard);
    EXPECT_EQ(p.face, 0xC0C0C0u);
    EXPECT_EQ(p.shadow, 0x808080u);
    EXPECT_EQ(p.light, 0xDFDFDFu);
    EXPECT_EQ(p.highlight, 0xFFFFFFu);
    EXPECT_EQ(p.darkShadow, 0u);
    EXPECT_EQ(p.hot, 0x800000u);
    EXPECT_EQ(p.hotLight, 0xD1ADADu);
    EXPECT_EQ(p.gloss, 0xF0F0F0u); // plain mode outside the XP look
}

TEST(ButtonPersistenceTest, NewInstanceDefaultsAndWrittenDesign) {
    // Design mode, as when a designer has just placed the button.
    Fixture f(WindowsXP, QSize(100, 41), false);
    XPButton* b = f.button;
    b->setButtonType(WindowsXP);
    EXPECT_EQ(b->caption(), QStringLiteral("XPButton1"));
    EXPECT_EQ(b->colorScheme(), UseWindows);
    EXPECT_EQ(b->fontName(), QStringLiteral("Verdana"));
    EXPECT_EQ(b->backColor(), 0xFFFFFFu);
    EXPECT_EQ(b->backOver(), 0xFFFFFFu);
    EXPECT_EQ(b->foreColor(), host::systemColorRgb(host::ButtonText));
    EXPECT_EQ(b->foreOver(), 0xFF0000u);
    EXPECT_EQ(b->maskColor(), 0xC0C0C0u);
    EXPECT_TRUE(b->showFocusRect());
    EXPECT_TRUE(b->useMaskColor());
    EXPECT_EQ(b->imageIndex(), 0);

    host::PropertyBag bag;
    b->writeProperties(bag);
    // The list is compared with its order, so a key that is added, dropped or moved in
    // writeProperties fails here.
    const QStringList expected{"BTYPE", "TX",     "ENAB",  "FONT", "COLTYPE", "FOCUSR", "BCOL", "BCOLO",
                               "FCOL",  "FCOLO",  "MCOL",  "MPTR", "MICON",   "PICN",   "PICH", "UMCOL",
                               "SOFT",  "PICPOS", "NGREY", "FX",   "HAND",    "CHECK",  "VALUE"};
    EXPECT_EQ(bag.keys(), expected); // every key whatever its value; no ImageIndex while it is 0
    EXPECT_TRUE(bag.readBool(QStringLiteral("HAND"), false));

    // A round trip through the serialised design gives the same design back.
    b->setImageIndex(7);
    b->setCaption(QStringLiteral("&Guardar"));
    b->setSpecialEffect(cbEngraved);
    host::PropertyBag written;
    b->writeProperties(written);
    EXPECT_EQ(written.keys().last(), QStringLiteral("ImageIndex"));
    XPButton copy;
    // Goes through the byte form rather than handing the bag over, so the serialisation is tested
    // along with the reading. The picture is checked separately at the end, as it is restored from
    // ImageIndex.
    copy.readProperties(host::PropertyBag::fromBytes(written.toBytes()), host::Ambient{});
    host::PropertyBag again;
    copy.writeProperties(again);
    // Put in by hand so that the two bags can be compared whole.
    again.write(QStringLiteral("HAND"), true); // never read back: a loaded button keeps its own flag
    EXPECT_EQ(again, written);
    EXPECT_EQ(copy.pictureNormal().size(), ImageList::picture(7).size());
}

TEST(ButtonPersistenceTest, OlderDesignsTakeTheReadDefaults) {
    app();
    XPButton b;
    // The main program's designs store lower-case keys and only some of them.
    host::PropertyBag bag = host::PropertyBag::fromJson(QJsonObject{{"tx", "Salir"},
                                                                    {"bcol", 16777215},
                                                                    {"fcol", 0},
                                                                    {"font", "Verdana,8.25"},
                                                                    {"fx", 2},
                                                                    {"enab", false}});
    b.readProperties(bag, host::Ambient{});
    EXPECT_EQ(b.buttonType(), Windows32); // a missing "BTYPE" reads 2, not the 3 of a new instance
    EXPECT_EQ(b.caption(), QStringLiteral("Salir"));
    EXPECT_EQ(b.backOver(), 16777215u); // "BCOLO" missing: the BackColor just read
    EXPECT_EQ(b.foreOver(), 0u);
    EXPECT_EQ(b.maskColor(), 12632256u);
    EXPECT_EQ(b.specialEffect(), cbEngraved);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(b.showFocusRect());

    // An empty bag does not give the defaults of a new instance: BackColor reads as the system's
    // button face here, while a newly placed button has white.
    XPButton bare;
    bare.readProperties(host::PropertyBag{}, host::Ambient{});
    EXPECT_EQ(bare.backColor(), host::systemColorRgb(host::ButtonFace));
    EXPECT_EQ(bare.foreColor(), host::systemColorRgb(host::ButtonText));
    EXPECT_TRUE(bare.isEnabled());
    EXPECT_TRUE(bare.useMaskColor());
}

TEST(ButtonPropertiesTest, SettersNoticeRedrawAndFallBackAsDesigned) {
    Fixture f(WindowsXP, QSize(100, 41), /*userMode=*/false);
    XPButton* b = f.button;
    QSignalSpy notices(b, &XPButton::propertyChanged);

    b->setBackColor(0x123456);
    EXPECT_EQ(b->backOver(), 0x123456u); // design mode copies BackColor to BackOver
    b->setForeColor(0x654321);
    EXPECT_EQ(b->foreOver(), 0x654321u);
    // The ambient is copied, changed and given back, which switches the same button from design
    // mode to run time without building another.
    host::Ambient run = b->ambient();
    run.userMode = true;
    b->setAmbient(run);
    b->setBackColor(0xABCDEF);
    EXPECT_EQ(b->backOver(), 0x123456u); // not at run time

    // The single font setters change the font silently; replacing the whole font raises one
    // notice, with the key it is saved under.
    notices.clear();
    b->setFontBold(true);
    b->setFontItalic(true);
    b->setFontSize(10);
    b->setFontName(QStringLiteral("Tahoma"));
    EXPECT_EQ(notices.count(), 0);
    b->setOleFont(host::OleFont{QStringLiteral("Verdana"), 8.25});
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("FONT"));
    b->setFontSize(9);
    EXPECT_EQ(b->fontSize(), 9);

    // PictureOver while the pointer is away paints nothing.
    const int draws = b->drawCount();
    b->setPictureOver(ImageList::picture(3));
    EXPECT_EQ(b->drawCount(), draws);

    // ImageIndex: past the end falls back to 113; 0 keeps the current picture.
    b->setImageIndex(qint16(ImageList::count() + 1));
    EXPECT_EQ(b->imageIndex(), ImageList::kFallbackButtonPicture);
    EXPECT_EQ(b->pictureNormal(), ImageList::picture(113));
    b->setImageIndex(0);
    EXPECT_EQ(b->imageIndex(), 0);
    EXPECT_EQ(b->pictureNormal(), ImageList::picture(113));

    // DisableRefresh stops painting until Refresh.
    b->disableRefresh();
    const int before = b->drawCount();
    b->setCaption(QStringLiteral("Otro"));
    b->setButtonType(Mac);
    EXPECT_EQ(b->drawCount(), before);
    // Only growth is checked, so refresh is free to draw more than once.
    b->refresh();
    EXPECT_GT(b->drawCount(), before);
    EXPECT_EQ(XPButton::version(), QStringLiteral("2.0.6"));
}

TEST(ButtonPropertiesTest, EnabledIsTheButtonsOwnNotItsContainers) {
    Fixture f;
    XPButton* b = f.button;
    QSignalSpy notices(b, &XPButton::propertyChanged);
    // Qt reports a child as disabled while its window is. The button must not take this for a
    // change of its own property, or a design saved at that moment would store ENAB as false and
    // the button would stay disabled after loading.
    f.window->setEnabled(false); // the window disables everything inside it
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(notices.count(), 0);
    host::PropertyBag bag;
    b->writeProperties(bag);
    EXPECT_TRUE(bag.readBool(QStringLiteral("ENAB"), false));
    f.window->setEnabled(true);
    EXPECT_EQ(notices.count(), 0);
    b->setEnabled(false);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("ENAB"));
    host::PropertyBag off;
    b->writeProperties(off);
    EXPECT_FALSE(off.readBool(QStringLiteral("ENAB"), true));
}

TEST(ButtonPropertiesTest, AccessKeysFromTheCaption) {
    app();
    XPButton b;
    // A doubled ampersand is a literal one and is skipped as a pair. In "&&&x" the first two form
    // the pair and the third marks x, and in "A&&B&c" the key is c. An ampersand at the end marks
    // nothing, and the key is reported in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"Save &As", "a"}, {"Fish && Chips", ""}, {"&&Co", ""},  {"Salir&", ""},
        {"&", ""},         {"A&&B&c", "c"},       {"&&&x", "x"}, {"&Guardar", "g"},
    };
    for (const auto& [caption, key] : cases) {
        b.setCaption(QString::fromUtf8(caption));
        EXPECT_EQ(b.accessKey(), QString::fromUtf8(key)) << caption;
    }
}

TEST(ButtonInputTest, ClickOnlyWhenEnabledAndReleasedOverTheButton) {
    Fixture f;
    XPButton* b = f.button;
    QStringList log;
    // The three handlers write to one log, so the order of the events is checked as well as their
    // number.
    QObject::connect(b, &XPButton::MouseDown,
                     [&](qint16 btn, qint16, float, float) { log << QStringLiteral("down%1").arg(btn); });
    QObject::connect(b, &XPButton::MouseUp,
                     [&](qint16 btn, qint16, float, float) { log << QStringLiteral("up%1").arg(btn); });
    QObject::connect(b, &XPButton::Click, [&] { log << QStringLiteral("click"); });

    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"down1", "up1", "click"}));
    EXPECT_EQ(b->lastDrawnState(), XPButton::StateNormal);

    // Released outside: no Click. Right button: no Click and no pressed look.
    log.clear();
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // x = 200 lies outside the 100-pixel button. The release still arrives and raises MouseUp, but
    // there is no Click.
    sendMouse(b, QEvent::MouseButtonRelease, {200, 10}, Qt::LeftButton, Qt::NoButton);
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StateNormal);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"down1", "up1", "down2", "up2"}));

    // The middle button draws the pressed look but never clicks.
    log.clear();
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"down4", "up4"}));

    // A double-click: two MouseDowns, one Click.
    log.clear();
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    // Qt delivers the second press of a double-click as an event type of its own. The button must
    // turn it into a MouseDown, and the release after it must not raise a second Click.
    sendMouse(b, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"down1", "up1", "click", "down1", "up1"}));

    // The access key clicks; a disabled button does not.
    log.clear();
    b->setCaption(QStringLiteral("&Aceptar"));
    // Shortcuts work only in the active window. The key is sent to the window rather than the
    // button, so the button has to be found through its access key.
    f.window->activateWindow();
    QTest::keyClick(f.window.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(log, (QStringList{"click"}));
    b->setEnabled(false);
    log.clear();
    QTest::keyClick(f.window.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(log.isEmpty());
}

// Every way a button is pressed (the mouse, Space, its access key) asks the program's gate before
// it raises Click; held back, the button raises nothing and stands as it was.
TEST(ButtonInputTest, EveryWayOfPressingAsksTheGateFirst) {
    Fixture f;
    XPButton* b = f.button;
    b->setCaption(QStringLiteral("&Nuevo"));
    f.window->activateWindow();
    int clicks = 0;
    QObject::connect(b, &XPButton::Click, [&] { ++clicks; });
    // Records which widget the gate was asked about. Comparing with a list of exactly one entry
    // also proves that a press asks once, not twice.
    QList<QWidget*> asked;
    bool allow = false;
    host::setActionGate([&](QWidget* control) {
        asked << control;
        return allow;
    });
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"mouse", [&] { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"Space",
         [&] {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Space);
         }},
        {"access key", [&] { QTest::keyClick(f.window.get(), Qt::Key_N, Qt::AltModifier); }},
    };
    for (const auto& [name, press] : ways) {
        SCOPED_TRACE(name);
        // Refused first, then allowed: if a refused press left the button half pressed, the
        // allowed one after it would not give its single Click.
        for (const bool allowed : {false, true}) {
            allow = allowed;
            asked.clear();
            clicks = 0;
            press();
            EXPECT_EQ(asked, QList<QWidget*>{b});
            EXPECT_EQ(clicks, allowed ? 1 : 0);
        }
    }
    // The gate is global and its lambda refers to locals of this test. Left in place, it would be
    // called by presses in later tests after those locals are gone. The checks above are EXPECT
    // rather than ASSERT, so a failed one still reaches this line.
    host::setActionGate({});
}

TEST(ButtonInputTest, HoverEntersAndLeavesThroughThePollingTimer) {
    Fixture f;
    XPButton* b = f.button;
    QStringList log;
    QObject::connect(b, &XPButton::MouseMove,
                     [&](qint16, qint16, float, float) { log << QStringLiteral("move"); });
    QObject::connect(b, &XPButton::MouseOver, [&] { log << QStringLiteral("over"); });
    QObject::connect(b, &XPButton::MOUSEOUT, [&] { log << QStringLiteral("out"); });
    moveTo(b, {30, 20});
    EXPECT_TRUE(b->isOver());
    moveTo(b, {31, 20}); // already over: nothing more
    EXPECT_EQ(log, (QStringList{"move", "over", "move"}));
    // Only the pointer moves and no event is sent to the button, so it has to notice by polling
    // that the pointer left. qWaitFor keeps the event loop running meanwhile, for up to half a
    // second.
    QCursor::setPos(f.window->mapToGlobal(QPoint(250, 150)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->isOver(); }, 500));
    // Left once. (The move the platform makes of the pointer may still reach the button after the
    // timer saw it leave, on a busy machine.)
    EXPECT_EQ(log.count(QStringLiteral("out")), 1);
    EXPECT_GT(log.lastIndexOf(QStringLiteral("out")), log.indexOf(QStringLiteral("over")));

    // Dragging a held button off draws it normal; dragging back draws it pressed again.
    log.clear();
    moveTo(b, {30, 20});
    sendMouse(b, QEvent::MouseButtonPress, {30, 20}, Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(f.window->mapToGlobal(QPoint(250, 150)));
    // The point is the pointer's position seen from the button: window (250, 150) less the
    // button's corner (20, 20). Pointer and event must agree, because the hover state depends on
    // the real pointer.
    sendMouse(b, QEvent::MouseMove, {230, 130}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StateNormal);
    moveTo(b, {30, 20}, Qt::LeftButton);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed);
    sendMouse(b, QEvent::MouseButtonRelease, {30, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(log.contains(QStringLiteral("move")));
}

TEST(ButtonInputTest, KeysSpaceClickArrowsAndCheckBoxMode) {
    Fixture f;
    XPButton* b = f.button;
    // A second button, created after the first and so next in the focus order, gives the arrow
    // keys somewhere to go.
    auto* other = new XPButton(f.window.get());
    other->setGeometry(150, 20, 80, 30);
    other->show();
    QStringList log;
    QObject::connect(b, &XPButton::KeyDown,
                     [&](qint16 k, qint16) { log << QStringLiteral("down%1").arg(k); });
    QObject::connect(b, &XPButton::KeyPress,
                     [&](host::KeyAsciiArg& k) { log << QStringLiteral("press%1").arg(k.value()); });
    QObject::connect(b, &XPButton::KeyUp, [&](qint16 k, qint16) { log << QStringLiteral("up%1").arg(k); });
    QObject::connect(b, &XPButton::Click, [&] { log << QStringLiteral("click"); });

    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed);
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(log, (QStringList{"down32", "press32", "up32", "click"}));

    // Space, another key, then the space released: no Click.
    log.clear();
    // Another key between press and release of Space cancels the click, so the release alone must
    // not raise it.
    QTest::keyPress(b, Qt::Key_Space);
    QTest::keyPress(b, Qt::Key_B);
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_FALSE(log.contains(QStringLiteral("click")));

    // Check-box mode: each click inverts Value before Click, and the button stays pressed.
    b->setCheckBoxBehaviour(true);
    bool valueAtClick = false;
    // Reads Value from inside the handler, where a program would read it; checking only after the
    // click would not show whether it changed before or after the signal.
    QObject::connect(b, &XPButton::Click, [&] { valueAtClick = b->value(); });
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(b->value());
    EXPECT_TRUE(valueAtClick);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed);
    b->preview(true, false);
    EXPECT_EQ(b->lastDrawnState(), XPButton::StatePressed); // also while hovered
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(b->value());
    EXPECT_EQ(b->lastDrawnState(), XPButton::StateNormal);

    // Right and Down move the focus on, Left and Up back.
    f.window->activateWindow();
    // Focus needs an active window, and the activation arrives as an event, so it is processed
    // before the check. ASSERT stops here because the arrow keys mean nothing without the focus.
    b->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Right);
    EXPECT_TRUE(other->hasFocus());
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_TRUE(b->hasFocus());
}

TEST(ButtonPaintingTest, WindowsXPLookPixels) {
    Fixture f(WindowsXP, QSize(100, 41));
    XPButton* b = f.button;
    // With no caption, no letter can cover the sample points.
    b->setCaption(QString());
    b->setBackColor(0xD8E9EC);
    b->setColorScheme(Custom); // the face of the Parts' example, so GlossColor is white
    // The expected colours below start from white, so the test stops if the gloss is anything
    // else. The gradient takes n(y) from it: red and green at y = 20 are 255 - 12 = 243, or 0xF3.
    ASSERT_EQ(b->palette().gloss, 0xFFFFFFu);
    b->preview(false, false); // the window gave the button the focus; show it without
    QImage s = f.surface();
    EXPECT_EQ(pixelAt(s, 50, 5), 0xFCFCFCu);  // n(5) = 3
    EXPECT_EQ(pixelAt(s, 50, 20), 0xF0F3F3u); // n(20) = 12
    EXPECT_EQ(pixelAt(s, 0, 20), 0x733C00u);  // frame
    EXPECT_EQ(pixelAt(s, 99, 20), 0x733C00u);
    EXPECT_EQ(pixelAt(s, 1, 1), 0x7B4D10u); // corner pixels
    EXPECT_EQ(pixelAt(s, 98, 39), 0x7B4D10u);
    EXPECT_EQ(pixelAt(s, 1, 10), 0xF9FAFAu); // shaded ring G(gloss, -5)
    EXPECT_EQ(pixelAt(s, 50, 1), shiftColor(0xFFFFFF, 16, true, false));
    // The XP shape loses the corner pixel and its neighbours, here (1, 0) and the mirrored (99,
    // 39); (2, 0) is the first pixel kept on the top edge.
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(b->mask().contains(QPoint(1, 0)));
    EXPECT_FALSE(b->mask().contains(QPoint(99, 39)));
    EXPECT_TRUE(b->mask().contains(QPoint(2, 0)));

    b->preview(false, true); // focused: the blue ring while ShowFocusRect is on
    EXPECT_EQ(pixelAt(f.surface(), 1, 10), 0xE7AE8Cu);
    b->setShowFocusRect(false);
    EXPECT_EQ(pixelAt(f.surface(), 1, 10), 0xF9FAFAu);
    // ShowFocusRect is still off here, so the orange ring shows that hovering does not depend on
    // it.
    b->preview(true, false); // hovered: the orange ring whatever the focus
    EXPECT_EQ(pixelAt(f.surface(), 1, 10), 0x31B2FFu);
    b->preview(false, false);

    // For red and green, the darker base is 255 - 32 = 223, and the gradient takes 13 more, giving
    // 210 or 0xD2. The frame keeps its colour.
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    s = f.surface();
    EXPECT_EQ(pixelAt(s, 50, 20), 0xC7D2D2u); // pressed: from B = G(gloss, -32), n(21) = 13
    EXPECT_EQ(pixelAt(s, 0, 20), 0x733C00u);
    sendMouse(b, QEvent::MouseButtonRelease, {200, 10}, Qt::LeftButton, Qt::NoButton);

    // Red and green of the face become 255 - 24 = 231 (0xE7), and those of the frame 255 - 84 =
    // 171 (0xAB).
    b->setEnabled(false);
    s = f.surface();
    EXPECT_EQ(pixelAt(s, 50, 20), 0xE0E7E7u); // G(gloss, -24)
    EXPECT_EQ(pixelAt(s, 0, 20), 0x90ABABu);  // G(gloss, -84)
    EXPECT_EQ(pixelAt(s, 1, 1), shiftColor(0xFFFFFF, -72, true, false));
}

TEST(ButtonPaintingTest, ClassicLooksBevelsFocusAndDisabledText) {
    Fixture f(Windows16, QSize(90, 30));
    XPButton* b = f.button;
    b->setColorScheme(ForceStandard);
    b->setCaption(QStringLiteral("HHHH"));
    b->preview(false, false);
    QImage s = f.surface();
    EXPECT_EQ(pixelAt(s, 0, 10), 0x000000u);  // frame in DarkShadowColor
    EXPECT_EQ(pixelAt(s, 1, 10), 0xFFFFFFu);  // inset bevel: highlight left
    EXPECT_EQ(pixelAt(s, 88, 10), 0x808080u); // shadow right
    EXPECT_EQ(pixelAt(s, 5, 5), 0xC0C0C0u);   // face
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b->mask().contains(QPoint(1, 0)));

    // Every second pixel is set: 4 and 6 are dark, while 5 still shows the face.
    b->preview(false, true); // the dotted focus rectangle 4 pixels inside
    s = f.surface();
    EXPECT_EQ(pixelAt(s, 4, 4), 0x000000u);
    EXPECT_EQ(pixelAt(s, 5, 4), 0xC0C0C0u);
    EXPECT_EQ(pixelAt(s, 6, 4), 0x000000u);

    // Disabled and engraved: the caption in ShadowColor over a HighlightColor copy.
    b->preview(false, false);
    b->setEnabled(false);
    s = f.surface();
    const host::WinRect t = b->textRect();
    // Smoothed letter edges blend into other colours, so pixels of the two exact colours are
    // counted instead of testing fixed points. The caption "HHHH" supplies enough upright stems
    // for that, whatever font the machine has.
    int shadow = 0, light = 0;
    for (int y = t.top; y < t.bottom + 1; ++y)
        for (int x = t.left; x < t.right + 1; ++x) {
            shadow += pixelAt(s, x, y) == 0x808080u;
            light += pixelAt(s, x, y) == 0xFFFFFFu;
        }
    EXPECT_GE(shadow, 8); // the vertical stems hold the exact colours
    EXPECT_GE(light, 8);

    // The oval look is clipped to the ellipse; an unknown look draws only its face.
    b->setEnabled(true);
    b->setButtonType(OvalFlat);
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b->mask().contains(QPoint(45, 15)));
    b->setButtonType(10);
    b->setCaption(QString());
    s = f.surface();
    for (QPoint p : {QPoint(0, 0), QPoint(45, 15), QPoint(89, 29)})
        EXPECT_EQ(pixelAt(s, p.x(), p.y()), 0xC0C0C0u);
}

TEST(ButtonPaintingTest, PictureCompositingRules) {
    // Look 10 draws only its face, so a pixel of the surface is either picture or plain 0xC0C0C0.
    Fixture f(10, QSize(41, 21));
    XPButton* b = f.button;
    b->setCaption(QString());
    b->setColorScheme(ForceStandard);
    b->setMaskColor(0x00FF00FF);
    // 200/100/40 -> grey 123; the key; 128+128+128 = 384 and 128+128+129 = 385.
    b->setPictureNormal(
        bitmap({qRgb(200, 100, 40), qRgb(255, 0, 255), qRgb(128, 128, 128), qRgb(128, 128, 129)}));
    const QPoint at = b->pictureCorner();
    // The picture is 4 x 1 in a button of 41 x 21: (41 - 4) / 2 = 18 and (21 - 1) / 2 = 10.
    EXPECT_EQ(at, QPoint(18, 10)); // a blank caption centres the picture
    QImage s = f.surface();
    EXPECT_EQ(pixelAt(s, at.x(), at.y()), rgbOf(qRgb(200, 100, 40)));
    EXPECT_EQ(pixelAt(s, at.x() + 1, at.y()), 0xC0C0C0u); // the key is transparent
    b->setUseMaskColor(false);
    EXPECT_EQ(pixelAt(f.surface(), at.x() + 1, at.y()), 0xFF00FFu);
    b->setUseMaskColor(true);

    // The grey is weighted, not averaged: 0.299 * 200 + 0.587 * 100 + 0.114 * 40 is about 123,
    // where a plain mean would give 113.
    b->setUseGreyscale(true);
    EXPECT_EQ(pixelAt(f.surface(), at.x(), at.y()), 0x7B7B7Bu); // 123
    b->setUseGreyscale(false);

    // The Office XP look fades the picture: (2 x 90 + 255) / 3 = 145 over a white face.
    b->setButtonType(OfficeXP);
    b->setBackColor(0xFFFFFF);
    b->setColorScheme(Custom);
    b->setPictureNormal(bitmap({qRgb(90, 90, 90)}));
    EXPECT_EQ(pixelAt(f.surface(), b->pictureCorner().x(), b->pictureCorner().y()), 0x919191u);

    // Disabled Netscape look: only the dark pixels (sum <= 384) in ShadowColor.
    b->setColorScheme(ForceStandard);
    b->setButtonType(Netscape6);
    // The two pixels lie on either side of the limit: 384 is still painted, while 385 is dropped
    // and lets the face through.
    b->setPictureNormal(bitmap({qRgb(128, 128, 128), qRgb(128, 128, 129)}));
    b->setEnabled(false);
    const QPoint c = b->pictureCorner();
    s = f.surface();
    EXPECT_EQ(pixelAt(s, c.x(), c.y()), 0x808080u);
    EXPECT_EQ(pixelAt(s, c.x() + 1, c.y()), 0xC0C0C0u);
}

TEST(ButtonLayoutTest, CaptionAndPicturePlacement) {
    Fixture f(WindowsXP, QSize(129, 41));
    XPButton* b = f.button;
    b->setCaption(QStringLiteral("Imprimir"));
    // The width of the text depends on the installed font, so its centre is allowed to be 1.5
    // pixels off.
    EXPECT_NEAR((b->textRect().left + b->textRect().right) / 2.0, 129 / 2.0, 1.5); // centred
    QImage pic(32, 32, QImage::Format_RGB32);
    pic.fill(Qt::red);
    b->setPictureNormal(pic);
    EXPECT_EQ(b->pictureCorner(), QPoint(5, (41 - 32 + 1) / 2));
    EXPECT_GE(b->textRect().left, 33);
    b->setPicturePosition(cbRight);
    // 37 is the 5-pixel margin plus the width of a 32-pixel picture. The 16-pixel picture below
    // starts at the same x = 92, so the offset does not follow the picture's size.
    EXPECT_EQ(b->pictureCorner().x(), 129 - 37);
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::blue);
    b->setPictureNormal(small);
    EXPECT_EQ(b->pictureCorner().x(), 129 - 37); // whatever the width
    // A caption of blanks counts as none: the picture leaves its side and goes to the centre, at
    // (56, 12).
    b->setCaption(QStringLiteral("   "));
    EXPECT_EQ(b->pictureCorner(), QPoint((129 - 16) / 2, (41 - 16) / 2));
}

TEST(ButtonPaintingTest, TransparentLookShowsTheParentCapturedAtShow) {
    app();
    QWidget window;
    window.resize(200, 100);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(200, 30, 40));
    // The window is given a colour of its own and fills itself with it, so what the button shows
    // can be told apart from any default face.
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto* b = new XPButton(&window);
    host::Ambient amb;
    amb.displayName = QStringLiteral("XPButton1");
    b->initProperties(amb);
    b->setCaption(QString());
    b->setButtonType(Transparent);
    b->setGeometry(20, 20, 80, 30);
    // The look is set before the window is shown, because the background is captured at that
    // moment.
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(b->height(), 30); // the capture gave the button its height back
    EXPECT_EQ(pixelAt(b->surface(), 40, 15), rgbOf(qRgb(200, 30, 40)));
    // Moved elsewhere, it keeps what it captured until the next show or Refresh.
    pal.setColor(QPalette::Window, QColor(10, 200, 10));
    window.setPalette(pal);
    b->move(100, 60);
    // Changing the caption makes the button draw itself again, which proves that the old
    // background is kept and not merely left unpainted. The point (2, 2) lies near the corner,
    // away from the centred text.
    b->setCaption(QStringLiteral("x"));
    EXPECT_EQ(pixelAt(b->surface(), 2, 2), rgbOf(qRgb(200, 30, 40)));
    b->refresh();
    EXPECT_EQ(pixelAt(b->surface(), 2, 2), rgbOf(qRgb(10, 200, 10)));
}

TEST(ButtonPaintingTest, EdgePixelsOfEveryLookWithTheStandardScheme) {
    // Colour scheme 3: face C0C0C0, shadow 808080, light DFDFDF, highlight FFFFFF, dark 000000.
    enum { N, P, D };
    // Each row is one look in one state, with a point and its colour. The buttons are 90 wide, so
    // x = 89 is the right edge, and x = 0, 1 and 2 step inwards through the border layers at a
    // height clear of the corners.
    const struct {
        int look, state;
        QPoint at;
        Rgb colour;
    } cases[] = {
        {Windows16, P, {1, 10}, 0x808080},     {Windows16, P, {0, 10}, 0x000000},
        {Windows32, N, {0, 10}, 0xFFFFFF},     {Windows32, N, {89, 10}, 0x000000},
        {Windows32, N, {1, 10}, 0xDFDFDF},     {Windows32, P, {0, 10}, 0x000000},
        {Windows32, P, {1, 10}, 0x808080},     {Mac, N, {0, 10}, 0x000000},
        {Mac, N, {1, 10}, 0xDFDFDF},           {Mac, N, {2, 10}, 0xFFFFFF},
        {Mac, P, {1, 10}, 0x404040},           {Mac, P, {2, 10}, 0x606060},
        {JavaMetal, N, {0, 10}, 0x666666},     {JavaMetal, N, {89, 10}, 0xFFFFFF},
        {JavaMetal, P, {89, 10}, 0xFFFFFF},    {JavaMetal, D, {0, 10}, 0x808080},
        {Netscape6, N, {0, 10}, 0xE7E7E7},     {Netscape6, N, {89, 10}, 0x808080},
        {Netscape6, P, {0, 10}, 0x808080},     {SimpleFlat, N, {0, 10}, 0xFFFFFF},
        {SimpleFlat, N, {1, 10}, 0xC0C0C0},    {SimpleFlat, P, {0, 10}, 0x808080},
        {FlatHighlight, N, {0, 10}, 0xC0C0C0}, {FlatHighlight, P, {0, 10}, 0x808080},
        {OfficeXP, N, {0, 10}, 0xC0C0C0},      {OfficeXP, P, {0, 10}, 0x800000},
        {Hover3D, N, {0, 10}, 0xC0C0C0},       {Hover3D, P, {0, 10}, 0x000000},
        {Hover3D, P, {1, 10}, 0x808080},       {KDE2, N, {0, 10}, 0x4E4E4E},
        {KDE2, N, {1, 10}, 0xB7B7B7},          {KDE2, N, {2, 10}, 0xFFFFFF},
        {KDE2, P, {0, 10}, 0x505050},          {KDE2, D, {0, 10}, 0x4E4E4E},
    };
    for (const auto& c : cases) {
        // A fresh window for each row, because the press below is not released and a disabled
        // button is not enabled again.
        Fixture f(c.look, QSize(90, 30));
        XPButton* b = f.button;
        b->setCaption(QString());
        b->setColorScheme(ForceStandard);
        // Clears the focus that the window may have given the button, since a focused look could
        // draw a different edge.
        b->preview(false, false);
        if (c.state == P) sendMouse(b, QEvent::MouseButtonPress, {45, 15}, Qt::LeftButton, Qt::LeftButton);
        if (c.state == D) b->setEnabled(false);
        EXPECT_EQ(pixelAt(f.surface(), c.at.x(), c.at.y()), c.colour)
            << "look " << c.look << " state " << c.state << " at " << c.at.x() << "," << c.at.y();
    }
}
