#include "QKMenu.h"

#include "CtxMirthane.h"

namespace qkmenu {

void registerControls(host::ControlRegistry& registry) {
    registerControl(registry);
}

} // namespace qkmenu
