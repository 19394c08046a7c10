#include "QtOwnSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

QString& folder() {
    static QString path;
    return path;
}

void removeTheFolder() {
    if (!folder().isEmpty()) (void)QDir(folder()).removeRecursively();
}

const QString kPrefix = QStringLiteral("torvane-qt-");

// The folders of runs that ended without removing theirs (killed, or gone with the machine): a
// folder is named after the process that made it, and goes once that process is gone.
void removeThoseOfRunsGone(const QString& base) {
    const QDir dir(base);
    for (const QString& name : dir.entryList({kPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden)) {
        bool isNumber = false;
        const qint64 pid = name.mid(kPrefix.size()).section(u'-', 0, 0).toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || pid == qint64(::getpid())) continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) (void)QDir(dir.filePath(name)).removeRecursively();
    }
}

// Made before any QSettings of Qt's is, as the application object is made.
void keepQtsOwnSettingsAside() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    removeThoseOfRunsGone(base);
    QByteArray pattern =
        QFile::encodeName(base + u'/' + kPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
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
