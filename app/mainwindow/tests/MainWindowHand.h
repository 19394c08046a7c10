#pragma once
// The user's hand on the main window in a test: a click on one of its pictures or toolbar buttons,
// the pointer coming over it first, and the shown window of a design name.

#include "GradToolBar.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace app::testing {

// A click in the middle of a widget, the pointer moved over it first.
inline void clickWidget(QWidget* target) {
    ASSERT_TRUE(target);
    const QPoint centre = target->rect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), QPointF(target->mapToGlobal(centre)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseClick(target, Qt::LeftButton, {}, centre);
}

inline void clickPicture(app::MainWindow& w, const char* picture) {
    clickWidget(w.findChild<QWidget*>(picture));
}

inline void clickToolbar(app::MainWindow& w, int button) {
    auto* toolbar = w.findChild<qktoolbar::GradToolBar*>("GradToolBar1");
    ASSERT_TRUE(toolbar);
    QWidget* strip = toolbar->mainSurface();
    // The buttons stand in one row, ButtonsWidth pixels each, after the strip's two-pixel margin.
    const QPoint centre(2 + toolbar->buttonsWidth() * (button - 1) + toolbar->buttonsWidth() / 2,
                        toolbar->buttonsHeight() / 2);
    // The pointer comes over the button first (the move goes to the strip itself: on the offscreen
    // platform a moved cursor reaches whichever window lies on top there).
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), QPointF(strip->mapToGlobal(centre)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseClick(strip, Qt::LeftButton, {}, centre);
}

// The top-level window of that design name, when it is shown.
inline QWidget* shownTopLevel(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible()) return top;
    return nullptr;
}

} // namespace app::testing
