/*
 * Copies a SQLite database into a new, time-stamped file of the backups folder and tells the user
 * the outcome in Spanish. The data passes through memory: takeSnapshot copies the source and
 * serializes it, verify runs the integrity check on those same bytes, and only then does
 * backupDatabase open a file, write the bytes and give it a free name. A failure at any stage ends
 * the run with a message, so no backup file is begun before the check has passed. Connections and
 * bytes are held by owning pointers, which release them on the early returns too.
 */
#include "Backup.h"

#include "EngineErrors.h"
#include "PrivateFiles.h"
#include "SpanishText.h"
#include "SystemErrors.h"
#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

namespace {

// SQLite usually hands back a connection even when opening fails, and that one must be closed as
// well. This is why the raw pointer goes into a Db before the result code is examined.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// The bytes come from sqlite3_serialize, which allocates with SQLite's own allocator, so delete or
// free would be wrong for them.
struct FreeBytes {
    void operator()(unsigned char* p) const { sqlite3_free(p); }
};
using Bytes = std::unique_ptr<unsigned char, FreeBytes>;

// The engine's failure in the user's words; its own text, English, goes to the log.
QString engineText(sqlite3* db, int rc) {
    // The connection's own error is preferred, and rc serves when there is no connection or it
    // records none. Callers rely on both: after a failed prepare they pass rc as 0, and after a
    // failed backup step they pass a null connection with the step's code.
    const int code = db && sqlite3_extended_errcode(db) != SQLITE_OK ? sqlite3_extended_errcode(db) : rc;
    logEngineFailure(code, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)),
                     QStringLiteral("Resguardo"));
    const QString reason = engineFailureText(code);
    return reason.isEmpty() ? QStringLiteral("la base de datos informó el error número %1.").arg(code)
                            : reason;
}

// Where the backups are written, as the messages name it.
const QString kBackupsFolder = QStringLiteral("la carpeta de resguardos");

BackupResult failed(const QString& message) {
    BackupResult r;
    r.message = message;
    return r;
}

// The database as one consistent image, in memory: the whole file is read by one backup step,
// inside one read transaction of the source.
struct Snapshot {
    Bytes bytes;
    sqlite3_int64 size = 0;
    // Empty means that the bytes are usable; backupDatabase tests this and not the pointer.
    QString error;
};

