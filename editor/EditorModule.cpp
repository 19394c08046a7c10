// The editor's entry in the program's module registry: the frame "frmMDIParent" and the command
// "editor.activeText" (the active document's plain text, for mailings sent from the editor).

#include "DocumentPreview.h"
#include "EditorDialogs.h"
#include "EditorWindow.h"
#include "ExportOptions.h"
#include "SpellCheck.h"
#include "dialogs/FormatDialogs.h"
#include "dialogs/FramesDialog.h"
#include "dialogs/LinkDialogs.h"
#include "dialogs/ObjectDialog.h"

#include "forms/Modules.h"

#include <QPointer>

namespace app {

void registerEditor() {
    Modules::addWindow(QStringLiteral("frmMDIParent"), [] { return new editor::EditorWindow; });
    Modules::addCommand(QStringLiteral("editor.activeText"), [](const QVariantList&) -> QVariant {
        auto* frame =
            qobject_cast<editor::EditorWindow*>(Modules::openWindow(QStringLiteral("frmMDIParent")));
        return frame ? frame->activeText() : QVariant();
    });
    // The program's command line: a document the editor opens (with "Sin Titulo" when empty).
    Modules::addCommand(QStringLiteral("editor.setCommandLine"), [](const QVariantList& args) -> QVariant {
        editor::EditorWindow::setCommandLine(args.isEmpty() ? QString() : args.first().toString());
        return true;
    });
    editor::registerEditorDialogs();
    editor::registerFormatDialogs();
    editor::registerLinkDialogs();
    editor::registerFrameAndTableDialogs();
    editor::registerObjectCommands();
    editor::registerPrintCommands();
    editor::registerSpellCheck();
    editor::registerExportOptions();
}

} // namespace app
