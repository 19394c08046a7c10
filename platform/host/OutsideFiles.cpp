#include "OutsideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace host {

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

const char* const kCompanions[] = {"", "-wal", "-shm", "-journal"};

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

// One of the protected database files, by device and inode as they stand now: the log and the
// shared memory are made again, under new inodes, as copies come and go.
bool isDatabaseFile(const Identity& id) {
    QStringList files;
    {
        const QMutexLocker lock(&guard());
        files = databases();
    }
    for (const QString& db : files)
        for (const char* companion : kCompanions) {
            Identity other;
            if (identityOf(QFile::encodeName(db + QLatin1String(companion)), &other) && other == id)
                return true;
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
// SQLite's descriptor for its locks, whatever database of the process), from the system's list of
// the process's descriptors, each looked at through its link without opening anything. A file merely
// read by some part of the program (a document another window keeps open) is no data of the program.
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

QString firmFileRefusal(const QString& path) {
    return QStringLiteral("%1 es un archivo de la base de datos del estudio: el programa no lo abre "
                          "como documento ni como imagen, porque abrirlo pondría en riesgo los datos "
                          "guardados.")
        .arg(shown(path));
}

} // namespace

void OutsideFiles::protectDatabase(const QString& databasePath) {
    const QString absolute = QFileInfo(databasePath).absoluteFilePath();
    const QMutexLocker lock(&guard());
    if (!databases().contains(absolute)) databases().append(absolute);
}

QStringList OutsideFiles::protectedFiles() {
    const QMutexLocker lock(&guard());
    QStringList files;
    for (const QString& db : databases())
        for (const char* companion : kCompanions)
            files << db + QLatin1String(companion);
    return files;
}

bool OutsideFiles::isFirmFile(const QString& path) {
    Identity id;
    if (path.isEmpty() || !identityOf(QFile::encodeName(path), &id)) return false;
    return isDatabaseFile(id) || isHeldOpen(id);
}

QString OutsideFiles::refusal(const QString& path) {
    if (path.isEmpty()) return {};
    Identity id;
    struct stat st {};
    if (!identityOf(QFile::encodeName(path), &id, &st)) return {}; // the reader tells what is missing
    if (isDatabaseFile(id)) return firmFileRefusal(path);
    if (isHeldOpen(id))
        return QStringLiteral("%1 está abierto por el programa mismo (es un archivo de sus datos): no se "
                              "abre como documento ni como imagen.")
            .arg(shown(path));
    if (S_ISDIR(st.st_mode)) return QStringLiteral("%1 es una carpeta, no un archivo.").arg(shown(path));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 no es un archivo que se pueda leer: es un dispositivo, una tubería o un "
                              "enchufe del sistema.")
            .arg(shown(path));
    return {};
}

QString OutsideFiles::tooLarge(const QString& path, qint64 size, qint64 maxBytes) {
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    const auto megabytes = [&](qint64 bytes) {
        return spanish.toString(double(bytes) / (1024.0 * 1024.0), 'f', bytes < (qint64(10) << 20) ? 1 : 0);
    };
    return QStringLiteral("%1 es demasiado grande para abrirse aquí: tiene %2 MB y lo más que se lee "
                          "son %3 MB.")
        .arg(shown(path), megabytes(size), megabytes(maxBytes));
}

namespace {

OutsideRead readAtMost(const QString& path, qint64 maxBytes, bool wholeOnly) {
    OutsideRead r;
    if (path.isEmpty()) {
        r.refusal = QStringLiteral("no se indicó ningún archivo");
        return r;
    }
    if (r.refusal = OutsideFiles::refusal(path); !r.ok()) {
        r.refused = true;
        return r;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        r.refusal = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    if (wholeOnly && st.st_size > maxBytes) {
        r.refusal = OutsideFiles::tooLarge(path, st.st_size, maxBytes);
        r.refused = true;
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        r.refusal = file.errorString();
        return r;
    }
    // A file that grew since it was looked at is read no further than a byte past what is taken.
    r.bytes = file.read(wholeOnly ? maxBytes + 1 : maxBytes);
    if (wholeOnly && r.bytes.size() > maxBytes) {
        r.refusal = OutsideFiles::tooLarge(path, file.size(), maxBytes);
        r.refused = true;
        r.bytes.clear();
    }
    return r;
}

} // namespace

OutsideRead OutsideFiles::read(const QString& path, qint64 maxBytes) {
    return readAtMost(path, maxBytes, true);
}

OutsideRead OutsideFiles::head(const QString& path, qint64 bytes) {
    return readAtMost(path, bytes, false);
}

} // namespace host
