// Every window of the program walked with the keys as it opens, as a user without the mouse walks
// it: the login, the main window, the control panel and every data window of the registry. The
// window opens with the focus on its first box in reading order, and so it does when it is shown
// again after it was hidden (the agenda back from the tray). Tab goes round the window's controls
// and comes back where it began, never leaving the window; each stop is a control the user sees (in
// view once reached, under no other control) and, unless it is a box that shows its caret, is drawn
// otherwise while it has the focus; every control that takes the focus from the keyboard and shows
// is reached, every shown button among them; within a panel Tab never goes back up and to the left,
// nor across to the next column and back to the box under the one it left (the order is held
// against the controls' places), and a panel's controls are walked one after the other. Enter in a
// box of several lines breaks the line there and presses no button of the window.
//
// Every panel a window hides as it opens is brought up with the keys alone (WindowPanels.h) and
// walked the same way, the focus never left under it; every list and grid of every window and panel
// follows the arrows, Home, End, PageUp and PageDown and picks with Space and Enter as the mouse does
// on the same rows; every context menu a right click opens, Shift+F10 and the Menu key open on the
// same control, at the row the keys stand on; Enter presses every kind of button of every window.
//
// Run offscreen the keys go to the focused widget; run again on a desktop with a window manager
// (app_keyboard_walk_desktop_tests), they are the real keys of the X server, which go wherever the
// X server and the window manager send them.

#include "ProgramWindows.h"
#include "WindowPanels.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "data/DataEnvironment.h"
#include "forms/DesignedWindow.h"
#include "host/ControlHost.h"
#include "widgets/DataControls.h"
#include "widgets/TabWalk.h"
#include "widgets/WndShow.h"

#ifdef TORVANE_REAL_INPUT
#include "DesktopHand.h"
#include "RealInput.h"
#endif

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

using app::testing::Opening;
using app::testing::ProgramFirm;

namespace {

struct Firm : ProgramFirm {
    Firm() { host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(10, 0))); }
};

constexpr int kWait = 20000; // only a fault waits this long

bool onDesktop() {
#ifdef TORVANE_REAL_INPUT
    return desktop::onX11();
#else
    return false;
#endif
}

// A box the user types into shows its focus by its caret; every other control draws it.
bool showsCaret(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return !lines->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// Where typing goes: a box that takes text, a date, time or number box, a list of choices.
bool takesTyping(const QWidget* w) {
    return showsCaret(w) || qobject_cast<const QComboBox*>(w);
}

// A box of several lines the user types into.
bool severalLines(const QWidget* w) {
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return !lines->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    return false;
}

// The design's control a widget belongs to (a themed box's inner edit is the box); a widget a
// window made in code is its own control.
QWidget* controlOf(QWidget* w, const QWidget* window) {
    for (QWidget* c = w; c && c != window; c = c->parentWidget())
        if (dynamic_cast<host::HostedControl*>(c)) return c == w || c->focusProxy() == w ? c : w;
    return w;
}

QString nameOf(QWidget* w, const QWidget* window) {
    QWidget* c = controlOf(w, window);
    QString name =
        c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
    if (c != w && !qobject_cast<QLineEdit*>(w))
        name += QStringLiteral(" (%1 %2)")
                    .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    return name;
}

// Whether the user sees the control: shown, in the window's view, and the widget under its middle
// is the control itself or a part of it.
bool seen(QWidget* w, QWidget* window) {
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return false;
    const QPoint middle = w->mapTo(window, w->rect().center());
    if (!window->rect().contains(middle)) return false;
    QWidget* under = window->childAt(middle);
    return under && (under == w || w->isAncestorOf(under));
}

// Where a control stands in its window.
QRect placeIn(const QWidget* window, const QWidget* w) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The keys as the user presses them: on a desktop the X server's own, to whatever holds the
// keyboard; offscreen, to the focused widget of the window. Each press returns once the program
// has received it, and tells which widget it reached first.
class Keys : public QObject {
public:
    explicit Keys(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~Keys() override { qApp->removeEventFilter(this); }

    ::testing::AssertionResult press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        expected_ = key;
        received_ = false;
        receiver_ = nullptr;
        if (onDesktop()) {
#ifdef TORVANE_REAL_INPUT
            if (auto r = desktop::holdsTheKeys(window_); !r) return r;
            realinput::key(xName(key), modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
            if (!QTest::qWaitFor([&] { return received_; }, kWait))
                return ::testing::AssertionFailure() << "the program never received the key";
            QCoreApplication::processEvents();
#endif
        } else {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused && focused->window() == window_ ? focused : window_.data(),
                            key == Qt::Key_Backtab ? Qt::Key_Tab : key,
                            key == Qt::Key_Backtab ? modifiers | Qt::ShiftModifier : modifiers);
        }
        return ::testing::AssertionSuccess();
    }
    // The widget the last key reached first (where the program sent it).
    [[nodiscard]] QWidget* receiver() const {
        return receiver_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == expected_ || (expected_ == Qt::Key_Tab && key == Qt::Key_Backtab)) {
                if (!receiver_) receiver_ = static_cast<QWidget*>(watched);
                received_ = true;
            }
        }
        return false;
    }

private:
    static const char* xName(Qt::Key key) {
        switch (key) {
        case Qt::Key_Tab:
            return "Tab";
        case Qt::Key_Return:
            return "Return";
        case Qt::Key_Backspace:
            return "BackSpace";
        case Qt::Key_Shift:
            return "Shift_L";
        default:
            return "space";
        }
    }

    QPointer<QWidget> window_;
    int expected_ = 0;
    bool received_ = false;
    QPointer<QWidget> receiver_;
};

