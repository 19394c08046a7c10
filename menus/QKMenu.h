#pragma once
// The QKMenu library: the owner-drawn menu control ctxMirthane (ProgID "QKMenu.ctxMirthane")
// and its "Menu Icons" page. A program registers the library's controls with its control
// registry once, before it loads window designs.

#include "menus/QkMenuExport.h"

namespace qkmenu {

// Registers ctxMirthane under its ProgID with the control registry.
QKMENU_EXPORT void registerControls();

} // namespace qkmenu
