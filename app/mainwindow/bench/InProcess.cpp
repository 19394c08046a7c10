#include "InProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace windowbench {

void pumpEvents() {
    // Windows closed from the benchmark go as they would from the program's own event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Waits for events (the program's own, the server's) at most 2 ms, without spinning.
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
}

void settle(ScreenWatch& watch, double quietMs) {
    waitForStillScreen(watch, quietMs, pumpEvents);
}

double click(XInput& hand, ScreenWatch& watch, QWidget* widget, std::optional<QPoint> at) {
    // From elsewhere, so that the widget sees the pointer arrive (hover, the toolbar's button).
    hand.moveTo(widget->window()->mapToGlobal(QPoint(2, 2)));
    hand.moveTo(widget->mapToGlobal(at.value_or(widget->rect().center())));
    settle(watch, 800);
    hand.pressLeft();
    settle(watch, 100);
    const double t0 = nowMs();
    hand.releaseLeft();
    return t0;
}

QRect screenArea(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace windowbench