// The window shown as its opener shows it, once it is active and (on a desktop) has the keyboard
// from the X server. The main window is ready once its alert panel came in and the agenda went to
// the tray, as the user finds it after the login. Shown `again` after it was hidden, it is brought
// to the front as the user's click on it in a task bar does.
::testing::AssertionResult showForKeys(QWidget* window, bool again = false) {
    if (!window->isVisible()) app::Modules::show(window);
    if (window->objectName() == QLatin1String("form1")) {
        auto* panel = window->findChild<QWidget*>(QStringLiteral("xpFrame1"));
        if (!QTest::qWaitFor(
                [&] {
                    QWidget* agenda = app::Modules::openWindow(QStringLiteral("Form99"));
                    return panel && panel->isVisible() && agenda && agenda->isVisible();
                },
                kWait))
            return ::testing::AssertionFailure() << "the main window's alert panel or agenda never came";
        if (!onDesktop())
            QApplication::setActiveWindow(window); // the offscreen platform activates any window shown
    }
    window->activateWindow();
#ifdef TORVANE_REAL_INPUT
    if (onDesktop()) {
        if (auto r = desktop::shownWhereQtHasIt(window); !r) return r;
        if (again) realinput::bringToFront(window->internalWinId());
        return desktop::holdsTheKeys(window);
    }
#endif
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window, kWait)) return ::testing::AssertionFailure() << "never active";
    return ::testing::AssertionSuccess();
}

// Where the focus stands once the window has opened: the first box in reading order. Told apart
// by the controls' places, not by the program's order: a box the user types into where the window
// shows one, with no other such box standing before it, above it in its column or at its left in
// its row (no other stop at all where the window shows no box). A key pressed then goes there.
void expectFirstFocusOnFirstBox(QWidget* window, const QList<QPointer<QWidget>>& stops, QWidget* focused,
                                QWidget* keyReceiver, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(focused) << "no focus in the window";
    QList<QWidget*> candidates;
    // The boxes, and the lists holding rows to pick from (a row picked before the boxes mean anything).
    for (const QPointer<QWidget>& s : stops)
        if (s && (takesTyping(s) || widgets::listOfRows(s))) candidates << s;
    if (candidates.isEmpty())
        for (const QPointer<QWidget>& s : stops)
            if (s) candidates << s;
    EXPECT_TRUE(candidates.contains(focused))
        << qPrintable(nameOf(focused, window)) << " has the focus, "
        << (takesTyping(focused) ? "no stop of the round" : "and it is no box the user types into");
    const QRect at = placeIn(window, focused);
    for (QWidget* other : candidates) {
        if (other == focused) continue;
        const QRect o = placeIn(window, other);
        const bool above = o.bottom() < at.top() && o.left() <= at.right() && at.left() <= o.right();
        const bool left = o.right() < at.left() && o.top() <= at.bottom() && at.top() <= o.bottom();
        EXPECT_FALSE(above || left) << qPrintable(nameOf(other, window)) << " stands "
                                    << (above ? "above " : "at the left of ")
                                    << qPrintable(nameOf(focused, window)) << ", which has the focus";
    }
    EXPECT_EQ(keyReceiver, focused) << "a key pressed went to "
                                    << (keyReceiver ? qPrintable(nameOf(keyReceiver, window)) : "nothing");
}

// Counts the clicks of every button of the window and the rows the program writes.
struct Presses : QObject {
    int clicks = 0;
    QStringList pressed;
    explicit Presses(QWidget* window) {
        for (auto* b : window->findChildren<qkxp::XPButton*>())
            connect(b, &qkxp::XPButton::Click, this, [this, b] {
                ++clicks;
                pressed << b->objectName();
            });
    }
};

qint64 rowsWritten() {
    return data::DataEnvironment::hasCurrent() ? data::DataEnvironment::current().rowsWritten() : 0;
}

QString textOf(const QWidget* w) {
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return lines->toPlainText();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return text->toPlainText();
    return {};
}

// The stops of the window in the order Tab reaches them, from the focus it has (the last one is
// the focus the round began from); what went wrong on the way is added to `problems`.
QList<QPointer<QWidget>> tabRound(QWidget* window, Keys& keys, QStringList& problems) {
    QList<QPointer<QWidget>> stops;
    QStringList backwards;
    for (int presses = 0; presses < 200; ++presses) {
        if (auto r = keys.press(Qt::Key_Tab); !r) {
            problems << QString::fromStdString(r.message());
            break;
        }
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused->window() != window) {
            problems << QStringLiteral("Tab left the window after %1")
                            .arg(stops.isEmpty() ? QStringLiteral("its first focus")
                                                 : nameOf(stops.last(), window));
            break;
        }
        if (!stops.isEmpty() && focused == stops.first()) break;
        if (stops.contains(focused)) {
            problems
                << QStringLiteral("Tab came back to %1 before the round ended").arg(nameOf(focused, window));
            break;
        }
        if (!seen(focused, window))
            problems << QStringLiteral("%1 takes the focus unseen").arg(nameOf(focused, window));
        // Drawn otherwise with the focus than without it.
        if (!showsCaret(focused)) {
            const QImage with = focused->grab().toImage();
            focused->clearFocus();
            const QImage without = focused->grab().toImage();
            focused->setFocus(Qt::TabFocusReason);
            if (with == without) problems << QStringLiteral("%1 shows no focus").arg(nameOf(focused, window));
        }
        if (!stops.isEmpty()) {
            QWidget* before = controlOf(stops.last(), window);
            QWidget* now = controlOf(focused, window);
            if (before->parentWidget() == now->parentWidget()) {
                // Within a panel, never back up and to the left, but once: from the window's last
                // control to its first, where the round began inside the window.
                const QRect a = before->geometry(), b = now->geometry();
                constexpr int slack = 3;
                if (b.top() < a.top() + a.height() - slack && b.left() < a.left() + a.width() - slack)
                    backwards << QStringLiteral("Tab goes back from %1 to %2")
                                     .arg(nameOf(before, window), nameOf(now, window));
                // Nor across to a control at the right and then back to the one under the control
                // it left, in its column (their left edges in line), when that one stands clearly
                // nearer below than the other does at the side: the user reads down the column.
                if (stops.size() > 1) {
                    QWidget* first = controlOf(stops[stops.size() - 2], window);
                    if (first->parentWidget() == now->parentWidget()) {
                        const QRect f = first->geometry();
                        const int across = a.left() - (f.left() + f.width());
                        const int down = b.top() - (f.top() + f.height());
                        const bool sideBySide =
                            across > 0 && a.top() < f.top() + f.height() && f.top() < a.top() + a.height();
                        const bool under = down >= 0 && std::abs(b.left() - f.left()) <= slack;
                        if (sideBySide && under && down + slack < across)
                            problems << QStringLiteral(
                                            "Tab zig-zags from %1 across to %2 and back under it to %3")
                                            .arg(nameOf(first, window), nameOf(before, window),
                                                 nameOf(now, window));
                    }
                }
            }
        }
        stops << focused;
    }
    if (backwards.size() > 1) problems += backwards;
    return stops;
}

