#include "PrivateFiles.h"

#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data::privatefiles {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// open() applies the umask to the mode; fchmod() does not, so the mode is set again on the new file.
int createNew(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) (void)::fchmod(fd, kFileMode);
    return fd;
}

} // namespace

DbResult makeFolder(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The missing folders, outermost first.
    QStringList missing;
    for (QString p = QDir::cleanPath(absolute); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p) break;
        p = parent;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), kFolderMode) == 0) {
            (void)::chmod(name.constData(), kFolderMode);
        } else if (errno != EEXIST) {
            return DbResult::failure(QStringLiteral("No se pudo crear la carpeta %1.").arg(native));
        }
    }
    if (!QFileInfo(absolute).isDir())
        return DbResult::failure(QStringLiteral("%1 no es una carpeta.").arg(native));
    return {};
}

bool createIfMissing(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = createNew(name);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    return errno == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool createExclusive(const QString& path, const QByteArray& contents) {
    // A name taken, a link at it included, is no place for the file; the file is whole on disk
    // before it takes the name (files/FileWrites.h).
    return files::write(path, contents, files::Kind::NewFile, nullptr, true);
}

bool tryLock(QLockFile& lock) {
    const mode_t before = ::umask(077);
    const bool taken = lock.tryLock(0);
    ::umask(before);
    return taken;
}

} // namespace data::privatefiles
