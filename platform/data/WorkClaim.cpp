/*
 * Claims one piece of work by pairing a lock on a side file with a row in the database. take()
 * gets the lock first and only then writes the row, in one transaction, so a row it finds already
 * there was left by a holder that went without release(). stillOurs() looks for the row with the
 * holder text that take() made, and release() deletes that row before it gives up the lock. The
 * open descriptor stands for the claim as a whole: at -1 nothing is held, and both methods stop at
 * once.
 */
#include "WorkClaim.h"

#include "EngineErrors.h"
#include "FileObjects.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace data::keys {

namespace {

// The SQL texts below spell this name out again, so a change here has to be made there too.
const QString kTable = QStringLiteral("claves_obra");

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The table of claims as this version makes it; anything else under its name goes.
int makeTable(sqlite3* db) {
    QStringList columns;
    {
        sqlite3_stmt* st = nullptr;
        if (fileobjects::typeOf(db, kTable) == QLatin1String("table") &&
            sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('claves_obra') WHERE schema = 'main'",
                               -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // Names and order must both match. A missing table or a failed query leaves the list empty,
    // which never matches, so the table is made anew and take() then finds no earlier holder in
    // it.
    if (columns == QStringList{QStringLiteral("obra"), QStringLiteral("quien"), QStringLiteral("desde")})
        return SQLITE_OK;
    if (int rc = fileobjects::dropNamed(db, kTable); rc != SQLITE_OK) return rc;
    return exec(db,
                "CREATE TABLE main.claves_obra (obra TEXT PRIMARY KEY, quien TEXT NOT NULL, desde TEXT NOT "
                "NULL)");
}

// A failed prepare leaves `st` null: finalizing null does nothing, but callers must test it before
// stepping.
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const QString& text) {
        const QByteArray u = text.toUtf8();
        // SQLite must copy the bytes, as `u` is gone when this returns.
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
};

} // namespace

WorkClaim::~WorkClaim() {
    // Only the lock goes; the row stays, and the next take() of the same work reports a takeover.
    letGo();
}

WorkClaim::WorkClaim(WorkClaim&& other) noexcept
    : fd_(other.fd_), work_(std::move(other.work_)), holder_(std::move(other.holder_)),
      tookOver_(other.tookOver_) {
    // Otherwise the moved-from object's destructor would close the descriptor that now belongs
    // here.
    other.fd_ = -1;
}

WorkClaim& WorkClaim::operator=(WorkClaim&& other) noexcept {
    if (this != &other) {
        letGo();
        fd_ = other.fd_;
        work_ = std::move(other.work_);
        holder_ = std::move(other.holder_);
        tookOver_ = other.tookOver_;
        other.fd_ = -1;
    }
    return *this;
}

QString WorkClaim::table() {
    return kTable;
}

QString WorkClaim::lockFileOf(const QString& databasePath) {
    return databasePath + QStringLiteral("-claves");
}

void WorkClaim::letGo() {
    if (fd_ < 0) return;
    // Closing the descriptor lets the lock go.
    ::close(fd_);
    fd_ = -1;
}

int WorkClaim::take(sqlite3* db, const QString& work) {
    letGo();
    tookOver_ = false;
    const char* file = sqlite3_db_filename(db, "main");
    // An in-memory or temporary database has no file name, so there is nowhere to put the lock
    // file.
    if (!file || !*file) return SQLITE_CANTOPEN;
    const QString lockFile = lockFileOf(QString::fromUtf8(file));
    const int fd =
        ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        logEngineFailure(SQLITE_CANTOPEN, QString::fromLocal8Bit(strerror(errno)), lockFile);
        return SQLITE_CANTOPEN;
    }
    // Zeroed because the kernel refuses this kind of lock unless l_pid is 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) return SQLITE_OK; // a live holder works
        logEngineFailure(SQLITE_IOERR_LOCK, QString::fromLocal8Bit(strerror(error)), lockFile);
        return SQLITE_IOERR_LOCK;
    }
    fd_ = fd;
    work_ = work;
    // The random part tells apart two takes by one process; it is padded to 16 hex digits, so 255
    // ends as 00000000000000ff.
    holder_ = QStringLiteral("%1/%2/%3")
                  .arg(QSysInfo::machineHostName())
                  .arg(::getpid())
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = makeTable(db);
    if (rc == SQLITE_OK) {
        Statement before(db, "SELECT 1 FROM main.claves_obra WHERE obra = ?1");
        before.bind(1, work_);
        // Asked before the write below replaces the row.
        tookOver_ = before.st && sqlite3_step(before.st) == SQLITE_ROW;
        Statement write(db, "INSERT OR REPLACE INTO main.claves_obra (obra, quien, desde) VALUES (?1, ?2, "
                            "datetime('now'))");
        write.bind(1, work_);
        write.bind(2, holder_);
        rc = write.st ? sqlite3_step(write.st) : sqlite3_errcode(db);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
    if (rc != SQLITE_OK) {
        // Some errors make SQLite roll back by itself, and then no transaction is left to end.
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
        letGo();
    }
    return rc;
}

bool WorkClaim::stillOurs(sqlite3* db) const {
    if (fd_ < 0) return false;
    Statement q(db, "SELECT 1 FROM main.claves_obra WHERE obra = ?1 AND quien = ?2");
    q.bind(1, work_);
    q.bind(2, holder_);
    // A query that cannot run counts as a lost claim.
    return q.st && sqlite3_step(q.st) == SQLITE_ROW;
}

void WorkClaim::release(sqlite3* db) {
    if (fd_ < 0) return;
    if (sqlite3_get_autocommit(db) && exec(db, "BEGIN IMMEDIATE") == SQLITE_OK) {
        Statement drop(db, "DELETE FROM main.claves_obra WHERE obra = ?1 AND quien = ?2");
        drop.bind(1, work_);
        drop.bind(2, holder_);
        // A delete that matches no row also ends in SQLITE_DONE, so another holder's row is left
        // alone and the commit still follows.
        const bool dropped = drop.st && sqlite3_step(drop.st) == SQLITE_DONE;
        exec(db, dropped ? "COMMIT" : "ROLLBACK");
    }
    // A row left (the file could not be written) is a dead holder's once the lock is gone.
    letGo();
}

} // namespace data::keys