// The windows walked: the program's own windows (the login, the main window, the control panel)
// and every window of the registry, each made as its opener makes it.
std::vector<Opening> walkedWindows() {
    std::vector<Opening> walked;
    for (const Opening& o : app::testing::programWindows())
        if (QLatin1String(o.window) != QLatin1String("ReportPreview")) walked.push_back(o);
    return walked;
}

void walk(const Opening& opening) {
    SCOPED_TRACE(opening.window);
    Firm firm;
    QWidget* window = opening.open();
    ASSERT_TRUE(window);
    if (!qobject_cast<app::DesignedWindow*>(window)) return; // the editor's frame is no data window
    ASSERT_TRUE(showForKeys(window));
    Keys keys(window);

    // A key pressed as the window opened (a modifier, which changes nothing) goes to its focus.
    QPointer<QWidget> opened = QApplication::focusWidget();
    ASSERT_TRUE(keys.press(Qt::Key_Shift));
    QPointer<QWidget> openedKey = keys.receiver();

    // Round the window with Tab, from where it put the focus as it opened.
    QStringList problems;
    const QList<QPointer<QWidget>> stops = tabRound(window, keys, problems);
    // A panel's controls one after the other, round the window.
    QList<QWidget*> panelsLeft;
    for (const QPointer<QWidget>& s : stops) {
        QWidget* panel = controlOf(s, window)->parentWidget();
        if (panelsLeft.isEmpty() || panelsLeft.last() != panel) panelsLeft << panel;
    }
    if (panelsLeft.size() > 1 && panelsLeft.first() == panelsLeft.last()) panelsLeft.removeLast();
    for (QWidget* panel : panelsLeft)
        if (panelsLeft.count(panel) > 1)
            problems << QStringLiteral("Tab comes back into the panel %1 after leaving it")
                            .arg(nameOf(panel, window));
    // Every control that takes Tab and shows is reached; every shown button too.
    QPointer<QWidget> roundEnd = QApplication::focusWidget();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || stops.contains(w) || !w->isVisible() || !w->isEnabled()) continue;
        const bool button = qobject_cast<qkxp::XPButton*>(w) != nullptr;
        if (!button && ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())) continue;
        w->setFocus(Qt::OtherFocusReason);
        if (seen(w, window))
            problems << QStringLiteral("%1 is never reached with Tab").arg(nameOf(w, window));
    }
    if (roundEnd) roundEnd->setFocus(Qt::OtherFocusReason);
    EXPECT_GT(stops.size(), 1);
    QStringList round;
    for (const QPointer<QWidget>& s : stops)
        round << (s ? nameOf(s, window) : QStringLiteral("(gone)"));
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')))
                                    << "\nThe round: " << qPrintable(round.join(QStringLiteral(", ")));

    expectFirstFocusOnFirstBox(window, stops, opened, openedKey, "as the window opened");
    // Hidden under another window and shown again as that one goes (the main window back from a
    // module, the agenda from the tray), the focus is on the first box again, wherever the user
    // left it.
    window->hide();
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("Otra ventana"));
        other.resize(320, 200);
        other.show();
        ASSERT_TRUE(showForKeys(&other));
        app::Modules::show(window);
    }
    ASSERT_TRUE(showForKeys(window, true));
    QPointer<QWidget> again = QApplication::focusWidget();
    ASSERT_TRUE(keys.press(Qt::Key_Shift));
    expectFirstFocusOnFirstBox(window, stops, again, keys.receiver(), "shown again");
    window->close();
}

// Every window walked round with Tab, its order held against the places of its controls.
TEST(KeyboardWalk, TabWalksEveryWindowInReadingOrderAndShowsWhereTheFocusIs) {
    QStringList registered;
    {
        Firm registry;
        registered = app::Modules::windowNames();
    }
    ASSERT_FALSE(registered.isEmpty());
    QStringList walked;
    for (const Opening& o : walkedWindows()) {
        walk(o);
        walked << QString::fromLatin1(o.window);
    }
    for (const QString& name : registered)
        EXPECT_TRUE(walked.contains(name)) << qPrintable(name) << " was never walked";
    EXPECT_TRUE(walked.contains(QStringLiteral("form1")));
}

// Enter in a box of several lines (a note, a task, a debt's detail) breaks the line where the
// caret is, as the user writing a note expects: it presses no button of the window (no "Guardar"
// stores what is half written) and writes nothing. Every such box each window shows, reached with
// Tab.
TEST(KeyboardWalk, EnterInABoxOfSeveralLinesBreaksTheLineAndPressesNoButton) {
    int boxes = 0;
    for (const Opening& o : walkedWindows()) {
        SCOPED_TRACE(o.window);
        Firm firm;
        QWidget* window = o.open();
        ASSERT_TRUE(window);
        if (!qobject_cast<app::DesignedWindow*>(window)) continue;
        ASSERT_TRUE(showForKeys(window));
        Keys keys(window);
        QStringList problems;
        const QList<QPointer<QWidget>> stops = tabRound(window, keys, problems);
        for (const QPointer<QWidget>& box : stops) {
            if (!box || !severalLines(box)) continue;
            SCOPED_TRACE(nameOf(box, window).toStdString());
            ++boxes;
            for (int presses = 0; presses < 200 && QApplication::focusWidget() != box; ++presses)
                ASSERT_TRUE(keys.press(Qt::Key_Tab));
            ASSERT_EQ(QApplication::focusWidget(), box.data());
            const QString before = textOf(box);
            const qint64 written = rowsWritten();
            Presses presses(window);
            ASSERT_TRUE(keys.press(Qt::Key_Return));
            EXPECT_EQ(presses.clicks, 0) << "Enter pressed " << qPrintable(presses.pressed.join(", "));
            EXPECT_EQ(rowsWritten(), written) << "Enter wrote to the database";
            ASSERT_TRUE(window->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), box.data());
            EXPECT_EQ(textOf(box).count(QLatin1Char('\n')), before.count(QLatin1Char('\n')) + 1)
                << "no line break: " << qPrintable(textOf(box));
            // The line break taken back, the box holds what it held.
            ASSERT_TRUE(keys.press(Qt::Key_Backspace));
            EXPECT_EQ(textOf(box), before);
        }
        window->close();
    }
    EXPECT_GT(boxes, 3) << "too few boxes of several lines were met";
}

