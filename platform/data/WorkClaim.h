#pragma once
// The claim of a piece of work on the file that two copies of the program could otherwise do at
// once (the title index built beside the program): at most one holder a file, across processes.
//
// The claim has two halves, and a holder needs both:
//   - a row of the file (`claves_obra`: the work, who holds it, since when), written under the file's
//     write lock, so that every write transaction of the work can first ask whether the file still
//     names its holder, and stop when it does not;
//   - a lock of the operating system on a file beside the database (`quarnel.db-claves`), which the
//     holder keeps for as long as it works and which the system lets go when the holder ends, even
//     when it is killed or its machine stops. A row whose lock can be taken is a dead holder's: the
//     next copy takes the claim over and removes what the dead one left.
// The lock is an open-file-description lock (fcntl F_OFD_SETLK): the kind of byte-range lock that
// SQLite itself relies on for the file, so it holds wherever the database's own locking holds (a
// local disk, and the network file systems that carry POSIX locks); unlike a process's POSIX lock it
// belongs to its own descriptor, so two connections of one process exclude each other as two
// processes do, and closing any other descriptor of the process never lets it go.

#include <QString>

struct sqlite3;

namespace data::keys {

class WorkClaim {
public:
    WorkClaim() = default;
    ~WorkClaim();
    WorkClaim(WorkClaim&& other) noexcept;
    WorkClaim& operator=(WorkClaim&& other) noexcept;
    WorkClaim(const WorkClaim&) = delete;
    WorkClaim& operator=(const WorkClaim&) = delete;

    // Takes the claim of `work` on the file that `db` has open (outside a transaction: it takes the
    // write lock for a moment). SQLITE_OK with held() when taken; SQLITE_OK without when a live holder
    // has it; an SQLite result code when the file could not be written.
    [[nodiscard]] int take(sqlite3* db, const QString& work);
    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // The claim was a dead holder's before this take: what it wrote is to be removed.
    [[nodiscard]] bool tookOverFromDeadHolder() const { return tookOver_; }
    // Inside the caller's transaction: whether the file still names this holder.
    [[nodiscard]] bool stillOurs(sqlite3* db) const;
    // Removes the row (when the file still names this holder) and lets the lock go.
    void release(sqlite3* db);

    // The table of the claims, and the file beside the database whose lock a holder keeps.
    [[nodiscard]] static QString table();
    [[nodiscard]] static QString lockFileOf(const QString& databasePath);

private:
    void letGo();
    int fd_ = -1;
    QString work_;
    QString holder_;
    bool tookOver_ = false;
};

} // namespace data::keys
