#pragma once
// Makes the library's controls known to the control registry under their class names, so that
// window designs can create them. Safe to call more than once.

namespace qkxp {

void registerControls();

} // namespace qkxp