// ---------------------------------------------------------------- every panel, list and menu

using app::testing::KeyCommand;
using app::testing::PanelWay;

// The firm of the walks through the panels: rows in every list, the context on a client, a case
// and a debtor.
struct RowsFirm : Firm {
    RowsFirm() { app::testing::fillEveryList(*this); }
};

app::testing::PressKey offscreenKeys() {
    return app::testing::pressOffscreen;
}

void showWithTheKeys(QWidget* window) {
    EXPECT_TRUE(showForKeys(window)) << window->objectName().toStdString();
}

// The ways to the panels of a window, found once for the tests that walk them.
const std::vector<PanelWay>& panelWaysOf(const Opening& opening) {
    static std::map<std::string, std::vector<PanelWay>> found;
    const auto at = found.find(opening.window);
    if (at != found.end()) return at->second;
    return found[opening.window] = app::testing::panelWays(opening, offscreenKeys(), showWithTheKeys);
}

// The window as it opens, then each of its panels brought up.
std::vector<PanelWay> statesOf(const Opening& opening) {
    std::vector<PanelWay> states = {PanelWay{}};
    for (const PanelWay& way : panelWaysOf(opening))
        states.push_back(way);
    return states;
}

// The windows whose panels and lists are walked: every window of the program, the editor with its
// panels over its letter among them (the print preview, a bar of tool buttons over a page, has
// neither: its buttons are pressed with the rest).
std::vector<Opening> everyWindow() {
    std::vector<Opening> all;
    for (const Opening& o : app::testing::programWindows())
        if (QLatin1String(o.window) != QLatin1String("ReportPreview")) all.push_back(o);
    return all;
}

// A panel shown: the focus stands on a control the user sees, never under the panel, and Tab
// goes round the panel's controls in reading order, reaching each of them.
void walkPanel(QWidget* window, const PanelWay& way) {
    SCOPED_TRACE(way.name());
    QWidget* panel = app::testing::controlNamed(window, way.panel);
    ASSERT_TRUE(panel && panel->isVisible());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused) << "no focus once the panel came up";
    EXPECT_TRUE(seen(focused, window))
        << qPrintable(nameOf(focused, window)) << " keeps the focus under what the panel shows";
    // Into the panel with the keys, then round it.
    QWidget* first = nullptr;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !w->focusProxy() && w->window() == window) {
            first = w;
            break;
        }
    if (!first) return;
    ASSERT_TRUE(app::testing::reach(first, offscreenKeys()));
    Keys keys(window);
    QStringList problems;
    const QList<QPointer<QWidget>> stops = tabRound(window, keys, problems);
    QStringList round;
    for (const QPointer<QWidget>& st : stops)
        round << (st ? nameOf(st, window) : QStringLiteral("(gone)"));
    QPointer<QWidget> roundEnd = QApplication::focusWidget();
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() || stops.contains(w)) continue;
        // The parts of a box (a line's clear button) are the box's.
        if (qobject_cast<QLineEdit*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const bool button = host::pressedByEnter(w);
        if (!button && ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())) continue;
        w->setFocus(Qt::OtherFocusReason);
        if (seen(w, window))
            problems << QStringLiteral("%1 of the panel is never reached with Tab").arg(nameOf(w, window));
    }
    if (roundEnd) roundEnd->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')))
                                    << "\nThe round: " << qPrintable(round.join(QStringLiteral(", ")));
}

// Every panel a window hides as it opens comes up with the keys, and is walked with them.
TEST(KeyboardWalk, EveryPanelOfEveryWindowComesUpWithTheKeysAndIsWalkedInReadingOrder) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    int panels = 0;
    for (const Opening& o : everyWindow()) {
        SCOPED_TRACE(o.window);
        RowsFirm firm;
        for (const PanelWay& way : panelWaysOf(o)) {
            QPointer<QWidget> window;
            ASSERT_TRUE(app::testing::openAndFollow(o, way.commands, offscreenKeys(), showWithTheKeys, window,
                                                    way.inContext));
            walkPanel(window, way);
            ++panels;
        }
        app::testing::closeEveryWindow();
    }
    // The control panel's three, the client window's case panel, the case folder's notices, the
    // ledgers' calculators, the agenda's two, the editor's four ...
    EXPECT_GE(panels, 20);
}

