#pragma once
// The main program's own controls: the window skin, the themed scroll bar, the ribbon and the
// spare buttons GlossButton and XpBs (QKBtn, built on QKXP, registers apart: qkbtn/QKBtn.h).
// registerControls() makes them known to the form loader under their class names.

#include <QString>

namespace uicontrols {

inline const QString kSkinTitleBarClass = QStringLiteral("Torvane.SkinTitleBar");
inline const QString kXPVScrollClass = QStringLiteral("Torvane.XPVScroll");
inline const QString kRibbonBarClass = QStringLiteral("Torvane.RibbonBar");

// Registers every control of this library with host::ControlRegistry (safe to call repeatedly).
void registerControls();

} // namespace uicontrols
