/*
 * Fills host::ControlRegistry with one factory per control class, so that a form can build these
 * widgets from a class name alone. Each factory makes a new widget under the parent it is given,
 * and Qt's parent ownership then deletes it. A new control needs its own registerClass line here.
 */
#include "UiControls.h"

#include "buttons/GlossButton.h"
#include "buttons/XpBs.h"
#include "ribbon/RibbonBar.h"
#include "scrollbar/XPVScroll.h"
#include "windowskin/SkinTitleBar.h"

#include "host/ControlHost.h"

namespace uicontrols {

void registerControls() {
    auto& registry = host::ControlRegistry::instance();
    registry.registerClass(kSkinTitleBarClass,
                           [](QWidget* parent) -> QWidget* { return new SkinTitleBar(parent); });
    registry.registerClass(kXPVScrollClass,
                           [](QWidget* parent) -> QWidget* { return new XPVScroll(parent); });
    registry.registerClass(kRibbonBarClass,
                           [](QWidget* parent) -> QWidget* { return new RibbonBar(parent); });
    registry.registerClass(kGlossButtonClass,
                           [](QWidget* parent) -> QWidget* { return new GlossButton(parent); });
    registry.registerClass(kXpBsClass, [](QWidget* parent) -> QWidget* { return new XpBs(parent); });
}

} // namespace uicontrols
