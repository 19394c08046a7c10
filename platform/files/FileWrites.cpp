#include "FileWrites.h"
#include "FileSystems.h"
#include "SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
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

// The names the engine gives the files it makes beside any database, whichever program uses it: its
// log, the log's shared memory, its rollback journal (and the key builder's claim, the program's
// own); a super-journal is `<database>-mj` and a number.
const char* const kBesideAnyDatabase[] = {"-wal", "-shm", "-journal", "-claves"};
const QLatin1String kSuperJournal("-mj");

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

// What a file is by its first bytes, whatever its name and however it is reached (a second mount of
// the folder gives the firm's files another device, a share another inode): the engine's header of a
// database, of its log, of its rollback journal.
enum class EngineContent { None, Database, Log, Journal };

struct ContentSeen {
    EngineContent is = EngineContent::None;
    quint32 mark = 0; // a database's application id
};

std::atomic<quint32>& firmsMark() {
    static std::atomic<quint32> mark{0};
    return mark;
}

// Only a regular file is opened (a pipe or a device is no database, and opening one may wait or do
// something); nothing is written. The firm's own files, which the process holds locks on, are told
// by their identity before this is asked (isDatabaseFile()), so none of them is opened here.
ContentSeen contentOf(const QByteArray& path) {
    ContentSeen seen;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return seen;
    if (const Identity id{st.st_dev, st.st_ino}; isDatabaseFile(id) || isHeldOpen(id)) {
        seen.is = EngineContent::Database;
        seen.mark = firmsMark();
        return seen;
    }
    if (st.st_size < 4) return seen;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return seen;
    unsigned char head[72] = {};
    struct stat opened {};
    const ssize_t n =
        ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    static const unsigned char kDatabase[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    static const unsigned char kJournal[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (n >= 16 && std::memcmp(head, kDatabase, sizeof kDatabase) == 0) {
        seen.is = EngineContent::Database;
        if (n >= 72) seen.mark = qFromBigEndian<quint32>(head + 68);
    } else if (n >= 4 && (qFromBigEndian<quint32>(head) & ~quint32(1)) == 0x377f0682) {
        seen.is = EngineContent::Log;
    } else if (n >= 8 && std::memcmp(head, kJournal, sizeof kJournal) == 0) {
        seen.is = EngineContent::Journal;
    }
    return seen;
}

bool isFirmsMark(const ContentSeen& seen) {
    return seen.is == EngineContent::Database && seen.mark != 0 && seen.mark == firmsMark();
}

// The database beside which `name` in `folder` is a name of its engine's, found by its content at
// that name: `<database>-wal`, `-shm`, `-journal`, `-claves`, `-mj…` beside any database, spelt as
// given or in any letter case (a share of another system knows names without their case); any
// `<database>-…` beside one that carries the firm's mark, as beside the firm's own. Nothing when
// there is none.
ContentSeen databaseBeside(const QString& folder, const QString& name, QString* database) {
    std::optional<QStringList> entries;
    for (qsizetype dash = name.indexOf(u'-', 1); dash > 0; dash = name.indexOf(u'-', dash + 1)) {
        const QString base = name.left(dash);
        const QString rest = name.mid(dash);
        bool enginesOwn = rest.startsWith(kSuperJournal, Qt::CaseInsensitive);
        for (const char* suffix : kBesideAnyDatabase)
            enginesOwn = enginesOwn || rest.compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
        QStringList spellings{base};
        // Other spellings only of the engine's own names (a folder of letters is listed only then).
        if (enginesOwn) {
            if (!entries) entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& entry : *entries)
                if (entry != base && entry.compare(base, Qt::CaseInsensitive) == 0) spellings << entry;
        }
        for (const QString& spelt : spellings) {
            const ContentSeen seen = contentOf(QFile::encodeName(folder + u'/' + spelt));
            if (seen.is == EngineContent::Database && (enginesOwn || isFirmsMark(seen))) {
                *database = folder + u'/' + spelt;
                return seen;
            }
        }
    }
    return {};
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
// A folder reached by another mount has another device: it is a data folder too when it holds, at
// the name of a protected database, a database that carries the firm's mark.
bool insideDataFolder(const QString& folder, bool* inDocuments) {
    QList<Identity> dataFolders;
    QStringList databaseNames;
    for (const QString& db : protectedList()) {
        Identity id;
        if (identityOf(QFile::encodeName(QFileInfo(db).absolutePath()), &id)) dataFolders << id;
        if (!databaseNames.contains(QFileInfo(db).fileName())) databaseNames << QFileInfo(db).fileName();
    }
    if (dataFolders.isEmpty()) return false;
    const auto holdsTheFirmsDatabase = [&databaseNames](const QString& p) {
        for (const QString& name : databaseNames)
            if (isFirmsMark(contentOf(QFile::encodeName(p + u'/' + name)))) return true;
        return false;
    };
    QString below; // the folder right under the one looked at, on the way up
    QString p = folder;
    for (int depth = 0;; ++depth) {
        Identity id;
        if ((identityOf(QFile::encodeName(p), &id) && dataFolders.contains(id)) || holdsTheFirmsDatabase(p)) {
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

// A database found by its content, or a file of its engine's: the firm's (by the mark its database
// carries) in the words the firm's own files are refused in.
QString databaseRefusal(const Landing& l, const ContentSeen& seen) {
    if (isFirmsMark(seen)) return firmFileRefusal(l);
    if (seen.is == EngineContent::Database)
        return QStringLiteral("%1 es una base de datos%2: no se guarda nada sobre ella. Elija otro nombre "
                              "u otra carpeta.")
            .arg(shown(l.path()), linkedTo(l));
    return QStringLiteral("%1 es un archivo que el motor de una base de datos escribe junto a ella (su "
                          "registro de cambios)%2: no se guarda nada sobre él. Elija otro nombre u otra "
                          "carpeta.")
        .arg(shown(l.path()), linkedTo(l));
}

QString besideDatabaseRefusal(const Landing& l, const ContentSeen& database, const QString& databasePath) {
    if (isFirmsMark(database)) return enginesNameRefusal(l);
    return QStringLiteral("%1 es un nombre que el motor de la base de datos %3 usa para sus propios "
                          "archivos%2, exista o no: no se guarda nada con ese nombre. Elija otro nombre u "
                          "otra carpeta.")
        .arg(shown(l.path()), linkedTo(l), shown(databasePath));
}

// Whether a write at a name inside a data folder was led by links out of every data folder.
bool ledOutOfTheDataFolder(const Landing& l) {
    if (l.given.isEmpty()) return false;
    char real[PATH_MAX];
    const QByteArray givenFolder =
        QFile::encodeName(QFileInfo(QDir::cleanPath(QFileInfo(l.given).absoluteFilePath())).absolutePath());
    if (!::realpath(givenFolder.constData(), real)) return false;
    bool inDocuments = false;
    return insideDataFolder(QFile::decodeName(real), &inDocuments) &&
           !insideDataFolder(l.folder, &inDocuments);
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
    // However the folder is reached (a second mount, a share), the engine's names beside a database.
    QString besideOf;
    if (const ContentSeen beside = databaseBeside(l.folder, l.name, &besideOf);
        beside.is == EngineContent::Database)
        return besideDatabaseRefusal(l, beside, besideOf);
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
        // What the file is, however it is reached: a database, its log, its journal.
        if (const ContentSeen seen = contentOf(QFile::encodeName(l.path())); seen.is != EngineContent::None)
            return databaseRefusal(l, seen);
    }
    // The program's own files of the data folder stay in it: a link there leads no write out.
    if (kind == Kind::ProgramFile && ledOutOfTheDataFolder(l))
        return QStringLiteral("%1 es un enlace a %2, fuera de la carpeta de datos: un archivo propio del "
                              "programa no se escribe fuera de ella. Ponga en la carpeta de datos el "
                              "archivo mismo en lugar del enlace.")
            .arg(shown(l.given), shown(l.path()));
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

// The door's temporary file of `name` (the file is written under it where the folder makes no
// unnamed file, and named by it for a moment before its rename where it does).
QString temporaryName(const QString& name) {
    return QStringLiteral(".%1.%2.tmp")
        .arg(name.left(64))
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

const QRegularExpression& temporaryPattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\.(.*)\\.[0-9a-f]{8}\\.tmp$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// A write holds its temporary file locked from its making to its rename, so that another write or
// start takes for left over only what no living write holds (the lock is the open file's own, and
// goes with the process however it ends).
bool lockAsBeingWritten(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// How long a temporary file stands before it is taken for left over where the system takes no lock
// of the kind above (an old kernel, a share without locks).
constexpr qint64 kLeftOverUnlockedSeconds = 3600;

void removeLeftTemporariesAt(int folderFd, const QString& onlyOf) {
    DIR* listing = ::fdopendir(::dup(folderFd));
    if (!listing) return;
    QList<QByteArray> left;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.') continue;
        const QRegularExpressionMatch m = temporaryPattern().match(QFile::decodeName(entry->d_name));
        if (!m.hasMatch() || (!onlyOf.isEmpty() && m.captured(1) != onlyOf.left(64))) continue;
        left << QByteArray(entry->d_name);
    }
    ::closedir(listing);
    for (const QByteArray& name : left) {
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        bool abandoned = false;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)) {
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
                abandoned = true;
            else if (errno == EINVAL || errno == ENOLCK || errno == ENOSYS)
                abandoned = ::time(nullptr) - held.st_mtime > kLeftOverUnlockedSeconds;
        }
        // Still the file looked at (no write made another at that name meanwhile).
        if (abandoned && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            (void)::unlinkat(folderFd, name.constData(), 0);
        ::close(fd);
    }
}

// The mode a new file takes by the process's umask (the system's record of it, which reading it does
// not change for other threads as umask(2) would).
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok) return mode_t(0666 & ~mask);
            }
    return 0644;
}

} // namespace

void removeLeftTemporaries(const QString& folder, const QString& name) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeLeftTemporariesAt(fd, name);
    ::close(fd);
}

