#pragma once
// Second paths to one folder for the tests: a file system in user space (bindfs) mounting
// the folder again somewhere else, as a share of the folder's own disk is reached from another
// computer. The engine's locks and its log's shared memory do not cross from one path to another.

#include <QProcess>
#include <QString>

namespace mounts {

// Mounts `from` again at `at`; false where FUSE cannot mount here (bindfs missing, or no /dev/fuse).
inline bool mount(const QString& from, const QString& at) {
    QProcess p;
    p.start(QStringLiteral("bindfs"), {from, at});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Lazily: a mount something of the test still reads goes when that is let go of.
inline void unmount(const QString& at) {
    QProcess p;
    p.start(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), at});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.start(QStringLiteral("umount"), {QStringLiteral("-l"), at});
        (void)p.waitForFinished(30000);
    }
}

} // namespace mounts
