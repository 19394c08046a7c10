#pragma once
// The user's hand on a desktop with a window manager: the real pointer (RealInput) sent where a
// widget is only once the X server shows its window there. What the program records of a window's
// place is what it asked for; the window manager may still be framing, moving or raising that
// window, on a busy machine for seconds. A test waits for what the X server shows, never for a time.

#include "RealInput.h"

#include "host/BoxPlacement.h"
#include "host/tests/TestTime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace desktop {

// How long the X server may take to show what the program asked for: a window manager on a
// machine busy with builds can take many seconds over a window. Only a fault waits this long.
constexpr int kServerTime = testtime::kServerTime;

// Whether the tests run on an X server that takes the real pointer and keyboard (its test
// extension); elsewhere they are skipped.
inline bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && realinput::available();
}

// The program's top-level window of that name, when it is shown.
inline QWidget* shownTopLevel(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible()) return top;
    return nullptr;
}

// The top-level window of that name once it is shown; none if it never comes.
inline QWidget* waitForWindow(const QString& name) {
    QWidget* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = shownTopLevel(name)) != nullptr; }, kServerTime);
    return found;
}

// Every shown top-level window but one hidden, for the next test to start from that one alone.
inline void hideAllBut(const QWidget* kept) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != kept) top->hide();
}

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
        .arg(window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                            : window->objectName())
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
    return ::testing::AssertionFailure()
           << window->objectName().toStdString() << " never came to hold the keyboard";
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
// (no other window above it there) and the widget knows it is under the pointer. A window that
// moves meanwhile (the window manager placing it, a message box centred again on its asker) is
// aimed at again where it now stands.
inline ::testing::AssertionResult pointTo(QWidget* w, QPoint local) {
    if (!w) return ::testing::AssertionFailure() << "no such control";
    if (!QTest::qWaitFor([&] { return w->isVisible(); }, kServerTime))
        return ::testing::AssertionFailure() << qPrintable(w->objectName()) << " is not shown";
    const QWidget* window = w->window();
    QDeadlineTimer deadline(kServerTime);
    QPoint at;
    int aims = 0;
    while (!deadline.hasExpired()) {
        if (auto r = shownWhereQtHasIt(window); !r) return r;
        at = w->mapToGlobal(local);
        realinput::moveTo(at.x(), at.y());
        ++aims;
        bool moved = false;
        const bool over = QTest::qWaitFor(
            [&] {
                moved = w->mapToGlobal(local) != at;
                return moved || (QCursor::pos() == at && realinput::pointerOver(window->internalWinId()) &&
                                 w->underMouse());
            },
            int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (over && !moved) return ::testing::AssertionSuccess();
        if (!moved) break;
    }
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    return ::testing::AssertionFailure()
           << "the pointer never came over " << qPrintable(w->objectName()) << " at " << at.x() << ","
           << at.y() << " (aimed " << aims << " times; pointer at " << QCursor::pos().x() << ","
           << QCursor::pos().y() << ", over its window: " << realinput::pointerOver(window->internalWinId())
           << ", under it " << (under ? qPrintable(under->objectName()) : "nothing") << ")";
}

// The pointer at a point of the screen that no widget of the program's gives (the tray's icon),
// once Qt has seen it there.
inline ::testing::AssertionResult pointAt(QPoint at) {
    realinput::moveTo(at.x(), at.y());
    if (QTest::qWaitFor([&] { return QCursor::pos() == at; }, kServerTime))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pointer never came to " << at.x() << "," << at.y();
}

// Watches for the release of the left button to reach a widget of the program. A window manager
// may hold a press into a window until it has handled it (openbox's grab for its focus and raise),
// while keys go straight to the window that has the keyboard: once the release has come, the press
// before it has been handled (the caret placed, the focus moved), and keys sent after it come
// after it.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(QWidget* target, Qt::MouseButton button = Qt::LeftButton)
        : target_(target), button_(button) {
        qApp->installEventFilter(this);
    }
    ~ReleaseWatch() override { qApp->removeEventFilter(this); }
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;

    [[nodiscard]] bool received() const { return received_; }
    // Whether the release went to the target, a widget inside it, or a pop-up the press opened (a
    // list of choices opens its drop-down as the button goes down).
    [[nodiscard]] bool reachedTarget() const { return reachedTarget_; }
    [[nodiscard]] const QString& receiver() const { return receiver_; }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (received_ || e->type() != QEvent::MouseButtonRelease || !watched->isWidgetType() ||
            static_cast<QMouseEvent*>(e)->button() != button_)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        received_ = true;
        reachedTarget_ =
            target_ && (w == target_ || target_->isAncestorOf(w) || w->window()->windowType() == Qt::Popup);
        receiver_ = QStringLiteral("%1 (%2) in %3")
                        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                             w->window()->objectName());
        return false;
    }

