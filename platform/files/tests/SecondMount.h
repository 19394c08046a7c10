#pragma once
// A second mount of a folder, as a share mounted twice or a user-space mount beside the disk gives
// it: the same files under another device (bindfs, a file system in user space). The mount is made
// by the stock `bindfs` program (scripts/setup installs it) and let go of lazily when the test ends,
// so that a file something of the test still holds does not keep it. Where FUSE cannot mount (no
// /dev/fuse in a container) a test says so and skips.

#include "host/tests/ChildProgram.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace secondmount {

class SecondMount {
public:
    // `source` mounted again at `at` (made when missing).
    SecondMount(const QString& source, const QString& at) : at_(at) {
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty() || !QDir().mkpath(at)) return;
        QProcess p;
        p.start(QStringLiteral("bindfs"), {source, at});
        mounted_ = testtime::ended(p) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    }
    ~SecondMount() {
        if (!mounted_) return;
        QProcess p;
        p.start(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), at_});
        if (!testtime::ended(p) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.start(QStringLiteral("umount"), {QStringLiteral("-l"), at_});
            (void)testtime::ended(p);
        }
    }
    SecondMount(const SecondMount&) = delete;
    SecondMount& operator=(const SecondMount&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    // Why it could not be mounted, for the skip.
    [[nodiscard]] QString whyNot() const {
        return QStringLiteral("FUSE cannot mount here (bindfs missing, or no /dev/fuse): ") + why_;
    }
    [[nodiscard]] const QString& path() const { return at_; }

private:
    QString at_;
    QString why_;
    bool mounted_ = false;
};

} // namespace secondmount