// What a window shows the user: the text of its boxes and labels, the state of its check boxes,
// the rows its lists stand on and highlight, its panels shown, and the other windows and menus of
// the program on the screen.
QStringList whatIsShown(QWidget* window) {
    QStringList shown;
    QList<QWidget*> roots = {window};
    if (QWidget* controls = app::testing::controlsOf(window); controls != window) roots << controls;
    for (QWidget* root : roots)
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->objectName().isEmpty()) continue;
            const QString name = w->objectName();
            if (auto* line = qobject_cast<QLineEdit*>(w))
                shown << name + QStringLiteral(": ") + line->text();
            else if (auto* lines = qobject_cast<QPlainTextEdit*>(w))
                shown << name + QStringLiteral(": ") + lines->toPlainText();
            else if (auto* text = qobject_cast<QTextEdit*>(w))
                shown << name + QStringLiteral(": ") + text->toPlainText();
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                shown << name + QStringLiteral(": ") + combo->currentText();
            else if (auto* label = qobject_cast<QLabel*>(w))
                shown << name + QStringLiteral(": ") + label->text();
            else if (auto* check = qobject_cast<QAbstractButton*>(w); check && check->isCheckable())
                shown << name + QString::fromLatin1(check->isChecked() ? ": checked" : ": not checked");
            else if (auto* list = qobject_cast<QAbstractItemView*>(w); list && list->model()) {
                QStringList rows;
                for (const QModelIndex& i :
                     list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList())
                    rows << QString::number(i.row());
                shown << name + QStringLiteral(": %1 rows, highlighted %2")
                                    .arg(list->model()->rowCount())
                                    .arg(rows.join(QLatin1Char(',')));
            } else if (w->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) && !w->isWindow()) {
                shown << name + QStringLiteral(" shown");
            }
        }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != window && w->windowType() != Qt::ToolTip) {
            QString what = QStringLiteral("window ") + w->objectName() + QLatin1Char(' ') + w->windowTitle();
            if (auto* menu = qobject_cast<QMenu*>(w))
                for (QAction* a : menu->actions())
                    what += QStringLiteral(" | ") + a->text();
            shown << what;
        }
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        shown << QStringLiteral("message ") + m.text;
    return shown;
}

