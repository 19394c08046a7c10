#pragma once
// What a test's process opens in a folder: the system tells every open of a file of the folder
// (inotify's IN_OPEN), whoever opens it and however (a dialog telling a file's type, a reader, a
// thread of Qt's), so a test finds a read it did not expect without knowing where it would come
// from. The folder is filled with files named as the firm's are, and files whose type their
// content would tell otherwise than their name.
//
// And a file dialog walked as a user walks it, listing that folder every way it lists: its
// details with the type column, sorted by type, its path typed into the name box (the completer
// offers what it holds), a folder inside entered and left by the parent-folder arrow.

#include "host/tests/TestTime.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace folderopens {

// The names of the firm's files, and files whose name and content disagree.
inline const QStringList& sentinelNames() {
    static const QStringList names = {
        QStringLiteral("quarnel.db"),        QStringLiteral("quarnel.db-wal"),
        QStringLiteral("quarnel.db-shm"),    QStringLiteral("quarnel.db-journal"),
        QStringLiteral("quarnel.db-claves"), QStringLiteral("torvane.ini"),
        QStringLiteral("torvane.lock"),      QStringLiteral("Datos.dat"),
        QStringLiteral("Datos.dat.lck"),     QStringLiteral("carta"),
        QStringLiteral("nota.txt"),          QStringLiteral("informe.doc"),
        QStringLiteral("foto.jpg"),          QStringLiteral("Sin nombre.bmp"),
    };
    return names;
}

// Fills `folder` with the sentinel files (a database's first bytes, a PDF named as a picture,
// bytes named as text), a pipe and a folder `Sub` holding more of them.
inline bool fillWithSentinels(const QString& folder) {
    if (!QDir().mkpath(folder + QStringLiteral("/Sub"))) return false;
    QByteArray database("SQLite format 3");
    database.append('\0');
    database.append(QByteArray(4080, '\x01'));
    for (const QString& name : sentinelNames()) {
        for (const QString& where : {folder, folder + QStringLiteral("/Sub")}) {
            QFile f(where + QLatin1Char('/') + name);
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write(name == QLatin1String("foto.jpg") ? QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
                                                      : database);
        }
    }
    // A pipe: a dialog that opened it to tell its type would wait for a writer forever.
    (void)::mkfifo(QFile::encodeName(folder + QStringLiteral("/tuberia")).constData(), 0600);
    return true;
}

// The opens of files of the folder and the folders in it, from the moment it is made.
//
// A named pipe there that something of the process opens to read would hold that open until a
// writer comes, for ever, and the test with it. So the watch keeps an eye on the folder's pipes
// from another thread: whenever one has a reader (a writer's open that does not wait then
// succeeds), it opens and closes it as a writer would, which lets the reader go with nothing read,
// and counts it (`pipesLetGo()`); the open is told by `opened()` as well.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return;
        add(folder);
        QStringList folders{folder};
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            add(folder + QLatin1Char('/') + sub);
            folders << folder + QLatin1Char('/') + sub;
        }
        for (const QString& where : folders)
            for (const QString& name : QDir(where).entryList(QDir::System | QDir::Hidden | QDir::Files)) {
                struct stat st {};
                const QByteArray path = QFile::encodeName(where + QLatin1Char('/') + name);
                if (::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode)) pipes_.push_back(path);
            }
        if (!pipes_.empty()) pipeWatch_ = std::thread([this] { letReadersOfThePipesGo(); });
    }
    ~OpenWatch() {
        stop_ = true;
        if (pipeWatch_.joinable()) pipeWatch_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    // How many times something of the process opened one of the folder's pipes to read and waited.
    [[nodiscard]] int pipesLetGo() const { return letGo_; }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    [[nodiscard]] bool watching() const { return fd_ >= 0 && !watches_.isEmpty(); }

    // The files (never folders: listing a folder opens it) opened since the last call, as
    // "Sub/name", each once (the system tells opens of one file in a row as one).
    QStringList opened() {
        QStringList names;
        if (fd_ < 0) return names;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (!(e->mask & IN_ISDIR) && e->len > 0) {
                    const QString where = watches_.value(e->wd);
                    names << (where.isEmpty() ? QString() : where + QLatin1Char('/')) +
                                 QFile::decodeName(e->name);
                }
                p += sizeof(inotify_event) + e->len;
            }
        }
        names.removeDuplicates();
        return names;
    }

