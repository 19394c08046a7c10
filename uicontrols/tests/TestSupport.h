#pragma once
// What the control tests share: one application object on the offscreen platform, the controls
// registered, and plain mouse events sent straight to a widget.

#include "uicontrols/UiControls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace uitest {

// The application object lives from the first test that needs it to the end of the run, when
// the test environment deletes it (so that leak checks see everything released).
inline QApplication*& appInstance() {
    static QApplication* instance = nullptr;
    return instance;
}

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "uicontrols_tests";
    static char* argv[] = {name, nullptr};
    if (!appInstance()) {
        appInstance() = new QApplication(argc, argv);
        uicontrols::registerControls();
    }
    return *appInstance();
}

// A mouse event at `pos` (widget pixels); the global position follows the widget's place.
inline void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent ev(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

inline void press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void move(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton) {
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}
inline void release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

} // namespace uitest

namespace uitest {

// A mouse event with an explicit screen position (for gestures that move the window under it).
inline void mouseAt(QWidget* w, QEvent::Type type, QPoint pos, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QMouseEvent ev(type, QPointF(pos), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

} // namespace uitest
