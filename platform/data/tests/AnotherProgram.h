#pragma once
// Another program that commits to a firm's file in a loop, in a process of its own: the test's own
// program started again with `--another-program`, writing through a plain SQLite connection as any
// tool opens it (none of the program's functions: the file's triggers note what it writes). Each
// commit runs the given statements, with %1 replaced by the commit's number, as one transaction, and
// the process then pauses for a random time up to `pauseMs` milliseconds; it stops once it made its
// commits or once the test closes its input, and prints how many it made.
//
// A test program that uses it calls anotherprogram::runIfAsked() first thing in its main().

#include "host/tests/TestTime.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace anotherprogram {

namespace detail {

// Whether the test closed the process's input (its end of the pipe gone): read at once, never waited on.
inline bool inputClosed() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return false;
    char byte = 0;
    return (input.revents & (POLLIN | POLLHUP)) != 0 && ::read(STDIN_FILENO, &byte, 1) <= 0;
}

inline int run(const char* database, const QString& sql, int commits, int pauseMs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "another program: cannot open %s\n", database);
        return 2;
    }
    // It waits for the file as long as the program may hold it.
    sqlite3_busy_timeout(db, testtime::kServerTime);
    std::mt19937 random(unsigned(::getpid()));
    int made = 0;
    for (; made < commits && !inputClosed(); ++made) {
        const QByteArray transaction =
            "BEGIN IMMEDIATE;\n" +
            QString(sql).replace(QStringLiteral("%1"), QString::number(made)).toUtf8() + ";\nCOMMIT;";
        if (sqlite3_exec(db, transaction.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "another program: commit %d failed: %s\n", made, sqlite3_errmsg(db));
            sqlite3_close(db);
            return 3;
        }
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (unsigned(pauseMs) * 1000 + 1)));
    }
    sqlite3_close(db);
    std::printf("%d\n", made);
    return 0;
}

} // namespace detail

// The other program's exit code when this process was started as the other program.
inline std::optional<int> runIfAsked(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[1], "--another-program") != 0) return std::nullopt;
    return detail::run(argv[2], QString::fromUtf8(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
}

// The other program, started on `database`; it ends with its object (its input closed, then waited for).
class Committer {
public:
    Committer(const QString& database, const QString& sql, int commits, int pauseMs) {
        process_.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                       {QStringLiteral("--another-program"), QFile::encodeName(database), sql,
                        QString::number(commits), QString::number(pauseMs)});
        started_ = process_.waitForStarted(testtime::kServerTime);
    }
    ~Committer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(testtime::kServerTime)) process_.kill();
        process_.waitForFinished(testtime::kServerTime);
    }
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }
    // Tells it to stop (its input closed) and waits for it: the commits it made, or -1 with what
    // went wrong in `why`.
    int stop(QString* why) {
        process_.closeWriteChannel();
        return ended(why);
    }
    // Waits until it made its commits and ended.
    int finish(QString* why) { return ended(why); }

private:
    int ended(QString* why) {
        if (!process_.waitForFinished(testtime::kServerTime)) {
            *why = QStringLiteral("the other program did not end within %1 ms").arg(testtime::kServerTime);
            process_.kill();
            process_.waitForFinished(testtime::kServerTime);
            return -1;
        }
        const QString told = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        bool number = false;
        const int made = QString::fromUtf8(process_.readAllStandardOutput()).trimmed().toInt(&number);
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0 || !number) {
            *why =
                QStringLiteral("the other program failed (exit %1): %2").arg(process_.exitCode()).arg(told);
            return -1;
        }
        return made;
    }

    QProcess process_;
    bool started_ = false;
};

} // namespace anotherprogram
