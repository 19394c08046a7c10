/*
 * Drives GlossButton with direct calls and synthetic Qt events, then judges it by stored settings,
 * raised signals and pixels of its image; a last test does the same for WindowSubclasser through
 * its message tables and error reports. The fixture supplies an unshown parent window and scripted
 * message boxes, so reports can be read back as data. Buttons are made by reading a property bag,
 * then sizing, then building regions, and later steps in a test build on the state that earlier
 * ones left.
 */
#include "uicontrols/buttons/GlossButton.h"
#include "uicontrols/buttons/WindowSubclasser.h"

#include "TestApp.h"
#include "host/PropertyBag.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace uicontrols;

namespace {

// The parent window owns the buttons made in a test, so they go when the fixture drops host and no
// test deletes one itself.
class GlossTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first QWidget is constructed; Qt aborts
        // otherwise.
        buttontest::ensureApp();
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        host = std::make_unique<QWidget>();
        host->resize(300, 200);
        QPalette pal = host->palette();
        // A colour unlikely to come from any theme, so that PaintedPixels can recognise the
        // parent's background showing through the button.
        pal.setColor(QPalette::Window, QColor(10, 20, 30));
        host->setPalette(pal);
    }
    // A button read from a bag at run time, 100 × 30.
    GlossButton* make(host::PropertyBag bag = {}) {
        auto* b = new GlossButton(host.get());
        host::Ambient amb;
        amb.font = host::OleFont{QStringLiteral("Tahoma"), 9};
        b->readProperties(bag, amb);
        b->setGeometry(0, 0, 100, 30);
        // Qt holds back the resize event of a widget that is not shown, so the regions are built
        // explicitly once the 100 × 30 size is set.
        b->BuildButtonRegions();
        return b;
    }
    // A move carries no changed button, hence Qt::NoButton; buttons that are held down go in the
    // separate buttons argument, which the hover rules depend on.
    static void mouseMove(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, buttons,
                      mods);
        QApplication::sendEvent(w, &e);
    }
    // QColor built from a QRgb ignores the alpha byte, so the comparisons below concern red, green
    // and blue only.
    static QColor at(const GlossButton* b, int x, int y) { return QColor(b->image().pixel(x, y)); }
    std::unique_ptr<QWidget> host;
};

