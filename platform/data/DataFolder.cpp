/*
 * Settles on one folder path and derives the other paths from it by joining names. Choosing and
 * checking are kept apart: resolve() accepts whatever text it finds, even an empty one after the
 * option, and prepare() is where a bad choice turns into a failure. prepare() creates the folders,
 * so it has to succeed before files are written under these paths.
 */
#include "DataFolder.h"

#include "PrivateFiles.h"
#include "files/FileWrites.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace data {

DataFolder DataFolder::resolve(const QStringList& arguments) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // A bare --data-dir as the last argument has no value to take, so it is passed over and
        // the environment decides. With several, the first usable one wins.
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size()) return DataFolder(arguments[i + 1]);
        // --data-dir=/srv/datos keeps what follows the 11 characters of the prefix: /srv/datos.
        // With nothing after the sign the path is empty, which prepare() refuses.
        if (a.startsWith(QLatin1String("--data-dir="))) return DataFolder(a.mid(int(qstrlen("--data-dir="))));
    }
    const QString home = qEnvironmentVariable("TORVANE_HOME");
    if (!home.isEmpty()) return DataFolder(home);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return DataFolder(base + QStringLiteral("/Torvane"));
}

DbResult DataFolder::prepare() const {
    const QString native = QDir::toNativeSeparators(path_);
    if (path_.trimmed().isEmpty())
        return DbResult::failure(QStringLiteral("No se indicó la carpeta de datos."));
    const QFileInfo info(path_);
    if (info.exists() && !info.isDir())
        return DbResult::failure(QStringLiteral("La carpeta de datos %1 no es una carpeta.").arg(native));
    // The folder holds client data and password hashes: a new one is the user's alone.
    if (!privatefiles::makeFolder(path_).ok())
        return DbResult::failure(QStringLiteral("No se pudo crear la carpeta de datos %1.").arg(native));
    for (const QString& sub : {resourcesPath(), documentsPath()}) {
        // Looked at before makeFolder() so that a file in the way gets its own message.
        const QFileInfo s(sub);
        if (s.exists() && !s.isDir())
            return DbResult::failure(
                QStringLiteral("%1 no es una carpeta.").arg(QDir::toNativeSeparators(sub)));
        if (!privatefiles::makeFolder(sub).ok())
            return DbResult::failure(
                QStringLiteral("No se pudo crear la carpeta %1.").arg(QDir::toNativeSeparators(sub)));
    }
    // A fresh QFileInfo, because `info` may still hold what it read before the folder was made.
    const QFileInfo again(path_);
    if (!again.isWritable())
        return DbResult::failure(
            QStringLiteral("No se puede escribir en la carpeta de datos %1.").arg(native));
    // What writes killed before they named their file left (the settings', the agenda's) goes.
    files::removeLeftTemporaries(path_);
    return {};
}

QString DataFolder::filePath(const QString& name) const {
    return QDir(path_).filePath(name);
}
QString DataFolder::databasePath() const {
    return filePath(QStringLiteral("quarnel.db"));
}
QString DataFolder::resourcesPath() const {
    return filePath(QStringLiteral("Recursos"));
}
QString DataFolder::documentsPath() const {
    return filePath(QStringLiteral("Documentos"));
}
QString DataFolder::settingsPath() const {
    return filePath(QStringLiteral("torvane.ini"));
}
// Gives the path alone: prepare() does not create this folder.
QString DataFolder::backupsPath() const {
    return filePath(QStringLiteral("Backups"));
}

} // namespace data
