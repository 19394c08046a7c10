#include "Workstation.h"

#include "FolderLock.h"
#include "SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace data {

namespace {

// A claim, the path of its folder included.
constexpr qint64 kMostBytes = 16384;
// A claim made where no link can put it in place whole (a share that makes none) is read again, a
// moment apart, until it is whole; one of an earlier version, which has no last line, as it stands.
constexpr int kReadsOfAClaimBeingMade = 40;
constexpr auto kAMoment = std::chrono::milliseconds(5);
// Looks at the claim's name while other copies make, join and let go of it.
constexpr int kRounds = 200;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(path);
}

QString machineId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(file));
        if (f.open(QIODevice::ReadOnly))
            if (const QByteArray id = f.readLine(128).trimmed(); !id.isEmpty())
                return QString::fromLatin1(id);
    }
    return QSysInfo::machineHostName();
}

QString bootId() {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine(128).trimmed()) : QString();
}

QString userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// When the process `pid` of this computer began, in the system's ticks since the computer started;
// 0 when there is no such process (or only what is left of one that ended).
qint64 processStartOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const qsizetype named = stat.lastIndexOf(')');
    if (named < 0) return 0;
    // After the name: the state (the third field) … the start (the twenty-second).
    const QList<QByteArray> fields = stat.mid(named + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return 0;
    return fields[19].toLongLong();
}

QString newMark() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

WorkstationHolder thisWorkstation(const QString& folder) {
    WorkstationHolder w;
    w.computer = QSysInfo::machineHostName();
    w.user = userName();
    w.since = QDateTime::currentDateTime();
    w.machine = machineId();
    struct stat st {};
    if (::stat(nameOf(folder).constData(), &st) == 0) w.mount = QString::number(quint64(st.st_dev));
    w.process = ::getpid();
    w.processStart = processStartOf(w.process);
    w.boot = bootId();
    w.folder = QDir(folder).absolutePath();
    return w;
}

bool sameComputer(const WorkstationHolder& a, const WorkstationHolder& b) {
    return a.machine == b.machine && a.computer == b.computer;
}

bool sameWorkstation(const WorkstationHolder& a, const WorkstationHolder& b) {
    return sameComputer(a, b) && a.mount == b.mount;
}

QByteArray textOf(const WorkstationHolder& w) {
    return QStringLiteral("; La base de datos del estudio la está usando este equipo: la usa un solo equipo "
                          "a la vez, y por un solo acceso a su carpeta.\n"
                          "equipo=%1\nusuario=%2\ninicio=%3\nmaquina=%4\ndisco=%5\nproceso=%6\ncomienzo=%7\n"
                          "arranque=%8\ncarpeta=%9\nmarca=%10\nfin\n")
        .arg(w.computer, w.user, w.since.toString(Qt::ISODate), w.machine, w.mount)
        .arg(w.process)
        .arg(w.processStart)
        .arg(w.boot, QString::fromLatin1(w.folder.toUtf8().toPercentEncoding("/ ")), w.mark)
        .toUtf8();
}

struct ClaimRead {
    WorkstationHolder holder;
    bool whole = false; // its last line was read
};

ClaimRead claimOf(const QByteArray& text) {
    ClaimRead read;
    WorkstationHolder& w = read.holder;
    for (const QByteArray& raw : text.split('\n')) {
        if (raw.trimmed() == "fin" && text.endsWith("fin\n")) read.whole = true;
        const qsizetype eq = raw.indexOf('=');
        if (raw.startsWith(';') || eq <= 0) continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QString value = QString::fromUtf8(raw.mid(eq + 1).trimmed());
        if (key == "equipo")
            w.computer = value;
        else if (key == "usuario")
            w.user = value;
        else if (key == "inicio")
            w.since = QDateTime::fromString(value, Qt::ISODate);
        else if (key == "maquina")
            w.machine = value;
        else if (key == "disco")
            w.mount = value;
        else if (key == "proceso")
            w.process = value.toLongLong();
        else if (key == "comienzo")
            w.processStart = value.toLongLong();
        else if (key == "arranque")
            w.boot = value;
        else if (key == "carpeta")
            w.folder = QString::fromUtf8(QByteArray::fromPercentEncoding(raw.mid(eq + 1).trimmed()));
        else if (key == "marca")
            w.mark = value;
    }
    return read;
}

