#pragma once
// The editor's dialogs register as commands of the module registry: the argument is the document's
// word-processing control; the dialog fills itself from it, is shown modally, and the focus goes
// back to the document when it closes. The command answers the dialog's result.

#include "forms/Modules.h"
#include "wordproc/WpTextControl.h"

namespace editor {

[[nodiscard]] inline wordproc::WpTextControl* controlOfArguments(const QVariantList& args) {
    return args.isEmpty() ? nullptr : qobject_cast<wordproc::WpTextControl*>(args.first().value<QObject*>());
}

template <typename Dialog> void addDialogCommand(const char* name) {
    app::Modules::addCommand(QString::fromLatin1(name), [](const QVariantList& args) -> QVariant {
        auto* control = controlOfArguments(args);
        if (!control) return QVariant();
        Dialog dialog(control->window());
        dialog.setEditorControl(control);
        const int result = dialog.exec();
        control->setFocus();
        return result;
    });
}

} // namespace editor