// Keeps emission order and repeats, so comparing the list checks which notices came, how often and
// in what sequence.
QStringList noticesOf(const QSignalSpy& spy) {
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

TEST_F(GlossTest, StoredDesignKeysDefaultsAndOrder) {
    GlossButton* b = make();
    EXPECT_TRUE(b->Enabled());
    EXPECT_EQ(b->Caption(), QStringLiteral("GlossButton"));
    // Colours are stored with red in the lowest byte: 0x00E99950 is red 0x50, green 0x99, blue
    // 0xE9, the same triple that PaintedPixels finds on the border.
    EXPECT_EQ(b->ColorButtonUp(), 0x00E99950u);
    EXPECT_EQ(b->ColorButtonHover(), 0x00FFC090u);
    EXPECT_EQ(b->ColorBright(), 0x00FFEDB0u);
    EXPECT_EQ(b->IconHighLiteColor(), 0x0000FF00u);
    EXPECT_TRUE(b->PaintReady());
    EXPECT_TRUE(b->LeaveTracking());

    // Only the always-stored keys are written for a control at its defaults, in the table's order.
    host::PropertyBag bag;
    b->writeProperties(bag);
    EXPECT_EQ(bag.keys(), QStringList({"Checked", "ColorButtonHover", "ColorButtonUp", "ColorButtonDown",
                                       "BorderBrightness", "ColorBright", "DisplayHand", "ColorScheme"}));

    // Every setting survives a write and a read; ColorScheme is stored as read, not applied.
    b->setCaption(QStringLiteral("&Ok"));
    b->setStyle(6);
    b->setPictureAlignment(3);
    b->setForeColor(0x123456);
    b->setCaptionHighLite(true);
    b->setColorButtonDown(0x0000C0C0u);
    // Assigned after the colour, because a colour setter can put the scheme back to 0, as
    // setColorButtonUp does in the next test, and 9 has to reach the bag.
    b->setColorScheme(9);
    b->setBorderBrightness(-40);
    b->setEnabled(false);
    host::PropertyBag full;
    b->writeProperties(full);
    // The order of writing is fixed and does not follow the order of assignment: Style was set
    // second above and still comes last of these six.
    EXPECT_EQ(full.keys().mid(0, 6), QStringList({"Enabled", "Caption", "CaptionHighLite", "ForeColor",
                                                  "PictureAlignment", "Style"}));
    GlossButton* c = make(full);
    host::PropertyBag again;
    c->writeProperties(again);
    // Comparing whole bags also covers the keys that have no assertion of their own.
    EXPECT_TRUE(again == full);
    EXPECT_EQ(c->ColorScheme(), 9);
    EXPECT_EQ(c->ColorButtonDown(), 0x0000C0C0u);
    // A stored design without "Checked" keeps the current value.
    host::PropertyBag none;
    // Turned on first, so that a read falling back to False for the missing key would be caught.
    c->setChecked(true);
    c->readProperties(none, host::Ambient{});
    EXPECT_TRUE(c->Checked());
}

TEST_F(GlossTest, ColourSchemesAndSettersNotices) {
    GlossButton* b = make();
    QSignalSpy notices(b, &GlossButton::propertyChanged);
    b->setColorScheme(3);
    EXPECT_EQ(b->ColorButtonUp(), 0x00800000u);
    EXPECT_EQ(b->ColorButtonHover(), 0x00A00000u);
    EXPECT_EQ(b->ColorButtonDown(), 0x00F00000u);
    EXPECT_EQ(b->ColorBright(), 0x00FF0000u);
    EXPECT_EQ(b->ColorScheme(), 3);
    // The four colours are announced before the scheme itself, and the scheme appears once, so
    // applying a scheme does not pass through a reset to 0 on the way.
    EXPECT_EQ(noticesOf(notices), QStringList({"m_ColorButtonUp", "m_ColorButtonHover", "m_ColorButtonDown",
                                               "m_ColorBright", "m_ColorScheme"}));
    notices.clear();
    // Changing one colour by hand leaves the scheme: its number drops to 0 and that notice
    // precedes the colour's own.
    b->setColorButtonUp(0x111111);
    EXPECT_EQ(b->ColorScheme(), 0);
    EXPECT_EQ(noticesOf(notices), QStringList({"m_ColorScheme", "m_ColorButtonUp"}));
    // These numbers are stored without touching the colours; 0x111111 from the step above serves
    // as the marker that would vanish if a scheme were applied.
    for (int scheme : {0, 7, -1}) {
        b->setColorScheme(scheme);
        EXPECT_EQ(b->ColorScheme(), scheme);
        EXPECT_EQ(b->ColorButtonUp(), 0x111111u);
    }
    // The stored range is -100 to 100: 250 becomes 100, -300 becomes -100, and 40 passes
    // unchanged.
    const std::pair<int, int> brightness[] = {{250, 100}, {-300, -100}, {40, 40}};
    for (const auto& [given, stored] : brightness) {
        b->setBorderBrightness(given);
        EXPECT_EQ(b->BorderBrightness(), stored);
    }
    notices.clear();
    // Assigning the current value again is silent for these two setters, unlike a real change.
    b->setStyle(b->Style());
    b->setPictureAlignment(b->PictureAlignment());
    EXPECT_EQ(notices.count(), 0);
    b->setDisplayHand(true); // stored only
    EXPECT_EQ(notices.count(), 0);
}

// The expected values fit a + (b - a) * p / 100 per channel, with the step cut toward zero: from 0
// to 255 at 50 the step is 127, giving 0x7F; from 255 to 0 at 33 it is -84, giving 171 or 0xAB.
TEST_F(GlossTest, BlendAndRgb) {
    struct Case {
        host::OleColor a, b;
        int p, clamped;
        host::OleColor result;
    } cases[] = {
        {0x000000, 0xFFFFFF, 50, 50, 0x7F7F7F},     {0x000000, 0xFFFFFF, 150, 100, 0xFFFFFF},
        {0x0000FF, 0xFF0000, -5, 0, 0x0000FF},      {0x00FF00FF, 0x00000000, 33, 33, 0x00AB00AB},
        {0x00E99950, 0x00FFFFFF, 0, 0, 0x00E99950},
    };
    for (const Case& c : cases) {
        // BlendColors takes the percentage by reference and writes the clamped value back, so a
        // modifiable copy is passed: 150 returns as 100 and -5 as 0.
        int p = c.p;
        EXPECT_EQ(GlossButton::BlendColors(c.a, c.b, p), c.result) << c.p;
        EXPECT_EQ(p, c.clamped);
    }
    int r = 0, g = 0, b = 0;
    GlossButton::GetRGB(r, g, b, 0x00332211u);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(0x11, 0x22, 0x33));
    GlossButton::GetRGB(r, g, b, 0x8000000Du); // a system colour: the classic highlight
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(10, 36, 106));
}

