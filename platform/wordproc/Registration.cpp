/*
 * Fills the shared control registry with one factory per class name, each making its widget on the
 * parent it is handed.
 */
#include "wordproc/Registration.h"

#include "host/ControlHost.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"

namespace wordproc {

void registerControls() {
    auto& r = host::ControlRegistry::instance();
    r.registerClass(QStringLiteral("WpTextControl"), [](QWidget* p) { return new WpTextControl(p); });
    // A factory receives only the parent, so the orientation has to be fixed here.
    r.registerClass(QStringLiteral("WpRuler"), [](QWidget* p) { return new WpRuler(Qt::Horizontal, p); });
    r.registerClass(QStringLiteral("WpButtonBar"), [](QWidget* p) { return new WpButtonBar(p); });
    r.registerClass(QStringLiteral("WpStatusBar"), [](QWidget* p) { return new WpStatusBar(p); });
}

} // namespace wordproc
