/*
 * Keeps a short list of paths that is read and rewritten as a whole: add() and remove() take
 * list(), change it and hand it to store(). Both list() and store() ask settingsFile() anew, so
 * the list follows the database open at that moment, and an empty answer sends them to the list in
 * memory.
 */
#include "RecentFiles.h"

#include "data/DataEnvironment.h"
#include "data/IniText.h"
#include "host/Services.h"

#include <QDir>
#include <QFileInfo>

namespace editor {

namespace {

const QString kSection = QStringLiteral("recientes");

QStringList& runOnly() {
    static QStringList paths;
    return paths;
}

void store(const QStringList& paths) {
    const QString file = RecentFiles::settingsFile();
    if (file.isEmpty()) {
        runOnly() = paths;
        return;
    }
    data::ini::Values values;
    for (qsizetype i = 0; i < paths.size(); ++i)
        values.append({QStringLiteral("archivo%1").arg(i + 1), paths.at(i)});
    // A settings file that could not be read whole (or that a link leads out of the data folder) is
    // left as it is: the list is not kept, and the user hears why once.
    QString error;
    if (!data::ini::setValues(file, kSection, values, true, &error) && data::ini::tellOnce(file))
        host::MessageBoxes::show(error + QStringLiteral(" La lista de documentos recientes no se guarda."),
                                 host::vbExclamation, QStringLiteral("Editor QK"));
}

} // namespace

QString RecentFiles::settingsFile() {
    if (!data::DataEnvironment::hasCurrent()) return {};
    const QString db = data::DataEnvironment::current().Connection1().path();
    if (db.isEmpty() || db == QLatin1String(":memory:")) return {};
    return QFileInfo(db).dir().filePath(QStringLiteral("torvane.ini"));
}

QStringList RecentFiles::list() {
    const QString file = settingsFile();
    if (file.isEmpty()) return runOnly();
    const QByteArray text = data::ini::read(file);
    QStringList paths;
    for (int i = 1; i <= kMaximum; ++i) {
        const QString p = data::ini::value(text, kSection, QStringLiteral("archivo%1").arg(i));
        // Gaps and repeats in the file close up: with archivo2 blank, archivo3 becomes the second
        // entry.
        if (!p.isEmpty() && !paths.contains(p)) paths << p;
    }
    return paths;
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty()) return;
    QStringList paths = list();
    // Taken out before it is put in front, so a reopened file moves up: A B C D with C added gives
    // C A B D, and with E added E A B C.
    paths.removeAll(path);
    paths.prepend(path);
    store(paths.mid(0, kMaximum));
}

void RecentFiles::remove(const QString& path) {
    QStringList paths = list();
    // A path that was not listed causes no write.
    if (paths.removeAll(path) > 0) store(paths);
}

} // namespace editor
