#pragma once
// Lists of files that never read what they list. Qt's file dialogs, and the completers that offer
// a file's name as it is typed (the print dialog's "Imprimir a archivo" box), tell each file's type
// and icon by reading the first bytes of the file; the platform's own dialogs (GTK's) do the same
// in the process. Opening and closing the firm's database to tell its type drops every classic
// record lock the process holds on it. Here a file is told by its name alone, and Qt's own dialog
// stands in for the platform's: one filter on the application gives every file system model (a
// dialog's, a completer's, made by Qt or by us) the name-only provider before it lists anything.
// It is installed as every application object of a process that loads this library comes up.

#include "host/HostExport.h"

#include <QFileIconProvider>

class QFileSystemModel;

namespace host {

// Icons and types by the file's name only: a folder's icon for a folder, the icon of the type its
// name's extension names for a file, and that type's description ("Documento de texto"), never
// read from the file. A name of no known extension is "Archivo".
class TORVANE_HOST_EXPORT NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // The one provider the filter hands every model; it lives as long as the process.
    [[nodiscard]] static NameOnlyIconProvider* shared();
};

// Installs on the running application, once, the filter that gives every QFileSystemModel (those
// of QFileDialog included) the name-only provider before it lists, and has Qt's own dialogs used
// in place of the platform's. Runs by itself as each application object is made; callable again.
TORVANE_HOST_EXPORT void listFilesByNameOnly();

// Whether the model lists with the name-only provider.
[[nodiscard]] TORVANE_HOST_EXPORT bool listsByNameOnly(const QFileSystemModel* model);

} // namespace host
