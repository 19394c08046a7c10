// The engine's locks on the firm's files against everything else a process does with those files: a
// file dialog that reads each file of the data folder, a reader handed the database's path, a thread
// that opens and closes them in a loop. Beside it, other processes use the file as they do every day
// (the stock shell writes and closes, or holds the write lock a while).

#include "TestDb.h"
#include "data/Connection.h"
#include "data/FileLocks.h"
#include "host/tests/ChildProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

QString stockShell() {
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// The stock shell run once on the file, as another program: its output, or "failed: …".
QString shell(const QString& path, const QString& sql) {
    QProcess p;
    p.start(stockShell(), {QStringLiteral("-batch"), path, sql});
    if (!testtime::ended(p) || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Opens and closes a file of the process's own, as a dialog or a reader would.
void openAndClose(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

QStringList filesOf(const QString& db) {
    return {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")};
}

struct FileLocks : FreshDatabase {
    void SetUp() override {
        if (stockShell().isEmpty()) GTEST_SKIP() << "the stock sqlite3 shell is missing: run scripts/setup";
        FreshDatabase::SetUp();
    }
    void TearDown() override { data::Connection::setBusyTimeoutMs(5000); }
    void store(const QString& detail) {
        exec(QStringLiteral("INSERT INTO gastos (detalle, monto, fecha) VALUES (?, 1, '2027-01-02')"),
             {detail});
    }
};

// Holds the write lock of the file from another process until told to commit.
struct ShellHoldingTheWriteLock {
    QProcess p;
    explicit ShellHoldingTheWriteLock(const QString& path) {
        p.start(stockShell(), {QStringLiteral("-batch"), path});
        p.waitForStarted();
        // The shell waits for the lock as the program does: with none, a probe of the process
        // that took the lock for a moment as the shell began made its BEGIN fail, and the insert
        // after it ran and ended at once.
        p.write(".timeout 30000\nBEGIN IMMEDIATE;\nINSERT INTO gastos (detalle, monto, fecha) VALUES ('shell "
                "en espera', 1, "
                "'2027-01-02');\n");
        p.waitForBytesWritten(30000);
    }
    bool commit() {
        p.write("COMMIT;\n.quit\n");
        p.closeWriteChannel();
        return testtime::ended(p) && p.exitCode() == 0;
    }
};

} // namespace

TEST(FileLocksStandIn, IsInPlaceForEveryConnectionOfTheProcess) {
    if (qEnvironmentVariableIsSet("TORVANE_CLASSIC_LOCKS")) GTEST_SKIP() << "classic locks asked";
    EXPECT_TRUE(data::fileLocks::installed());
}

TEST_F(FileLocks, NoOtherOpenOrCloseInTheProcessTakesTheLocksAwayFromTheProgramsConnections) {
    const QString db = path();
    store(QStringLiteral("programa 1"));

    // A list half read on a reading connection of the program, as a grid left open.
    sqlite3* reading = env.Connection1().takeReadingConnection();
    ASSERT_NE(reading, nullptr);
    sqlite3_stmt* list = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reading, "SELECT detalle FROM gastos", -1, &list, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(list), SQLITE_ROW);

    // A stranger of the process opens and closes every file of the database once, and a thread of it
    // goes on doing so for the whole test.
    for (const QString& file : filesOf(db))
        openAndClose(file);
    std::atomic<bool> stop{false};
    std::thread stranger([&] {
        while (!stop)
            for (const QString& file : filesOf(db))
                openAndClose(file);
    });
    auto stopStranger = qScopeGuard([&] {
        stop = true;
        stranger.join();
    });

    // Another program writes and closes: it must find the program still on the file and leave the log.
    EXPECT_EQ(shell(db, QStringLiteral("INSERT INTO gastos (detalle, monto, fecha) VALUES ('shell 1', 1, "
                                       "'2027-01-02'); SELECT count(*) FROM gastos;")),
              QStringLiteral("2"));
    for (const QString& file : filesOf(db))
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // With the log gone the steps below only count the losses.
    if (HasFailure()) return;

    // The program's next save is seen by the other program: both write into the same log.
    store(QStringLiteral("programa 2"));
    EXPECT_EQ(shell(db, QStringLiteral("SELECT group_concat(detalle, '|') FROM (SELECT detalle FROM gastos "
                                       "ORDER BY compran);")),
              QStringLiteral("programa 1|shell 1|programa 2"));
    for (const QString& file : filesOf(db))
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    // While the other program holds the write lock, a save of the program waits and then gives up; it
    // stores once the other commits.
    {
        ShellHoldingTheWriteLock holder(db);
        // Once a write of the process is kept out, the shell holds the lock.
        bool held = false;
        {
            sqlite3* probe = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &probe), SQLITE_OK);
            for (int i = 0; i < 3000 && !held; ++i) {
                held = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
                if (!held) {
                    sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
                    QThread::msleep(10);
                }
            }
            sqlite3_close(probe);
        }
        ASSERT_TRUE(held) << "the other program's write lock never kept a write of the process out";
        data::Connection::setBusyTimeoutMs(300);
        EXPECT_FALSE(
            env.execute(QStringLiteral("INSERT INTO gastos (detalle, monto, fecha) VALUES ('nunca', 1, "
                                       "'2027-01-02')"))
                .ok());
        ASSERT_TRUE(holder.commit());
        data::Connection::setBusyTimeoutMs(5000);
    }
    store(QStringLiteral("programa 3"));

    sqlite3_finalize(list);
    env.Connection1().giveBackReadingConnection(reading);
    stopStranger.dismiss();
    stop = true;
    stranger.join();
    env.Connection1().close();

    EXPECT_EQ(
        shell(db, QStringLiteral("SELECT group_concat(detalle, '|') FROM (SELECT detalle FROM gastos ORDER "
                                 "BY compran); PRAGMA integrity_check;")),
        QStringLiteral("programa 1|shell 1|programa 2|shell en espera|programa 3\nok"));
}

// The same steps with the stand-in turned off, in a process of their own: the test above is what
// finds a lock taken away, not a step that passes whatever the locks.
TEST(FileLocksStandIn, WithClassicLocksTheSameStepsLoseTheLog) {
    if (qEnvironmentVariableIsSet("TORVANE_CLASSIC_LOCKS"))
        GTEST_SKIP() << "already the run with classic locks";
    if (stockShell().isEmpty()) GTEST_SKIP() << "the stock sqlite3 shell is missing: run scripts/setup";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORVANE_CLASSIC_LOCKS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
        {QStringLiteral("--gtest_filter=FileLocks."
                        "NoOtherOpenOrCloseInTheProcessTakesTheLocksAwayFromTheProgramsConnections")});
    ASSERT_TRUE(testtime::ended(child));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0) << output.toStdString();
    // The first step that goes wrong: the other program's close deleted the log the process writes.
    EXPECT_TRUE(output.contains(QStringLiteral("quarnel.db-wal"))) << output.toStdString();
}

TEST_F(FileLocks, TheCheckSaysHowTheFileIsLocked) {
    if (qEnvironmentVariableIsSet("TORVANE_CLASSIC_LOCKS")) {
        EXPECT_EQ(data::fileLocks::kindFor(path()), data::fileLocks::Kind::ClassicAsked);
        return;
    }
    EXPECT_EQ(data::fileLocks::kindFor(path()), data::fileLocks::Kind::OpenFileDescription);
    EXPECT_TRUE(data::fileLocks::describeForCheck(data::fileLocks::Kind::OpenFileDescription).isEmpty());
    EXPECT_FALSE(data::fileLocks::describeForCheck(data::fileLocks::Kind::Classic).isEmpty());
    // The program's connection holds the file through one descriptor of this layer's, whatever the
    // number of connections; none is left once every connection closed.
    const QString shm = path() + QStringLiteral("-shm");
    EXPECT_TRUE(data::fileLocks::holds(path()));
    EXPECT_TRUE(data::fileLocks::holds(shm));
    env.Connection1().close();
    EXPECT_FALSE(data::fileLocks::holds(path()));
    EXPECT_FALSE(data::fileLocks::holds(shm));
}
