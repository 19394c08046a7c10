#include "FileLocks.h"

#include "Workstation.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
extern const int torvane_file_locks_anchor;
const int torvane_file_locks_anchor = 1;
}

namespace data::fileLocks {

namespace {

using Fcntl = int (*)(int, int, ...);
using Close = int (*)(int);
using Open = int (*)(const char*, int, int);
using Unlink = int (*)(const char*);

// The engine's own calls, for everything that is not a record lock.
Fcntl g_fcntl = nullptr;
Close g_close = nullptr;
Open g_open = nullptr;
Unlink g_unlink = nullptr;
std::atomic<bool> g_installed{false};
// The engine's calls go through this layer even with classic locks asked for: what a firm this
// process took asks of them (Workstation.h) holds either way.
bool g_ofdLocks = false;

bool classicAsked() {
    const char* value = std::getenv("TORVANE_CLASSIC_LOCKS");
    return value && *value && std::strcmp(value, "0") != 0;
}

// A range of bytes the holder locks; `end` is past its last byte (the largest offset for a lock to
// the end of the file).
struct Range {
    off_t start;
    off_t end;
};

// A file the engine locks: the descriptor every lock of the process on it is taken through, and what
// it holds, so that a holder that holds nothing is closed (closing it then drops nothing).
struct LockedFile {
    int holder = -1;
    bool classic = false;  // the system refuses OFD locks here: the engine's descriptors lock as before
    bool unbooked = false; // a lock of an extent this layer cannot follow: the holder stays open
    std::vector<Range> held;
};

using FileId = std::pair<dev_t, ino_t>;

// Never destroyed: the engine may close a connection while the program's statics go.
std::mutex& filesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<FileId, LockedFile>& lockedFiles() {
    static auto* files = new std::map<FileId, LockedFile>;
    return *files;
}

// What a record lock the system granted leaves held, with the system's own rule: a range locked again
// takes the new kind, an unlock splits what it crosses.
void book(LockedFile& file, const struct flock& lock) {
    if (lock.l_whence != SEEK_SET || lock.l_len < 0 || lock.l_start < 0) {
        file.unbooked = true;
        return;
    }
    const off_t start = lock.l_start;
    const off_t end = lock.l_len == 0 || lock.l_start > std::numeric_limits<off_t>::max() - lock.l_len
                          ? std::numeric_limits<off_t>::max()
                          : lock.l_start + lock.l_len;
    std::vector<Range> next;
    next.reserve(file.held.size() + 2);
    for (const Range& r : file.held) {
        if (r.end <= start || r.start >= end) {
            next.push_back(r);
            continue;
        }
        if (r.start < start) next.push_back({r.start, start});
        if (r.end > end) next.push_back({end, r.end});
    }
    if (lock.l_type != F_UNLCK) next.push_back({start, end});
    file.held = std::move(next);
}

bool sameFile(int fd, const FileId& id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == id.first && st.st_ino == id.second;
}

// A descriptor of the file of `fd` that is this layer's alone, opened for writing where the file lets
// it (a write lock needs it), closed on exec so that a program started meanwhile never keeps it.
int openHolder(int fd, const FileId& id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    for (int mode : {O_RDWR, O_RDONLY}) {
        const int holder = ::open(path, mode | O_CLOEXEC | O_NOCTTY);
        if (holder < 0) continue;
        if (sameFile(holder, id)) return holder;
        ::close(holder);
    }
    // Without /proc: a duplicate keeps the engine's open file alive, and with it the locks, whatever
    // the engine closes.
    return g_fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool takesOfdLocks(int fd) {
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    return g_fcntl(fd, F_OFD_GETLK, &probe) == 0;
}

int ofdCommand(int cmd) {
    return cmd == F_GETLK ? F_OFD_GETLK : F_OFD_SETLK;
}

// Where the engine's locks that begin a change of the files lie: the log's write, checkpoint and
// recovery locks are bytes 120 to 122 of `-shm` (its eight locks follow the 120 bytes of its header);
// the rollback journal's reserved, pending and exclusive locks of the database lie from byte 2^30 on.
constexpr off_t kLogWriteLock = 120;
constexpr off_t kLogRecoveryLock = 122;
constexpr off_t kDatabaseLocks = off_t(1) << 30;

bool beginsAChange(const struct flock& lock) {
    return lock.l_type == F_WRLCK && lock.l_whence == SEEK_SET &&
           ((lock.l_start >= kLogWriteLock && lock.l_start <= kLogRecoveryLock) ||
            lock.l_start >= kDatabaseLocks);
}

// The engine's fcntl(): record locks go through the file's holder as OFD locks; the rest goes on. A
// lock that begins a change of a firm this process took and another workstation took since is
// refused (Workstation.h): nothing more is written there, nor copied from the log, nor mended.
int lockCall(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (cmd != F_SETLK && cmd != F_SETLKW && cmd != F_GETLK) return g_fcntl(fd, cmd, argument);

    auto* lock = static_cast<struct flock*>(argument);
    if (lock && cmd != F_GETLK && beginsAChange(*lock) && !claimed::mayWrite(fd)) {
        errno = EACCES;
        return -1;
    }
    if (!g_ofdLocks) return g_fcntl(fd, cmd, argument);
    struct stat st {};
    if (!lock || ::fstat(fd, &st) != 0) return g_fcntl(fd, cmd, argument);
    const FileId id{st.st_dev, st.st_ino};

    std::unique_lock guard(filesMutex());
    auto& files = lockedFiles();
    auto found = files.find(id);
    if (found == files.end()) {
        // The process holds nothing on the file: an unlock has nothing to let go, and a question is
        // answered through the engine's own descriptor, which locks nothing of its own.
        if (cmd == F_GETLK) {
            struct flock asked = *lock;
            asked.l_pid = 0;
            if (g_fcntl(fd, F_OFD_GETLK, &asked) == 0) {
                *lock = asked;
                return 0;
            }
            if (errno != EINVAL) return -1;
            return g_fcntl(fd, F_GETLK, lock);
        }
        if (lock->l_type == F_UNLCK) return 0;
        LockedFile file;
        file.holder = openHolder(fd, id);
        file.classic = file.holder < 0 || !takesOfdLocks(file.holder);
        found = files.emplace(id, std::move(file)).first;
    }
    if (found->second.classic) {
        guard.unlock();
        return g_fcntl(fd, cmd, lock);
    }

    struct flock ofd = *lock;
    ofd.l_pid = 0; // the system asks it of OFD locks
    int rc = g_fcntl(found->second.holder, ofdCommand(cmd), &ofd);
    // A blocking lock waits without holding the other files' calls (the engine asks it only when
    // built for lock timeouts): it is tried again every millisecond.
    while (rc != 0 && cmd == F_SETLKW && (errno == EAGAIN || errno == EACCES || errno == EINTR)) {
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guard.lock();
        found = files.find(id);
        if (found == files.end() || found->second.classic) {
            guard.unlock();
            return lockCall(fd, cmd, lock);
        }
        ofd = *lock;
        ofd.l_pid = 0;
        rc = g_fcntl(found->second.holder, F_OFD_SETLK, &ofd);
    }
    const int error = errno;
    LockedFile& file = found->second;
    if (rc == 0) {
        if (cmd == F_GETLK) {
            lock->l_type = ofd.l_type;
            lock->l_whence = ofd.l_whence;
            lock->l_start = ofd.l_start;
            lock->l_len = ofd.l_len;
            lock->l_pid = ofd.l_pid;
        } else {
            book(file, *lock);
        }
        if (file.held.empty() && !file.unbooked) {
            ::close(file.holder);
            files.erase(found);
        }
    }
    errno = error;
    return rc;
}

// The engine's close(): with classic locks the system lets go of every lock the process holds on the
// file, and the engine counts on that where it closes a descriptor (it does so only when nothing of
// the process still holds a lock there, or to give up its mark on `-shm`), so its close lets go of
// the holder too. Nobody else's close comes through here.
int closeCall(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard guard(filesMutex());
        auto& files = lockedFiles();
        if (auto found = files.find({st.st_dev, st.st_ino}); found != files.end()) {
            if (found->second.holder >= 0) ::close(found->second.holder);
            files.erase(found);
        }
    }
    return g_close(fd);
}

// The engine's open(): a file of a firm this process took is opened only while the firm is still the
// process's, looked at once the file is open: a file opened then is the one the firm used when it was
// opened, and what a holder let go of keeps is never the firm's again (WorkstationClaim::letGoAndTake()
// puts copies in place of the firm's files).
int openCall(const char* path, int flags, int mode) {
    const int fd = g_open(path, flags, mode);
    if (fd < 0 || claimed::mayUse(path)) return fd;
    ::close(fd);
    errno = EACCES;
    return -1;
}

// The engine's unlink() (its log at the last close, its shared memory, a rollback journal): a file of
// a firm this process took is put aside first, and removed only if the firm is still the process's
// after that; otherwise the name may be another workstation's file by now, and it goes back.
int unlinkCall(const char* path) {
    if (!claimed::any() || !claimed::inAFirm(path)) return g_unlink(path);
    if (!claimed::mayUse(path)) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray aside =
        QByteArray(path) + "-quitado-" + QByteArray::number(::getpid()) + '-' +
        QByteArray::number(qint64(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (::rename(path, aside.constData()) != 0) return -1;
    if (claimed::mayUse(path)) return g_unlink(aside.constData());
    // Back at its name, unless a file of the new holder's stands there already.
    if (::link(aside.constData(), path) == 0 || errno != EEXIST) (void)g_unlink(aside.constData());
    errno = ENOENT;
    return -1;
}

// In place before the first connection of any program or test that links this library: the library
// has every program that links it take this file in (its link options name the anchor below).
const bool g_atLoad = install();

} // namespace

bool install() {
    static const bool done = [] {
        sqlite3_vfs* unixFiles = sqlite3_vfs_find("unix");
        if (!unixFiles || unixFiles->iVersion < 3 || !unixFiles->xGetSystemCall || !unixFiles->xSetSystemCall)
            return false;
        g_fcntl = reinterpret_cast<Fcntl>(unixFiles->xGetSystemCall(unixFiles, "fcntl"));
        g_close = reinterpret_cast<Close>(unixFiles->xGetSystemCall(unixFiles, "close"));
        g_open = reinterpret_cast<Open>(unixFiles->xGetSystemCall(unixFiles, "open"));
        g_unlink = reinterpret_cast<Unlink>(unixFiles->xGetSystemCall(unixFiles, "unlink"));
        if (!g_fcntl || !g_close || !g_open || !g_unlink) return false;
        g_ofdLocks = !classicAsked();
        const std::pair<const char*, sqlite3_syscall_ptr> standIns[] = {
            {"fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&lockCall)},
            {"close", reinterpret_cast<sqlite3_syscall_ptr>(&closeCall)},
            {"open", reinterpret_cast<sqlite3_syscall_ptr>(&openCall)},
            {"unlink", reinterpret_cast<sqlite3_syscall_ptr>(&unlinkCall)},
        };
        for (const auto& [call, standIn] : standIns) {
            if (unixFiles->xSetSystemCall(unixFiles, call, standIn) != SQLITE_OK) {
                // All of them or none: the engine's own calls back in place.
                for (const char* own : {"fcntl", "close", "open", "unlink"})
                    unixFiles->xSetSystemCall(unixFiles, own, nullptr);
                return false;
            }
        }
        return true;
    }();
    g_installed = done && g_ofdLocks;
    (void)g_atLoad;
    return g_installed;
}

bool installed() {
    return g_installed;
}

Kind kindFor(const QString& path) {
    if (!g_installed) return classicAsked() ? Kind::ClassicAsked : Kind::Classic;
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) return Kind::Classic;
    {
        const std::lock_guard guard(filesMutex());
        const auto& files = lockedFiles();
        if (auto found = files.find({st.st_dev, st.st_ino}); found != files.end())
            return found->second.classic ? Kind::Classic : Kind::OpenFileDescription;
    }
    // The process locks nothing of the file (else it would be listed above), so a look through a
    // descriptor of its own, closed after, drops nothing.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return Kind::Classic;
    const bool ofd = takesOfdLocks(fd);
    ::close(fd);
    return ofd ? Kind::OpenFileDescription : Kind::Classic;
}

QString describeForCheck(Kind kind) {
    switch (kind) {
    case Kind::OpenFileDescription:
        return {};
    case Kind::Classic:
        return QStringLiteral(
            "El sistema de archivos de la carpeta de datos no admite bloqueos por archivo abierto: la base "
            "se bloquea con los bloqueos clásicos, que cualquier programa que abra y cierre sus archivos "
            "dentro de Torvane puede soltar. Use una carpeta de datos en un disco local.");
    case Kind::ClassicAsked:
        return QStringLiteral(
            "La base se bloquea con los bloqueos clásicos porque así se pidió (TORVANE_CLASSIC_LOCKS): "
            "cualquier programa que abra y cierre sus archivos dentro de Torvane puede soltarlos.");
    }
    return {};
}

bool holds(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    const std::lock_guard guard(filesMutex());
    const auto& files = lockedFiles();
    const auto found = files.find({st.st_dev, st.st_ino});
    return found != files.end() && found->second.holder >= 0 && !found->second.classic;
}

} // namespace data::fileLocks