Snapshot takeSnapshot(const QString& databasePath, const BackupOptions& options) {
    Snapshot s;
    const QByteArray path = QFile::encodeName(databasePath);
    sqlite3* raw = nullptr;
    // Read-write without create: reading a WAL file may need its -shm made; nothing is written.
    int rc = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The handle of the failed attempt has to be closed before raw is used again, or it would
        // leak.
        sqlite3_close_v2(raw);
        raw = nullptr;
        rc = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    // Takes ownership before the check below, yet keeps the connection open while engineText reads
    // its error message.
    Db source(raw);
    if (rc != SQLITE_OK) {
        s.error = QStringLiteral("No se pudo abrir la base de datos: %1").arg(engineText(raw, rc));
        return s;
    }
    sqlite3_busy_timeout(source.get(), 250);

    raw = nullptr;
    rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db copy(raw);
    if (rc != SQLITE_OK) {
        s.error = QStringLiteral("No se pudo preparar la copia: %1").arg(engineText(raw, rc));
        return s;
    }

    // An in-memory copy takes only pages of its own size.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(source.get(), "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        // The page size can be set only while the copy is still empty, so this comes before the
        // backup starts. If it does not take effect, the backup step fails on the differing sizes
        // and the error is reported there.
        const QByteArray pageSize = "PRAGMA page_size=" + QByteArray::number(sqlite3_column_int(st, 0));
        (void)sqlite3_exec(copy.get(), pageSize.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);

    rc = SQLITE_BUSY;
    // An attempts value of zero or less still gives one try. The pause comes only between tries:
    // three attempts sleep twice.
    for (int attempt = 0; attempt < qMax(1, options.attempts); ++attempt) {
        if (attempt > 0) sqlite3_sleep(50);
        sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
        if (!backup) {
            // SQLite records a failed backup_init on the destination connection, so the error is
            // read from copy and not from source.
            s.error = QStringLiteral("No se pudo copiar la base de datos: %1").arg(engineText(copy.get(), 0));
            return s;
        }
        rc = sqlite3_backup_step(backup, -1);
        // Needed after every step, failed or not: it frees the backup object and releases the
        // destination for the next attempt. The step's own code in rc decides what follows.
        sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE) break;
        // The low byte is the primary code, so extended forms count too: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xFF is 5, SQLITE_BUSY. Anything but busy or locked will not pass by
        // waiting and ends the loop at once.
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
            s.error = QStringLiteral("No se pudo copiar la base de datos: %1").arg(engineText(nullptr, rc));
            return s;
        }
    }
    if (rc != SQLITE_DONE) {
        s.error = QStringLiteral("La base de datos estuvo bloqueada por otro programa durante todo el "
                                 "resguardo. Intente de nuevo en unos minutos.");
        return s;
    }
    // With flags 0 the result is a separate allocation that belongs to the caller, so it remains
    // valid when both connections close on return.
    s.bytes.reset(sqlite3_serialize(copy.get(), "main", &s.size, 0));
    // The header of a SQLite database takes 100 bytes; the size test also guarantees that the two
    // offsets written below exist.
    if (!s.bytes || s.size < 100) {
        s.error = QStringLiteral("No se pudo copiar la base de datos: no hay memoria suficiente.");
        s.bytes.reset();
        return s;
    }
    // The source is in WAL mode, which its header records; the backup is one self-contained file
    // in the classic mode, so that opening it makes no -wal or -shm beside it.
    s.bytes.get()[18] = 1;
    // Offset 18 is the header's write version and 19 its read version: 2 stands for WAL and 1 for
    // the rollback journal. Both have to change together.
    s.bytes.get()[19] = 1;
    return s;
}

// The engine's integrity check over exactly the bytes that will be written.
QString verify(const Snapshot& s) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db check(raw);
    // Each step runs only if those before it succeeded, so rc keeps the first failure for the
    // message.
    if (rc == SQLITE_OK) rc = spanish::registerOn(check.get());
    // No flag hands the buffer over to SQLite, so it still belongs to the snapshot, which must
    // outlive this connection. Read-only keeps the check from altering the bytes that are written
    // later.
    if (rc == SQLITE_OK)
        rc = sqlite3_deserialize(check.get(), "main", s.bytes.get(), s.size, s.size,
                                 SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) return engineText(check.get(), rc);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(check.get(), "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return engineText(check.get(), 0);
    QString verdict;
    // One row is enough: a sound database yields the single row "ok", and otherwise the first row
    // already describes a problem.
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        verdict = engineText(check.get(), rc);
    } else if (const QString found =
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
               found != QLatin1String("ok")) {
        // The engine names pages and indexes in English: the log keeps that for whoever mends it.
        logEngineFailure(SQLITE_CORRUPT, found, QStringLiteral("Resguardo: verificación de la copia"));
        verdict =
            QStringLiteral("la base de datos está dañada. Revise el archivo con \"torvane --check\" y, si "
                           "informa daños, recupere el último resguardo.");
    }
    sqlite3_finalize(st);
    return verdict;
}

} // namespace

