/*
 * Tries each Spanish catalog by itself, so one that is absent does not keep the other from being
 * installed.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace host {

QStringList installQtTranslations(QCoreApplication* application) {
    QStringList loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase_es", "qtmultimedia_es"}) {
        auto* translator = new QTranslator(application);
        if (translator->load(QLatin1String(catalog), folder) &&
            QCoreApplication::installTranslator(translator)) {
            loaded << QLatin1String(catalog);
        } else {
            // The translator is already a child of application, so a failed one would otherwise
            // live as long as it.
            delete translator;
        }
    }
    return loaded;
}

} // namespace host
