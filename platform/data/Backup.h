#pragma once
// Backups of the firm's database while the program may be using it.
//
// The copy is read in one pass inside one read transaction (a snapshot: another copy of the
// program committing meanwhile neither blocks it nor makes it start over), checked with the
// engine's integrity check, written to an unnamed file in the backups folder and only then given
// its name, quarnel-YYYYMMDD-HHMMSS.db (-2, -3 ... when that name is taken). A name is taken with
// exclusive creation: an existing file or link is never written through. A run that fails or is
// killed leaves no file behind.

#include <QDateTime>
#include <QString>
#include <functional>

namespace data {

struct BackupResult {
    bool ok = false;
    QString file;    // the backup written
    QString message; // Spanish text for the user
};

struct BackupOptions {
    // How many times a copy that finds the database busy (another program holding it locked
    // outside WAL) is tried again, 50 ms apart, before the backup gives up.
    int attempts = 40;
    // Called with the copy written but not yet named (tests stop the process there).
    std::function<void()> beforeNaming;
};

// Copies databasePath into backupsFolder, which is made (for the user only) when missing.
[[nodiscard]] BackupResult backupDatabase(const QString& databasePath, const QString& backupsFolder,
                                          const QDateTime& when, const BackupOptions& options = {});

} // namespace data
