#pragma once
// The calculator's mouse-wheel handling of its scroll bar: one hook at a time on one scroll bar's
// own window. Each whole wheel notch moves the bar's value by 277, down when the wheel turns
// towards the user; the bar sees every wheel event first, as it would without the hook.

namespace uicontrols {
class XPVScroll;
}

namespace app {

inline constexpr int kWheelStep = 277;

// Hooks the control's window, unless a hook is already installed.
void ActivarRueda(uicontrols::XPVScroll& control);
// Removes the hook from the control it was installed on; with no hook installed, or for another
// control, nothing changes (the client window calls it for its own scroll bar on unload).
void DesactivarRueda(uicontrols::XPVScroll& control);
// Whether a hook is installed (the old saved window procedure was not 0).
[[nodiscard]] bool ruedaActiva();

} // namespace app