TEST_F(GlossTest, ShapesAndRegions) {
    EXPECT_FALSE(GlossButton::CornerTest(20, 0, 10)); // beyond the radius
    EXPECT_TRUE(GlossButton::CornerTest(0, 5, 10));
    EXPECT_FALSE(GlossButton::ShapeTest(0, 15, 0, 0, 100, 30, 5)); // column x itself lies outside
    EXPECT_TRUE(GlossButton::ShapeTest(50, 15, 0, 0, 100, 30, 5));
    EXPECT_FALSE(GlossButton::ShapeTest(0, 0, 0, 0, 100, 30, 5)); // a cut corner

    GlossButton* b = make();
    // An unset QWidget mask reads as an empty region, so empty here means that nothing is clipped,
    // not that nothing is visible.
    EXPECT_TRUE(b->mask().isEmpty()); // style 0: rectangular
    b->setStyle(3);
    EXPECT_EQ(b->CornerRadius(), 12); // always 12, however small
    const QRegion outline = b->mask();
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(99, 29)));
    EXPECT_TRUE(outline.contains(QPoint(50, 15)));
    EXPECT_TRUE(outline.contains(QPoint(50, 1)));
    // The inner region leaves out the top row that belongs to the border, whereas the outline
    // already covers the column at y = 1.
    EXPECT_FALSE(b->InnerRegion().contains(QPoint(50, 0)));
    b->setStyle(2);
    EXPECT_EQ(b->CornerRadius(), 16); // clamp(30 \ 2 + 1, 1, 50)
    b->setStyle(1);
    // Style 2 had set a rounded mask; going to style 1 must remove it, or the corners would stay
    // cut.
    EXPECT_TRUE(b->mask().isEmpty());
}

TEST_F(GlossTest, PaintedPixels) {
    host::PropertyBag bag;
    // The caption is blanked so that no lettering can cover the pixels sampled below.
    bag.write(QStringLiteral("Caption"), QString());
    GlossButton* b = make(bag);
    // RedrawButton takes the state by reference and may replace it, as the checked case shows, so
    // the variable is set again before a different look is requested.
    int state = GlossButton::Normal;
    b->RedrawButton(state);
    // Style 0: the outline's dots, corners and edges.
    EXPECT_EQ(at(b, 1, 0), QColor(122, 149, 168));
    EXPECT_EQ(at(b, 0, 1), QColor(122, 149, 168));
    EXPECT_EQ(at(b, 10, 0), QColor(0, 60, 116));
    EXPECT_EQ(at(b, 99, 15), QColor(0, 60, 116));
    // One twenty-sixth of the way from 255 to 236, 235 and 230 gives about 254.3, 254.2 and 254.0,
    // which all come out as 254.
    EXPECT_EQ(at(b, 50, 1), QColor(254, 254, 254)); // Mix(white, (236,235,230), 1 / 26)
    state = GlossButton::Hover;
    b->RedrawButton(state);
    EXPECT_EQ(at(b, 50, 1), QColor(255, 240, 202));
    EXPECT_EQ(at(b, 50, 28), QColor(229, 151, 0));

    // Style 1 at rest: only the containing window's colour.
    b->setStyle(1);
    state = GlossButton::Normal;
    b->RedrawButton(state);
    // This is the palette colour given to the parent in SetUp.
    EXPECT_EQ(at(b, 50, 15), QColor(10, 20, 30));
    // Checked: every drawing shows the white box, whatever was asked.
    b->setChecked(true);
    state = GlossButton::Pressed;
    b->RedrawButton(state);
    // The caller learns of the substitution: Pressed went in and CheckedLook comes back.
    EXPECT_EQ(state, GlossButton::CheckedLook);
    EXPECT_EQ(at(b, 50, 15), QColor(Qt::white));
    EXPECT_EQ(at(b, 10, 0), QColor(122, 152, 175));

    // Glossy look, BorderBrightness 0: the border ring is the base colour itself.
    b->setChecked(false);
    b->setStyle(2);
    state = GlossButton::Normal;
    b->RedrawButton(state);
    // The default ColorButtonUp, 0x00E99950, read from its lowest byte upward.
    EXPECT_EQ(at(b, 50, 0), QColor(0x50, 0x99, 0xE9));
    // At 100 the ring is fully lightened to white, the opposite end from the untouched base colour
    // at 0.
    b->setBorderBrightness(100);
    b->RedrawButton(state);
    EXPECT_EQ(at(b, 50, 0), QColor(Qt::white));
    // Disabled: the grey base.
    b->setEnabled(false);
    // Back to 0 so that the ring shows the base again; at 100 the preceding check found it white,
    // which would hide the grey.
    b->setBorderBrightness(0);
    b->RedrawButton(state);
    EXPECT_EQ(at(b, 50, 0), QColor(0xC0, 0xC0, 0xB0));
}

