#include "FileWrites.h"
#include "FileSystems.h"
#include "SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

QMutex& guard() {
    static QMutex m;
    return m;
}

QStringList& databases() {
    static QStringList list;
    return list;
}

std::function<void(const QString&)>& watcher() {
    static std::function<void(const QString&)> w;
    return w;
}

// What the engine and the program make beside a database: its log, the log's shared memory, the
// journal of the rollback mode and the key builder's claim. Any other `<database>-…` name is the
// engine's too (a super-journal), and refused by its name alone.
const char* const kCompanions[] = {"", "-wal", "-shm", "-journal", "-claves"};

// The kinds of document the program writes: a document of these may stand anywhere in the data folder
// (a user may keep letters beside the firm's files); any other name there is the program's.
const char* const kDocumentSuffixes[] = {"txm", "docx", "doc", "xml", "rtf",
                                         "htm", "html", "txt", "pdf", "css"};
// The program's own files of the data folder whose names look like a document's.
const char* const kProgramsOwn[] = {"revision-fechas.txt"};

const QString kDocumentsFolder = QStringLiteral("Documentos");

bool identityOf(const QByteArray& path, Identity* id, struct stat* st = nullptr) {
    struct stat s {};
    if (::stat(path.constData(), &s) != 0) return false;
    *id = {s.st_dev, s.st_ino};
    if (st) *st = s;
    return true;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QStringList protectedList() {
    const QMutexLocker lock(&guard());
    return databases();
}

bool isDatabaseFile(const Identity& id) {
    for (const QString& db : protectedList())
        for (const QString& file : companionsOf(db)) {
            Identity other;
            if (identityOf(QFile::encodeName(file), &other) && other == id) return true;
        }
    return false;
}

// Whether the process's descriptor `fd` was opened to write (its flags in /proc/self/fdinfo).
bool opensToWrite(const char* fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/") + QLatin1String(fd));
    if (!info.open(QIODevice::ReadOnly)) return false;
    for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine())
        if (line.startsWith("flags:")) {
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            return ok && (flags & O_ACCMODE) != O_RDONLY;
        }
    return false;
}

// A file the process holds open to write into (the database and its log while a connection is open,
// the data layer's descriptor for the locks, whatever database of the process), from the system's
// list of the process's descriptors, each looked at through its link without opening anything.
bool isHeldOpen(const Identity& id) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    const int own = ::dirfd(fds);
    bool held = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        struct stat s {};
        if (::fstatat(own, entry->d_name, &s, 0) != 0 || !S_ISREG(s.st_mode)) continue;
        if (Identity{s.st_dev, s.st_ino} == id && opensToWrite(entry->d_name)) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

// Where a path lands: every symbolic link at its name followed, a link to nowhere too (the file a
// write would make is the link's target), and the folder taken as the system knows it.
struct Landing {
    QString folder; // without links
    QString name;
    QString given; // the path as given, when links led elsewhere
    int error = 0; // the system's, when the folder is not there or links go round
    [[nodiscard]] QString path() const {
        return folder == QLatin1String("/") ? folder + name : folder + u'/' + name;
    }
};

Landing landingOf(const QString& path, bool followLinks = true) {
    Landing l;
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int hops = 0;
    for (; followLinks; ++hops) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(p);
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) {
            l.error = ELOOP;
            l.given = path;
            return l;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n <= 0) {
            l.error = n < 0 ? errno : ENOENT;
            return l;
        }
        target.truncate(n);
        const QString to = QFile::decodeName(target);
        p = QDir::cleanPath(QDir::isAbsolutePath(to) ? to : QFileInfo(p).absolutePath() + u'/' + to);
    }
    if (hops > 0) l.given = path;
    const QFileInfo info(p);
    l.name = info.fileName();
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(info.absolutePath()).constData(), real)) {
        l.error = errno;
        return l;
    }
    l.folder = QFile::decodeName(real);
    return l;
}

