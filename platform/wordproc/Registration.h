#pragma once
// Registers the word-processing control and its bars with the control registry, so window designs
// can place them by class name ("WpTextControl", "WpRuler", "WpButtonBar", "WpStatusBar"). A ruler's
// design key "Vertical" (true) makes it the vertical ruler.

namespace wordproc {
void registerControls();
}
