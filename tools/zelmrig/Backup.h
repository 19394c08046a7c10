#pragma once
// Backup of the firm's database into Backups/ of the data folder.

#include "data/Backup.h"

#include <QDateTime>
#include <QString>

namespace zelmrig {

using data::BackupResult;

// Copies <dataDir>/quarnel.db into <dataDir>/Backups/quarnel-YYYYMMDD-HHMMSS.db (see
// data::backupDatabase): a running copy of the program may keep using the database meanwhile.
[[nodiscard]] BackupResult backupDatabase(const QString& dataDir, const QDateTime& when,
                                          const data::BackupOptions& options = {});

} // namespace zelmrig
