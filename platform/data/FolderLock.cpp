/*
 * Guards a folder with an exclusive flock() on one file in it, waiting up to a limit for another
 * holder. fd_ is the whole state: zero or more means this object holds the lock, -1 that it does
 * not. Moving hands the descriptor on, so one object closes it.
 */
#include "FolderLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

FolderLock::~FolderLock() {
    release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    // Without this check a self-assignment would let go of its own lock.
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FolderLock::release() {
    if (fd_ < 0) return;
    // Closing the descriptor lets the lock go.
    ::close(fd_);
    fd_ = -1;
}

DbResult FolderLock::acquire(const QString& folder, int timeoutMs) {
    // An old lock goes first: a new open of the same file would conflict even with this object's
    // own lock and wait out the timeout.
    release();
    const QString path = QDir(folder).filePath(fileName());
    // flock() locks belong to the open file, so two threads of one process exclude each other as
    // two processes do. A link at the name is never followed.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return DbResult::failure(
            QStringLiteral("No se pudo crear el archivo de bloqueo %1 en la carpeta de datos.")
                .arg(QDir::toNativeSeparators(path)));
    QElapsedTimer waited;
    waited.start();
    int pause = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return DbResult::failure(QStringLiteral("No se pudo bloquear la carpeta de datos %1.")
                                         .arg(QDir::toNativeSeparators(folder)));
        }
        // Checked after a failed try, so a timeoutMs of 0 still gives one attempt.
        if (waited.elapsed() >= timeoutMs) {
            ::close(fd);
            return DbResult::failure(
                QStringLiteral("Otra copia de Torvane está preparando la carpeta de datos %1 y no terminó. "
                               "Espere a que termine e intente de nuevo.")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        QThread::msleep(pause);
        // The pauses run 1, 2, 4, 8, 16, then 20 ms: a short wait ends quickly and a long one
        // costs little.
        pause = qMin(pause * 2, 20);
    }
    // Stored only once the lock is held; the failures above leave fd_ at -1.
    fd_ = fd;
    return {};
}

} // namespace data