bool sameName(const QString& a, const QString& b) {
    // A share of another system may know names without their case: the journal is the journal.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

enum class EngineName { None, Database, Beside };

// Whether `name` in `folder` (by device and inode, whatever spelling) is a protected database, or a
// name its engine may use beside it.
EngineName enginesName(const Identity& folder, const QString& name) {
    for (const QString& db : protectedList()) {
        const QFileInfo info(db);
        Identity own;
        if (!identityOf(QFile::encodeName(info.absolutePath()), &own) || !(own == folder)) continue;
        const QString base = info.fileName();
        if (sameName(name, base)) return EngineName::Database;
        if (name.size() > base.size() && name.at(base.size()) == u'-' &&
            sameName(name.left(base.size()), base))
            return EngineName::Beside;
    }
    return EngineName::None;
}

// Whether `folder` is a data folder or lies inside one; `inDocuments` when under its Documentos.
bool insideDataFolder(const QString& folder, bool* inDocuments) {
    QList<Identity> dataFolders;
    for (const QString& db : protectedList()) {
        Identity id;
        if (identityOf(QFile::encodeName(QFileInfo(db).absolutePath()), &id)) dataFolders << id;
    }
    if (dataFolders.isEmpty()) return false;
    QString below; // the folder right under the one looked at, on the way up
    QString p = folder;
    for (int depth = 0;; ++depth) {
        Identity id;
        if (identityOf(QFile::encodeName(p), &id) && dataFolders.contains(id)) {
            *inDocuments = depth > 0 && below == kDocumentsFolder;
            return true;
        }
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p || p.isEmpty()) return false;
        below = QFileInfo(p).fileName();
        p = parent;
    }
}

bool isDocumentName(const QString& name) {
    for (const char* own : kProgramsOwn)
        if (sameName(name, QLatin1String(own))) return false;
    const QString suffix = QFileInfo(name).suffix();
    for (const char* s : kDocumentSuffixes)
        if (sameName(suffix, QLatin1String(s))) return true;
    return false;
}

QString linkedTo(const Landing& l) {
    return l.given.isEmpty() ? QString()
                             : QStringLiteral(" (%1 es un enlace a ese archivo)").arg(shown(l.given));
}

QString firmFileRefusal(const Landing& l) {
    return QStringLiteral("%1 es un archivo de la base de datos del estudio%2: no se guarda nada sobre él. "
                          "Elija otro nombre u otra carpeta.")
        .arg(shown(l.path()), linkedTo(l));
}

QString enginesNameRefusal(const Landing& l) {
    return QStringLiteral("%1 es un nombre que la base de datos del estudio usa para sus propios archivos%2, "
                          "exista o no: no se guarda nada con ese nombre. Elija otro nombre u otra carpeta.")
        .arg(shown(l.path()), linkedTo(l));
}

QString systemText(int error) {
    return systemErrorText(error, QStringLiteral("la carpeta"));
}

// The check of a landing: empty when a write of that kind may land there.
QString refusalOf(const Landing& l, Kind kind) {
    if (l.error != 0) {
        if (l.error == ELOOP)
            return QStringLiteral("%1 es un enlace que no lleva a ningún archivo: no se guarda nada en él.")
                .arg(shown(l.given.isEmpty() ? l.path() : l.given));
        return QStringLiteral("No se puede guardar %1: %2.").arg(shown(l.path()), systemText(l.error));
    }
    if (l.name.isEmpty() || l.name == QLatin1String(".") || l.name == QLatin1String(".."))
        return QStringLiteral("%1 es una carpeta, no un archivo.").arg(shown(l.path()));
    Identity folder;
    if (!identityOf(QFile::encodeName(l.folder), &folder))
        return QStringLiteral("No se puede guardar en la carpeta %1: %2.")
            .arg(shown(l.folder), systemText(errno));
    switch (enginesName(folder, l.name)) {
    case EngineName::Database:
        return firmFileRefusal(l);
    case EngineName::Beside:
        return enginesNameRefusal(l);
    case EngineName::None:
        break;
    }
    // A new file never lands on one that stands at its name (it is linked in, never written over):
    // whatever stands there is a name taken, told by the caller, not a file to refuse.
    Identity file;
    struct stat st {};
    if (kind != Kind::NewFile && identityOf(QFile::encodeName(l.path()), &file, &st)) {
        if (isDatabaseFile(file)) return firmFileRefusal(l);
        if (isHeldOpen(file))
            return QStringLiteral(
                       "%1 está abierto por el programa mismo (es un archivo de sus datos)%2: no se "
                       "guarda nada sobre él.")
                .arg(shown(l.path()), linkedTo(l));
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("%1 es una carpeta, no un archivo.").arg(shown(l.path()));
        if (!S_ISREG(st.st_mode))
            return QStringLiteral(
                       "%1 no es un archivo común (es un dispositivo, una tubería o un enchufe del "
                       "sistema): no se guarda nada en él.")
                .arg(shown(l.path()));
    }
    if (kind == Kind::Document) {
        bool inDocuments = false;
        if (insideDataFolder(l.folder, &inDocuments) && !inDocuments && !isDocumentName(l.name))
            return QStringLiteral(
                       "%1 queda entre los archivos propios del programa, en su carpeta de datos%2, "
                       "y no es el nombre de un documento: no se guarda ahí. Guárdelo en la carpeta "
                       "%3, con el nombre de un documento, o fuera de la carpeta de datos.")
                .arg(shown(l.path()), linkedTo(l), kDocumentsFolder);
    }
    return {};
}

} // namespace

