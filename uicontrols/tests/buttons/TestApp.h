#pragma once
// The one application object of the button tests, made by the first test that needs it.

#include <QApplication>

namespace buttontest {

inline void ensureApp() {
    if (qApp) return;
    static int argc = 1;
    static char name[] = "uicontrols_buttons_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace buttontest