private:
    void add(const QString& folder) {
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
        if (wd < 0) return;
        watches_.insert(wd, watches_.isEmpty() ? QString() : QDir(folder).dirName());
    }

    void letReadersOfThePipesGo() {
        while (!stop_) {
            for (const QByteArray& pipe : pipes_)
                if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    ::close(fd);
                    ++letGo_;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    int fd_ = -1;
    QHash<int, QString> watches_;
    std::vector<QByteArray> pipes_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> letGo_ = 0;
    std::thread pipeWatch_;
};

// Whether the dialog's model has read the folder (its files listed, or hidden by the dialog's
// file types).
inline bool lists(QFileDialog* d, const QString& folder) {
    auto* model = d->findChild<QFileSystemModel*>();
    if (!model) return false;
    const QModelIndex index = model->index(folder);
    return index.isValid() && !model->canFetchMore(index) && model->rowCount(index) > 0;
}

// The dialog walked over `folder` as a user walks it: details, the folder's path typed (the
// completer listing it), the list sorted by type, "Sub" entered and left by the parent-folder
// arrow, a name begun so that the completer offers the firm's files; then "Cancelar". False, with
// `why`, when the dialog never listed the folder.
inline bool walk(QFileDialog* d, const QString& folder, QString* why) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* details = d->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
    auto* up = d->findChild<QToolButton*>(QStringLiteral("toParentButton"));
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!name || !details || !up || !tree) {
        *why = QStringLiteral("not Qt's own dialog");
        d->reject();
        return false;
    }
    QTest::mouseClick(details, Qt::LeftButton);
    const auto enter = [&](const QString& path) {
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(name, Qt::Key_Delete);
        for (const QChar c : path) {
            QTest::keyClick(name, c.toLatin1());
            QTest::qWait(5);
        }
        QTest::qWait(300); // the completer lists what the path names
        // A Return that only closes the completer's list is pressed again, as a user does.
        const QString target = QDir(path).absolutePath();
        for (int tries = 0; tries < 3 && QDir(d->directory()).absolutePath() != target; ++tries) {
            QTest::keyClick(name, Qt::Key_Return);
            QTest::qWait(300);
        }
    };
    enter(folder + QLatin1Char('/'));
    const bool listed = QTest::qWaitFor([&] { return lists(d, folder); }, testtime::kServerTime);
    QTest::qWait(300);
    // Sorted by type: every file's type is asked for.
    QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {},
                      QPoint(tree->header()->sectionViewportPosition(2) + 10, tree->header()->height() / 2));
    QTest::qWait(300);
    enter(folder + QStringLiteral("/Sub/"));
    QTest::qWait(300);
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::qWait(500);
    // The completer offers the firm's files as their name is begun.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClicks(name, QStringLiteral("qua"));
    QTest::qWait(500);
    if (!listed) *why = QStringLiteral("the dialog never listed ") + folder;
    d->reject();
    return listed;
}

} // namespace folderopens

namespace folderopens {

// Walks the first file dialog that comes up modal (from inside its own loop) over `folder`;
// `walked` tells whether one came up and listed the folder, `why` what went wrong.
inline void walkWhenUp(const QString& folder, bool* walked, QString* why) {
    *walked = false;
    *why = QStringLiteral("no file dialog came up");
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        testtime::guardModal(d);
        why->clear();
        *walked = walk(d, folder, why);
    });
    timer->start();
    QTimer::singleShot(testtime::kServerTime, timer, [timer] { timer->deleteLater(); });
}

} // namespace folderopens
