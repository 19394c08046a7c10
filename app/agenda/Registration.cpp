// The agenda module: the window "Form99" and the command "agenda.quit", which removes the
// agenda's tray icon at the program's end.

#include "AgendaWindow.h"
#include "forms/Modules.h"
#include "imaging/qt/QtBridge.h"

namespace app {

void registerAgenda() {
    imaging::qt::installBridge();
    // The agenda is made once and kept for the whole run: closing it only hides it in the tray.
    Modules::addWindow(QStringLiteral("Form99"), [] { return new agenda::AgendaWindow(); });
    Modules::addCommand(QStringLiteral("agenda.quit"), [](const QVariantList&) {
        if (auto* agenda = qobject_cast<agenda::AgendaWindow*>(Modules::openWindow(QStringLiteral("Form99"))))
            agenda->QuitarIcono();
        return QVariant(true);
    });
}

} // namespace app
