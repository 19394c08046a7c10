#pragma once
// Online backup of the firm's database into Backups/ of the data folder.

#include <QDateTime>
#include <QString>

namespace zelmrig {

struct BackupResult {
    bool ok = false;
    QString file;    // the backup written
    QString message; // Spanish text for the user
};

// Copies <dataDir>/quarnel.db into <dataDir>/Backups/quarnel-YYYYMMDD-HHMMSS.db through SQLite's
// online backup, so a running copy of the program may keep using the database meanwhile.
// An existing file of the same name is never overwritten.
[[nodiscard]] BackupResult backupDatabase(const QString& dataDir, const QDateTime& when);

} // namespace zelmrig
