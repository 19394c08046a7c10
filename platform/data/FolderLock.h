#pragma once
// The opening lock of a data folder: a lock file inside the folder (torvane.lock) that a copy of
// the program holds while it opens the database, creating or migrating it. Copies started
// together wait for each other and then open normally, instead of racing on a new file. The lock is released
// when the holder ends, even when it is killed; the file itself stays (removing it would let two copies hold
// two different files).

#include "DbResult.h"

#include <QString>

namespace data {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of the (existing) folder, waiting up to timeoutMs for another copy to let it
    // go; fails in Spanish when the file cannot be made or the wait runs out.
    DbResult acquire(const QString& folder, int timeoutMs = 60000);
    void release();
    [[nodiscard]] bool held() const { return fd_ >= 0; }

    [[nodiscard]] static QString fileName() { return QStringLiteral("torvane.lock"); }

private:
    int fd_ = -1;
};

} // namespace data
