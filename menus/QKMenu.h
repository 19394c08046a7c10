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

// Registers ctxMirthane under its ProgID with the given registry (by default the program's).
QKMENU_EXPORT void registerControls(host::ControlRegistry& registry = host::ControlRegistry::instance());

} // namespace qkmenu