private:
    QPointer<QWidget> target_;
    Qt::MouseButton button_;
    bool received_ = false;
    bool reachedTarget_ = false;
    QString receiver_;
};

// A click of the left (or right) button on a point of a widget (its middle by default), done once
// the program has received it: the release has reached the widget. A click that gives a widget the
// keyboard and keys after it are safe in that order only so.
inline ::testing::AssertionResult click(QWidget* w, std::optional<QPoint> local = std::nullopt,
                                        Qt::MouseButton button = Qt::LeftButton) {
    if (!w) return ::testing::AssertionFailure() << "no such control";
    const QString name = w->objectName();
    if (auto r = pointTo(w, local.value_or(w->rect().center())); !r) return r;
    // Still there as the button goes down: a window mapped or raised meanwhile would take the click.
    if (!realinput::pointerOver(w->window()->internalWinId()) || !w->underMouse())
        return ::testing::AssertionFailure() << "another window came over " << qPrintable(name);
    ReleaseWatch release(w, button);
    if (button == Qt::RightButton)
        realinput::rightClick();
    else
        realinput::leftClick();
    if (!QTest::qWaitFor([&] { return release.received(); }, kServerTime))
        return ::testing::AssertionFailure() << "the program never received the click on " << qPrintable(name)
                                             << " (the window manager kept it)";
    if (!release.reachedTarget())
        return ::testing::AssertionFailure()
               << "the click on " << qPrintable(name) << " went to " << qPrintable(release.receiver());
    return ::testing::AssertionSuccess();
}

// A click at a point of the screen (where a note that lets clicks through stands), once the pointer
// stands there, done once the program shows that it has received it: `received` is waited for.
inline ::testing::AssertionResult clickAt(QPoint at, Qt::MouseButton button,
                                          const std::function<bool()>& received, const char* what) {
    if (auto r = pointAt(at); !r) return r;
    if (button == Qt::RightButton)
        realinput::rightClick();
    else
        realinput::leftClick();
    if (!QTest::qWaitFor(received, kServerTime))
        return ::testing::AssertionFailure() << "the program never received the click on " << what;
    return ::testing::AssertionSuccess();
}

// The program's icon in the desktop's tray once the tray has docked it: with no tray service on the
// session's bus, Qt docks a small window of its own there, which takes the icon's clicks.
inline QWidget* dockedTrayIcon() {
    QWidget* found = nullptr;
    realinput::Place docked;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QSystemTrayIconSys") && top->isVisible() && top->internalWinId() != 0 &&
                    realinput::placeOf(top->internalWinId(), docked))
                    found = top;
            return found != nullptr;
        },
        kServerTime);
    return found;
}

// A click on the program's icon in the tray, done once the program shows what the click does
// (`received`: the menu it opens). The pointer is sent over the icon's own window and the click
// goes only once the X server has it there, over the icon where it stands now (the tray may still
// be laying its icons out): a click aimed at where the icon was lands on the tray and is lost.
inline ::testing::AssertionResult clickTrayIcon(Qt::MouseButton button, const std::function<bool()>& received,
                                                const char* what) {
    QWidget* icon = dockedTrayIcon();
    if (!icon) return ::testing::AssertionFailure() << "the tray holds no icon of the program's";
    if (auto r = click(icon, std::nullopt, button); !r) return r << " (the tray's icon)";
    if (!QTest::qWaitFor(received, kServerTime))
        return ::testing::AssertionFailure()
               << "the program got the click on its tray icon but never showed " << what;
    return ::testing::AssertionSuccess();
}

