#pragma once
// What a test's process writes in some folders, as the system tells it (inotify: a file closed
// after a write, a name made, a name renamed into place), whoever writes it and however (Qt's
// saving files and settings, the printer's engine, a copy of a file, the program's own door of
// writes), beside what the program's door of writes says it wrote (files::watchWrites). A file
// that stands written at the end and that the door never named was written beside it.

#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

namespace folderwrites {

class WriteWatch {
public:
    explicit WriteWatch(const QStringList& folders) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString& folder : folders) {
            const int wd = fd_ < 0 ? -1
                                   : ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                                         IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
            if (wd >= 0) watches_.insert(wd, QFileInfo(folder).canonicalFilePath());
        }
        files::watchWrites([this](const QString& path) { told_ << QFileInfo(path).canonicalFilePath(); });
    }
    ~WriteWatch() {
        files::watchWrites({});
        if (fd_ >= 0) ::close(fd_);
    }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    [[nodiscard]] bool watching() const { return fd_ >= 0 && !watches_.isEmpty(); }

    // Every file written in the folders so far that stands there now, by its full path.
    QStringList written() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (!(e->mask & IN_ISDIR) && e->len > 0 && watches_.contains(e->wd))
                    seen_.insert(watches_.value(e->wd) + QLatin1Char('/') + QFile::decodeName(e->name));
                p += sizeof(inotify_event) + e->len;
            }
        }
        QStringList standing;
        for (const QString& path : seen_)
            if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) standing << path;
        standing.sort();
        return standing;
    }

    // The files written that the program's door of writes did not name, leaving out `engines` (the
    // database's own files, which its engine writes).
    QStringList writtenBeside(const QStringList& engines) {
        QStringList beside;
        for (const QString& path : written()) {
            bool engine = false;
            for (const QString& e : engines)
                engine = engine || QFileInfo(path).canonicalFilePath() == QFileInfo(e).canonicalFilePath() ||
                         QFileInfo(path).fileName().startsWith(QFileInfo(e).fileName() + QLatin1Char('-'));
            if (!engine && !told_.contains(QFileInfo(path).canonicalFilePath())) beside << path;
        }
        return beside;
    }

    [[nodiscard]] const QSet<QString>& told() const { return told_; }

private:
    int fd_ = -1;
    QHash<int, QString> watches_;
    QSet<QString> seen_;
    QSet<QString> told_;
};

} // namespace folderwrites