// The row a list stands on, -1 on none: a list that opened with nothing picked highlights no row,
// whatever row its model holds as current, and the first arrow goes to its first row.
int rowOf(const QAbstractItemView* list) {
    if (list->selectionModel() && !list->selectionModel()->hasSelection()) return -1;
    return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

// What the mouse does in place of a key in a list: a click on a row (a grid's pick), a double
// click (a list's own pick, its `activated`).
void clickRowOf(QAbstractItemView* list, int row, bool pick) {
    int column = 0;
    auto* table = qobject_cast<QTableView*>(list);
    while (table && table->isColumnHidden(column))
        ++column;
    const QModelIndex index = list->model()->index(row, column);
    ASSERT_TRUE(index.isValid()) << "no row " << row;
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    if (pick && !qobject_cast<widgets::DataGrid*>(list))
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The lists a window shows in a state, with rows to move along.
QStringList listsShown(QWidget* window) {
    QStringList lists;
    QList<QWidget*> roots = {app::testing::controlsOf(window)};
    for (QWidget* root : roots)
        for (auto* list : root->findChildren<QAbstractItemView*>())
            if (list->isVisible() && list->isEnabled() && !list->objectName().isEmpty() && list->model() &&
                list->model()->rowCount() > 1 && list->window()->windowType() != Qt::Popup &&
                (list->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                lists << list->objectName();
    return lists;
}

struct ListKey {
    Qt::Key key;
    const char* name;
};

// The keys a user moves along a list with, in the order the test presses them.
const ListKey kListKeys[] = {
    {Qt::Key_Down, "Down"}, {Qt::Key_Down, "Down"},         {Qt::Key_End, "End"},
    {Qt::Key_Home, "Home"}, {Qt::Key_PageDown, "PageDown"}, {Qt::Key_PageUp, "PageUp"},
    {Qt::Key_Down, "Down"}, {Qt::Key_Space, "Space"},       {Qt::Key_Return, "Enter"}};

// The list walked with the keys in one window, then the same rows clicked in another made alike:
// each key moves the list as it says and leaves the window as the mouse leaves it.
void listFollowsTheKeys(const Opening& opening, const PanelWay& way, const QString& listName) {
    SCOPED_TRACE(listName.toStdString());
    QPointer<QWidget> window;
    ASSERT_TRUE(app::testing::openAndFollow(opening, way.commands, offscreenKeys(), showWithTheKeys, window,
                                            way.inContext));
    auto* list = qobject_cast<QAbstractItemView*>(app::testing::controlNamed(window, listName));
    ASSERT_TRUE(list);
    ASSERT_TRUE(app::testing::reach(list, offscreenKeys()));
    struct Step {
        int row;
        QStringList shown;
    };
    std::vector<Step> steps;
    const QSet<QWidget*> windows = app::testing::shownWindows();
    for (const ListKey& k : kListKeys) {
        if (!list || !list->isVisible() || !list->hasFocus()) break;
        const int before = rowOf(list);
        const int rows = list->model()->rowCount();
        ASSERT_TRUE(offscreenKeys()(k.key, Qt::NoModifier));
        QCoreApplication::processEvents();
        if (!list || !window) break;
        const int row = rowOf(list);
        const bool pick = k.key == Qt::Key_Space || k.key == Qt::Key_Return;
        switch (k.key) {
        case Qt::Key_Down:
            EXPECT_EQ(row, before < 0 ? 0 : std::min(before + 1, rows - 1))
                << k.name << " from row " << before;
            break;
        case Qt::Key_End:
            EXPECT_EQ(row, list->model()->rowCount() - 1) << k.name;
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            EXPECT_EQ(row, 0) << k.name;
            break;
        case Qt::Key_PageDown:
            if (list->model()->rowCount() > 1) {
                EXPECT_GT(row, 0) << k.name;
            }
            break;
        default:
            EXPECT_EQ(row, before < 0 ? 0 : before) << k.name << " moved the list";
        }
        // The row the keys stand on is the row highlighted.
        if (!pick && list->selectionModel() && list->selectionBehavior() == QAbstractItemView::SelectRows) {
            const QModelIndexList highlighted = list->selectionModel()->selectedRows();
            EXPECT_TRUE(highlighted.size() == 1 && highlighted.first().row() == row)
                << k.name << " left row " << row << " without its highlight";
        }
        steps.push_back({row, whatIsShown(window)});
        if (!app::testing::stillWorking(window, windows) && !pick) break;
        // A pick that brought up a menu or another window ends the walk: the mouse is held to it.
        if (pick && (QApplication::activePopupWidget() || !app::testing::stillWorking(window, windows)))
            break;
    }
    ASSERT_FALSE(steps.empty());

    // The same rows with the mouse.
    ASSERT_TRUE(app::testing::openAndFollow(opening, way.commands, offscreenKeys(), showWithTheKeys, window,
                                            way.inContext));
    list = qobject_cast<QAbstractItemView*>(app::testing::controlNamed(window, listName));
    ASSERT_TRUE(list);
    ASSERT_TRUE(app::testing::reach(list, offscreenKeys()));
    for (size_t i = 0; i < steps.size(); ++i) {
        const ListKey& k = kListKeys[i];
        const bool pick = k.key == Qt::Key_Space || k.key == Qt::Key_Return;
        ASSERT_TRUE(list && list->isVisible()) << "the list went before the mouse's " << k.name;
        clickRowOf(list, steps[i].row, pick);
        QCoreApplication::processEvents();
        if (!pick && (!list || !list->isVisible())) {
            // A click on the row opens what it holds and takes the list away (a template from the
            // editor's browser): the keys pick that row with the list left in sight, highlighted, so
            // that they go on to the row meant; Enter opens it.
            const QString highlighted = QStringLiteral(", highlighted %1").arg(steps[i].row);
            EXPECT_TRUE(std::any_of(steps[i].shown.begin(), steps[i].shown.end(),
                                    [&](const QString& s) {
                                        return s.startsWith(listName + QStringLiteral(": ")) &&
                                               s.endsWith(highlighted);
                                    }))
                << k.name << " on row " << steps[i].row
                << " took the list away as a click does, or left the row "
                << "unhighlighted: keys \"" << qPrintable(steps[i].shown.join(QStringLiteral("; "))) << "\"";
            break;
        }
        const QStringList byMouse = whatIsShown(window);
        QStringList differ;
        for (qsizetype j = 0; j < std::max(byMouse.size(), steps[i].shown.size()); ++j)
            if (steps[i].shown.value(j) != byMouse.value(j))
                differ << QStringLiteral("keys \"%1\", mouse \"%2\"")
                              .arg(steps[i].shown.value(j), byMouse.value(j));
        EXPECT_TRUE(differ.isEmpty())
            << k.name << " on row " << steps[i].row << " left the window otherwise than a click on it: "
            << qPrintable(differ.join(QStringLiteral("; ")));
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Every list of every window, as the window opens or in the first of its panels that shows it, each
// with the window opened afresh on a firm with rows in every list.
void forEveryListShown(const std::function<void(const Opening&, const PanelWay&, const QString&)>& each) {
    for (const Opening& o : everyWindow()) {
        SCOPED_TRACE(o.window);
        RowsFirm firm;
        QSet<QString> seen;
        for (const PanelWay& state : statesOf(o)) {
            QPointer<QWidget> window;
            ASSERT_TRUE(app::testing::openAndFollow(o, state.commands, offscreenKeys(), showWithTheKeys,
                                                    window, state.inContext));
            for (const QString& name : listsShown(window)) {
                if (seen.contains(name)) continue;
                seen.insert(name);
                each(o, state, name);
            }
        }
        app::testing::closeEveryWindow();
    }
}

// Every list and grid of every window and panel, moved along with the keys and compared with the
// mouse on the same rows.
TEST(KeyboardWalk, EveryListAndGridFollowsTheKeysAsTheMouse) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    int lists = 0;
    forEveryListShown([&](const Opening& o, const PanelWay& state, const QString& name) {
        listFollowsTheKeys(o, state, name);
        ++lists;
    });
    // The courts, departments and users; the clients, cases, notices and writings; the ledgers,
    // payments, purchases and debtors; the agenda's tasks; the editor's templates and writings ...
    EXPECT_GE(lists, 15);
}

// A row of a list as the user reads it: the texts of its columns shown, left to right.
QString rowText(const QAbstractItemView* list, int row) {
    QStringList cells;
    const auto* table = qobject_cast<const QTableView*>(list);
    for (int c = 0; c < list->model()->columnCount(); ++c)
        if (!table || !table->isColumnHidden(c))
            cells << list->model()->index(row, c).data(Qt::DisplayRole).toString();
    return cells.join(QStringLiteral(" | "));
}

// The list walked from its first row to its middle one with the arrows alone (Home, then Down
// row by row), as a user goes for a row between the first and the last: the keys stand on the
// middle row of the list as the window listed it, that row is the one picked (a grid's rows stand
// on it, as a click on it leaves them) and highlighted, and the list still holds every row it
// held, whatever the picks on the way did to the window.
void arrowsReachTheMiddleRow(const Opening& opening, const PanelWay& way, const QString& listName,
                             int& walked, QStringList& leaving) {
    SCOPED_TRACE(listName.toStdString());
    QPointer<QWidget> window;
    ASSERT_TRUE(app::testing::openAndFollow(opening, way.commands, offscreenKeys(), showWithTheKeys, window,
                                            way.inContext));
    QPointer<QAbstractItemView> list =
        qobject_cast<QAbstractItemView*>(app::testing::controlNamed(window, listName));
    ASSERT_TRUE(list);
    ASSERT_TRUE(app::testing::reach(list, offscreenKeys()));
    QStringList listed;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        listed << rowText(list, row);
    if (listed.size() < 3) return;
    const int middle = int(listed.size() / 2);
    host::MessageBoxes::clearShown();
    const QSet<QWidget*> windows = app::testing::shownWindows();
    QStringList went;
    for (int step = 0; step <= middle; ++step) {
        ASSERT_TRUE(offscreenKeys()(step == 0 ? Qt::Key_Home : Qt::Key_Down, Qt::NoModifier));
        QCoreApplication::processEvents();
        // A pick that brings up another window, a menu or a question, or that takes the list out of
        // sight (a template opened from the editor's browser), takes the keys there: no row further.
        if (!window || !list || !app::testing::stillWorking(window, windows) || !list->isVisible() ||
            !list->hasFocus()) {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            leaving << QStringLiteral("%1 %2").arg(QLatin1String(opening.window), listName);
            return;
        }
        went << QStringLiteral("%1 of %2").arg(rowOf(list)).arg(list->model()->rowCount());
    }
    ++walked;
    const int row = rowOf(list);
    EXPECT_EQ(list->model()->rowCount(), listed.size())
        << "the list held " << listed.size() << " rows and holds " << list->model()->rowCount()
        << " once the arrows picked their way to its middle row (rows stood on: "
        << qPrintable(went.join(QStringLiteral(", "))) << ")";
    EXPECT_EQ(row, middle) << "Home and " << middle << " Down stand on row " << row << " in place of row "
                           << middle << " «" << qPrintable(listed.value(middle))
                           << "» (rows stood on: " << qPrintable(went.join(QStringLiteral(", "))) << ")";
    if (row >= 0 && row < list->model()->rowCount()) {
        EXPECT_EQ(rowText(list, row), listed.value(middle))
            << "the keys stand on another row than the one listed there";
    }
    if (auto* grid = qobject_cast<widgets::DataGrid*>(list.data()); grid && grid->gridModel()) {
        const int picked = grid->gridModel()->currentRow();
        EXPECT_EQ(picked >= 0 && picked < list->model()->rowCount() ? rowText(list, picked) : QString(),
                  listed.value(middle))
            << "the row picked (where the grid's rows stand) is not the middle row the keys went to";
    }
}

// Every list of every window and panel with three rows or more, walked with the arrows to its
// middle row: every row a list holds is reached with the keys, and picked there, as a click on it
// reaches and picks it.
TEST(KeyboardWalk, TheArrowsReachAndPickTheMiddleRowOfEveryList) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    int walked = 0;
    QStringList leaving; // lists whose pick takes the keys elsewhere
    forEveryListShown([&](const Opening& o, const PanelWay& state, const QString& name) {
        arrowsReachTheMiddleRow(o, state, name, walked, leaving);
    });
    EXPECT_TRUE(leaving.isEmpty())
        << "Lists whose pick takes the keys to another window, question or panel before the middle row: "
        << qPrintable(leaving.join(QStringLiteral(", ")));
    // The ledgers, purchases, debtors, clients and their cases, the courts, departments and users,
    // the notices and writings, the agenda's tasks ...
    EXPECT_GE(walked, 12);
}

// A right click as the window system gives it: the press, the context menu asked for at that
// place, the release.
void rightClick(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::RightButton, {}, at);
    if (w) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at), Qt::NoModifier);
        QCoreApplication::sendEvent(w, &menu);
    }
    if (w) QTest::mouseRelease(w, Qt::RightButton, {}, at);
}

