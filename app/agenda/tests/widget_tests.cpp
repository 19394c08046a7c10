// The desktop widget and what it stands on: the message interception rules, the settings file,
// hit regions and the mouse event sequences, clipping, the skin's opacity, the position picker's
// mapping and the tray icon's notifications.

#include "TestApp.h"
#include "agenda/DesktopWidget.h"
#include "agenda/IniFile.h"
#include "agenda/MessageHook.h"
#include "agenda/NotePositionPicker.h"
#include "agenda/SysTray.h"
#include "host/tests/FolderOpens.h"
#include "host/tests/ShownMessages.h"
#include "testsupport/TestFirm.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace agenda;

namespace {

// Goes through sendEvent, so every handler has run by the time it returns and a test can check its
// counters and logs on the next line. The buttons argument follows Qt's convention: a release
// reports no button as still held, the other types report the button they carry.
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A move with no button held, which the widget sees as hovering.
void move(QWidget* w, QPoint at) {
    send(w, QEvent::MouseMove, Qt::NoButton, at);
}

// The three probes are static in DesktopWidget and so outlast a test. The tests set lambdas that
// capture their own locals by reference, so each probe is emptied after every test; otherwise a
// later test would call into variables that are gone.
class WidgetTest : public ::testing::Test {
protected:
    // Called for its effect alone: a QWidget cannot be built before the QApplication exists, and
    // the tests build theirs right after this.
    void SetUp() override { (void)agenda::testing::app(); }
    void TearDown() override {
        DesktopWidget::setCursorProbe({});
        DesktopWidget::setWindowAtProbe({});
        DesktopWidget::setMenuChooser({});
    }
    // gtest builds a new fixture for each test, so each one gets its own firm. Its folder is where
    // the tests keep their INI files.
    app::testing::TestFirm firm;
};

} // namespace

// The hook reports its errors through message boxes, so the test follows the count of boxes shown
// as well as the return values: no new box means the call was accepted.
TEST_F(WidgetTest, MessageTablesHoldAtMost32MessagesAndReportMissingOnes) {
    QWidget w;
    MessageHook hook;
    // The handler does nothing, as no message is sent in this test; the tables alone are looked
    // at.
    hook.setWindowHandler(1, [](HookMessage&) {});
    ASSERT_TRUE(hook.SubclassWindowEx(&w, 0, 1));
    hook.AddInterceptedMessage(&w, 0x401, 1);
    hook.AddInterceptedMessage(&w, 0x401, 1); // already there: nothing changes, no error
    // Adds 0x402 to 0x420, 31 messages, which with 0x401 make exactly 32. Had the repeated 0x401
    // taken a second entry, the last of these would already overflow the table.
    for (int m = 2; m <= 32; ++m)
        hook.AddInterceptedMessage(&w, 0x400 + m, 1);
    EXPECT_EQ(hook.tableCount(&w, kBeforeTable), 32);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << qPrintable(app::testing::TestFirm::shownTexts().join(" / "));
    // The 33rd different message: it is refused with the first box of this test.
    hook.AddInterceptedMessage(&w, 0x500, 1);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Error in cWidget.AddMsgEntry"));
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Message table overflow.")));
    // A freed entry is taken by the next message.
    hook.RemoveInterceptedMessage(&w, 0x405, 1);
    // 0x405 came from the loop (m = 5), so its removal leaves one entry free. The same 0x500 that
    // was refused now fits, and the count of boxes stays at 1.
    hook.AddInterceptedMessage(&w, 0x500, 1);
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    // WM_MOUSEMOVE was not added to this table, so removing it is an error; the text gives its
    // number, 0x200, in the form &H200.
    hook.RemoveInterceptedMessage(&w, WM_MOUSEMOVE, 1);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(1).text, QStringLiteral("Message &H200 not found in table."));
    EXPECT_EQ(shownmessages::at(1).title, QStringLiteral("Error in cWidget.DelMsgEntry"));
    // A second subclass of the window is refused and the first keeps working.
    EXPECT_FALSE(hook.SubclassWindowEx(&w, 0, 1));
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Window handle is already subclassed."));
    EXPECT_TRUE(hook.isSubclassed(&w));
    // A thunk type the hook does not know gives 0 along with a box.
    EXPECT_EQ(hook.MapVTableThunk(1, 7), 0);
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Invalid thunk type passed."));
}

