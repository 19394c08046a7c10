#pragma once
// What the menu look asks of the system: colour depth, high contrast, flat menus, frame metrics,
// the screen size and the system's menu font. Read once from the desktop; tests and the gallery
// put in the settings they need.

#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QString>

namespace qkmenu {

struct SystemSettings {
    int colorDepth = 32;           // bits per pixel of the screen
    bool highContrastFlag = false; // the accessibility switch
    QString appearanceScheme;      // name of the current appearance scheme ("" when unknown)
    bool flatMenu = false;         // flat menus with their own menu-bar colour
    int edgeWidth = 2;             // width of a 3-D edge
    int dialogFrameWidth = 3;      // width of a dialog frame
    int screenWidth = 1024;
    int screenHeight = 768;
    double twipsPerPixel = 15.0;
    // The window system widens every owner-drawn menu item by this width less one (the room of
    // a check mark), on the bar as in popups.
    int menuCheckWidth = 13;
    host::OleFont menuFont{QStringLiteral("Tahoma"), 8.25};
    host::OleFont iconFont{QStringLiteral("Tahoma"), 8.25};
};

class SystemProbe {
public:
    // The settings in force: the overridden ones, else those read from the desktop.
    [[nodiscard]] static const SystemSettings& current();
    static void override(const SystemSettings& settings);
    static void reset();
    // The desktop's own values (screen size and depth of the primary screen).
    [[nodiscard]] static SystemSettings fromDesktop();
};

} // namespace qkmenu
