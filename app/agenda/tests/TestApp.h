#pragma once
// The one application object of the agenda's tests (offscreen).
#include <QApplication>

namespace agenda::testing {

inline QApplication& app() {
    static int argc = 1;
    static char arg0[] = "app_agenda_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

} // namespace agenda::testing