BackupResult backupDatabase(const QString& databasePath, const QString& backupsFolder, const QDateTime& when,
                            const BackupOptions& options) {
    const QFileInfo source(databasePath);
    if (!source.isFile())
        return failed(QStringLiteral("No se encontró la base de datos %1.")
                          .arg(QDir::toNativeSeparators(databasePath)));
    if (!privatefiles::makeFolder(backupsFolder).ok())
        return failed(QStringLiteral("No se pudo crear la carpeta de resguardos %1.")
                          .arg(QDir::toNativeSeparators(backupsFolder)));

    const Snapshot snapshot = takeSnapshot(databasePath, options);
    if (!snapshot.error.isEmpty())
        return failed(snapshot.error + QStringLiteral("\nNo se guardó ningún resguardo."));
    if (const QString problem = verify(snapshot); !problem.isEmpty())
        return failed(QStringLiteral("La copia de la base de datos no pasó la verificación: %1\n"
                                     "No se guardó ningún resguardo.")
                          .arg(problem));

    const QString cannotWrite =
        QStringLiteral("No se pudo escribir el resguardo en %1: %2.\nNo se guardó ningún resguardo.");
    // When the writer refused the path or has no system error to give, its own text is used;
    // otherwise the system error is put into words with the folder's name.
    const auto writeFailed = [&](const files::Writing& w) {
        return failed(w.refused() || w.systemError() == 0
                          ? w.errorString() + QStringLiteral("\nNo se guardó ningún resguardo.")
                          : cannotWrite.arg(QDir::toNativeSeparators(backupsFolder),
                                            systemErrorText(w.systemError(), kBackupsFolder)));
    };
    // The copy is written as a new file of the folder, unnamed until it is whole, and then takes a
    // name no file or link has yet (files/FileWrites.h: never written through a link).
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first name is quarnel-, the stamp and .db; n = 2 adds -2 before the extension. Two
    // backups made within the same second therefore both remain.
    const auto nameFor = [&stamp](int n) {
        return n == 1 ? QStringLiteral("quarnel-%1.db").arg(stamp)
                      : QStringLiteral("quarnel-%1-%2.db").arg(stamp).arg(n);
    };
    int n = 1;
    auto file =
        std::make_unique<files::Writing>(QDir(backupsFolder).filePath(nameFor(n)), files::Kind::NewFile);
    bool opened = file->open();
    // Only a taken name leads to another try; other failures leave the loop and are reported. The
    // count stops at 1000 and is shared with the naming loop below, which goes on from the number
    // reached here.
    while (!opened && file->nameTaken() && n < 1000) {
        file = std::make_unique<files::Writing>(QDir(backupsFolder).filePath(nameFor(++n)),
                                                files::Kind::NewFile);
        opened = file->open();
    }
    if (!opened) return writeFailed(*file);
    // Called before the first byte is written, so that the data does not lie under wider
    // permissions in the meantime.
    file->makeUserOnly();
    // Cleared so that an older error is not blamed for this write. If the write falls short and
    // errno is still 0, EIO is reported in its place.
    errno = 0;
    if (file->device()->write(reinterpret_cast<const char*>(snapshot.bytes.get()), snapshot.size) !=
        snapshot.size) {
        const int error = errno != 0 ? errno : EIO;
        file->cancel();
        return failed(
            cannotWrite.arg(QDir::toNativeSeparators(backupsFolder), systemErrorText(error, kBackupsFolder)));
    }
    // The hook runs when the data is written but the name is not yet settled, the interval in
    // which another file may take that name.
    if (options.beforeNaming) options.beforeNaming();
    bool named = file->commit();
    // A name that was free at opening may be taken by now. Only the name changes between tries;
    // the bytes are not written again.
    while (!named && file->nameTaken() && n < 1000) {
        file->setFileName(nameFor(++n));
        named = file->commit();
    }
    if (!named) return writeFailed(*file);
    // Joins the final file name to the folder as the caller gave it, so the path reported has the
    // caller's form.
    const QString target = QDir(backupsFolder).filePath(QFileInfo(file->finalPath()).fileName());
    BackupResult r;
    r.ok = true;
    r.file = target;
    r.message = QStringLiteral("Resguardo de la base de datos guardado en:\n%1")
                    .arg(QDir::toNativeSeparators(target));
    return r;
}

} // namespace data