// Follows three presses through the hook by counting them in three places: the handler's turn
// before the window, its turn after the window, and the window's own mousePressEvent.
TEST_F(WidgetTest, HandledMessagesNeverReachTheWindowAndReleaseInsideAHandlerWaits) {
    struct Counting : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } w;
    MessageHook hook;
    int before = 0;
    int after = 0;
    // The hook calls the one handler for both turns, and m.before tells them apart. Setting
    // handled in the first turn keeps the message from the window. The right press is not marked
    // handled, so it must go on to the window although the subclass is released meanwhile.
    hook.setWindowHandler(1, [&](HookMessage& m) {
        if (m.before) {
            ++before;
            if (m.message == WM_LBUTTONDOWN) m.handled = true;
            if (m.message == WM_RBUTTONDOWN) hook.ReleaseSubclass(&w); // released inside its own handler
        } else {
            ++after;
        }
    });
    ASSERT_TRUE(hook.SubclassWindowEx(&w, 0, 1));
    hook.AddInterceptedMessage(&w, WM_LBUTTONDOWN, 1);
    hook.AddInterceptedMessage(&w, WM_RBUTTONDOWN, 3);
    send(&w, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
    EXPECT_EQ(before, 1);
    EXPECT_EQ(w.presses, 0) << "answered before the window";
    send(&w, QEvent::MouseButtonPress, Qt::RightButton, {5, 5});
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 0) << "no after-handler once released";
    EXPECT_EQ(w.presses, 1) << "the window still gets the message it was handling";
    EXPECT_FALSE(hook.isSubclassed(&w));
    // The same left press that was swallowed at first: with the subclass gone the handler's count
    // stays at 2 and the window counts its second press.
    send(&w, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
    EXPECT_EQ(before, 2);
    EXPECT_EQ(w.presses, 2) << "the window works on its own afterwards";
    // A negative parameter count is refused with 0, the value that stands for no entry.
    EXPECT_EQ(hook.SetCallbackAddress(-1, 2), 0);
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Invalid Parameter count."));
    hook.setCallbackHandler(2, [](const QVector<qintptr>& a) { return qint32(a.size()); });
    const qintptr entry = hook.SetCallbackAddress(4, 2);
    EXPECT_NE(entry, 0);
    // Asking again for callback 2 gives back the entry it already has, even with a different count
    // (9), and the handler still receives the four values passed, which it answers with their
    // number.
    EXPECT_EQ(hook.SetCallbackAddress(9, 2), entry);
    EXPECT_EQ(hook.invokeCallback(entry, {1, 2, 3, 4}), 4);
}

