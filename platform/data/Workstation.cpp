#include "Workstation.h"

#include "SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

namespace {

constexpr qint64 kMostBytes = 4096;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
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

QString userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

WorkstationHolder thisWorkstation(const QString& folder) {
    WorkstationHolder w;
    w.computer = QSysInfo::machineHostName();
    w.user = userName();
    w.since = QDateTime::currentDateTime();
    w.machine = machineId();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        w.mount = QString::number(quint64(st.st_dev));
    w.process = ::getpid();
    return w;
}

bool sameWorkstation(const WorkstationHolder& a, const WorkstationHolder& b) {
    return a.machine == b.machine && a.computer == b.computer && a.mount == b.mount;
}

QByteArray textOf(const WorkstationHolder& w) {
    return QStringLiteral(
               "; El estudio lo está usando este equipo: en un disco de red la base de datos la usa "
               "un solo equipo a la vez.\n"
               "equipo=%1\nusuario=%2\ninicio=%3\nmaquina=%4\ndisco=%5\nproceso=%6\n")
        .arg(w.computer, w.user, w.since.toString(Qt::ISODate), w.machine, w.mount)
        .arg(w.process)
        .toUtf8();
}

WorkstationHolder holderOf(const QByteArray& text) {
    WorkstationHolder w;
    for (const QByteArray& raw : text.split('\n')) {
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
    }
    return w;
}

// An open-file-description lock of the whole file, taken or changed without waiting.
bool lockAs(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool stillNamed(int fd, const QString& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool writeWhole(int fd, const QByteArray& bytes) {
    if (::ftruncate(fd, 0) != 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

QByteArray readWhole(int fd) {
    QByteArray bytes(kMostBytes, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

} // namespace

WorkstationClaim::~WorkstationClaim() {
    release();
}

WorkstationClaim::Outcome WorkstationClaim::take(const QString& folder, const FolderFileSystem& fileSystem) {
    release();
    message_.clear();
    path_ = QDir(folder).filePath(fileName());
    const QByteArray name = QFile::encodeName(path_);
    const WorkstationHolder self = thisWorkstation(folder);
    const QString cannot = QStringLiteral("No se pudo tomar la carpeta de datos %1 para este equipo: %2.");
    for (int round = 0; round < 8; ++round) {
        // The first of its workstation makes the file; making a file that exists fails on every share.
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)::fchmod(fd, 0600);
            (void)lockAs(fd, F_RDLCK);
            if (!writeWhole(fd, textOf(self))) {
                const int error = errno;
                ::close(fd);
                (void)::unlink(name.constData());
                message_ =
                    cannot.arg(native(folder), systemErrorText(error, QStringLiteral("la carpeta de datos")));
                return Outcome::Failed;
            }
            fd_ = fd;
            holder_ = self;
            return Outcome::Taken;
        }
        if (errno != EEXIST) {
            message_ =
                cannot.arg(native(folder), systemErrorText(errno, QStringLiteral("la carpeta de datos")));
            return Outcome::Failed;
        }
        fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) continue; // its last holder let go meanwhile
            message_ =
                cannot.arg(native(folder),
                           errno == ELOOP ? QStringLiteral("%1 es un enlace").arg(fileName())
                                          : systemErrorText(errno, QStringLiteral("la carpeta de datos")));
            return Outcome::Failed;
        }
        const WorkstationHolder holder = holderOf(readWhole(fd));
        if (sameWorkstation(holder, self) && lockAs(fd, F_RDLCK)) {
            // Nobody else of this workstation holds the file: its holder ended without letting go.
            if (lockAs(fd, F_WRLCK)) {
                if (!stillNamed(fd, path_)) {
                    ::close(fd);
                    continue;
                }
                if (!writeWhole(fd, textOf(self)) || !lockAs(fd, F_RDLCK)) {
                    ::close(fd);
                    message_ = cannot.arg(native(folder),
                                          systemErrorText(errno, QStringLiteral("la carpeta de datos")));
                    return Outcome::Failed;
                }
                holder_ = self;
            } else {
                holder_ = holder;
            }
            if (!stillNamed(fd, path_)) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            return Outcome::Taken;
        }
        ::close(fd);
        holder_ = holder;
        message_ = heldText(folder, fileSystem, holder);
        return Outcome::HeldElsewhere;
    }
    message_ = cannot.arg(native(folder), QStringLiteral("otro programa la toma y la deja una y otra vez"));
    return Outcome::Failed;
}

WorkstationClaim::Outcome WorkstationClaim::letGoAndTake(const QString& folder,
                                                         const FolderFileSystem& fileSystem) {
    release();
    const QString path = QDir(folder).filePath(fileName());
    // Only the holder the user was told of is let go of: one that came meanwhile is told again.
    QFile f(path);
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() && f.open(QIODevice::ReadOnly)) {
        const WorkstationHolder now = holderOf(f.read(kMostBytes));
        f.close();
        if (now.machine == holder_.machine && now.computer == holder_.computer &&
            now.since == holder_.since && now.process == holder_.process)
            (void)::unlink(QFile::encodeName(path).constData());
    }
    return take(folder, fileSystem);
}

void WorkstationClaim::release() {
    if (fd_ < 0) return;
    // The last copy of the workstation takes the lock whole, and removes the file.
    if (lockAs(fd_, F_WRLCK) && stillNamed(fd_, path_)) (void)::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

QString WorkstationClaim::heldText(const QString& folder, const FolderFileSystem& fileSystem,
                                   const WorkstationHolder& holder) {
    const WorkstationHolder self = thisWorkstation(folder);
    const QString who = holder.computer.isEmpty() ? QStringLiteral("otro equipo")
                                                  : QStringLiteral("el equipo «%1»").arg(holder.computer);
    const QString user = holder.user.isEmpty() ? QString() : QStringLiteral(" (usuario %1)").arg(holder.user);
    const QString since =
        holder.since.isValid()
            ? QStringLiteral(" desde el %1").arg(holder.since.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
            : QString();
    const QString here = holder.machine == self.machine && holder.computer == self.computer
                             ? QStringLiteral(", este mismo equipo por otro acceso a la carpeta compartida,")
                             : QString();
    return QStringLiteral(
               "La carpeta de datos %1 está en un disco de red (%2) y la base de datos del estudio la "
               "está usando %3%4%5%6. En un disco de red la base de datos la usa un solo equipo a "
               "la vez: dos equipos a la vez la dañarían. Cierre el programa en ese equipo y vuelva "
               "a intentarlo.")
        .arg(native(folder), fileSystem.name, who, here, user, since);
}

QString WorkstationClaim::letGoQuestion(const WorkstationHolder& holder) {
    return QStringLiteral(
               "Si el programa ya no está abierto en %1 (el equipo se apagó o se cortó sin cerrar el "
               "programa), puede liberar la carpeta para usarla en este equipo. Hágalo sólo si está "
               "seguro: si el programa sigue abierto allí, la base de datos se dañará.\n\n"
               "¿Liberar la carpeta para este equipo?")
        .arg(holder.computer.isEmpty() ? QStringLiteral("el otro equipo")
                                       : QStringLiteral("el equipo «%1»").arg(holder.computer));
}

} // namespace data