void protectDatabase(const QString& databasePath) {
    const QString absolute = QFileInfo(databasePath).absoluteFilePath();
    const QMutexLocker lock(&guard());
    if (!databases().contains(absolute)) databases().append(absolute);
}

QStringList protectedDatabases() {
    return protectedList();
}

QStringList companionsOf(const QString& databasePath) {
    QStringList files;
    for (const char* companion : kCompanions)
        files << databasePath + QLatin1String(companion);
    return files;
}

bool isDatabaseFile(const QString& path) {
    Identity id;
    return !path.isEmpty() && identityOf(QFile::encodeName(path), &id) && isDatabaseFile(id);
}

bool isFirmFile(const QString& path) {
    Identity id;
    if (path.isEmpty() || !identityOf(QFile::encodeName(path), &id)) return false;
    return isDatabaseFile(id) || isHeldOpen(id);
}

QString refusal(const QString& path, Kind kind) {
    if (path.isEmpty()) return QStringLiteral("No se indicó ningún archivo.");
    return refusalOf(landingOf(path), kind);
}

QString refusalOfAnyWrite(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("No se indicó ningún archivo.");
    return refusalOf(landingOf(path), Kind::ProgramFile);
}

void watchWrites(std::function<void(const QString&)> watch) {
    const QMutexLocker lock(&guard());
    watcher() = std::move(watch);
}

struct Writing::Impl {
    QString path;
    Kind kind;
    Landing landing;
    int folderFd = -1;
    int fd = -1;
    QString tempName; // a named file beside, where the folder makes no unnamed one
    bool inPlace = false;
    bool isRefused = false;
    bool taken = false;
    bool insideData = false;
    bool userOnly = false;
    bool remakable = false;
    bool waitedForDisk = true;
    QString error;
    int systemError = 0;
    std::unique_ptr<QFile> device;

    ~Impl() { drop(); }

    void drop() {
        device.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!tempName.isEmpty()) (void)::unlinkat(folderFd, QFile::encodeName(tempName).constData(), 0);
        tempName.clear();
        if (folderFd >= 0) ::close(folderFd);
        folderFd = -1;
    }

    bool fail(const QString& why, bool byRule = false) {
        error = why;
        isRefused = byRule;
        drop();
        return false;
    }

    QString cannotWrite(int system) {
        systemError = system;
        return QStringLiteral("No se puede guardar el archivo \"%1\": %2.")
            .arg(shown(landing.path()), systemText(system));
    }

    // A file of a name no entry of the folder has, made new (never through a link).
    int makeNamed() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = QStringLiteral(".%1.%2.tmp")
                                     .arg(landing.name.left(64))
                                     .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
            const int made = ::openat(folderFd, QFile::encodeName(name).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (made >= 0) {
                tempName = name;
                return made;
            }
            if (errno != EEXIST) return -1;
        }
        errno = EEXIST;
        return -1;
    }
};

Writing::Writing(const QString& path, Kind kind) : d(std::make_unique<Impl>()) {
    d->path = path;
    d->kind = kind;
}

Writing::~Writing() = default;

