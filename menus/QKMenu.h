#pragma once
// The QKMenu library: the owner-drawn menu control ctxMirthane (ProgID "QKMenu.ctxMirthane")
// and its "Menu Icons" page. A program registers the library's controls with its control
// registry once, before it loads window designs.

#include "host/ControlHost.h"

#if defined(QKMENU_BUILD)
#define QKMENU_EXPORT __attribute__((visibility("default")))
#else
#define QKMENU_EXPORT
#endif

namespace qkmenu {

// The registry argument is the caller's own (each deliverable carries its copy of the hosting
// layer), so the default is resolved where the call is written.
QKMENU_EXPORT void registerControls(host::ControlRegistry& registry = host::ControlRegistry::instance());

} // namespace qkmenu
