#pragma once
// Makes the library's controls known to the control registry under their class names, so that
// window designs can create them. Safe to call more than once. The program passes its own
// registry: the library carries its own copy of the hosting layer, whose registry the program
// does not read.

#include "host/ControlHost.h"

namespace qkxp {

void registerControls(host::ControlRegistry& registry = host::ControlRegistry::instance());

} // namespace qkxp
