#pragma once
// Registers the outside panel and input controls and the plain design controls with the
// control registry, under the class names the window designs use.

namespace widgets {
void registerControls();
}
