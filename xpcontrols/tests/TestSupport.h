#pragma once
// Shared helpers of the library's tests: one application object for the whole run, events
// delivered straight to a widget, and pixel reads in the OLE colour layout.

#include "ButtonColors.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace qkxp::test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "xpcontrols_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline Rgb pixelAt(const QImage& img, int x, int y) {
    return rgbOf(img.pixel(x, y));
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Puts the pointer at a point of the widget (or anywhere on the screen) and reports the move.
inline void moveTo(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    QCursor::setPos(w->mapToGlobal(at));
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}

} // namespace qkxp::test
