// Every data window of the registry walked with Tab as it opens, as a user without the mouse walks
// it: Tab goes round the window's controls and comes back where it began, never leaving the window;
// each stop is a control the user sees (in view once reached, under no other control) and, unless
// it is a box that shows its caret, is drawn otherwise while it has the focus; every control that
// takes the focus from the keyboard and shows is reached, every shown button among them; within a
// panel Tab never goes back up and to the left, and a panel's controls are walked one after the
// other.

#include "ProgramWindows.h"

#include "XPButton.h"
#include "forms/DesignedWindow.h"
#include "host/ControlHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using app::testing::ProgramFirm;

namespace {

struct Firm : ProgramFirm {
    Firm() { host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(10, 0))); }
};

// A box the user types into shows its focus by its caret; every other control draws it.
bool showsCaret(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return !lines->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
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

void press(QWidget* window, Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == window ? focused : window, key,
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
}

void walk(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    Firm firm;
    QWidget* window = app::Modules::window(name);
    ASSERT_TRUE(window);
    if (!qobject_cast<app::DesignedWindow*>(window)) return; // the editor's frame is no data window
    app::Modules::show(window);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Round the window with Tab, from where it put the focus as it opened.
    QList<QPointer<QWidget>> stops;
    QStringList problems, backwards;
    for (int presses = 0; presses < 200; ++presses) {
        press(window, Qt::Key_Tab);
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
        // Within a panel, never back up and to the left, but once: from the window's last control
        // to its first, where the round began inside the window.
        if (!stops.isEmpty()) {
            QWidget* before = controlOf(stops.last(), window);
            QWidget* now = controlOf(focused, window);
            if (before->parentWidget() == now->parentWidget()) {
                const QRect a = before->geometry(), b = now->geometry();
                constexpr int slack = 3;
                if (b.top() < a.top() + a.height() - slack && b.left() < a.left() + a.width() - slack)
                    backwards << QStringLiteral("Tab goes back from %1 to %2")
                                     .arg(nameOf(before, window), nameOf(now, window));
            }
        }
        stops << focused;
    }
    if (backwards.size() > 1) problems += backwards;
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
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || stops.contains(w) || !w->isVisible() || !w->isEnabled()) continue;
        const bool button = qobject_cast<qkxp::XPButton*>(w) != nullptr;
        if (!button && ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())) continue;
        w->setFocus(Qt::OtherFocusReason);
        if (seen(w, window))
            problems << QStringLiteral("%1 is never reached with Tab").arg(nameOf(w, window));
    }
    EXPECT_GT(stops.size(), 1);
    QStringList round;
    for (const QPointer<QWidget>& s : stops)
        round << (s ? nameOf(s, window) : QStringLiteral("(gone)"));
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')))
                                    << "\nThe round: " << qPrintable(round.join(QStringLiteral(", ")));
    window->close();
}

TEST(KeyboardWalk, TabWalksEveryDataWindowAndShowsWhereTheFocusIs) {
    QStringList names;
    {
        Firm registry;
        names = app::Modules::windowNames();
    }
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        walk(name);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
