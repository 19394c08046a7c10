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
// Run offscreen the keys go to the focused widget; run again on a desktop with a window manager
// (app_keyboard_walk_desktop_tests), they are the real keys of the X server, which go wherever the
// X server and the window manager send them.

#include "ProgramWindows.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "data/DataEnvironment.h"
#include "forms/DesignedWindow.h"
#include "host/ControlHost.h"
#include "widgets/WndShow.h"

#ifdef TORVANE_REAL_INPUT
#include "DesktopHand.h"
#include "RealInput.h"
#endif

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <gtest/gtest.h>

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
    for (const QPointer<QWidget>& s : stops)
        if (s && takesTyping(s)) candidates << s;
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

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