TEST_F(WidgetTest, IniFileRules) {
    IniFile ini(firm.dir.path());
    // The folder is kept with a slash at its end, so a file name can be added directly. One is
    // added to the temporary folder's path if needed, but the root stays "/" and does not become
    // "//".
    EXPECT_TRUE(ini.IniCarpeta().endsWith(QLatin1Char('/')));
    IniFile root(QStringLiteral("/"));
    EXPECT_EQ(root.IniCarpeta(), QStringLiteral("/"));
    ini.IniSetFileName(QStringLiteral("LIB_TEST.INI"));
    // An empty name is ignored and the one set before stays.
    ini.IniSetFileName(QString());
    EXPECT_EQ(ini.IniArchivo(), QStringLiteral("LIB_TEST.INI"));
    // Nothing has been written yet, so the caller's default comes back.
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("120")));
    // An empty value is refused and does not erase the key: the 120 is read back below.
    EXPECT_FALSE(ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QString()));
    // Section and key are written in lower case and read in other cases below, as names match
    // without regard to case.
    EXPECT_TRUE(ini.IniWriteValue(QStringLiteral("widget"), QStringLiteral("posy"), QStringLiteral("40")));
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("Widget"), QStringLiteral("PosX"), {}), QStringLiteral("120"));
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSY"), {}), QStringLiteral("40"));
    QFile f(ini.path());
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Written past IniWriteValue, which refuses empty values. WIDGET is the file's one section, so
    // lines added at the end belong to it. A key with nothing after the "=" reads as the default,
    // like a missing one, and a value of 300 characters is cut to 255.
    f.write("EMPTY=\r\nLONG=" + QByteArray(300, 'z') + "\r\n");
    f.close();
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("EMPTY"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("LONG"), {}).size(), 255);
    // Leading blanks are skipped and reading stops at the first character that is no part of the
    // number, so " 2.5abc" gives 2.5; text with no number in front gives 0.
    EXPECT_EQ(leadingNumber(QStringLiteral(" 2.5abc")), 2.5);
    EXPECT_EQ(leadingNumber(QStringLiteral("abc")), 0);
    // A file it does not read whole (another program's, of megabytes) is never written back with the
    // note's place alone: the place is not kept, the file stays.
    const QByteArray large = "[OTRO]\r\nCLAVE=" + QByteArray(3 << 20, 'v') + "\r\n";
    // WriteOnly empties the file first, so the earlier settings are gone and its content is the 3
    // MiB value under another section.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(large), large.size());
    f.close();
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("120")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure prints the message below and not both contents
    // of 3 MiB.
    EXPECT_TRUE(f.readAll() == large)
        << "the note's settings file, larger than a settings file is read, was written";
    f.close();
    // A pipe at its name holds nothing up: read as no settings, never written.
    ASSERT_TRUE(f.remove());
    // The name must be free first, as mkfifo fails on an existing one. A plain open of a pipe for
    // reading waits until somebody opens it for writing, which would hang the program here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ini.path()).constData(), 0600), 0);
    {
        folderopens::OpenWatch watch(firm.dir.path());
        ASSERT_TRUE(watch.watching());
        EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("d")),
                  QStringLiteral("d"));
        EXPECT_FALSE(
            ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("120")));
        EXPECT_EQ(watch.pipesLetGo(), 0)
            << "a pipe at the note's settings file held the agenda until the test "
               "let it go";
    }
    // Looks at what stands at the name now: a write that replaced the pipe with an ordinary file
    // would show here.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini.path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Covers a widget's life with its window: refused calls before it has one, placing from the stored
// settings, saving the place on close, and the options menu. The steps build on each other, as the
// later ones read what the earlier ones left in LIB_TEST.INI.
TEST_F(WidgetTest, ClientRefusesAndPlacesAndFallsBackToNormalOrder) {
    DesktopWidget widget(firm.dir.path());
    QWidget w;
    EXPECT_FALSE(widget.Client(&w, QString()));
    EXPECT_FALSE(widget.Client(nullptr, QStringLiteral("LIB_TEST")));
    EXPECT_FALSE(widget.hook().isSubclassed(&w));
    // Both Client calls above were refused, so the widget has no window: a skin cannot be applied
    // and the menu answers 0.
    EXPECT_FALSE(widget.ApplySkin(QImage(4, 4, QImage::Format_ARGB32), 100));
    EXPECT_EQ(widget.PopUpOptions(true), 0);

    // A stored order it does not know (5) is taken as normal: the note shows.
    IniFile ini(firm.dir.path());
    // Client adds ".INI" to the name it is given, so this object reads and writes the same file as
    // the widget below.
    ini.IniSetFileName(QStringLiteral("LIB_TEST.INI"));
    ASSERT_TRUE(ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("Z-ORDER"), QStringLiteral("5")));
    ASSERT_TRUE(ini.IniWriteValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QStringLiteral("30")));
    ASSERT_TRUE(widget.Client(&w, QStringLiteral("LIB_TEST")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    // POSX was stored and POSY was not: a missing coordinate counts as 0.
    EXPECT_EQ(w.pos(), QPoint(30, 0));
    // Each widget writes into its own file.
    DesktopWidget other(firm.dir.path());
    QWidget picker;
    ASSERT_TRUE(other.Client(&picker, QStringLiteral("Sticky")));
    w.move(44, 55);
    // Closing is what stores the place. The check below compares with the place the window really
    // has, since a window system need not put it exactly at 44.
    w.close();
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), {}),
              QString::number(w.frameGeometry().left()));
    IniFile sticky(firm.dir.path());
    sticky.IniSetFileName(QStringLiteral("Sticky.INI"));
    // The picker's window has not been closed, so a POSX in its file could have come only from the
    // other widget's window.
    EXPECT_TRUE(sticky.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), {}).isEmpty());

    // The options menu: "Always on Top" is applied and stored; "Close" without applying only answers.
    DesktopWidget::setMenuChooser([](QMenu&) { return 3; });
    // The menu's answer and the stored order are numbered differently: answer 3, "Always on Top",
    // is stored as 2.
    EXPECT_EQ(widget.PopUpOptions(true), 3);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(ini.IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("Z-ORDER"), {}), QStringLiteral("2"));
    // The chooser stands in for the user and receives the finished menu, so it can also check the
    // entries. A star marks the checked one, which must be the order chosen just before.
    DesktopWidget::setMenuChooser([](QMenu& m) {
        QStringList items;
        for (QAction* a : m.actions())
            if (!a->isSeparator()) items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        EXPECT_EQ(items, (QStringList{QStringLiteral("Normal"), QStringLiteral("Always at Bottom"),
                                      QStringLiteral("Always on Top*"), QStringLiteral("Refresh"),
                                      QStringLiteral("Close")}));
        return 6;
    });
    EXPECT_EQ(widget.PopUpOptions(false), 6);
}

