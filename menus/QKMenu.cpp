/*
 * Registers the library's menu control with the application's shared control registry.
 */
#include "QKMenu.h"

#include "CtxMirthane.h"

namespace qkmenu {

void registerControls() {
    registerControl(host::ControlRegistry::instance());
}

} // namespace qkmenu
