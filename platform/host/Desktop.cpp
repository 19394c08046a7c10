/*
 * Tells whether the desktop blends see-through windows: a forced answer wins, on X11, where built
 * with xcb, the server is asked for a compositing manager, and elsewhere the answer is yes.
 */
#include "Desktop.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#ifdef TORVANE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace host {

namespace {

std::optional<bool>& forced() {
    static std::optional<bool> value;
    return value;
}

#ifdef TORVANE_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11CompositingManagerRuns() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    const QByteArray name = "_NET_WM_CM_S0";
    // The 1 asks only for an atom that already exists, so the question does not create the name on
    // the server.
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false; // nobody ever claimed it
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    // The atom outlives a manager that has quit, so only a present owner proves that one runs.
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#endif

} // namespace

bool desktopComposites() {
    if (forced()) return *forced();
#ifdef TORVANE_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return x11CompositingManagerRuns();
#endif
    return true; // Wayland, the offscreen platform and others blend see-through windows themselves
}

void overrideDesktopComposites(std::optional<bool> composites) {
    // An empty value ends the override, and the desktop is asked again.
    forced() = composites;
}

} // namespace host
