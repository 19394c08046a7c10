#pragma once
// Qt's own texts (the buttons of its dialogs, the file, print and colour dialogs, the edit
// boxes' context menus) in Spanish, from the translations installed with Qt.

#include "host/HostExport.h"

#include <QStringList>

class QCoreApplication;

namespace host {

// Loads Qt's Spanish catalogs of the modules the program uses (qtbase_es, qtmultimedia_es) from
// Qt's translations folder into application and returns the names of those loaded: none when the
// translations are not installed, and the texts stay in English.
TORVANE_HOST_EXPORT QStringList installQtTranslations(QCoreApplication* application);

} // namespace host