void knowTheFirmsMark(quint32 applicationId) {
    firmsMark() = applicationId;
}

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
    bool namedFromTheStart = false; // written under a temporary name (made for the user alone)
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

    // A file of a name no entry of the folder has, made new (never through a link), for the user
    // alone while it is written: it takes its final permissions as it is named.
    int makeNamed() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = temporaryName(landing.name);
            const QByteArray encoded = QFile::encodeName(name);
            const int made = ::openat(folderFd, encoded.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (made < 0) {
                if (errno != EEXIST) return -1;
                continue;
            }
            (void)lockAsBeingWritten(made);
            // Taken for left over by another write before it was locked: made again.
            struct stat own {};
            struct stat named {};
            if (::fstat(made, &own) == 0 &&
                ::fstatat(folderFd, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
                tempName = name;
                namedFromTheStart = true;
                return made;
            }
            ::close(made);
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
    // What writes killed before their rename left of this file goes.
    removeLeftTemporariesAt(d->folderFd, d->landing.name);
    d->namedFromTheStart = false;
#ifdef O_TMPFILE
    d->fd = ::openat(d->folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (d->fd >= 0) (void)lockAsBeingWritten(d->fd);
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
        else if (d->namedFromTheStart)
            (void)::fchmod(d->fd, newFileMode());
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
                    const QString temp = temporaryName(d->landing.name);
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
