/*
 * Brings windows inside their screen's work area through an event filter on the application. A
 * window's Show event only puts it on a waiting list; the Expose event of its native window takes
 * it off and corrects its frame. keptInside does the geometry alone, and bringIn applies the
 * result to the widget.
 */
#include "WorkArea.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace host {

// The size is cut first, so that a frame moved to fit one edge cannot cross the opposite one. With
// an area 1000 wide from 0, a frame 300 wide at 900 ends at 1199 and moves to 700.
QRect keptInside(const QRect& frame, const QRect& area) {
    QRect kept(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (kept.right() > area.right()) kept.moveRight(area.right());
    if (kept.bottom() > area.bottom()) kept.moveBottom(area.bottom());
    if (kept.left() < area.left()) kept.moveLeft(area.left());
    if (kept.top() < area.top()) kept.moveTop(area.top());
    return kept;
}

namespace {

// Pop-ups and tool tips are window types of their own and fail the type test.
bool placedByTheProgram(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Once a window is on the screen its frame is known (the window manager frames a window before
// it maps it): a frame that reaches beyond the work area is brought in.
void bringIn(QWidget* w) {
    // Asked again because the window may have been hidden or maximised since its Show event.
    if (!w->isVisible() || !placedByTheProgram(w)) return;
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    if (area.isEmpty() || area.contains(frame)) return;
    const QRect kept = keptInside(frame, area);
    // resize() takes the size without the frame, so the excess is subtracted: a 1200 wide window
    // framed to 1210 in an area of 1000 becomes 990.
    if (kept.size() != frame.size()) w->resize(w->size() - (frame.size() - kept.size()));
    if (kept.topLeft() != frame.topLeft()) w->move(kept.topLeft());
}

class WorkAreaKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && placedByTheProgram(w)) waiting_.append(w);
        } else if (event->type() == QEvent::Expose) {
            // Walked backwards, so that removing an entry leaves the indexes still to visit as
            // they were.
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed())
                for (int i = int(waiting_.size()) - 1; i >= 0; --i) {
                    QWidget* w = waiting_.at(i);
                    // The widget was destroyed while it waited.
                    if (!w) {
                        waiting_.removeAt(i);
                    } else if (w->windowHandle() == window) {
                        waiting_.removeAt(i);
                        bringIn(w);
                    }
                }
        }
        // The events are only observed and go on to their receivers.
        return false;
    }

private:
    QList<QPointer<QWidget>> waiting_; // shown, not yet on the screen
};

} // namespace

// The keeper's name among the application's children marks the rule as installed. Before the
// application exists the call does nothing.
void keepWindowsInWorkArea() {
    static const QString name = QStringLiteral("host_workAreaKeeper");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* keeper = new WorkAreaKeeper(app);
    keeper->setObjectName(name);
    app->installEventFilter(keeper);
}

} // namespace host
