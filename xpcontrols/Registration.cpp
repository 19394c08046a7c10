#include "Registration.h"

#include "XPButton.h"
#include "XPText.h"
#include "host/ControlHost.h"

namespace qkxp {

void registerControls() {
    auto& registry = host::ControlRegistry::instance();
    registry.registerClass(QString::fromLatin1(XPButton::kClassName),
                           [](QWidget* parent) { return new XPButton(parent); });
    registry.registerClass(QString::fromLatin1(XPText::kClassName),
                           [](QWidget* parent) { return new XPText(parent); });
}

} // namespace qkxp
