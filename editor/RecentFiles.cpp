#include "RecentFiles.h"

#include "data/DataEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace editor {

namespace {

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
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("recientes"));
    s.remove(QString());
    for (qsizetype i = 0; i < paths.size(); ++i)
        s.setValue(QStringLiteral("archivo%1").arg(i + 1), paths.at(i));
    s.endGroup();
    s.sync();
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
    QSettings s(file, QSettings::IniFormat);
    QStringList paths;
    for (int i = 1; i <= kMaximum; ++i) {
        const QString p = s.value(QStringLiteral("recientes/archivo%1").arg(i)).toString();
        if (!p.isEmpty() && !paths.contains(p)) paths << p;
    }
    return paths;
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty()) return;
    QStringList paths = list();
    paths.removeAll(path);
    paths.prepend(path);
    store(paths.mid(0, kMaximum));
}

void RecentFiles::remove(const QString& path) {
    QStringList paths = list();
    if (paths.removeAll(path) > 0) store(paths);
}

} // namespace editor
