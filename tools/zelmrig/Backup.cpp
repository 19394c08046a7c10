#include "Backup.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace zelmrig {

namespace {

struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close(handle); }
};

QString engineMessage(sqlite3* db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sin memoria"); }

} // namespace

BackupResult backupDatabase(const QString& dataDir, const QDateTime& when) {
    BackupResult r;
    const QString source = QDir(dataDir).filePath(QStringLiteral("quarnel.db"));
    if (!QFileInfo::exists(source)) {
        r.message = QStringLiteral("No se encontró la base de datos %1.").arg(QDir::toNativeSeparators(source));
        return r;
    }
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral("Backups"))) {
        r.message = QStringLiteral("No se pudo crear la carpeta de resguardos en %1.").arg(QDir::toNativeSeparators(dataDir));
        return r;
    }
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = dir.filePath(QStringLiteral("Backups/quarnel-%1.db").arg(stamp));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = dir.filePath(QStringLiteral("Backups/quarnel-%1-%2.db").arg(stamp).arg(n));

    Db src, dst;
    if (sqlite3_open_v2(source.toUtf8().constData(), &src.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        r.message = QStringLiteral("No se pudo abrir la base de datos: %1").arg(engineMessage(src.handle));
        return r;
    }
    sqlite3_busy_timeout(src.handle, 5000);
    if (sqlite3_open_v2(target.toUtf8().constData(), &dst.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        r.message = QStringLiteral("No se pudo crear el resguardo: %1").arg(engineMessage(dst.handle));
        return r;
    }
    sqlite3_backup* b = sqlite3_backup_init(dst.handle, "main", src.handle, "main");
    if (!b) {
        r.message = QStringLiteral("No se pudo iniciar el resguardo: %1").arg(engineMessage(dst.handle));
        QFile::remove(target);
        return r;
    }
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        r.message = QStringLiteral("El resguardo falló: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(dst.handle);
        dst.handle = nullptr;
        QFile::remove(target);
        return r;
    }
    r.ok = true;
    r.file = target;
    r.message = QStringLiteral("Resguardo de la base de datos guardado en:\n%1").arg(QDir::toNativeSeparators(target));
    return r;
}

} // namespace zelmrig