QByteArray readAll(int fd, bool* failed = nullptr) {
    QByteArray bytes(kMostBytes, '\0');
    ssize_t n = -1;
    do
        n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    while (n < 0 && errno == EINTR);
    if (failed) *failed = n < 0;
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

ClaimRead readClaim(int fd) {
    for (int read = 1;; ++read) {
        ClaimRead claim = claimOf(readAll(fd));
        if (claim.whole || read >= kReadsOfAClaimBeingMade) return claim;
        std::this_thread::sleep_for(kAMoment);
    }
}

// What stands at the claim's name when it is no file, as the user is told of it.
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("una carpeta");
    if (S_ISFIFO(mode)) return QStringLiteral("una tubería (FIFO)");
    if (S_ISLNK(mode)) return QStringLiteral("un enlace");
    if (S_ISSOCK(mode)) return QStringLiteral("un socket");
    return QStringLiteral("un archivo especial");
}

// An open-file-description lock of the whole file, taken or changed without waiting.
bool lockAs(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool sameFile(int fd, const QByteArray& name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool writeWhole(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// The claim is as open as its folder: whoever may work in the folder joins the claim with a lock of
// its own, and the last to end removes it.
void shareAsTheFolder(int fd, const QString& folder) {
    struct stat st {};
    if (::stat(nameOf(folder).constData(), &st) != 0) return;
    (void)::fchmod(fd, st.st_mode & 0666);
    (void)::fchown(fd, uid_t(-1), st.st_gid);
}

// A name beside the claim's for a file on its way in or out: nobody else's.
QByteArray besideName(const QString& folder, const char* what) {
    return nameOf(QDir(folder).filePath(QStringLiteral(".%1-%2-%3-%4")
                                            .arg(WorkstationClaim::fileName(), QString::fromLatin1(what))
                                            .arg(::getpid())
                                            .arg(newMark().left(8))));
}

// A file put aside returns to its name, unless something took the name meanwhile.
bool putBack(const QByteArray& aside, const QByteArray& name) {
    if (::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    struct stat st {};
    return ::lstat(name.constData(), &st) != 0 && errno == ENOENT &&
           ::rename(aside.constData(), name.constData()) == 0;
}

bool cannotLink(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV;
}

// A claim of `text` made at `name` in one step: written beside it, and linked in (`over`: renamed
// over a claim whose holders are gone, which the caller holds whole meanwhile), so that whoever reads
// the name finds the claim whole or not at all. Returns the descriptor that holds its shared lock;
// -1 with `error` (EEXIST: another copy made one first).
int makeClaim(const QString& folder, const QByteArray& name, const QByteArray& text, bool over, int* error) {
    const QByteArray beside = besideName(folder, "nuevo");
    int fd = ::open(beside.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    shareAsTheFolder(fd, folder);
    int rc = writeWhole(fd, text) ? 0 : -1;
    if (rc == 0 && over) {
        rc = ::rename(beside.constData(), name.constData());
    } else if (rc == 0) {
        rc = ::link(beside.constData(), name.constData());
        if (rc != 0 && cannotLink(errno))
            rc = ::renameat2(AT_FDCWD, beside.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || cannotLink(errno))) {
            // A share that makes no links and renames over whatever stands: the claim is made at its
            // name and written there, and a start that reads it meanwhile waits for its last line.
            ::close(fd);
            (void)::unlink(beside.constData());
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                *error = errno;
                return -1;
            }
            shareAsTheFolder(fd, folder);
            (void)lockAs(fd, F_RDLCK);
            if (writeWhole(fd, text)) return fd;
            *error = errno;
            ::close(fd);
            (void)::unlink(name.constData());
            return -1;
        }
    }
    *error = errno;
    (void)::unlink(beside.constData());
    ::close(fd);
    if (rc != 0) return -1;
    // Its lock is taken through its name, where the other copies of its workstation take theirs: a
    // share in user space may keep the locks of a file's every name apart. Until then a copy that
    // finds it unlocked finds its maker alive, and joins it.
    fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        claimOf(readAll(fd)).holder.mark != claimOf(text).holder.mark) {
        *error = fd < 0 ? errno : EEXIST;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    (void)lockAs(fd, F_RDLCK);
    return fd;
}

// Whether the process a holder of this computer names lives (the same process, not one given its
// number since).
bool processLives(const WorkstationHolder& holder) {
    const qint64 began = processStartOf(holder.process);
    return began != 0 && (holder.processStart == 0 || began == holder.processStart);
}

enum class Lives { Yes, No, Unknown };

// Whether a holder of this computer that reached the folder by another path lives: its process, or
// any other copy of its path, whose lock of the claim its path's system keeps.
Lives livesHere(const WorkstationHolder& holder, const WorkstationHolder& self) {
    if (!holder.boot.isEmpty() && !self.boot.isEmpty() && holder.boot != self.boot) return Lives::No;
    if (processLives(holder)) return Lives::Yes;
    if (holder.folder.isEmpty() || holder.mark.isEmpty() || holder.boot.isEmpty()) return Lives::Unknown;
    struct stat st {};
    if (::stat(nameOf(holder.folder).constData(), &st) != 0 ||
        QString::number(quint64(st.st_dev)) != holder.mount)
        return Lives::Unknown;
    const int fd = ::open(nameOf(QDir(holder.folder).filePath(WorkstationClaim::fileName())).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Lives::Unknown;
    Lives lives = Lives::Unknown;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && claimOf(readAll(fd)).holder.mark == holder.mark &&
        ::fcntl(fd, F_OFD_GETLK, &fl) == 0)
        lives = fl.l_type != F_UNLCK ? Lives::Yes : Lives::No;
    ::close(fd);
    return lives;
}

// What stands at a claim's name: the holder it names, or what it is when it is no file.
WorkstationHolder standingAt(const QByteArray& name) {
    WorkstationHolder standing;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return standing;
    if (!S_ISREG(st.st_mode)) {
        standing.notAFile = kindOf(st.st_mode);
        return standing;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return standing;
    standing = claimOf(readAll(fd)).holder;
    ::close(fd);
    return standing;
}

// The mark of the claim at `name` (none when it is no claim, or none stands there). A share in user
// space may show every file at one name as one file, whatever was put there since: the mark tells.
QString markAt(const QByteArray& name) {
    const WorkstationHolder standing = standingAt(name);
    return standing.notAFile.isEmpty() ? standing.mark : QString();
}

bool sameHolder(const WorkstationHolder& a, const WorkstationHolder& b) {
    return a.notAFile == b.notAFile && a.machine == b.machine && a.computer == b.computer &&
           a.since == b.since && a.process == b.process && a.mark == b.mark;
}

enum class PutAside { Done, Gone, Another, Failed };

// The claim at `name` put aside and removed, if it is still the one of `holder` (a claim that is no
// file too: a folder keeps what it holds, aside, under a name that says so); one that came meanwhile
// is put back.
PutAside removeClaimOf(const QString& folder, const QByteArray& name, const WorkstationHolder& holder) {
    const QByteArray aside = besideName(folder, "liberado");
    if (::rename(name.constData(), aside.constData()) != 0)
        return errno == ENOENT ? PutAside::Gone : PutAside::Failed;
    if (!sameHolder(standingAt(aside), holder))
        return putBack(aside, name) ? PutAside::Another : PutAside::Failed;
    struct stat st {};
    if (::lstat(aside.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        (void)::rmdir(aside.constData());
    else
        (void)::unlink(aside.constData());
    return PutAside::Done;
}

// One file of the firm copied beside itself (`copy`), with its owner and permissions, and flushed.
bool copyBeside(const QByteArray& name, const QByteArray& copy, int* error) {
    const int from = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (from < 0 || ::fstat(from, &st) != 0) {
        *error = errno;
        if (from >= 0) ::close(from);
        return false;
    }
    (void)::unlink(copy.constData());
    const int to = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        *error = errno;
        ::close(from);
        return false;
    }
    (void)::fchown(to, st.st_uid, st.st_gid);
    (void)::fchmod(to, st.st_mode & 07777);
    bool whole = true;
    bool byHand = false;
    for (;;) {
        ssize_t n = -1;
        if (!byHand) {
            n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                byHand = true;
                continue;
            }
        } else {
            char bytes[1 << 16];
            n = ::read(from, bytes, sizeof bytes);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(to, bytes + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
    }
    if (whole && ::fsync(to) != 0) whole = false;
    if (!whole) *error = errno;
    ::close(to);
    ::close(from);
    if (!whole) (void)::unlink(copy.constData());
    return whole;
}

// The firm's database and its logs made anew, each a copy put in place of its file, the database
// first: a holder let go of that was only stopped goes on writing into the files it holds open, which
// the firm no longer uses. Its shared memory is let go of by name; the next open makes it again from
// the log. Empty when done; else why not, with the files as they were.
QString renewTheFirmsFiles(const QString& database) {
    struct Renewed {
        QByteArray name, copy;
    };
    std::vector<Renewed> files;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const QByteArray name = nameOf(database) + suffix;
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, name + "-relevo"});
    }
    const auto dropCopies = [&files] {
        for (const Renewed& f : files)
            (void)::unlink(f.copy.constData());
    };
    for (const Renewed& f : files) {
        int error = 0;
        if (!copyBeside(f.name, f.copy, &error)) {
            dropCopies();
            return systemErrorText(error, QDir::toNativeSeparators(QFile::decodeName(f.name)));
        }
    }
    for (const Renewed& f : files) {
        if (::rename(f.copy.constData(), f.name.constData()) != 0) {
            const int error = errno;
            dropCopies();
            return systemErrorText(error, QDir::toNativeSeparators(QFile::decodeName(f.name)));
        }
    }
    (void)::unlink((nameOf(database) + "-shm").constData());
    if (const int folder = ::open(nameOf(QFileInfo(database).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return {};
}

// ---- The firms this process took, as the engine's calls ask after them ----

struct Held {
    int claimFd = -1; // the claim's holder's descriptor (WorkstationClaim)
    int folder = -1;  // the data folder, held open: no other folder takes its identity meanwhile
    dev_t folderDev = 0;
    ino_t folderIno = 0;
    QByteArray claim; // the claim's full name
    dev_t claimDev = 0;
    ino_t claimIno = 0;
    QString mark;
    QString folderShown; // as the user is told
    // On a disk of this computer a claim never changes in place: the file last read whole at the
    // name, by its identity and times, is still the claim while they are the same.
    bool local = false;
    std::mutex seenMutex;
    struct stat seen {};
    std::atomic<bool> lost{false};
    QString lostText; // under the registry's mutex, once lost
};

// Never destroyed: the engine may close a connection while the program's statics go.
std::mutex& registryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<std::shared_ptr<Held>>& registry() {
    static auto* held = new std::vector<std::shared_ptr<Held>>;
    return *held;
}
std::atomic<int> g_heldCount{0};

void remember(int claimFd, const QString& folder, const QString& claim, const QString& mark) {
    auto held = std::make_shared<Held>();
    held->claimFd = claimFd;
    held->folder = ::open(nameOf(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (held->folder < 0 || ::fstat(held->folder, &st) != 0) {
        if (held->folder >= 0) ::close(held->folder);
        return;
    }
    held->folderDev = st.st_dev;
    held->folderIno = st.st_ino;
    if (::fstat(claimFd, &st) != 0) {
        ::close(held->folder);
        return;
    }
    held->claimDev = st.st_dev;
    held->claimIno = st.st_ino;
    held->claim = nameOf(claim);
    held->mark = mark;
    held->folderShown = native(folder);
    held->local = !files::fileSystemOfOpen(held->folder).shared;
    const std::lock_guard guard(registryMutex());
    registry().push_back(std::move(held));
    g_heldCount = int(registry().size());
}

void forget(int claimFd) {
    const std::lock_guard guard(registryMutex());
    auto& held = registry();
    for (auto it = held.begin(); it != held.end();) {
        if ((*it)->claimFd == claimFd) {
            ::close((*it)->folder);
            it = held.erase(it);
        } else {
            ++it;
        }
    }
    g_heldCount = int(held.size());
}

std::shared_ptr<Held> heldFolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const QByteArray folder = !slash          ? QByteArray(".")
                              : slash == path ? QByteArray("/")
                                              : QByteArray(path, slash - path);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) return {};
    const std::lock_guard guard(registryMutex());
    for (const auto& held : registry())
        if (held->folderDev == st.st_dev && held->folderIno == st.st_ino) return held;
    return {};
}

std::shared_ptr<Held> heldFolderOfOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    {
        const std::lock_guard guard(registryMutex());
        const auto& held = registry();
        if (std::none_of(held.begin(), held.end(),
                         [&st](const auto& h) { return h->folderDev == st.st_dev; }))
            return {};
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, path, PATH_MAX);
    if (n <= 0) return {};
    path[n] = '\0';
    return heldFolderOf(path);
}

QString lossText(const Held& held, const WorkstationHolder& now) {
    QString who;
    if (!now.computer.isEmpty()) {
        who = QStringLiteral(" (el equipo «%1»").arg(now.computer);
        if (!now.user.isEmpty()) who += QStringLiteral(", usuario %1").arg(now.user);
        if (now.since.isValid())
            who +=
                QStringLiteral(", desde el %1").arg(now.since.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        who += QLatin1Char(')');
    }
    return QStringLiteral("Otro equipo%1 tomó la carpeta de datos %2 mientras este programa la usaba: desde "
                          "entonces este programa ya no guarda nada en ella, y lo que intentó guardar no se "
                          "guardó (revise en ese equipo lo último que hizo aquí). Cierre el programa; para "
                          "seguir trabajando en este equipo, ciérrelo primero en el otro.")
        .arg(who, held.folderShown);
}

// Whether the claim at its name is still the one `held` holds, with its mark. Only what shows another
// claim (none at the name, another file, another mark, no file) takes the firm from the process; a
// look the system cannot make now (no descriptor left, a share that does not answer) lets the engine
// go on, to fail on its own if the file fails it.
bool sameStat(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool stillOurs(Held& held) {
    if (held.lost) return false;
    if (held.local) {
        struct stat now {};
        if (::lstat(held.claim.constData(), &now) == 0 && S_ISREG(now.st_mode)) {
            const std::lock_guard guard(held.seenMutex);
            if (sameStat(now, held.seen)) return true;
        }
    }
    bool gone = false;
    WorkstationHolder now;
    const int fd = ::open(held.claim.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        gone = errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
        if (errno == ELOOP) now = standingAt(held.claim);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                gone = true;
            } else {
                bool failed = false;
                now = claimOf(readAll(fd, &failed)).holder;
                gone = st.st_dev != held.claimDev || st.st_ino != held.claimIno ||
                       (!failed && now.mark != held.mark);
                if (!gone && !failed) {
                    const std::lock_guard guard(held.seenMutex);
                    held.seen = st;
                }
            }
        }
        ::close(fd);
    }
    if (!gone) return true;
    const std::lock_guard guard(registryMutex());
    if (!held.lost) held.lostText = lossText(held, now);
    held.lost = true;
    return false;
}

} // namespace

namespace claimed {

bool any() {
    return g_heldCount.load() > 0;
}

bool inAFirm(const char* path) {
    return any() && path && heldFolderOf(path);
}

bool mayWrite(int fd) {
    if (!any()) return true;
    const auto held = heldFolderOfOpen(fd);
    return !held || stillOurs(*held);
}

bool mayUse(const char* path) {
    if (!any() || !path) return true;
    const auto held = heldFolderOf(path);
    return !held || stillOurs(*held);
}

bool anyLost() {
    if (!any()) return false;
    const std::lock_guard guard(registryMutex());
    const auto& held = registry();
    return std::any_of(held.begin(), held.end(), [](const auto& h) { return h->lost.load(); });
}

QString lostText() {
    if (!any()) return {};
    const std::lock_guard guard(registryMutex());
    for (const auto& held : registry())
        if (held->lost) return held->lostText;
    return {};
}

} // namespace claimed

WorkstationClaim::~WorkstationClaim() {
    release();
}

bool WorkstationClaim::stillHeld() const {
    if (fd_ < 0) return false;
    std::shared_ptr<Held> held;
    {
        const std::lock_guard guard(registryMutex());
        for (const auto& h : registry())
            if (h->claimFd == fd_) held = h;
    }
    return held && stillOurs(*held);
}

WorkstationClaim::Outcome WorkstationClaim::holdAs(int fd, const QString& folder,
                                                   const WorkstationHolder& holder) {
    fd_ = fd;
    holder_ = holder;
    remember(fd, folder, path_, holder.mark);
    return Outcome::Taken;
}

WorkstationClaim::Outcome WorkstationClaim::take(const QString& folder, const FolderFileSystem& fileSystem) {
    release();
    message_.clear();
    holder_ = {};
    path_ = QDir(folder).filePath(fileName());
    const QByteArray name = nameOf(path_);
    WorkstationHolder self = thisWorkstation(folder);
    self.mark = newMark();
    const QString cannot = QStringLiteral("No se pudo tomar la carpeta de datos %1 para este equipo: %2.");
    const auto failed = [&](int error) {
        message_ = cannot.arg(native(folder), systemErrorText(error, QStringLiteral("la carpeta de datos")));
        return Outcome::Failed;
    };
    const auto told = [&](const WorkstationHolder& holder, Outcome outcome) {
        holder_ = holder;
        message_ = heldText(folder, fileSystem, holder);
        return outcome;
    };
    for (int round = 0; round < kRounds; ++round) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT) return failed(errno);
            // The first of its workstation makes the claim.
            int error = 0;
            if (const int fd = makeClaim(folder, name, textOf(self), false, &error); fd >= 0)
                return holdAs(fd, folder, self);
            if (error == EEXIST) continue;
            return failed(error);
        }
        if (!S_ISREG(st.st_mode)) {
            WorkstationHolder standing;
            standing.notAFile = kindOf(st.st_mode);
            return told(standing, Outcome::HeldElsewhere);
        }
        int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue; // its last holder let go meanwhile, or it changed
            return failed(errno);
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        const WorkstationHolder holder = readClaim(fd).holder;
        if (sameWorkstation(holder, self)) {
            // A copy of this workstation that lets go of it holds it whole for a moment, or one that
            // takes over a claim whose holders are gone.
            if (!lockAs(fd, F_RDLCK)) {
                if (errno == EAGAIN || errno == EACCES) {
                    ::close(fd);
                    std::this_thread::sleep_for(kAMoment);
                    continue;
                }
                // A file system that keeps no such locks: the copies share the claim unlocked, and
                // it stays after them, for the next of the workstation to share.
                return holdAs(fd, folder, holder);
            }
            const bool alone = lockAs(fd, F_WRLCK);
            if (alone && !processLives(holder)) {
                // Nobody of this workstation holds the claim, and its maker is gone: its holders ended
                // without letting go. A claim of this workstation takes its place, in one step, while
                // this one is held whole.
                if (!sameFile(fd, name) || markAt(name) != holder.mark) {
                    ::close(fd);
                    continue;
                }
                int error = 0;
                const int made = makeClaim(folder, name, textOf(self), true, &error);
                ::close(fd);
                if (made < 0) return failed(error);
                return holdAs(made, folder, self);
            }
            // Its maker is still making it, or works on while its other copies ended: a share of it.
            if (alone) (void)lockAs(fd, F_RDLCK);
            if (!sameFile(fd, name) || markAt(name) != holder.mark) {
                ::close(fd);
                continue;
            }
            return holdAs(fd, folder, holder);
        }
        ::close(fd);
        if (sameComputer(holder, self)) {
            switch (livesHere(holder, self)) {
            case Lives::Yes: {
                WorkstationHolder living = holder;
                living.livesHere = true;
                return told(living, Outcome::HeldHere);
            }
            case Lives::No:
                // Every copy of it is gone: its claim makes way.
                if (removeClaimOf(folder, name, holder) == PutAside::Failed) return failed(errno);
                continue;
            case Lives::Unknown:
                break;
            }
        }
        return told(holder, Outcome::HeldElsewhere);
    }
    message_ = cannot.arg(native(folder), QStringLiteral("otro programa la toma y la deja una y otra vez"));
    return Outcome::Failed;
}

WorkstationClaim::Outcome WorkstationClaim::letGoAndTake(const QString& folder,
                                                         const FolderFileSystem& fileSystem,
                                                         const QString& database) {
    const WorkstationHolder told = holder_;
    release();
    // The copies of this workstation that open the firm meanwhile wait for its files made anew.
    FolderLock opening;
    (void)opening.acquire(folder);
    const QString path = QDir(folder).filePath(fileName());
    switch (removeClaimOf(folder, nameOf(path), told)) {
    case PutAside::Done:
        break;
    case PutAside::Gone:
    case PutAside::Another:
        // It let go meanwhile, or another holder came: whoever holds the firm now is told as ever.
        return take(folder, fileSystem);
    case PutAside::Failed:
        message_ = QStringLiteral("No se pudo liberar la carpeta de datos %1: %2.")
                       .arg(native(folder), systemErrorText(errno, native(path)));
        return Outcome::Failed;
    }
    const Outcome outcome = take(folder, fileSystem);
    if (outcome != Outcome::Taken || database.isEmpty()) return outcome;
    if (const QString why = renewTheFirmsFiles(database); !why.isEmpty()) {
        release();
        message_ =
            QStringLiteral("No se pudo liberar la carpeta de datos %1: la base de datos se copia al "
                           "liberarla, para que el otro equipo, si volviera, no escriba más en ella, y "
                           "la copia no se pudo hacer (%2). La base de datos quedó como estaba.")
                .arg(native(folder), why);
        return Outcome::Failed;
    }
    return outcome;
}

void WorkstationClaim::release() {
    if (fd_ < 0) return;
    forget(fd_);
    // The last copy of the workstation takes the lock whole, and removes the claim if it is still its
    // own: put aside first and looked at there, so that a claim another workstation made meanwhile at
    // the name is never the one removed.
    const QByteArray name = nameOf(path_);
    if (lockAs(fd_, F_WRLCK) && markAt(name) == holder_.mark) {
        const QByteArray aside = besideName(QFileInfo(path_).absolutePath(), "fin");
        if (::rename(name.constData(), aside.constData()) == 0) {
            if (markAt(aside) == holder_.mark)
                (void)::unlink(aside.constData());
            else
                (void)putBack(aside, name);
        }
    }
    ::close(fd_);
    fd_ = -1;
}

QString WorkstationClaim::heldText(const QString& folder, const FolderFileSystem& fileSystem,
                                   const WorkstationHolder& holder) {
    const QString claim = native(QDir(folder).filePath(fileName()));
    if (!holder.notAFile.isEmpty())
        return QStringLiteral(
                   "En la carpeta de datos %1, %2 es %3, no el archivo en que el programa anota qué "
                   "equipo usa la base de datos del estudio: no se puede saber si otro equipo la "
                   "está usando. La base de datos la usa un solo equipo a la vez: dos a la vez la "
                   "dañarían.")
            .arg(native(folder), claim, holder.notAFile);
    const WorkstationHolder self = thisWorkstation(folder);
    const QString who = holder.computer.isEmpty() ? QStringLiteral("otro equipo")
                                                  : QStringLiteral("el equipo «%1»").arg(holder.computer);
    QString here;
    if (sameComputer(holder, self)) {
        here = QStringLiteral(", este mismo equipo por otro acceso a la carpeta compartida");
        if (!holder.folder.isEmpty() && holder.folder != self.folder)
            here += QStringLiteral(" (%1)").arg(native(holder.folder));
        if (holder.livesHere && holder.process > 0)
            here += QStringLiteral(" con el programa abierto (proceso %1)").arg(holder.process);
        here += QLatin1Char(',');
    }
    const QString user = holder.user.isEmpty() ? QString() : QStringLiteral(" (usuario %1)").arg(holder.user);
    const QString since =
        holder.since.isValid()
            ? QStringLiteral(" desde el %1").arg(holder.since.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
            : QString();
    const QString held =
        fileSystem.shared
            ? QStringLiteral(
                  "La carpeta de datos %1 está en un disco de red (%2) y la base de datos del estudio "
                  "la está usando %3%4%5%6.")
                  .arg(native(folder), fileSystem.name, who, here, user, since)
            : QStringLiteral(
                  "La base de datos del estudio de la carpeta de datos %1 la está usando %2%3%4%5.")
                  .arg(native(folder), who, here, user, since);
    return held +
           QStringLiteral(" La base de datos la usa un solo equipo a la vez, y por un solo acceso a su "
                          "carpeta: dos a la vez la dañarían. Cierre el programa allí y vuelva a "
                          "intentarlo.");
}

QString WorkstationClaim::letGoQuestion(const WorkstationHolder& holder) {
    if (!holder.notAFile.isEmpty())
        return QStringLiteral(
                   "Si ningún otro equipo tiene abierto el programa con esta carpeta, puede quitar %1 y "
                   "usar la carpeta en este equipo. Hágalo sólo si está seguro: si el programa sigue "
                   "abierto en otro equipo, la base de datos se dañará.\n\n"
                   "¿Liberar la carpeta para este equipo?")
            .arg(holder.notAFile);
    return QStringLiteral(
               "Si el programa ya no está abierto en %1 (el equipo se apagó o se cortó sin cerrar el "
               "programa), puede liberar la carpeta para usarla en este equipo. Hágalo sólo si está "
               "seguro: si el programa sigue abierto allí, la base de datos se dañará.\n\n"
               "¿Liberar la carpeta para este equipo?")
        .arg(holder.computer.isEmpty() ? QStringLiteral("el otro equipo")
                                       : QStringLiteral("el equipo «%1»").arg(holder.computer));
}

} // namespace data