// The real pointer over the frame the window manager drew around a window (its title bar, a button
// of it) at a point of the screen, once the X server has the window's frame where the program has
// it and the pointer over that frame, not over the window: a press sent then goes to the window
// manager's frame, where a press sent earlier would land on whatever stood there before.
inline ::testing::AssertionResult pointToFrameOf(QWidget* window, QPoint at) {
    if (auto r = shownWhereQtHasIt(window); !r) return r;
    realinput::Place frame;
    const auto frameWhereQtHasIt = [&] {
        return realinput::frameOf(window->internalWinId(), frame) &&
               QRect(frame.x, frame.y, frame.width, frame.height) == window->frameGeometry();
    };
    if (!QTest::qWaitFor(frameWhereQtHasIt, kServerTime))
        return ::testing::AssertionFailure()
               << "the frame of " << qPrintable(window->objectName()) << " stands at "
               << qPrintable(placeText(frame)) << ", the program has it at " << window->frameGeometry().x()
               << "," << window->frameGeometry().y();
    if (auto r = pointAt(at); !r) return r;
    if (!QTest::qWaitFor([&] { return realinput::pointerOverFrameOf(window->internalWinId()); }, kServerTime))
        return ::testing::AssertionFailure()
               << "the pointer at " << at.x() << "," << at.y() << " is not over the frame of "
               << qPrintable(window->objectName());
    return ::testing::AssertionSuccess();
}

// A click of the left button on the frame the window manager drew around a window at a point of
// the screen (pointToFrameOf()), done once the window manager has acted on it, as `taken` tells
// (the window in front with the keys, the window gone).
inline ::testing::AssertionResult clickFrameOf(QWidget* window, QPoint at, const std::function<bool()>& taken,
                                               const char* what) {
    if (auto r = pointToFrameOf(window, at); !r) return r;
    realinput::leftClick();
    if (!QTest::qWaitFor(taken, kServerTime))
        return ::testing::AssertionFailure() << "the window manager never took the click on " << what;
    return ::testing::AssertionSuccess();
}

// A click into a box (at a point of it, its middle by default) and, once the box has the keyboard
// (the program and the X server agree on it), the text typed key by key.
inline ::testing::AssertionResult typeInto(QWidget* box, const char* text,
                                           std::optional<QPoint> local = std::nullopt) {
    if (auto r = click(box, local); !r) return r;
    if (!QTest::qWaitFor(
            [&] {
                QWidget* focused = QApplication::focusWidget();
                return focused && (focused == box || box->isAncestorOf(focused)) &&
                       box->window()->isActiveWindow();
            },
            kServerTime))
        return ::testing::AssertionFailure()
               << "the click gave " << qPrintable(box->objectName()) << " no keyboard";
    if (auto r = holdsTheKeys(box->window()); !r) return r;
    realinput::type(text);
    return ::testing::AssertionSuccess();
}

// Whether a message box stands where the program keeps it, as the X server shows it: centred on
// the window that asked (the window of the box's parent). A box the window manager placed by its
// own rule is placed again as it takes the focus, which a click gives: clicked before it stands
// there, it moves under the click, and the press lands beside the button.
inline bool standsCentredOnItsAsker(const QWidget* box) {
    const QWidget* asker = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (!asker || !asker->isVisible() || !box->screen()) return false;
    const QRect area = asker->screen()->availableGeometry();
    return box->geometry().topLeft() == host::centredOn(asker->geometry(), box->size(), area) &&
           standsWhereQtHasIt(box);
}

// A message box answered with the pointer: the button with that caption ("Aceptar", "Cancelar")
// clicked once the box stands where the program keeps it.
inline ::testing::AssertionResult answer(QMessageBox* box, const QString& caption) {
    if (!box) return ::testing::AssertionFailure() << "no box";
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == caption) button = b;
    if (!button) return ::testing::AssertionFailure() << "the box has no \"" << caption.toStdString() << "\"";
    if (!QTest::qWaitFor([&] { return standsCentredOnItsAsker(box); }, kServerTime))
        return ::testing::AssertionFailure()
               << "the box never stood centred on its asker: " << whereShown(box)
               << (box->isActiveWindow() ? "" : ", without the focus");
    return click(button);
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
