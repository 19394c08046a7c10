#pragma once
// The user's hand on a desktop with a window manager: the real pointer (RealInput) sent where a
// widget is only once the X server shows its window there. What the program records of a window's
// place is what it asked for; the window manager may still be framing, moving or raising that
// window, on a busy machine for seconds. A test waits for what the X server shows, never for a time.

#include "RealInput.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace desktop {

// How long the X server may take to show what the program asked for: a window manager on a
// machine busy with builds can take many seconds over a window. Only a fault waits this long.
constexpr int kServerTime = 30000;

inline QString placeText(const realinput::Place& p) {
    return QStringLiteral("%1,%2 %3x%4").arg(p.x).arg(p.y).arg(p.width).arg(p.height);
}

// Whether the X server shows the window mapped with its inside where the program has it.
inline bool standsWhereQtHasIt(const QWidget* window) {
    realinput::Place inside;
    return window->isVisible() && window->internalWinId() != 0 &&
           realinput::placeOf(window->internalWinId(), inside) &&
           QPoint(inside.x, inside.y) == window->mapToGlobal(QPoint(0, 0)) &&
           QSize(inside.width, inside.height) == window->size();
}

// Where the program and the X server have the window, in words.
inline std::string whereShown(const QWidget* window) {
    realinput::Place inside;
    const bool mapped = window->internalWinId() && realinput::placeOf(window->internalWinId(), inside);
    const QRect qt(window->mapToGlobal(QPoint(0, 0)), window->size());
    return QStringLiteral("%1: the program has it at %2,%3 %4x%5, the X server %6")
        .arg(window->objectName())
        .arg(qt.x())
        .arg(qt.y())
        .arg(qt.width())
        .arg(qt.height())
        .arg(mapped ? QStringLiteral("at ") + placeText(inside) : QStringLiteral("does not show it"))
        .toStdString();
}

// Waits until the X server shows the window (a top-level widget) where the program has it.
inline ::testing::AssertionResult shownWhereQtHasIt(const QWidget* window) {
    if (QTest::qWaitFor([&] { return standsWhereQtHasIt(window); }, kServerTime))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << whereShown(window);
}

// Waits until the X server gives the keyboard to the window (a top-level widget): keys sent before
// go to the window that had it, which on a busy desktop may be another one for a while after the
// program took it for active.
inline ::testing::AssertionResult holdsTheKeys(const QWidget* window) {
    if (QTest::qWaitFor(
            [&] {
                return window->isActiveWindow() && window->internalWinId() != 0 &&
                       realinput::holdsFocus(window->internalWinId());
            },
            kServerTime))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString()
                                         << " never came to hold the keyboard";
}

// Waits until the X server no longer shows the window (hidden, closed or minimised): what stood
// under it takes the pointer again.
inline ::testing::AssertionResult goneFromScreen(const QWidget* window) {
    realinput::Place inside;
    if (QTest::qWaitFor(
            [&] { return !window->internalWinId() || !realinput::placeOf(window->internalWinId(), inside); },
            kServerTime))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << whereShown(window);
}

// The real pointer over a point of a widget: once its window stands where the program has it, the
// pointer is moved there, and the test goes on once the X server has the pointer over that window
// (no other window above it there) and the widget knows it is under the pointer.
inline ::testing::AssertionResult pointTo(QWidget* w, QPoint local) {
    if (!w) return ::testing::AssertionFailure() << "no such control";
    if (!QTest::qWaitFor([&] { return w->isVisible(); }, kServerTime))
        return ::testing::AssertionFailure() << qPrintable(w->objectName()) << " is not shown";
    const QWidget* window = w->window();
    if (auto r = shownWhereQtHasIt(window); !r) return r;
    const QPoint at = w->mapToGlobal(local);
    realinput::moveTo(at.x(), at.y());
    if (QTest::qWaitFor(
            [&] {
                return QCursor::pos() == at && realinput::pointerOver(window->internalWinId()) &&
                       w->underMouse();
            },
            kServerTime))
        return ::testing::AssertionSuccess();
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    return ::testing::AssertionFailure()
           << "the pointer never came over " << qPrintable(w->objectName()) << " at " << at.x() << ","
           << at.y() << " (pointer at " << QCursor::pos().x() << "," << QCursor::pos().y()
           << ", over its window: " << realinput::pointerOver(window->internalWinId()) << ", under it "
           << (under ? qPrintable(under->objectName()) : "nothing") << ")";
}

// A click of the left button on a point of a widget (its middle by default).
inline ::testing::AssertionResult click(QWidget* w, std::optional<QPoint> local = std::nullopt) {
    if (!w) return ::testing::AssertionFailure() << "no such control";
    if (auto r = pointTo(w, local.value_or(w->rect().center())); !r) return r;
    // Still there as the button goes down: a window mapped or raised meanwhile would take the click.
    if (!realinput::pointerOver(w->window()->internalWinId()) || !w->underMouse())
        return ::testing::AssertionFailure() << "another window came over " << qPrintable(w->objectName());
    realinput::leftClick();
    return ::testing::AssertionSuccess();
}

// Counts the wheel turns the X server has delivered to the program's windows.
struct WheelCount : QObject {
    int seen = 0;
    WheelCount() { qApp->installEventFilter(this); }
    ~WheelCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Wheel && watched->isWindowType()) ++seen;
        return false;
    }
};

} // namespace desktop