bool Writing::open() {
    d->drop();
    d->error.clear();
    d->isRefused = d->taken = d->inPlace = false;
    d->systemError = 0;
    if (d->path.isEmpty()) return d->fail(QStringLiteral("No se indicó ningún archivo."), true);
    // A new file takes the name itself: a link at it is a name taken, never followed.
    d->landing = landingOf(d->path, d->kind != Kind::NewFile);
    if (const QString why = refusalOf(d->landing, d->kind); !why.isEmpty())
        return d->fail(why, d->landing.error == 0);
    bool inDocuments = false;
    d->insideData = insideDataFolder(d->landing.folder, &inDocuments);
    // The folder is held from here on: the file is made in it and named in it, whatever is done to
    // the path meanwhile.
    d->folderFd =
        ::open(QFile::encodeName(d->landing.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folderFd < 0) return d->fail(d->cannotWrite(errno));
    struct stat held {};
    Identity checked;
    if (::fstat(d->folderFd, &held) != 0 || !identityOf(QFile::encodeName(d->landing.folder), &checked) ||
        !(checked == Identity{held.st_dev, held.st_ino}))
        return d->fail(d->cannotWrite(errno != 0 ? errno : EAGAIN));
    if (d->kind == Kind::NewFile) {
        struct stat st {};
        if (::fstatat(d->folderFd, QFile::encodeName(d->landing.name).constData(), &st,
                      AT_SYMLINK_NOFOLLOW) == 0) {
            d->taken = true;
            return d->fail(d->cannotWrite(EEXIST));
        }
    }
#ifdef O_TMPFILE
    d->fd = ::openat(d->folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (d->fd < 0) d->fd = d->makeNamed();
    if (d->fd < 0 && (errno == EACCES || errno == EPERM) && d->kind != Kind::NewFile) {
        // A file the user may write in a folder that takes no new file is written in place, once it
        // is known to be no file of the firm's (the check above, again on what was opened).
        d->fd = ::openat(d->folderFd, QFile::encodeName(d->landing.name).constData(),
                         O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (d->fd >= 0 && (::fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                           isDatabaseFile(Identity{st.st_dev, st.st_ino})))
            return d->fail(firmFileRefusal(d->landing), true);
        if (d->fd >= 0 && ::ftruncate(d->fd, 0) != 0) return d->fail(d->cannotWrite(errno));
        d->inPlace = d->fd >= 0;
    }
    if (d->fd < 0) return d->fail(d->cannotWrite(errno));
    d->device = std::make_unique<QFile>();
    if (!d->device->open(d->fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return d->fail(d->cannotWrite(EIO));
    return true;
}

QIODevice* Writing::device() const {
    return d->device.get();
}

QString Writing::pendingName() const {
    if (d->fd < 0) return {};
    if (!d->tempName.isEmpty()) return d->landing.folder + u'/' + d->tempName;
    if (d->inPlace) return d->landing.path();
    return QStringLiteral("/proc/self/fd/%1").arg(d->fd);
}

void Writing::setFileName(const QString& fileName) {
    d->landing.name = fileName;
    d->taken = false;
}

void Writing::makeUserOnly() {
    d->userOnly = true;
}

void Writing::makeRemakable() {
    d->remakable = true;
}

bool Writing::waitedForDisk() const {
    return d->waitedForDisk;
}

bool Writing::commit() {
    if (d->fd < 0) return d->fail(d->error.isEmpty() ? d->cannotWrite(EBADF) : d->error);
    errno = 0;
    if (d->device && !d->device->flush()) return d->fail(d->cannotWrite(errno != 0 ? errno : EIO));
    d->device.reset();
    const QByteArray name = QFile::encodeName(d->landing.name);
    if (d->inPlace) {
        if (::fsync(d->fd) != 0) return d->fail(d->cannotWrite(errno));
    } else {
        // The file takes its name in the folder that was checked, and only while that folder is still
        // where the name says: a folder moved away meanwhile would hide the file from the user.
        struct stat held {};
        Identity there;
        if (::fstat(d->folderFd, &held) != 0 || !identityOf(QFile::encodeName(d->landing.folder), &there) ||
            !(there == Identity{held.st_dev, held.st_ino}))
            return d->fail(d->cannotWrite(ENOENT));
        // A new name is checked again (the first was taken); the permissions of the file replaced
        // stay, and a new file of the data folder is the user's alone.
        if (d->kind == Kind::NewFile) {
            if (const QString why = refusalOf(d->landing, d->kind); !why.isEmpty()) return d->fail(why, true);
        }
        struct stat old {};
        const bool replaces = ::fstatat(d->folderFd, name.constData(), &old, 0) == 0;
        if (replaces && S_ISREG(old.st_mode))
            (void)::fchmod(d->fd, old.st_mode & 07777);
        else if (d->insideData || d->userOnly)
            (void)::fchmod(d->fd, 0600);
        d->waitedForDisk = !d->remakable || replaces || fileSystemOfOpen(d->folderFd).shared;
        if (d->waitedForDisk && ::fsync(d->fd) != 0) return d->fail(d->cannotWrite(errno));
        if (d->tempName.isEmpty()) {
            // The unnamed file takes a name of its own beside, then the final one.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(d->fd);
            if (d->kind == Kind::NewFile) {
                if (::linkat(AT_FDCWD, self.constData(), d->folderFd, name.constData(), AT_SYMLINK_FOLLOW) !=
                    0) {
                    const int error = errno;
                    d->taken = error == EEXIST;
                    if (d->taken) {
                        d->error = d->cannotWrite(error);
                        return false; // the file stays written, for another name
                    }
                    return d->fail(d->cannotWrite(error));
                }
            } else {
                for (int attempt = 0; attempt < 100 && d->tempName.isEmpty(); ++attempt) {
                    const QString temp =
                        QStringLiteral(".%1.%2.tmp")
                            .arg(d->landing.name.left(64))
                            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
                    if (::linkat(AT_FDCWD, self.constData(), d->folderFd, QFile::encodeName(temp).constData(),
                                 AT_SYMLINK_FOLLOW) == 0)
                        d->tempName = temp;
                    else if (errno != EEXIST)
                        return d->fail(d->cannotWrite(errno));
                }
                if (d->tempName.isEmpty()) return d->fail(d->cannotWrite(EEXIST));
            }
        }
        if (!d->tempName.isEmpty()) {
            const QByteArray temp = QFile::encodeName(d->tempName);
            if (d->kind == Kind::NewFile) {
                if (::linkat(d->folderFd, temp.constData(), d->folderFd, name.constData(), 0) != 0) {
                    const int error = errno;
                    d->taken = error == EEXIST;
                    if (d->taken) {
                        d->error = d->cannotWrite(error);
                        return false;
                    }
                    return d->fail(d->cannotWrite(error));
                }
                (void)::unlinkat(d->folderFd, temp.constData(), 0);
            } else if (::renameat(d->folderFd, temp.constData(), d->folderFd, name.constData()) != 0) {
                return d->fail(d->cannotWrite(errno));
            }
            d->tempName.clear();
        }
        if (d->waitedForDisk) (void)::fsync(d->folderFd);
    }
    const QString written = d->landing.path();
    d->drop();
    std::function<void(const QString&)> watch;
    {
        const QMutexLocker lock(&guard());
        watch = watcher();
    }
    if (watch) watch(written);
    return true;
}

void Writing::cancel() {
    d->drop();
}

bool Writing::refused() const {
    return d->isRefused;
}

bool Writing::nameTaken() const {
    return d->taken;
}

int Writing::systemError() const {
    return d->systemError;
}

QString Writing::errorString() const {
    return d->error;
}

QString Writing::finalPath() const {
    return d->landing.path();
}

bool write(const QString& path, const QByteArray& bytes, Kind kind, QString* error, bool userOnly) {
    Writing w(path, kind);
    if (userOnly) w.makeUserOnly();
    const auto failed = [&](const QString& why) {
        if (error) *error = why;
        errno = w.systemError() != 0 ? w.systemError() : EACCES;
        return false;
    };
    if (!w.open()) return failed(w.errorString());
    errno = 0;
    if (w.device()->write(bytes) != bytes.size()) {
        const int system = errno != 0 ? errno : EIO;
        const QString why = QStringLiteral("No se puede guardar el archivo \"%1\": %2.")
                                .arg(shown(w.finalPath()), systemText(system));
        w.cancel();
        if (error) *error = why;
        errno = system;
        return false;
    }
    if (!w.commit()) return failed(w.errorString());
    return true;
}

} // namespace files