// The context menu on the screen: its items, or nothing.
QStringList menuShown() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return {};
    QStringList items;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator()) items << a->text();
    return items;
}

void closeMenu() {
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
}

// Every control of every window and panel that a right click opens a menu on opens the same menu
// with Shift+F10 and with the Menu key once the keys stand on it; in a list, on the row they
// stand on, whose first item then acts on that row as the mouse's does.
TEST(KeyboardWalk, EveryContextMenuOpensWithShiftF10AndTheMenuKeyWhereTheKeysStand) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    int menus = 0;
    int rowMenus = 0;
    for (const Opening& o : everyWindow()) {
        SCOPED_TRACE(o.window);
        RowsFirm firm;
        const std::vector<PanelWay> states = statesOf(o);
        QSet<QString> tried;
        for (const PanelWay& state : states) {
            QPointer<QWidget> window;
            ASSERT_TRUE(app::testing::openAndFollow(o, state.commands, offscreenKeys(), showWithTheKeys,
                                                    window, state.inContext));
            QList<QPointer<QWidget>> controls;
            for (QWidget* w : app::testing::controlsOf(window)->findChildren<QWidget*>())
                if (w->isVisible() && w->isEnabled() && !w->objectName().isEmpty() &&
                    (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && seen(w, window) &&
                    !tried.contains(w->objectName()))
                    controls << w;
            for (const QPointer<QWidget>& control : controls) {
                if (!control || !control->isVisible() || !window || !window->isVisible()) continue;
                tried.insert(control->objectName());
                SCOPED_TRACE(control->objectName().toStdString());
                auto* list = qobject_cast<QAbstractItemView*>(control.data());
                const bool rows = list && list->model() && list->model()->rowCount() > 1;
                QWidget* clicked = list ? list->viewport() : control.data();
                const QPoint at =
                    rows ? list->visualRect(list->model()->index(1, list->currentIndex().isValid()
                                                                        ? list->currentIndex().column()
                                                                        : 0))
                               .center()
                         : clicked->rect().center();
                // Where the mouse's menu opens, if anywhere.
                ASSERT_TRUE(app::testing::reach(control, offscreenKeys()));
                rightClick(clicked, at);
                QCoreApplication::processEvents();
                const QStringList byMouse = menuShown();
                closeMenu();
                if (byMouse.isEmpty()) continue;
                ++menus;
                if (rows) {
                    // The keys on the row the mouse was on.
                    ASSERT_TRUE(app::testing::reach(control, offscreenKeys()));
                    ASSERT_TRUE(offscreenKeys()(Qt::Key_Home, Qt::NoModifier));
                    ASSERT_TRUE(offscreenKeys()(Qt::Key_Down, Qt::NoModifier));
                    ASSERT_EQ(rowOf(list), 1);
                }
                for (const auto& [key, modifiers, name] :
                     {std::tuple(Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier), "Shift+F10"),
                      std::tuple(Qt::Key_Menu, Qt::KeyboardModifiers(), "the Menu key")}) {
                    ASSERT_TRUE(app::testing::reach(control, offscreenKeys()));
                    ASSERT_TRUE(offscreenKeys()(key, modifiers));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(menuShown(), byMouse) << name << " opened another menu, or none";
                    if (rows) {
                        // Opened at the row the keys stand on, as the mouse's opens where it clicked.
                        const auto* menu = QApplication::activePopupWidget();
                        const int rowY = list->viewport()
                                             ->mapToGlobal(list->visualRect(list->currentIndex()).center())
                                             .y();
                        EXPECT_TRUE(menu && std::abs(menu->y() - rowY) <
                                                list->visualRect(list->currentIndex()).height() + 8)
                            << name << " opened the menu away from the row the keys stand on";
                    }
                    closeMenu();
                }
                if (!rows) continue;
                // The menu's first item, chosen with the keys, acts on the row they stand on as the
                // mouse's choice does on the row it clicked.
                ++rowMenus;
                ASSERT_TRUE(app::testing::reach(control, offscreenKeys()));
                host::MessageBoxes::clearShown();
                ASSERT_TRUE(offscreenKeys()(Qt::Key_F10, Qt::ShiftModifier));
                ASSERT_TRUE(offscreenKeys()(Qt::Key_Down, Qt::NoModifier));
                ASSERT_TRUE(offscreenKeys()(Qt::Key_Return, Qt::NoModifier));
                QCoreApplication::processEvents();
                const QStringList byKeys = whatIsShown(window);
                const QString listName = control ? control->objectName() : QString();
                ASSERT_TRUE(app::testing::openAndFollow(o, state.commands, offscreenKeys(), showWithTheKeys,
                                                        window, state.inContext));
                list = qobject_cast<QAbstractItemView*>(app::testing::controlNamed(window, listName));
                ASSERT_TRUE(list);
                ASSERT_TRUE(app::testing::reach(list, offscreenKeys()));
                // The mouse stands on the row as the keys did (a click picks it), then asks for the menu.
                clickRowOf(list, 1, false);
                QCoreApplication::processEvents();
                host::MessageBoxes::clearShown();
                rightClick(list->viewport(), at);
                QCoreApplication::processEvents();
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(menu);
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(menu->actions().first()).center());
                QCoreApplication::processEvents();
                const QStringList byMouseShown = whatIsShown(window);
                QStringList differ;
                for (qsizetype j = 0; j < std::max(byMouseShown.size(), byKeys.size()); ++j)
                    if (byKeys.value(j) != byMouseShown.value(j))
                        differ << QStringLiteral("keys \"%1\", mouse \"%2\"")
                                      .arg(byKeys.value(j), byMouseShown.value(j));
                EXPECT_TRUE(differ.isEmpty()) << "the menu's first item acted otherwise from the keys: "
                                              << qPrintable(differ.join(QStringLiteral("; ")));
                break; // the window was made again: the rest of its controls in the next state
            }
        }
        app::testing::closeEveryWindow();
    }
    EXPECT_GE(menus, 3) << "too few context menus were met";
    EXPECT_GE(rowMenus, 1) << "no list with a menu of its rows was met (the agenda's tasks)";
}

