/*
 * Gives the control registry a factory for XPButton, XPText, XPForm and XPF, each under the
 * class's own kClassName. The lambdas capture nothing and create the control on the heap under the
 * parent passed in, which then owns it by Qt's rules.
 */
#include "Registration.h"

#include "XPButton.h"
#include "XPF.h"
#include "XPForm.h"
#include "XPText.h"
#include "host/ControlHost.h"

namespace qkxp {

void registerControls() {
    auto& registry = host::ControlRegistry::instance();
    registry.registerClass(QString::fromLatin1(XPButton::kClassName),
                           [](QWidget* parent) { return new XPButton(parent); });
    registry.registerClass(QString::fromLatin1(XPText::kClassName),
                           [](QWidget* parent) { return new XPText(parent); });
    registry.registerClass(QString::fromLatin1(XPForm::kClassName),
                           [](QWidget* parent) { return new XPForm(parent); });
    registry.registerClass(QString::fromLatin1(XPF::kClassName),
                           [](QWidget* parent) { return new XPF(parent); });
}

} // namespace qkxp