// All five signals append to one list, so the assertions cover the order between different signals
// as well as their arguments.
TEST_F(GlossTest, InputSequences) {
    GlossButton* b = make();
    QStringList events;
    // The signal hands its arguments over by reference, so the slot takes references too; the text
    // is button, shift state, x and y.
    QObject::connect(b, &GlossButton::MouseDown, [&](qint16& bt, qint16& sh, float& x, float& y) {
        events << QStringLiteral("down %1 %2 %3 %4").arg(bt).arg(sh).arg(x).arg(y);
    });
    QObject::connect(b, &GlossButton::MouseUp, [&](qint16& bt, qint16& sh, float& x, float& y) {
        events << QStringLiteral("up %1 %2 %3 %4").arg(bt).arg(sh).arg(x).arg(y);
    });
    QObject::connect(b, &GlossButton::Click, [&] { events << QStringLiteral("click"); });
    QObject::connect(b, &GlossButton::MouseEnter, [&] { events << QStringLiteral("enter"); });
    QObject::connect(b, &GlossButton::MouseLeave, [&] { events << QStringLiteral("leave"); });

    // Return stands in for the left button: the press raises MouseDown with button 1 at 0, 0, and
    // the release raises MouseUp and then Click.
    QKeyEvent enterDown(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent enterUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(b, &enterDown);
    EXPECT_EQ(b->lastDrawnState(), GlossButton::Pressed);
    QApplication::sendEvent(b, &enterUp);
    EXPECT_EQ(events, QStringList({"down 1 0 0 0", "up 1 0 0 0", "click"}));
    EXPECT_EQ(b->lastDrawnState(), GlossButton::Focused); // HasFocus was set by the press

    // Entering: once, not on the edge pixel, not with the left button alone.
    events.clear();
    mouseMove(b, {0, 10});
    EXPECT_FALSE(b->Hovering());
    mouseMove(b, {10, 10}, Qt::LeftButton);
    EXPECT_FALSE(b->Hovering());
    // Same point and same held button as the rejected move; adding Shift is enough to let the
    // entry through.
    mouseMove(b, {10, 10}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(b->Hovering());
    EXPECT_EQ(b->lastDrawnState(), GlossButton::Hover);
    // A further move inside raises no second MouseEnter, since the button is already hovering.
    mouseMove(b, {12, 12});
    EXPECT_EQ(events, QStringList({"enter"}));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(events, QStringList({"enter", "leave"}));
    EXPECT_FALSE(b->Hovering());
    QApplication::sendEvent(b, &leave); // no leave without an entry
    EXPECT_EQ(events.size(), 2);

    // Checked: the checked look through press and hover, every event still raised.
    b->setChecked(true);
    events.clear();
    mouseMove(b, {20, 10});
    // Sent at the point of the preceding move, so the hover state is already set when the press
    // arrives; the reported 20 and 10 are widget pixels.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
    EXPECT_EQ(b->lastDrawnState(), GlossButton::CheckedLook);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &release);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(b->lastDrawnState(), GlossButton::CheckedLook);
    EXPECT_EQ(events, QStringList({"enter", "down 1 0 20 10", "up 1 0 20 10", "click", "leave"}));
}

// Failures are not thrown: a call reports through a message box titled with the constructor's name
// and the failing routine, and StartSubclass also returns false. The steps share one window, so
// their order matters.
TEST_F(GlossTest, SubclassingTablesAndReports) {
    WindowSubclasser s(QStringLiteral("GlossButton"));
    QWidget window;
    EXPECT_FALSE(s.StartSubclass(nullptr, 0, 1, [](auto&&...) {}));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("Invalid window handle."));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Error in GlossButton.StartSubclass"));
    EXPECT_EQ(shownmessages::at(0).style, host::vbExclamation);
    EXPECT_FALSE(s.StartSubclass(&window, 0, 2, [](auto&&...) {}));
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Callback method not found."));

    QStringList seen;
    // Captured by reference, so the callback can be switched to answering later without
    // registering it again.
    bool answerPaint = false;
    auto callback = [&](bool before, bool& handled, qint32&, QWidget*, int message, quint32, qint32,
                        qint32&) {
        seen << QStringLiteral("%1 %2").arg(before ? "before" : "after").arg(message);
        // Setting handled in the before phase ends the dispatch; the after phase is left alone
        // here.
        if (before && answerPaint && message == WM_PAINT) handled = true;
    };
    ASSERT_TRUE(s.StartSubclass(&window, 7, 1, callback));
    EXPECT_FALSE(s.StartSubclass(&window, 0, 1, callback));
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Window handle is already subclassed."));
    // The refused second registration passed 0, and the first one's 7 is still in place.
    EXPECT_EQ(s.SubclassUserValue(&window), 7);

    // 32 entries at most, freed entries included.
    for (int m = 1; m <= 32; ++m)
        s.WatchMessage(&window, 1000 + m, MSG_BEFORE);
    host::MessageBoxes::clearShown();
    s.WatchMessage(&window, 1001, MSG_BEFORE); // already there, but the table is full
    s.UnwatchMessage(&window, 1005, MSG_BEFORE);
    s.WatchMessage(&window, 2000, MSG_BEFORE);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Message table overflow.")));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Error in GlossButton.AddMsgEntry"));
    // Removing ALL_MESSAGES resets the count to 0, which makes room again where removing a single
    // message did not.
    s.UnwatchMessage(&window, ALL_MESSAGES, MSG_BEFORE);
    EXPECT_EQ(s.table(&window, kBeforeTableSlot)->count, 0);
    // Below the limit a freed entry is reused without raising the count.
    for (int m : {WM_PAINT, WM_MOUSEMOVE, WM_MOUSELEAVE})
        s.WatchMessage(&window, m, MSG_BEFORE);
    s.UnwatchMessage(&window, WM_MOUSEMOVE, MSG_BEFORE);
    s.WatchMessage(&window, 77, MSG_BEFORE);
    const MessageTable* before = s.table(&window, kBeforeTableSlot);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->count, 3);
    // Message 77 took the place freed by WM_MOUSEMOVE, the second one watched, so entries are
    // numbered from 1 and the count stays 3.
    EXPECT_EQ(before->entries[2], 77);
    host::MessageBoxes::clearShown();
    // The before and after tables are separate, and this message was never put in the after table.
    // The report gives the number in hexadecimal: WM_MOUSEMOVE is 512, or 200.
    s.UnwatchMessage(&window, WM_MOUSEMOVE, MSG_AFTER);
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Message &H200 not found in table."));
    EXPECT_EQ(shownmessages::last().title, QStringLiteral("Error in GlossButton.DelMsgEntry"));

    // Before, window, after; an answered event reaches neither the window nor the after table.
    s.WatchMessage(&window, WM_PAINT, MSG_AFTER);
    QPaintEvent paint(QRect(0, 0, 1, 1));
    QApplication::sendEvent(&window, &paint);
    // WM_PAINT is 15; its before entry is still there from the reuse step above.
    EXPECT_EQ(seen, QStringList({"before 15", "after 15"}));
    seen.clear();
    answerPaint = true;
    QApplication::sendEvent(&window, &paint);
    EXPECT_EQ(seen, QStringList({"before 15"}));

    // A stop takes effect after the window's next event, which no callback sees.
    seen.clear();
    s.StopSubclass(&window);
    // The registration ends at once while the hook stays until one more event has passed, so the
    // two queries disagree in between.
    EXPECT_FALSE(s.isRegistered(&window));
    EXPECT_TRUE(s.isHooked(&window));
    QApplication::sendEvent(&window, &paint);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(s.isHooked(&window));
    host::MessageBoxes::clearShown();
    // With the record already gone, a second stop is reported by the lookup routine, whose name
    // therefore stands in the title.
    s.StopSubclass(&window);
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Window handle isn't subclassed."));
    EXPECT_EQ(shownmessages::last().title, QStringLiteral("Error in GlossButton.MapWindowRecord"));
    s.UnsubclassAll();
    EXPECT_FALSE(s.hasRegistry());
}
