#pragma once
// One QApplication for every widget test of the library (offscreen platform).

#include "menus/SystemProbe.h"

#include <QApplication>

namespace qkmenu::test {

inline QApplication* app() {
    static int argc = 1;
    static char name[] = "menus_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)instance;
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The classic desktop every test assumes: true colour, no high contrast, no flat menus.
inline SystemSettings classicDesktop() {
    SystemSettings s;
    s.screenWidth = 800;
    s.screenHeight = 600;
    return s;
}

inline void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace qkmenu::test
