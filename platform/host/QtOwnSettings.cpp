#include "QtOwnSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace host {

namespace {

QString& folder() {
    static QString path;
    return path;
}

void removeTheFolder() {
    if (!folder().isEmpty()) (void)QDir(folder()).removeRecursively();
}

// Made before any QSettings of Qt's is, as the application object is made.
void keepQtsOwnSettingsAside() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/torvane-qt-XXXXXX"));
    // mkdtemp makes a folder no one else has, the user's alone (0700).
    const char* made = ::mkdtemp(pattern.data());
    // A folder that cannot be made: Qt's settings go to one that is not there and cannot be (its
    // parent is a file), so Qt reads nothing and its writes fail.
    const QString path = made ? QFile::decodeName(made) : QStringLiteral("/dev/null/torvane-qt");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, path);
    if (made) {
        folder() = path;
        qAddPostRoutine(removeTheFolder);
    }
}

Q_COREAPP_STARTUP_FUNCTION(keepQtsOwnSettingsAside)

} // namespace

QString qtOwnSettingsFolder() {
    return folder();
}

} // namespace host
