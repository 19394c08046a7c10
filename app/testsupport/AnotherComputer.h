#pragma once
// A process of the tests made another computer on the firm's share, as far as the program can tell:
// a machine id of its own (and a computer's name of its own, when one is given), in namespaces of its
// own. The namespaces can only be had while the process has one thread: call it first thing in
// main(), before any library starts one. Another computer's process of the program is then started
// by exec, which keeps them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace anothercomputer {

namespace detail {
inline bool writeTo(const char* file, const QByteArray& bytes) {
    QFile f(QString::fromLatin1(file));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
inline QString systemSaid() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace detail

// Empty when done; else why this process could not become another computer (no right to namespaces
// of its own here). `name` empty: the computer's name stays, and only the machine id tells the two
// apart (a display's keys, kept by the computer's name, stay good). `scratch`: a folder where the
// machine id's file is made.
inline QString become(const QByteArray& name, const QString& scratch) {
    using detail::systemSaid;
    if (::unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0) {
        // Without the right to: in a namespace of users of its own, as the same user.
        const QByteArray uid = QByteArray::number(::getuid()), gid = QByteArray::number(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWUTS | CLONE_NEWNS) != 0)
            return QStringLiteral("no namespaces of its own (%1)").arg(systemSaid());
        if (!detail::writeTo("/proc/self/setgroups", "deny") ||
            !detail::writeTo("/proc/self/uid_map", uid + ' ' + uid + " 1") ||
            !detail::writeTo("/proc/self/gid_map", gid + ' ' + gid + " 1"))
            return QStringLiteral("its users could not be mapped");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("its mounts could not be its own (%1)").arg(systemSaid());
    if (!name.isEmpty() && ::sethostname(name.constData(), size_t(name.size())) != 0)
        return QStringLiteral("no name of its own (%1)").arg(systemSaid());
    const QString id = QDir(scratch).filePath(QStringLiteral("machine-id-%1").arg(::getpid()));
    {
        QFile f(id);
        if (!f.open(QIODevice::WriteOnly) || f.write("0f1e2d3c4b5a69788796a5b4c3d2e1f0\n") <= 0)
            return QStringLiteral("no machine id of its own");
    }
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (QFileInfo::exists(QString::fromLatin1(file)) &&
            ::mount(QFile::encodeName(id).constData(), file, nullptr, MS_BIND, nullptr) != 0)
            return QStringLiteral("%1 could not be its own (%2)")
                .arg(QString::fromLatin1(file), systemSaid());
    return {};
}

} // namespace anothercomputer