// A window whose list of rows stands before its boxes, in a firm whose every list has rows, opens
// with the keys in that list, where a row is picked before the boxes below it mean anything (the
// debt a partial payment is for); every other window in its first box. Either way no box or list
// of rows stands above or at the left of where it opens.
TEST(KeyboardWalk, AWindowOpensInItsFirstListOfRowsOrBoxWithEveryListFilled) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    int windows = 0;
    for (const Opening& o : everyWindow()) {
        SCOPED_TRACE(o.window);
        RowsFirm firm;
        QPointer<QWidget> window;
        ASSERT_TRUE(app::testing::openAndFollow(o, {}, offscreenKeys(), showWithTheKeys, window));
        QWidget* controls = app::testing::controlsOf(window);
        if (controls != window) continue; // the editor opens in its letter
        QList<QPointer<QWidget>> candidates;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window || !w->isVisible() || !w->isEnabled() ||
                (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !seen(w, window))
                continue;
            auto* list = qobject_cast<QAbstractItemView*>(w);
            if (takesTyping(w) || (list && list->model() && list->model()->rowCount() > 0)) candidates << w;
        }
        if (candidates.isEmpty()) continue;
        ++windows;
        expectFirstFocusOnFirstBox(window, candidates, QApplication::focusWidget(),
                                   QApplication::focusWidget(), "as it opens over rows");
        app::testing::closeEveryWindow();
    }
    EXPECT_GE(windows, 10);
}

// Enter presses a focused button of every kind every window shows (a themed button, a tool button
// of the preview's bar, a picture, the toolbar's and the ribbon's items), as a click does.
TEST(KeyboardWalk, EnterPressesEveryKindOfButtonOfEveryWindow) {
    if (onDesktop()) GTEST_SKIP() << "walked offscreen";
    std::vector<Opening> all = app::testing::programWindows();
    int kinds = 0;
    for (const Opening& o : all) {
        SCOPED_TRACE(o.window);
        RowsFirm firm;
        QPointer<QWidget> window;
        ASSERT_TRUE(app::testing::openAndFollow(o, {}, offscreenKeys(), showWithTheKeys, window));
        QSet<QString> classes;
        std::vector<KeyCommand> firsts;
        for (const KeyCommand& c : app::testing::commandsOf(window)) {
            if (c.pick) continue;
            QWidget* control = app::testing::controlNamed(window, c.control);
            const QString kind = QString::fromLatin1(control->metaObject()->className());
            if (classes.contains(kind)) continue;
            classes.insert(kind);
            firsts.push_back(c);
        }
        for (const KeyCommand& c : firsts) {
            ASSERT_TRUE(app::testing::openAndFollow(o, {}, offscreenKeys(), showWithTheKeys, window));
            EXPECT_TRUE(app::testing::pressCommand(window, c, offscreenKeys()));
            ++kinds;
        }
        app::testing::closeEveryWindow();
    }
    EXPECT_GE(kinds, 15);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen, the screen is a 1024 x 768 one less a 24-pixel panel, as on the smallest desktop
    // the program is used on; on a desktop, the X server's own.
    QTemporaryDir dir;
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        platform.isEmpty() || platform.startsWith("offscreen")) {
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return 2;
        file.write(R"({"screens": [{"name": "panel", "x": 0, "y": 0, "width": 1024, "height": 744}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
