#pragma once
// Makes the library's controls known to the control registry (the one of libtorvane_host, shared
// by the program and every control library) under their class names, so that window designs can
// create them. Safe to call more than once.

#include "QkxpExport.h"

#include "host/ControlHost.h"

namespace qkxp {

QKXP_EXPORT void registerControls();

} // namespace qkxp
