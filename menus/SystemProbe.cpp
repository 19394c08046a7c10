/*
 * Keeps the system settings the menus are drawn with: an override wins, otherwise the desktop is
 * read on first use and remembered until reset().
 */
#include "SystemProbe.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace qkmenu {

namespace {
std::optional<SystemSettings>& overridden() {
    static std::optional<SystemSettings> s;
    return s;
}
std::optional<SystemSettings>& cached() {
    static std::optional<SystemSettings> s;
    return s;
}
} // namespace

SystemSettings SystemProbe::fromDesktop() {
    SystemSettings s;
    // Without a GUI application there is no screen to ask, so the defaults stand, and current()
    // goes on keeping them until reset().
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            s.colorDepth = screen->depth();
            s.screenWidth = screen->geometry().width();
            s.screenHeight = screen->geometry().height();
        }
    }
    return s;
}

const SystemSettings& SystemProbe::current() {
    if (overridden()) return *overridden();
    if (!cached()) cached() = fromDesktop();
    return *cached();
}

void SystemProbe::override(const SystemSettings& settings) {
    overridden() = settings;
}

void SystemProbe::reset() {
    overridden().reset();
    cached().reset();
}

} // namespace qkmenu