// Opacity is a percentage, limited to 0..100 and scaled to 0..255 with the fraction dropped: 150
// counts as 100 and gives 255, -5 gives 0, 50 gives 127 (from 127.5) and 1 gives 2 (from 2.55).
TEST_F(WidgetTest, SkinOpacityIsClamped) {
    DesktopWidget widget(firm.dir.path());
    QWidget w;
    ASSERT_TRUE(widget.Client(&w, QStringLiteral("LIB_TEST")));
    QImage pic(20, 10, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    const std::pair<int, int> cases[] = {{150, 255}, {-5, 0}, {50, 127}, {1, 2}, {100, 255}};
    for (const auto& [opacity, alpha] : cases) {
        ASSERT_TRUE(widget.ApplySkin(pic, opacity));
        EXPECT_EQ(widget.constantAlpha(), alpha) << opacity;
    }
    // The window takes the size of its skin.
    EXPECT_EQ(w.size(), QSize(20, 10));
}

// Regions are numbered from 1 in the order they were added, and 0, named MAIN, is the rest of the
// window. The signals are written into one log, so the test checks their order as well as their
// values.
TEST_F(WidgetTest, MouseEventsByRegion) {
    DesktopWidget widget(firm.dir.path());
    QWidget w;
    w.resize(200, 200);
    ASSERT_TRUE(widget.Client(&w, QStringLiteral("LIB_TEST")));
    widget.AddRegion(QRegion(10, 10, 50, 50), QStringLiteral("Button1"));
    widget.AddRegion(QRegion(40, 40, 50, 50), QStringLiteral("Button2")); // overlaps the first
    widget.AddRegion(QRegion(150, 150, 20, 20), QStringLiteral("Button3"));
    // The first region covers 10 to 59 and the second 40 to 89 in both directions, so (45, 45)
    // lies in both and (80, 80) in the second alone.
    EXPECT_EQ(widget.HitTest(45, 45), 1) << "the region added first wins";
    EXPECT_EQ(widget.HitTest(80, 80), 2);
    EXPECT_EQ(widget.HitTest(120, 5), 0);

    QStringList log;
    auto name = [](const QVariant& d) { return d.toString(); };
    QObject::connect(&widget, &DesktopWidget::MouseEnter, [&](int, int, int r, const QVariant& d) {
        log << QStringLiteral("Enter %1 %2").arg(r).arg(name(d));
    });
    QObject::connect(&widget, &DesktopWidget::MouseLeave, [&](int r, const QVariant& d) {
        log << QStringLiteral("Leave %1 %2").arg(r).arg(name(d));
    });
    QObject::connect(&widget, &DesktopWidget::MouseDown, [&](int b, int, int, int r, const QVariant& d) {
        log << QStringLiteral("Down %1 %2 %3").arg(b).arg(r).arg(name(d));
    });
    QObject::connect(&widget, &DesktopWidget::MouseUp, [&](int b, int, int, int r, const QVariant& d) {
        log << QStringLiteral("Up %1 %2 %3").arg(b).arg(r).arg(name(d));
    });
    QObject::connect(&widget, &DesktopWidget::MouseClick, [&](int b, int, int, int r, const QVariant& d) {
        log << QStringLiteral("Click %1 %2 %3").arg(b).arg(r).arg(name(d));
    });
    QObject::connect(&widget, &DesktopWidget::MouseDblClick, [&](int b, int, int, int r, const QVariant& d) {
        log << QStringLiteral("Dbl %1 %2 %3").arg(b).arg(r).arg(name(d));
    });
    int hides = 0;
    QObject::connect(&widget, &DesktopWidget::HideMenu, [&] { ++hides; });

    // From MAIN into Button1 gives an Enter for the button but no Leave for MAIN; a move inside
    // the button gives nothing; going back gives the button's Leave but no new Enter for MAIN.
    move(&w, {120, 5});
    move(&w, {20, 20});
    move(&w, {21, 21});
    move(&w, {120, 5});
    send(&w, QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    // Released in the region where it was pressed, so a click is raised, and it comes before the
    // MouseUp.
    send(&w, QEvent::MouseButtonRelease, Qt::LeftButton, {20, 20});
    send(&w, QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    send(&w, QEvent::MouseButtonRelease, Qt::LeftButton, {155, 155}); // released elsewhere: no click
    send(&w, QEvent::MouseButtonDblClick, Qt::RightButton, {120, 5});
    EXPECT_EQ(log, (QStringList{QStringLiteral("Enter 0 MAIN"), QStringLiteral("Enter 1 Button1"),
                                QStringLiteral("Leave 1 Button1"), QStringLiteral("Down 1 1 Button1"),
                                QStringLiteral("Click 1 1 Button1"), QStringLiteral("Up 1 1 Button1"),
                                QStringLiteral("Down 1 1 Button1"), QStringLiteral("Up 1 3 Button3"),
                                QStringLiteral("Dbl 2 0 MAIN")}));
    EXPECT_TRUE(widget.hoverTimerActive());

    // Leaving: MouseLeave on the first tick with another window under the cursor; HideMenu once,
    // about a second (100 ticks) later, unless the cursor comes back.
    QPoint cursor(5000, 5000);
    // Both probes read their variables at each tick, so changing "under" later is enough to move
    // the cursor off the window or back onto it.
    DesktopWidget::setCursorProbe([&] { return cursor; });
    QWidget* under = nullptr;
    DesktopWidget::setWindowAtProbe([&](const QPoint&) { return under; });
    log.clear();
    // The ticks are called by hand. No event loop runs between them, so the real timer adds none
    // and the counts below are exact.
    widget.hoverTick();
    EXPECT_EQ(log, QStringList{QStringLiteral("Leave 0 MAIN")});
    // With the tick above that makes 51, about half of the wait.
    for (int i = 0; i < 50; ++i)
        widget.hoverTick();
    under = &w; // back before the second is over
    widget.hoverTick();
    EXPECT_EQ(widget.leaveCounter(), 0);
    EXPECT_EQ(hides, 0) << "coming back before the second is over raises no HideMenu";
    under = nullptr;
    log.clear();
    // The first of these ticks raises MouseLeave again, since coming back started a new round. The
    // wait counts from there, so after 100 ticks HideMenu is still to come; the 101st raises it
    // and stops the timer.
    for (int i = 0; i < 100; ++i)
        widget.hoverTick();
    EXPECT_EQ(log, QStringList{QStringLiteral("Leave 0 MAIN")});
    EXPECT_EQ(hides, 0);
    widget.hoverTick();
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(widget.hoverTimerActive());
}

TEST_F(WidgetTest, ClipKeepsTheWindowInsideItsBound) {
    // Reaches from x 0 to 1000 and from y 30 to 730. A window 200 wide at 900 would end at 1100
    // and moves to 800; one 100 high at 700 would end at 800 and moves to 630. The oversized one
    // lands at 1000 - 1200 = -200 and 730 - 800 = -70.
    const QRect work(0, 30, 1000, 700);
    EXPECT_EQ(clipToBound(QRect(-50, 100, 200, 100), work), QRect(0, 100, 200, 100));
    EXPECT_EQ(clipToBound(QRect(900, 700, 200, 100), work), QRect(800, 630, 200, 100));
    EXPECT_EQ(clipToBound(QRect(-10, 0, 1200, 800), work), QRect(-200, -70, 1200, 800))
        << "wider and taller than the bound: flush with its right and bottom edges";
    DesktopWidget widget(firm.dir.path());
    QWidget w;
    ASSERT_TRUE(widget.Client(&w, QStringLiteral("LIB_TEST")));
    widget.setLockInPlace(true);
    const QPoint before = w.pos();
    // DragMe would have the window follow the pointer, so the move after it shows that the lock
    // wins.
    widget.DragMe();
    move(&w, {90, 90});
    EXPECT_EQ(w.pos(), before) << "a widget locked in place is not dragged";
}

TEST_F(WidgetTest, PickerMapsTheMonitorScreenToTheRealScreen) {
    const QSize screen(1920 * 15, 1080 * 15);
    // The top left corner of the drawn screen is the origin of the real one. The edges belong to
    // it: 195 and 2325 are accepted, while 194 and 2326, one step outside, give no position.
    EXPECT_EQ(pickPosition(195, 465, screen), QPoint(0, 0));
    EXPECT_EQ(pickPosition(3375, 2325, screen),
              QPoint(qRound(3180.0 * screen.width() / 3375), screen.height()));
    EXPECT_FALSE(pickPosition(194, 500, screen));
    EXPECT_FALSE(pickPosition(500, 2326, screen));
}

TEST_F(WidgetTest, TrayNotificationsBecomeEvents) {
    SysTray tray;
    QStringList log;
    QObject::connect(&tray, &SysTray::TrayMouseDown,
                     [&](qint16& b) { log << QStringLiteral("Down %1").arg(b); });
    QObject::connect(&tray, &SysTray::TrayMouseUp, [&](qint16& b) { log << QStringLiteral("Up %1").arg(b); });
    QObject::connect(&tray, &SysTray::TrayDblClick,
                     [&](qint16& b) { log << QStringLiteral("Dbl %1").arg(b); });
    // Windows mouse message numbers, as a tray icon reports them. Three of the five become events,
    // a right press, a right release and a left double click; the plain move (512) and the middle
    // button (519) log nothing.
    for (int m : {512, 516, 517, 515, 519})
        tray.notify(m);
    EXPECT_EQ(log, (QStringList{QStringLiteral("Down 2"), QStringLiteral("Up 2"), QStringLiteral("Dbl 1")}));
    tray.AgregarIcono(QIcon(), QString());
    // A null QIcon still counts as an icon in place.
    EXPECT_TRUE(tray.hasIcon());
    EXPECT_FALSE(tray.toolTip().isEmpty()) << "an empty tip shows the program's name";
    tray.MostrarGlobo(QStringLiteral("Hola"), 1, QString());
    // A balloon without a title of its own takes the tip's text, here the program's name.
    EXPECT_EQ(tray.balloonTitle(), tray.toolTip());
    tray.CambiarIcono(QIcon());
    // Changing the icon also clears the balloon's text.
    EXPECT_TRUE(tray.balloonText().isEmpty());
    const QRect r = tray.GetTrayRect();
    EXPECT_TRUE(r.isEmpty()) << "no notification area here: the screen's bottom-right corner";
    EXPECT_FALSE(tray.ActivateWindows(QStringLiteral("No existe esta ventana")));
    tray.QuitarIcono();
    EXPECT_FALSE(tray.hasIcon());
}
