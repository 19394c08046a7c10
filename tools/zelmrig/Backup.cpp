#include "Backup.h"

#include "data/DataFolder.h"

namespace zelmrig {

BackupResult backupDatabase(const QString& dataDir, const QDateTime& when,
                            const data::BackupOptions& options) {
    const data::DataFolder folder(dataDir);
    return data::backupDatabase(folder.databasePath(), folder.backupsPath(), when, options);
}

} // namespace zelmrig
