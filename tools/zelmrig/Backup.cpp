#include "Backup.h"

#include "data/DataFolder.h"
#include "data/Workstation.h"

namespace zelmrig {

BackupResult backupDatabase(const QString& dataDir, const QDateTime& when,
                            const data::BackupOptions& options) {
    const data::DataFolder folder(dataDir);
    // The copy is read only on the workstation that holds the firm (data/Workstation.h).
    data::WorkstationClaim workstation;
    if (workstation.take(folder.path(), data::fileSystemOf(folder.path())) !=
        data::WorkstationClaim::Outcome::Taken) {
        BackupResult refused;
        refused.message = workstation.message() + QStringLiteral("\nNo se guardó ningún resguardo.");
        return refused;
    }
    return data::backupDatabase(folder.databasePath(), folder.backupsPath(), when, options);
}

} // namespace zelmrig
