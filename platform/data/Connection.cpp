#include "Connection.h"

#include "EngineErrors.h"
#include "FolderLock.h"
#include "KeyTables.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SpanishText.h"
#include "Statistics.h"
#include "Workstation.h"
#include "files/FileWrites.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace data {

namespace {

int g_busyTimeoutMs = 5000;
keys::Progress g_openProgress;
std::atomic<bool> g_openConverts{false};
keys::Progress g_workProgress;

// A long piece of work (an open that converts a file or makes key tables again, rows another
// program wrote keyed on a listing's click) runs on a thread of its own while the calling thread
// tells a progress window what it does, every 40 ms: the window stays drawn and its bar moves
// however long one statement or the commit takes. The bar, in thousandths, shows the parts the work
// reports and between them creeps on, a thousandth each quarter of a second and never more than a
// few hundredths past the last part reported, so that it never has to go back. A piece of work that
// may be short is shown only once it has lasted `showAfterMs`, and is told at its end that it ended;
// `whatAtFirst` is what the window says while the work has not yet told a part of its own (a wait
// for the file another program holds counts as the work's).
class LongWork {
public:
    explicit LongWork(keys::Progress report, int showAfterMs = 0, QString whatAtFirst = {})
        : report_(std::move(report)), showAfterMs_(showAfterMs), what_(std::move(whatAtFirst)) {}
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
    static constexpr int kWhole = 1000;

    // The progress of one part of the work, which takes `share` thousandths of the bar from `from`;
    // called on the work's thread.
    [[nodiscard]] keys::Progress progress(int from, int share) {
        if (!report_) return {};
        return [this, from, share](const QString& what, int done, int total) {
            const std::lock_guard lock(mutex_);
            if (!what.isEmpty()) what_ = what;
            real_ =
                std::max(real_, from + (total > 0 ? int(qint64(share) * std::min(done, total) / total) : 0));
        };
    }

    // Runs the work; without anyone to tell, on the calling thread.
    template <class Work> auto run(Work&& work) {
        if (!report_) return work();
        std::optional<decltype(work())> result;
        std::mutex doneMutex;
        std::condition_variable ended;
        bool over = false;
        std::thread worker([&] {
            auto r = work();
            const std::lock_guard lock(doneMutex);
            result.emplace(std::move(r));
            over = true;
            ended.notify_all();
        });
        QElapsedTimer began, moved;
        began.start();
        moved.start();
        int bar = 0;
        bool shown = false;
        for (bool finished = false; !finished;) {
            {
                std::unique_lock lock(doneMutex);
                finished = ended.wait_for(lock, std::chrono::milliseconds(40), [&] { return over; });
            }
            QString what;
            int real = 0;
            {
                const std::lock_guard lock(mutex_);
                what = what_;
                real = real_;
            }
            // The quarter of a second counts from the bar's last move on the screen: parts
            // reported below where the bar has crept to do not move it, and must not hold it.
            int next = std::max(bar, real);
            if (next == bar && moved.elapsed() >= 250 && bar < real + 30 && bar < kWhole - 1) ++next;
            if (next != bar) {
                bar = next;
                moved.start();
            }
            if (what.isEmpty() || (!shown && began.elapsed() < showAfterMs_)) continue;
            shown = true;
            report_(what, finished ? std::max(bar, real) : bar, kWhole);
        }
        worker.join();
        // A window shown for this work alone hears that the work is over.
        if (shown && showAfterMs_ > 0) report_(QString(), kWhole, kWhole);
        return std::move(*result);
    }

private:
    keys::Progress report_;
    int showAfterMs_ = 0;
    std::mutex mutex_;
    QString what_;
    int real_ = 0;
};

// While another connection holds the file (a copy's save, the title index's builder between its
// short writes), a statement tries again every millisecond, up to the busy timeout: the engine's own
// wait tries ever more seldom, up to every 100 ms, and so keeps missing the moments a writer that
// writes often leaves free, which a save then waits seconds for.
thread_local int t_withoutWaiting = 0; // Connection::WithoutWaiting standing on this thread

int waitForTheFile(void*, int tries) {
    // A listing index the builder makes beside the program lets the save through.
    if (tries == 0) keys::yieldToTheProgramsWrite();
    // Another workstation took the firm: no wait gives this copy the file again.
    if (t_withoutWaiting > 0 || claimed::anyLost()) return 0;
    static thread_local QElapsedTimer waited;
    if (tries == 0) waited.start();
    if (waited.elapsed() >= g_busyTimeoutMs) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(tries < 100 ? 200 : 1000));
    return 1;
}

// After every commit: one made once another workstation took the firm (Workstation.h) is no save,
// for it may have landed in files the firm no longer uses, and its statement fails in words that say
// so. Then the log is copied into the file by the commit that makes it `pages` long (none: never
// here), as SQLite's own look after a commit does.
int afterTheCommit(void* pages, sqlite3* db, const char* schema, int logPages) {
    if (!claimed::mayUse(sqlite3_db_filename(db, schema))) return SQLITE_READONLY;
    if (const auto at = int(reinterpret_cast<intptr_t>(pages)); at > 0 && logPages >= at)
        (void)sqlite3_wal_checkpoint(db, schema);
    return SQLITE_OK;
}

// The log is copied into the file by the commit that makes it long, as SQLite does by default.
void setLogCopy(sqlite3* db, int pages = 1000) {
    sqlite3_wal_hook(db, &afterTheCommit, reinterpret_cast<void*>(intptr_t(pages)));
}

// A connection of its own to the file, with the program's functions, for work beside the program's
// connection (the title index's builder, the keying of rows another program wrote).
struct Beside {
    sqlite3* db = nullptr;
    explicit Beside(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            spanish::registerOn(db) != SQLITE_OK || keys::registerFunctions(db) != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        sqlite3_extended_result_codes(db, 1);
        setLogCopy(db);
    }
    ~Beside() {
        if (db) sqlite3_close_v2(db);
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
};

// The number a pragma that reads one gives, or -1.
qint64 pragmaNumber(sqlite3* db, const char* pragma) {
    sqlite3_stmt* st = nullptr;
    qint64 number = -1;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        number = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return number;
}

// A number that changes whenever another connection commits to the file.
qint64 dataVersion(sqlite3* db) {
    return pragmaNumber(db, "PRAGMA data_version");
}

// A connection reads the file's schema as it begins a statement: a statement that reads nothing
// else makes it do so now. Whether it could.
bool readTheSchema(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    const bool read =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 0", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return read;
}

// The engine counts every block it allocates, under a lock of the whole process (its memory
// status), for figures nothing of the program reads; and the engine this program links to allocates
// every block from the heap (it is built without its per-connection blocks, the "lookaside"): a list
// read behind its keys allocates and frees some for each row it looks up. Set before the engine
// starts, as the program's library is loaded.
[[maybe_unused]] const bool kEngineMemoryUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Statements kept prepared for each connection: more than the lists a window opens again.
constexpr std::size_t kKeptStatements = 32;

// The lists sort their rows in the engine's buffers, a few megabytes that each statement frees at
// its end, and often the last thing the heap holds: glibc gave that top of the heap back to the
// system as it was freed, and the next list (the due counts' four, a round's next court) faulted the
// same pages in again, which took longer than the sort itself. Up to a few megabytes free at the top
// stay the process's, and blocks of that size come from the heap rather than from mappings made and
// dropped for each statement (glibc's own moving thresholds end up there only after a larger block
// was freed). Set once, before the first connection; a build whose allocator is not glibc's, or is
// the sanitizers', keeps its own.
void keepTheHeapsTop() {
#if defined(__GLIBC__)
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
        return true;
    }();
    (void)kept;
#endif
}

// A firm's file fits in memory: searches and listings read it without a system call per page.
int setFileMapping(sqlite3* db) {
    return sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
}

// A log longer than this after the open is copied into the file beside the program.
constexpr qint64 kLogCopiedBesideBytes = qint64(4) << 20;

// The cache of the program's connection: 32 MB.
constexpr const char* kConnectionCache = "PRAGMA cache_size=-32768";
// The cache of a reading connection: 8 MB.
constexpr const char* kReadingCache = "PRAGMA cache_size=-8192";
// The cache of a reading connection whose list reads each page once (through its cache, or its keys
// read whole): 2 MB.
constexpr const char* kReadOnceCache = "PRAGMA cache_size=-2048";
// The cache of the reading connection that reads through its cache (ReadingThroughTheCache): what
// the due counts of a firm of 50,000 clients read (7 MB) and more, 16 MB at most, what it holds no
// more than the pages read. Those of 200,000 clients read 39 MB: a cache that kept them all held the
// program above the previous release's memory after the counts, which read beyond its mapping.
constexpr const char* kCacheReaderCache = "PRAGMA cache_size=-16384";

// The cache of the program's connection while the start makes key tables or their indexes: a few
// megabytes. The engine sorts an index's rows in runs of the cache's size, merged from temporary
// files, and writes the pages it fills as the cache does: on a firm's tables that takes about three
// quarters of the time of one sort in a cache of hundreds of megabytes, whose pages the commit then
// writes all at once, and a third less memory.
class KeysMadeInRuns {
public:
    explicit KeysMadeInRuns(sqlite3* db) : db_(db) {
        sqlite3_exec(db_, "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    }
    ~KeysMadeInRuns() { sqlite3_exec(db_, kConnectionCache, nullptr, nullptr, nullptr); }
    KeysMadeInRuns(const KeysMadeInRuns&) = delete;
    KeysMadeInRuns& operator=(const KeysMadeInRuns&) = delete;

private:
    sqlite3* db_;
};

// The key tables in step with their rows, the triggers of the file in place (another program may
// have written rows, or removed a key row or a trigger, since the last start). When the bookkeeping
// stands as this version makes it, only the rows noted as written since the last start are keyed
// again; otherwise every key table is compared with its rows and what differs is made again. Either
// runs in one transaction, taken with the file's write lock so that two copies started together do
// it once.
DbResult bringKeysInStep(sqlite3* db, const keys::Progress& progress, bool converted) {
    QElapsedTimer took;
    took.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    keys::Bookkeeping seen = keys::look(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    qCDebug(lcDatabase, "%lld ms: the key tables looked at (%s, %lld rows waiting)", took.elapsed(),
            seen.sound        ? "sound"
            : seen.rulesAsked ? "to change in place"
                              : "to compare",
            seen.waiting);
    if (seen.sound && seen.waiting == 0) return {};
    // The keys' making reaches 95 in a hundred of the bar; the commit, which writes its pages to the
    // disk, takes the rest (the bar creeps on meanwhile, and is full once it is done).
    const keys::Progress making = progress
                                      ? keys::Progress([&progress](const QString& what, int done, int total) {
                                            progress(what, int(qint64(done) * 95 / 100), total);
                                        })
                                      : keys::Progress{};
    const auto committed = [&progress] {
        if (progress) progress(QString(), 1, 1);
    };
    // What became of the file: the keys' own work is undone, but the conversion's steps before it
    // (each a transaction of its own) stand.
    bool changed = converted;
    const auto failed = [db, &changed](int rc) {
        const QString asItWas =
            changed ? QStringLiteral("La base de datos ya quedó convertida al formato de esta "
                                     "versión, con sus datos como estaban.")
                    : QStringLiteral("La base de datos quedó como estaba.");
        // The failure's own code: a statement run after it (the work's own undoing of what it wrote)
        // may have left another on the connection.
        int code = sqlite3_extended_errcode(db);
        if ((code & 0xFF) != (rc & 0xFF)) code = rc;
        logEngineFailure(code, QString::fromUtf8(sqlite3_errmsg(db)), QStringLiteral("Rehacer las claves"));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A table that another tool made under a name the program keeps for its keys' indexes may
        // hold a firm's rows: the user is told which, and the file stays as it was.
        if (const QStringList taken = keys::namesInTheWay(db); !taken.isEmpty())
            return DbResult::failure(keys::namesInTheWayText(taken) + QLatin1Char(' ') + asItWas);
        const QString told = engineFailureText(code);
        return DbResult::failure(
            QStringLiteral("No se pudieron preparar las claves de búsqueda y de los listados. ") +
            (told.isEmpty() ? asItWas : told + QLatin1Char(' ') + asItWas));
    };
    // A schema step changed a rule of the keys: the key tables are changed in place first (what waits
    // is keyed after, by the rules of this version), in a transaction of its own.
    if (seen.rulesAsked) {
        if (making) making(QStringLiteral("Actualizando las claves de búsqueda y de los listados…"), 0, 1);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbResult::failure(engineFailureText(sqlite3_extended_errcode(db)));
        int rc = SQLITE_OK;
        {
            const KeysMadeInRuns runs(db);
            rc = keys::changeInPlace(db, making);
        }
        // The log's copy into the file goes beside the program once it is open.
        setLogCopy(db, 0);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        setLogCopy(db);
        if (rc != SQLITE_OK) return failed(rc);
        changed = true;
        qCDebug(lcDatabase, "%lld ms: the key tables changed in place", took.elapsed());
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        seen = keys::look(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (seen.sound && seen.waiting == 0) {
            committed();
            return {};
        }
    }
    if (seen.sound) {
        // Told from the first moment: another copy's or program's write may keep the file a while.
        if (making) making(QStringLiteral("Preparando las claves de búsqueda y de los listados…"), 0, 1);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbResult::failure(engineFailureText(sqlite3_extended_errcode(db)));
        // Another copy may have done it, or touched the bookkeeping, since the look.
        const keys::Bookkeeping now = keys::look(db);
        if (now.sound) {
            int rc = now.waiting > 0 ? keys::keyWaitingRows(db, making) : SQLITE_OK;
            // The commit leaves the pages in the log: their copy into the file goes beside the
            // program once it is open (Connection::copyTheLogBeside()), not while the user waits.
            setLogCopy(db, 0);
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            setLogCopy(db);
            if (rc != SQLITE_OK) return failed(rc);
            committed();
            qCDebug(lcDatabase, "%lld ms: the rows written since the last start keyed", took.elapsed());
            return {};
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    took.start();
    // One read of the file: another copy's write cannot fall between a table and its key table.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const qint64 versionCompared = dataVersion(db);
    if (progress) progress(QStringLiteral("Revisando las claves de búsqueda y de los listados…"), 0, 1);
    keys::KeyState state = keys::compare(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    qCDebug(lcDatabase, "%lld ms: the key tables compared with their rows", took.elapsed());
    // Made again, key tables are written once into pages of their own: through a rollback journal
    // they go straight to the file, where the write-ahead log would write them twice (the log, then
    // its copy into the file). Only a connection alone with the file may switch; another program
    // that holds it open keeps the log in use, which is only slower.
    const bool large = !state.staleTables.isEmpty();
    if (large) sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    const auto backToTheLog = qScopeGuard([db, large] {
        if (large) sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    });
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return DbResult::failure(engineFailureText(sqlite3_extended_errcode(db)));
    // Compared again only when another copy wrote since: the comparison reads every row.
    if (dataVersion(db) != versionCompared) state = keys::compare(db);
    int rc = SQLITE_OK;
    {
        const KeysMadeInRuns runs(db);
        // A file in step still has its list of waiting rows emptied (they were compared).
        rc = keys::rebuild(db, state, state.inStep() ? keys::Progress{} : making);
    }
    took.start();
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    qCDebug(lcDatabase, "%lld ms: the key tables written", took.elapsed());
    if (rc != SQLITE_OK) return failed(rc);
    if (!state.inStep()) committed();
    return {};
}

// The title indexes being built in this process, by file: one builder a file.
std::mutex g_buildingMutex;
QStringList g_building;

bool claimBuild(const QString& path) {
    const std::lock_guard lock(g_buildingMutex);
    if (g_building.contains(path)) return false;
    g_building << path;
    return true;
}

void releaseBuild(const QString& path) {
    const std::lock_guard lock(g_buildingMutex);
    g_building.removeAll(path);
}

QString prefixFor(int code, const QString& path) {
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral(
                   "La base de datos %1 está bloqueada por otro programa. Ciérrelo e intente de nuevo.")
            .arg(QDir::toNativeSeparators(path));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("El archivo %1 no es una base de datos válida o está dañado.")
            .arg(QDir::toNativeSeparators(path));
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return QStringLiteral("No se puede abrir la base de datos %1 para lectura y escritura.")
            .arg(QDir::toNativeSeparators(path));
    default:
        return QStringLiteral("No se pudo abrir la base de datos %1.").arg(QDir::toNativeSeparators(path));
    }
}

// The table whose automatic number is at the highest value, if any.
QString exhaustedNumbering(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    QString table;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_sequence WHERE seq >= 9223372036854775807 LIMIT 1",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return table;
}

} // namespace

Connection::WithoutWaiting::WithoutWaiting() {
    ++t_withoutWaiting;
}

Connection::WithoutWaiting::~WithoutWaiting() {
    --t_withoutWaiting;
}

void Connection::setBusyTimeoutMs(int ms) {
    g_busyTimeoutMs = ms;
}

void Connection::setOpenProgress(std::function<void(const QString&, int, int)> progress) {
    g_openProgress = std::move(progress);
}

bool Connection::openConverts() {
    return g_openConverts.load();
}

void Connection::setWorkProgress(std::function<void(const QString&, int, int)> progress) {
    g_workProgress = std::move(progress);
}

std::function<void(const QString&, int, int)> Connection::workProgress() {
    return g_workProgress;
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    stopBackgroundWork();
    finishPendingReaders();
    // Every statement kept goes before its connection closes (one still in use goes as its holder
    // gives it back, finalized then).
    while (!kept_.empty())
        letGoOfKeptStatements(kept_.back().db);
    forms_.clear();
    for (sqlite3* reading : idleReadingConnections_)
        sqlite3_close_v2(reading);
    idleReadingConnections_.clear();
    unmapped_.clear();
    keysWhole_.clear();
    if (cacheReader_ && !cacheReaderInUse_) {
        sqlite3_close_v2(cacheReader_);
        cacheReader_ = nullptr;
    }
    lookHeld_ = false;
    sqlite3_finalize(lookCommitted_);
    sqlite3_finalize(lookSchema_);
    lookCommitted_ = lookSchema_ = nullptr;
    looked_ = false;
    lookedSchema_ = -1;
    gateMark_ = {};
    keysLookedAt_ = bookkeepingSoundAt_ = -1;
    keysLeft_ = false;
    if (db_) {
        statistics::optimizeBeforeClose(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

QString Connection::connectionString() const {
    return QStringLiteral("Data Source=") + path_;
}

DbResult Connection::open(const QString& path, OpenMode mode) {
    close();
    // The door of writes knows the firm's database by its mark wherever it is reached (a second mount
    // of the folder, a share), not only by the path it is opened by.
    files::knowTheFirmsMark(quint32(schema::kApplicationId));
    createdNew_ = false;
    path_ = path;
    const QFileInfo info(path);
    bool create = false;
    const QString native = QDir::toNativeSeparators(path);
    if (!info.exists()) {
        if (mode == OpenMode::ExistingOnly)
            return DbResult::failure(QStringLiteral("No se encontró la base de datos %1.").arg(native));
        if (!info.absoluteDir().exists())
            return DbResult::failure(
                QStringLiteral("No se puede crear la base de datos %1: la carpeta no existe.").arg(native));
        create = true;
    } else if (info.isDir()) {
        return DbResult::failure(QStringLiteral("%1 es una carpeta, no una base de datos.").arg(native));
    } else if (!info.isReadable()) {
        return DbResult::failure(
            QStringLiteral("No se puede leer la base de datos %1: no tiene permiso de lectura.").arg(native));
    } else if (!info.isWritable()) {
        return DbResult::failure(
            QStringLiteral("La base de datos %1 es de sólo lectura; el programa necesita poder escribirla.")
                .arg(native));
    }

    // Copies of the program started together on a new folder wait here for the one that creates
    // the file and its schema (or migrates it), then open it normally: the engine's own waiting
    // cannot settle two connections that both switch a new file to WAL and lay its tables. A folder
    // that cannot hold the lock file is opened without it.
    FolderLock startLock;
    (void)startLock.acquire(info.absolutePath());
    keepTheHeapsTop();

    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // The file holds client data and password hashes: it is made the user's alone before the
    // engine opens it, and the engine gives its -wal and -shm files the file's own permissions.
    // Should that fail, the engine's open below says why.
    if (create) flags |= privatefiles::createIfMissing(path) ? 0 : SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    auto failWith = [&](int code) {
        const QString engine =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        logEngineFailure(db ? sqlite3_extended_errcode(db) : code, engine, QStringLiteral("Abrir ") + native);
        if (db) sqlite3_close_v2(db);
        db_ = nullptr;
        return DbResult::failure(prefixFor(code, path));
    };
    if (rc != SQLITE_OK) return failWith(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &waitForTheFile, nullptr);
    setLogCopy(db);
    if ((rc = spanish::registerOn(db)) != SQLITE_OK) return failWith(rc);
    if ((rc = keys::registerFunctions(db)) != SQLITE_OK) return failWith(rc);
    statistics::planWithoutSkipScans(db);

    // Reading the header first tells a foreign or damaged file apart before anything is written.
    if ((rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failWith(rc);
    // Another program's file, or one of a newer version, is refused before the switch to WAL
    // rewrites its header.
    if (auto r = schema::checkIdentity(db); !r.ok()) {
        sqlite3_close_v2(db);
        return DbResult::failure(QStringLiteral("No se pudo abrir la base de datos %1.\n\n").arg(native) +
                                 r.message());
    }
    if ((rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failWith(rc);
    if ((rc = sqlite3_exec(db,
                           "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; "
                           // The log grows while a long write (the title index's build) goes on;
                           // once copied into the file it is cut back, not left that large on disk.
                           "PRAGMA journal_size_limit=67108864",
                           nullptr, nullptr, nullptr)) != SQLITE_OK ||
        // The open's work reads the file through the cache, without its mapping, which is made once
        // the work is done: what the work reads (every key row and its row, on the first start after
        // an update; the rows waiting, a page here and a page there) stayed mapped for the whole
        // session, each page with its neighbours (the system maps sixteen at a time), 143 MB of a firm
        // of 50,000 clients after its first start after an update; mapped while the work goes on, it
        // held the start's peak at that size (144 MB against 63 MB).
        (rc = sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failWith(rc);

    // Nothing is deleted on failure: another copy of the program may be creating the same file, and
    // a first start that failed leaves a file without tables, which the next start treats as new.
    const int versionFound = schema::storedVersion(db);
    const bool empty = versionFound == 0;
    notices_.clear();
    {
        // The conversion of an older file is long: its window comes up at once. Keys made again at
        // a start may take moments or a while: the window comes up once they have taken half a second.
        const bool converts = !empty && versionFound < schema::kSchemaVersion;
        g_openConverts = converts;
        const auto told = qScopeGuard([] { g_openConverts = false; });
        LongWork steps(g_openProgress, converts ? 0 : 500);
        // Everything the open does, to its last statement, is the work the window's bar shows: the
        // statistics of the tables the work grew (seconds on a large firm's new key tables) gathered
        // after a full bar would leave it standing until the login.
        const keys::Progress gathering = empty ? keys::Progress{} : steps.progress(950, 50);
        DbResult r = steps.run([&] {
            DbResult done =
                schema::createOrMigrate(db, schema::kSchemaVersion, &notices_, steps.progress(0, 100));
            // A new file gets its (empty) key tables at once: nothing to show for it.
            if (done.ok())
                done = bringKeysInStep(db, empty ? keys::Progress{} : steps.progress(100, 850), converts);
            if (done.ok() && (rc = keys::installConnectionTriggers(db)) != SQLITE_OK)
                done = DbResult::failure(QStringLiteral("No se pudieron preparar las claves de búsqueda y "
                                                        "de los listados. ") +
                                         engineFailureText(sqlite3_extended_errcode(db)));
            if (!done.ok()) return done;
            if ((rc = setFileMapping(db)) != SQLITE_OK) return DbResult::failure(prefixFor(rc, path));
            db_ = db;
            keepStatisticsSound(true);
            copyTheLogBeside();
            // The schema's version read with the look, in one read: the bookkeeping the start found
            // sound (or made so) is not looked at again until the schema moves on.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            const qint64 schemaSeen = pragmaNumber(db, "PRAGMA schema_version");
            const keys::Bookkeeping seen = keys::look(db);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (seen.sound && seen.waiting == 0) bookkeepingSoundAt_ = schemaSeen;
            if (!seen.titleIndexesToBuild.isEmpty() || !seen.listingIndexesToBuild.isEmpty() ||
                seen.newTablesLeft)
                startTitleBuilder();
            // The first list of the session finds a reading connection that has read the schema
            // already, rather than the user's first search opening one.
            (void)readyReadingConnection(1);
            if (gathering) gathering(QString(), 1, 1);
            return done;
        });
        if (!r.ok()) {
            db_ = nullptr;
            sqlite3_close_v2(db);
            return DbResult::failure(QStringLiteral("No se pudo abrir la base de datos %1.\n\n").arg(native) +
                                     r.message());
        }
    }
    createdNew_ = empty;
    return {};
}

// What the keying of another program's rows left in the log (a page of the title index here and
// there, some megabytes) is copied into the file on a connection of its own, as the program goes on:
// the commit that would have copied it (SQLite's own, at a thousand pages) took longer than the
// keying itself. A copy that finds the file in use copies what it can; the next commits copy the
// rest, as usual.
void Connection::copyTheLogBeside() {
    if (QFileInfo(path_ + QStringLiteral("-wal")).size() <= kLogCopiedBesideBytes) return;
    copyTheLogOnAConnectionOfItsOwn(1);
}

// The log copied into the file on a thread and a connection of their own, tried `tries` times, 20 ms
// apart, until the file holds the whole log. A copy still trying gives up at once: this one copies
// what both were to copy, and the window's thread never waits out its tries.
void Connection::copyTheLogOnAConnectionOfItsOwn(int tries) {
    logCopy_.request_stop();
    if (logCopy_.joinable()) logCopy_.join();
    logCopy_ = std::jthread([path = QFileInfo(path_).absoluteFilePath(), tries](std::stop_token stop) {
        const Beside beside(path);
        // A connection that has read nothing yet does not know the file's log: it reads the schema.
        if (!beside.db || !readTheSchema(beside.db)) return;
        for (int tried = 0; tried < tries && !stop.stop_requested(); ++tried) {
            if (tried > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int logged = -1, copied = -1;
            if (sqlite3_wal_checkpoint_v2(beside.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) ==
                    SQLITE_OK &&
                logged == copied)
                return;
        }
    });
}

// What the builder wrote stays in the log until every read that began before its last write is done:
// a list open meanwhile keeps it there. While the log holds pages the file has not taken, every read
// of the session looks each page it reads up in the log's index, and reads those the log holds with
// a system call each rather than through the file's mapping: the session's rounds took up to a
// quarter more than the same rounds after a restart, which finds the log copied and emptied. So once
// the builder is done, at the session's next statement (the lists of the click before it are given
// back as their recordsets read again), the log is copied into the file on a connection of its own,
// as often as it takes within two seconds for the reads that kept it to end. The copy waits for
// nothing and holds up no save or read; once the file holds the whole log, the reads that begin
// after read the file alone, as after a restart.
void Connection::copyTheLogTheBuilderLeft() {
    if (!builderWord_->ended.exchange(false)) return;
    if (QFileInfo(path_ + QStringLiteral("-wal")).size() == 0) return;
    copyTheLogOnAConnectionOfItsOwn(100);
}

// The builder's niceness: low, but not the idle class, which finds no time on a busy machine.
constexpr int kBuilderNiceness = 10;

// A large title index is built on a connection of its own while the program works: the title
// search reads the titles meanwhile. A build stopped by the close is begun again at the next start.
void Connection::startTitleBuilder() {
    const QString path = QFileInfo(path_).absoluteFilePath();
    if (!claimBuild(path)) return;
    // A builder of this connection that ended is let go (it let go of its claim as it ended).
    if (titleBuilder_.joinable()) titleBuilder_.join();
    // What the program did up to now counts as a write of its own: the builder's first index waits
    // for a moment without one, so that the window the program shows next (the login, after the
    // first start's work) is drawn without the builder's sorts beside it.
    keys::holdTheBuilderAMoment();
    titleBuilder_ = std::jthread([path, word = builderWord_](std::stop_token stop) {
        const auto release = qScopeGuard([&] { releaseBuild(path); });
        // After the program's own threads: the window the user waits for (the login, as the first
        // start after an update begins the builder) is drawn first on a busy machine. The threads
        // the engine sorts on are begun from this one and work at its priority.
        (void)setpriority(PRIO_PROCESS, id_t(gettid()), kBuilderNiceness);
        const Beside beside(path);
        sqlite3* db = beside.db;
        if (!db) return;
        // The program's own writes are short: the builder waits for them as long as they take.
        sqlite3_busy_timeout(db, 60000);
        // It reads and writes in order: a small cache does. It copies the log into the file after
        // its own writes, often, so that the program's save that ends next does not find the log
        // long and copy it while the user waits.
        sqlite3_exec(db,
                     "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192; PRAGMA journal_size_limit=67108864",
                     nullptr, nullptr, nullptr);
        setLogCopy(db, 256);
        bool leftForRoom = false;
        const qint64 schemaBefore = pragmaNumber(db, "PRAGMA schema_version");
        const int rc = keys::buildTitleIndexes(
            db, [&stop] { return stop.stop_requested(); }, {}, &leftForRoom);
        // What it made (an index in place) is in the log: the session has it copied into the file.
        if (pragmaNumber(db, "PRAGMA schema_version") != schemaBefore) word->ended = true;
        // The lists read the same without the indexes it could not make, but the user is to know why
        // they are slow, and that the disk is full.
        if ((rc & 0xFF) == SQLITE_FULL || leftForRoom) {
            const std::lock_guard lock(word->mutex);
            word->message =
                engineFailureText(SQLITE_FULL) +
                QStringLiteral(
                    " Los índices de los listados por juzgado y de la búsqueda por título no se pudieron "
                    "preparar: los listados y la búsqueda muestran lo mismo, pero más despacio, hasta "
                    "que el programa los prepare al abrirse con espacio en el disco.");
            word->waiting = true;
        }
    });
}

void Connection::tellTheUserBy(std::function<void(const QString& message)> tell) {
    tell_ = std::move(tell);
}

void Connection::tellWhatTheBuilderLeft() {
    if (!tell_ || !builderWord_->waiting.load()) return;
    QString message;
    {
        const std::lock_guard lock(builderWord_->mutex);
        message = builderWord_->message;
        builderWord_->waiting = false;
    }
    tell_(message);
}

std::uint64_t statementTextsMatched() {
    return textsMatchedOnThisThread;
}

namespace {

// Whether a statement's text names a key table or a title index, ignoring case: the tables the
// program keeps derived from others, which the gate keys before they are read.
bool readsKeyTables(const QString& sql) {
    static const QRegularExpression named = [] {
        QStringList names;
        for (const schema::SearchKeyTable& k : schema::searchKeyTables()) {
            names << QRegularExpression::escape(QLatin1String(k.keyTable));
            if (k.trigramColumn)
                names << QRegularExpression::escape(schema::trigramTable(k))
                      << QRegularExpression::escape(schema::trigramCountTable(k));
        }
        return QRegularExpression(QStringLiteral("(?<![\\w$])(?:%1)(?![\\w$])").arg(names.join(u'|')),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    // The answer for the statements passed last: the pattern costs more than a short list's rows.
    thread_local RecentFirst<std::pair<QString, bool>, 64> answers;
    if (const auto* answer = answers.find([&](const auto& a) { return a.first == sql; }))
        return answer->second;
    ++textsMatchedOnThisThread;
    return answers.keep({sql, named.match(sql).hasMatch()}).second;
}

} // namespace

void Connection::letGoOfTheLook() {
    if (!lookHeld_) return;
    lookHeld_ = false;
    sqlite3_reset(lookCommitted_);
}

DbResult Connection::throughTheGate(const QString& sql, const QVariantList& params, BoundStatement* out,
                                    bool* holding) {
    if (holding) *holding = false;
    tellWhatTheBuilderLeft();
    copyTheLogTheBuilderLeft();
    // The statement plans by the statistics the program gathered, whatever another program wrote
    // there since. One look at the file serves the statistics, the keys and the list's mark.
    std::optional<Look> looked;
    if (db_ && sqlite3_get_autocommit(db_) && !keying_) {
        // Held by the look that begins a read; one made inside another statement's read is in it.
        const bool hold = holding && !lookHeld_ && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE;
        looked = lookAtTheFile(hold);
        if (hold && lookHeld_) {
            // The statement reads what this look saw, where the statistics were found sound: kept
            // only while they ask nothing of the file. Statistics another program touched are put
            // back on a write of the program's own, after which the statement reads on its own.
            if (!statisticsOwed_ && looked->schema == statisticsCheckedAt_ &&
                looked->committedElsewhere == statisticsDataVersion_)
                *holding = true;
            else
                letGoOfTheLook();
        }
        keepStatisticsSound(false, looked);
    }
    *out = inSpanishForm(sql, params);
    gateMark_ = {looked ? looked->committedElsewhere : -1, db_ ? qint64(sqlite3_total_changes64(db_)) : -1};
    if (!db_ || !readsKeyTables(out->sql)) return {};
    if (keying_ || !keysMayBeBehind(looked ? looked->committedElsewhere : -1, looked ? looked->schema : -1))
        return {};
    // The keying commits beside this connection: the statement reads after it, on a read of its own.
    if (holding && *holding) {
        letGoOfTheLook();
        *holding = false;
    }
    DbResult keyed = keyRowsWrittenElsewhere();
    // The file moved on with the keying: the list's mark is looked for again.
    gateMark_ = {-1, qint64(sqlite3_total_changes64(db_))};
    if (!keyed.ok()) return keyed;
    // The rewrite read the counts of a title index's grams to choose what a search reads, and the
    // indexes that stand (the keying may have made a key table again, its listings' indexes left to
    // the builder).
    if (sqlite3_get_autocommit(db_)) (void)lookAtTheFile(false);
    *out = inSpanishForm(sql, params);
    return {};
}

KeysCover Connection::beginTheRead(sqlite3_stmt* statement, const QString& formed, HeldRead* held) {
    held->reset();
    if (!db_ || !statement || keying_ || keysLeft_ || !readsKeyTables(formed)) return KeysCover::Yes;
    sqlite3* on = sqlite3_db_handle(statement);
    // Inside this connection's transaction the gate keyed what waits in it, under the write lock.
    if (on == db_ && !sqlite3_get_autocommit(db_)) return KeysCover::Yes;
    // A statement that writes begins its read as it takes the write lock, past whatever a look now saw.
    if (!sqlite3_stmt_readonly(statement)) return KeysCover::UnderTheLock;
    // Already in a read: the look the gate held, in which it found the keys in step, or the read of
    // another statement of this connection still stepping, which this one shares.
    if (sqlite3_txn_state(on, "main") != SQLITE_TXN_NONE) return KeysCover::Yes;
    // The read begins with the list of waiting rows, the statement left on its row to keep it open
    // (one kept for it on each connection). A list that is not there is the bookkeeping's to make
    // again; another failure of the step is left to the statement's own.
    const auto keptOn = [this, on] {
        return std::find_if(kept_.begin(), kept_.end(), [on](const KeptOn& c) { return c.db == on; });
    };
    auto k = keptOn();
    if (k == kept_.end()) k = kept_.insert(kept_.end(), KeptOn{on, -1, {}});
    if (!k->waiting && sqlite3_prepare_v3(on, "SELECT EXISTS (SELECT 1 FROM main.claves_pendientes)", -1,
                                          SQLITE_PREPARE_PERSISTENT, &k->waiting, nullptr) != SQLITE_OK) {
        sqlite3_finalize(k->waiting);
        k->waiting = nullptr;
        return KeysCover::NotYet;
    }
    held->hold(k->waiting);
    if (sqlite3_step(k->waiting) != SQLITE_ROW) {
        held->reset();
        return (sqlite3_errcode(on) & 0xFF) == SQLITE_ERROR ? KeysCover::NotYet : KeysCover::Yes;
    }
    bool behind = sqlite3_column_int(k->waiting, 0) != 0;
    // The engine's count of changes to the file, brought up to date as the read began: while it stands
    // since this connection's last read found the keys covering it, the bookkeeping stands as then.
    // Otherwise the schema's version is read in the same read, and a version other than the one the
    // bookkeeping was last found sound at has it looked at again.
    unsigned changes = 0;
    const bool counted = sqlite3_file_control(on, "main", SQLITE_FCNTL_DATA_VERSION, &changes) == SQLITE_OK;
    if (!behind && !(counted && k->coveredAt == qint64(changes))) {
        const qint64 schema = pragmaNumber(on, "PRAGMA schema_version");
        if (schema < 0 || schema != bookkeepingSoundAt_) {
            const keys::Bookkeeping seen = keys::look(on);
            behind = !seen.sound || seen.waiting > 0 || !keys::lastRowsKeyed(on);
            if (!behind) bookkeepingSoundAt_ = schema;
        }
        if (const auto again = keptOn(); !behind && counted && again != kept_.end())
            again->coveredAt = qint64(changes);
    }
    if (!behind) return KeysCover::Yes;
    held->reset();
    // The gate looks at the list again, whatever it found at its look.
    keysLookedAt_ = -1;
    return KeysCover::NotYet;
}

DbResult Connection::readWhereTheKeysCover(const std::function<DbResult(KeysCover*)>& attempt) {
    for (int tried = 0; tried < kTriesBeforeTheLock; ++tried) {
        KeysCover cover = KeysCover::Yes;
        DbResult result = attempt(&cover);
        if (cover == KeysCover::Yes) return result;
        if (cover == KeysCover::UnderTheLock) break;
    }
    return transaction([&] {
        KeysCover cover = KeysCover::Yes;
        return attempt(&cover);
    });
}

namespace {

// The same values, each of the same type: a form of a statement made for some values is the form
// for others only when they are these.
bool sameValues(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].typeId() != b[i].typeId() || a[i].isNull() != b[i].isNull() || a[i] != b[i]) return false;
    return true;
}

} // namespace

BoundStatement Connection::inSpanishForm(const QString& sql, const QVariantList& params) {
    // A form reads the key tables through the indexes that stand: one made under another schema (before
    // the builder made a listing's index, or before the keys were made again) is made again.
    const qint64 schema = looked_ ? lookedSchema_ : -1;
    if (const Form* found = forms_.find([&](const Form& f) {
            return f.schema == schema && schema >= 0 && f.sql == sql && sameValues(f.params, params);
        }))
        return found->form;
    bool readTheFile = false;
    BoundStatement form = withSpanishRules(sql, params, db_, &readTheFile);
    // A form chosen by what the file holds (a search by the counts of its title index's grams) is
    // chosen again each time.
    if (readTheFile) return form;
    forms_.keep(Form{sql, params, form, schema});
    return form;
}

bool Connection::keysMayBeBehind(qint64 committed, qint64 schema) {
    if (keysLeft_) return false;
    const bool autocommit = sqlite3_get_autocommit(db_) != 0;
    const qint64 version = committed >= 0 ? committed : committedElsewhere();
    if (schema < 0) schema = autocommit ? lookAtTheFile().schema : pragmaNumber(db_, "PRAGMA schema_version");
    if (version >= 0 && version == keysLookedAt_ && schema >= 0 && schema == bookkeepingSoundAt_)
        return false;
    bool waiting = true;
    if (schema < 0 || schema != bookkeepingSoundAt_) {
        // The schema moved since the bookkeeping was found sound: another program may have made a key
        // table again, or SQLite rewritten a trigger's text as it renamed a table, and no mark tells
        // of it. A few reads of the schema, and of the first and last rows of each key table, tell: in
        // one read, unless the statement's own look holds one already (or a transaction does).
        const bool own = autocommit && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE &&
                         sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        const keys::Bookkeeping seen = keys::look(db_);
        const bool whole = seen.sound && seen.waiting == 0 && keys::lastRowsKeyed(db_);
        if (own) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (!whole) return true;
        // Inside a transaction the schema may be its own, not committed.
        if (autocommit) bookkeepingSoundAt_ = schema;
        waiting = false;
    } else {
        // This connection takes back the marks of its own writes at once: a mark left is another
        // program's (or another connection's of this one, which commits as another program does).
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT EXISTS (SELECT 1 FROM main.claves_pendientes)", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            waiting = sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
    }
    // Inside a transaction the list may fill again as it is undone: it is looked at each time.
    if (!waiting && autocommit) keysLookedAt_ = version;
    return waiting;
}

DbResult Connection::keyRowsWrittenElsewhere() {
    if (!db_) return {};
    const bool autocommit = sqlite3_get_autocommit(db_) != 0;
    if (!keysMayBeBehind()) {
        if (autocommit && !keying_) keepStatisticsSound(false);
        return {};
    }
    // Asked again by the progress window's events while the keying goes on: what it reads is what
    // stands until the keying is done.
    if (keying_) return {};
    return autocommit ? keyWaitingRowsBeside() : keyWaitingRowsHere();
}

// Inside a transaction of this connection (a rename's count of what it carries): the rows are keyed
// in it, and go back to waiting if it is undone. Bookkeeping another program touched is compared with
// the rows and made whole in it too.
DbResult Connection::keyWaitingRowsHere() {
    const qint64 version = dataVersion(db_);
    if (schema::storedVersion(db_) > schema::kSchemaVersion) {
        keysLeft_ = true;
        return {};
    }
    const keys::Bookkeeping seen = keys::look(db_);
    const bool touched = !seen.sound || (seen.waiting == 0 && !keys::lastRowsKeyed(db_));
    if (!touched && seen.waiting == 0) {
        keysLookedAt_ = version;
        return {};
    }
    keying_ = true;
    const auto done = qScopeGuard([this] { keying_ = false; });
    int rc = sqlite3_exec(db_, "SAVEPOINT torvane_claves", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = touched ? keys::rebuild(db_, keys::compare(db_)) : keys::keyWaitingRows(db_);
    // A list of waiting rows made again takes this connection's trigger on it with it.
    if (rc == SQLITE_OK && touched) rc = keys::installConnectionTriggers(db_);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "RELEASE torvane_claves", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return {};
    const DbResult failed = DbResult::failure(failureMessage());
    sqlite3_exec(db_, "ROLLBACK TO torvane_claves; RELEASE torvane_claves", nullptr, nullptr, nullptr);
    return failed;
}

DbResult Connection::keyWaitingRowsBeside() {
    // Many rows (an import) take a while: they are keyed on a connection of their own, beside this
    // one, while this thread keeps the progress window drawn once the wait passes half a second (what
    // the program does meanwhile reads this connection, as it stood before the keying).
    keying_ = true;
    const qint64 version = dataVersion(db_);
    bool left = false;    // a newer version's file: its rows are its own to key
    bool touched = false; // the bookkeeping was compared with the rows and made whole
    LongWork work(g_workProgress, 500,
                  QStringLiteral("Preparando las claves de búsqueda y de los listados…"));
    const auto keyed = work.run([&, path = QFileInfo(path_).absoluteFilePath()] {
        const Beside beside(path);
        sqlite3* db = beside.db;
        if (!db) return DbResult::failure(QStringLiteral("No se pudo abrir la base de datos %1.").arg(path));
        sqlite3_busy_handler(db, &waitForTheFile, nullptr);
        // A table made again whole sorts its indexes in memory.
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            if (schema::storedVersion(db) > schema::kSchemaVersion) {
                left = true;
            } else {
                const keys::Bookkeeping seen = keys::look(db);
                // The commit takes the bar's last twentieth.
                if (seen.sound && seen.waiting > 0) {
                    rc = keys::keyWaitingRows(db, work.progress(0, 950));
                } else if (!seen.sound) {
                    touched = true;
                } else if (!keys::lastRowsKeyed(db)) {
                    // A key table made again by another program, with its triggers: nothing marks it.
                    rc = keys::askForComparison(db);
                    touched = true;
                }
            }
        }
        if (rc == SQLITE_OK && touched) {
            // Another program touched the bookkeeping (made a key table again, renamed a table and
            // had its triggers' text rewritten): the key tables are compared with their rows and made
            // whole as a start makes them, so that nothing it writes from then on goes unkeyed.
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) return bringKeysInStep(db, work.progress(0, 950), false);
        }
        // The log's copy into the file goes beside the program, once the keying is over.
        setLogCopy(db, 0);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return DbResult{};
        const int code = sqlite3_extended_errcode(db);
        logEngineFailure(code, QString::fromUtf8(sqlite3_errmsg(db)), QStringLiteral("Preparar las claves"));
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        const QString told = engineFailureText(code);
        return DbResult::failure(
            QStringLiteral("No se pudo completar la operación en la base de datos.\n\n") +
            (told.isEmpty() ? QStringLiteral("Los datos quedaron como estaban.")
                            : told + QStringLiteral(" Los datos quedaron como estaban.")));
    });
    keying_ = false;
    if (keyed.ok() && left) {
        keysLeft_ = true;
        keysLookedAt_ = version;
    }
    // A list of waiting rows made again takes this connection's trigger on it with it.
    if (keyed.ok() && touched) (void)keys::installConnectionTriggers(db_);
    if (keyed.ok()) {
        keepStatisticsSound(true);
        copyTheLogBeside();
    }
    // Many titles written elsewhere leave the title index to be built, beside the program (and a key
    // table made again whole, its listing indexes).
    if (keyed.ok()) {
        const keys::Bookkeeping seen = keys::look(db_);
        if (!seen.titleIndexesToBuild.isEmpty() || !seen.listingIndexesToBuild.isEmpty()) startTitleBuilder();
    }
    return keyed;
}

bool keyFewRowsWrittenElsewhere(const QString& path, qint64 atMost) {
    const Beside beside(QFileInfo(path).absoluteFilePath());
    sqlite3* db = beside.db;
    if (!db) return false;
    sqlite3_busy_handler(db, &waitForTheFile, nullptr);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool keyed = false;
    if (schema::storedVersion(db) == schema::kSchemaVersion) {
        const keys::Bookkeeping seen = keys::look(db);
        if (seen.sound && seen.waiting > 0 && seen.waiting <= atMost) {
            if (const int rc = keys::keyWaitingRows(db); rc != SQLITE_OK) {
                logEngineFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                                 QStringLiteral("Preparar las claves"));
            } else {
                // Keyed whole, each key table's first and last rows its table's, with no index left
                // to build after it: else the program connection keys them (and compares a key table
                // another program made again, or starts the builder).
                const keys::Bookkeeping after = keys::look(db);
                keyed = after.sound && after.waiting == 0 && after.titleIndexesToBuild.isEmpty() &&
                        after.listingIndexesToBuild.isEmpty() && keys::lastRowsKeyed(db) &&
                        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            }
        }
    }
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return keyed;
}

// The statistics of the program's tables checked on this connection, whose statements plan by
// them, and through it on the reading connections, which read them as they open or read the file's
// schema again: after an open or a keying (tables grew); whenever the file's schema changed since
// the last check (every connection read the statistics again with it, as another tool may have
// left them); and whenever another program rewrote the statistics alone (a change of data: a
// connection opened since reads them). The check reads a few rows. Statistics that are not the
// program's own are put back as the program kept them (statistics::keepTheProgramsOwn()) before the
// statement that asked goes on, and the program's own that mislead about a table that grew are
// gathered again; either without waiting for the file's write lock: what another program's lock kept
// out is tried again at every check until the lock is gone.
void Connection::keepStatisticsSound(bool afterKeying, std::optional<Look> looked) {
    const Look now = looked ? *looked : lookAtTheFile();
    const qint64 schema = now.schema;
    const qint64 data = now.committedElsewhere;
    if (!afterKeying && !statisticsOwed_ && schema == statisticsCheckedAt_) {
        if (data == statisticsDataVersion_) return;
        statisticsDataVersion_ = data;
        if (statistics::asTheyStand(db_) == statisticsSeen_) return;
    }
    // Statistics are no reason to keep the user waiting for another program's write.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    bool restored = false;
    const int rc = statistics::keepTheProgramsOwn(db_, nullptr, &restored);
    sqlite3_busy_handler(db_, &waitForTheFile, nullptr);
    if (restored)
        qCDebug(lcDatabase, "the statistics another program wrote were put back as the program kept them");
    if (rc != SQLITE_OK && !statisticsOwed_)
        logEngineFailure(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                         QStringLiteral("Revisar las estadísticas de las tablas"));
    statisticsOwed_ = rc != SQLITE_OK;
    const Look after = lookAtTheFile();
    statisticsCheckedAt_ = after.schema;
    statisticsDataVersion_ = after.committedElsewhere;
    statisticsSeen_ = statistics::asTheyStand(db_);
}

void Connection::readAheadForSearches() {
    if (!db_) return;
    const schema::SearchKeyTable* cases = schema::searchKeyTable(QStringLiteral("expediente"));
    if (!cases) return;
    // The counts of the title's grams decide how a search reads; its first letters read the keys in
    // court order and the case files they name; from three letters on it reads the rows of a gram,
    // the largest of them, last.
    readAhead_.start(QFileInfo(path_).absoluteFilePath(),
                     {schema::trigramCountTable(*cases), QString::fromLatin1(cases->keyTable),
                      QString::fromLatin1(cases->table), schema::trigramTable(*cases)});
}

void Connection::stopBackgroundWork() {
    readAhead_.stop();
    logCopy_.request_stop();
    if (logCopy_.joinable()) logCopy_.join();
    if (!titleBuilder_.joinable()) return;
    titleBuilder_.request_stop();
    titleBuilder_.join();
}

void Connection::waitForBackgroundWork() {
    if (logCopy_.joinable()) logCopy_.join();
    if (titleBuilder_.joinable()) titleBuilder_.join();
}

QString Connection::engineMessage() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("la base de datos no está abierta");
}

QString Connection::failureMessage() const {
    return failureMessage(db_);
}

QString Connection::failureMessage(sqlite3* on) const {
    const QString failed = QStringLiteral("No se pudo completar la operación en la base de datos.\n\n");
    if (!db_ || !on) return failed + QStringLiteral("La base de datos no está abierta.");
    // The engine's text names tables and columns in English: it is for the log.
    const int code = sqlite3_extended_errcode(on);
    const QString engine = QString::fromUtf8(sqlite3_errmsg(on));
    logEngineFailure(code, engine, QDir::toNativeSeparators(path_));
    // A rule of our own schema that refuses a change says why in its own (Spanish) words; a
    // statement the engine cannot run at all (the program's fault, not the user's) keeps the
    // engine's words for whoever reads the report.
    const QString told = engineFailureText(code);
    if ((code & 0xFF) == SQLITE_FULL) {
        // The engine says "full" too when a table's automatic number has reached the highest one
        // there is: that is no matter of disk space, and freeing space would not help.
        if (const QString table = exhaustedNumbering(on); !table.isEmpty()) {
            logEngineFailure(code, QStringLiteral("the automatic number of %1 is exhausted").arg(table),
                             QDir::toNativeSeparators(path_));
            return failed +
                   QStringLiteral("Los registros de este tipo ya usaron el número automático más alto "
                                  "posible (%1): no se pueden agregar más. Los datos quedaron como "
                                  "estaban; consulte al servicio técnico para renumerarlos.")
                       .arg(QString::number(std::numeric_limits<qint64>::max()));
        }
    }
    if (code == SQLITE_CONSTRAINT_TRIGGER || told.isEmpty()) return failed + engine;
    return failed + told + QStringLiteral(" Los datos quedaron como estaban.");
}

DbResult Connection::prepare(const QString& sql, sqlite3_stmt** statement) {
    *statement = nullptr;
    if (!db_) return DbResult::failure(QStringLiteral("La base de datos no está abierta."));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return DbResult::failure(failureMessage());
    }
    if (!*statement) return DbResult::failure(QStringLiteral("La instrucción SQL está vacía."));
    return {};
}

sqlite3* Connection::takeReadingConnection() {
    if (!db_) return nullptr;
    // The list about to be read plans by the statistics as they stand.
    if (sqlite3_get_autocommit(db_) && !keying_) keepStatisticsSound(false);
    return takeReadingConnectionAfterTheGate();
}

sqlite3* Connection::takeReadingConnectionAfterTheGate(const QString& sql) {
    if (!db_) return nullptr;
    if (throughTheCache_ > 0 && !cacheReaderInUse_) {
        if (!cacheReader_) {
            cacheReader_ = openReadingConnection(false);
            if (cacheReader_) sqlite3_exec(cacheReader_, kCacheReaderCache, nullptr, nullptr, nullptr);
        }
        if (cacheReader_) {
            cacheReaderInUse_ = true;
            ++readingInUse_;
            return cacheReader_;
        }
    }
    if (!idleReadingConnections_.empty()) {
        // The one that keeps the list's statement prepared, if any; else the last given back.
        auto chosen = idleReadingConnections_.end() - 1;
        if (!sql.isEmpty()) {
            const QByteArray utf8 = sql.toUtf8();
            for (auto r = idleReadingConnections_.begin(); r != idleReadingConnections_.end(); ++r) {
                const auto k =
                    std::find_if(kept_.begin(), kept_.end(), [r](const KeptOn& c) { return c.db == *r; });
                if (k != kept_.end() &&
                    std::any_of(k->statements.begin(), k->statements.end(),
                                [&utf8](const Kept& s) { return s.st && s.sql == utf8; })) {
                    chosen = r;
                    break;
                }
            }
        }
        sqlite3* reading = *chosen;
        idleReadingConnections_.erase(chosen);
        ++readingInUse_;
        if (throughTheCache_ > 0) readThroughTheCache(reading);
        return reading;
    }
    sqlite3* reading = openReadingConnection(throughTheCache_ == 0);
    if (reading) ++readingInUse_;
    if (reading && throughTheCache_ > 0) readThroughTheCache(reading);
    return reading;
}

Connection::ReadingThroughTheCache::ReadingThroughTheCache(Connection& connection) : connection_(connection) {
    ++connection_.throughTheCache_;
}

Connection::ReadingThroughTheCache::~ReadingThroughTheCache() {
    if (--connection_.throughTheCache_ > 0) return;
    for (sqlite3* reading : connection_.idleReadingConnections_)
        connection_.mapAgain(reading);
}

// The rows read so are read once, a page here and a page there: a small cache does.
void Connection::readThroughTheCache(sqlite3* reading) {
    if (std::find(unmapped_.begin(), unmapped_.end(), reading) != unmapped_.end()) return;
    sqlite3_exec(reading, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    sqlite3_exec(reading, kReadOnceCache, nullptr, nullptr, nullptr);
    unmapped_.push_back(reading);
}

void Connection::readingKeysWhole(sqlite3* reading) {
    if (!reading || reading == cacheReader_ ||
        std::find(unmapped_.begin(), unmapped_.end(), reading) != unmapped_.end() ||
        std::find(keysWhole_.begin(), keysWhole_.end(), reading) != keysWhole_.end())
        return;
    sqlite3_exec(reading, kReadOnceCache, nullptr, nullptr, nullptr);
    keysWhole_.push_back(reading);
}

void Connection::mapAgain(sqlite3* reading) {
    const auto found = std::find(unmapped_.begin(), unmapped_.end(), reading);
    if (found == unmapped_.end()) return;
    unmapped_.erase(found);
    sqlite3_exec(reading, kReadingCache, nullptr, nullptr, nullptr);
    setFileMapping(reading);
    sqlite3_db_release_memory(reading);
}

sqlite3* Connection::openReadingConnection(bool mapped) {
    sqlite3* reading = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &reading,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        spanish::registerOn(reading) != SQLITE_OK || keys::registerFunctions(reading) != SQLITE_OK ||
        // It only reads: a statement that would write is the program connection's.
        sqlite3_exec(reading, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(reading, kReadingCache, nullptr, nullptr, nullptr) != SQLITE_OK ||
        (mapped && setFileMapping(reading) != SQLITE_OK)) {
        if (reading) {
            logEngineFailure(sqlite3_extended_errcode(reading), QString::fromUtf8(sqlite3_errmsg(reading)),
                             QStringLiteral("Abrir una lectura de ") + QDir::toNativeSeparators(path_));
            sqlite3_close_v2(reading);
        }
        return nullptr;
    }
    sqlite3_extended_result_codes(reading, 1);
    sqlite3_busy_handler(reading, &waitForTheFile, nullptr);
    statistics::planWithoutSkipScans(reading);
    ++readingOpened_;
    return reading;
}

bool Connection::readyReadingConnection(int wanted) {
    if (!db_ || int(idleReadingConnections_.size()) >= std::min(wanted, kReadingConnectionsKept))
        return false;
    // It reads the statistics with the schema: they are checked first, as for a list.
    if (sqlite3_get_autocommit(db_) && !keying_) keepStatisticsSound(false);
    sqlite3* reading = openReadingConnection();
    if (!reading) return false;
    readTheSchema(reading);
    idleReadingConnections_.push_back(reading);
    return true;
}

void Connection::giveBackReadingConnection(sqlite3* reading, std::int64_t rowsRead) {
    if (!reading) return;
    --readingInUse_;
    if (reading == cacheReader_) {
        cacheReaderInUse_ = false;
        if (!db_) {
            letGoOfKeptStatements(reading);
            sqlite3_close_v2(reading);
            cacheReader_ = nullptr;
        }
        return;
    }
    // Never one that reads through its cache (readingKeysWhole() leaves those as they are).
    if (const auto whole = std::find(keysWhole_.begin(), keysWhole_.end(), reading);
        whole != keysWhole_.end()) {
        keysWhole_.erase(whole);
        sqlite3_exec(reading, kReadingCache, nullptr, nullptr, nullptr);
    }
    if (throughTheCache_ == 0) mapAgain(reading);
    if (rowsRead > kRowsThatLetThePagesGo) {
        // The mapping is let go and made again, as small as the next list's read makes it (one
        // reading through its cache maps nothing); the cache's pages no statement holds go back to
        // the heap.
        if (std::find(unmapped_.begin(), unmapped_.end(), reading) == unmapped_.end()) {
            sqlite3_exec(reading, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
            setFileMapping(reading);
        }
        sqlite3_db_release_memory(reading);
    }
    // A few are kept for the next lists; more than the program ever reads at once are let go.
    if (!db_ || idleReadingConnections_.size() >= std::size_t(kReadingConnectionsKept)) {
        letGoOfKeptStatements(reading);
        unmapped_.erase(std::remove(unmapped_.begin(), unmapped_.end(), reading), unmapped_.end());
        sqlite3_close_v2(reading);
        return;
    }
    idleReadingConnections_.push_back(reading);
}

bool Connection::inTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}

FileMark Connection::fileMark() const {
    if (!db_) return {};
    return {committedElsewhere(), qint64(sqlite3_total_changes64(db_))};
}

FileMark Connection::fileMarkAtTheGate() const {
    if (!db_) return {};
    if (gateMark_.committedElsewhere < 0) return {committedElsewhere(), gateMark_.writtenHere};
    return gateMark_;
}

qint64 Connection::committedElsewhere() const {
    // Inside the read the look holds, the version is the one it read.
    if (lookHeld_) return heldCommitted_;
    return keptNumber(db_, lookCommitted_, "PRAGMA data_version");
}

// The data version's pragma is a read of its own: it brings the engine's count of changes to the
// file up to every commit of other connections, as its own commits move it. While that count
// stands, neither this connection nor another changed anything, the schema included, and the schema
// version found at the last look still holds: one read of the file then tells both. Inside this
// connection's transaction the schema may be its own, not yet committed, and is read.
Connection::Look Connection::lookAtTheFile(bool hold) {
    Look look;
    if (!db_) return look;
    if (hold && !lookHeld_) {
        look.committedElsewhere = keptNumber(db_, lookCommitted_, "PRAGMA data_version", true);
        lookHeld_ = look.committedElsewhere >= 0;
        heldCommitted_ = look.committedElsewhere;
    } else {
        look.committedElsewhere = committedElsewhere();
    }
    unsigned changes = 0;
    const bool counted = look.committedElsewhere >= 0 && sqlite3_get_autocommit(db_) &&
                         sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &changes) == SQLITE_OK;
    if (counted && looked_ && changes == lookedChanges_)
        look.schema = lookedSchema_;
    else
        look.schema = keptNumber(db_, lookSchema_, "PRAGMA schema_version");
    looked_ = counted;
    lookedChanges_ = changes;
    lookedSchema_ = look.schema;
    return look;
}

Connection::KeptStatement Connection::keptStatement(sqlite3* on, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    // Kept only where the last look at the file stands for the schema the statement is prepared
    // under: not inside this connection's transaction (its own schema changes are not committed),
    // nor while rows written elsewhere are keyed (a key table may be made again meanwhile).
    const bool keep = db_ && on && !keying_ && sqlite3_get_autocommit(db_) && looked_ && lookedSchema_ >= 0;
    if (keep) {
        auto k = std::find_if(kept_.begin(), kept_.end(), [on](const KeptOn& c) { return c.db == on; });
        // A reading connection reads the schema as it begins its next statement, after it was
        // prepared by what it knew: a reading connection that has kept nothing yet, or whose schema
        // changed since, reads it first, so that the statement's columns are those of the schema
        // that stands.
        if (k == kept_.end()) k = kept_.insert(kept_.end(), KeptOn{on, -1, {}});
        if (k->schema != lookedSchema_) {
            for (const Kept& s : k->statements)
                sqlite3_finalize(s.st);
            k->statements.clear();
            if (on != db_) readTheSchema(on);
            k->schema = lookedSchema_;
        }
        const auto found = std::find_if(k->statements.begin(), k->statements.end(),
                                        [&utf8](const Kept& s) { return s.sql == utf8; });
        if (found != k->statements.end()) {
            // A text the schema cannot compile (a list's statement tried with the row id in one
            // form, then in another) is not compiled again to learn it once more.
            if (!found->st) return {};
            sqlite3_stmt* st = found->st;
            k->statements.erase(found);
            return KeptStatement(this, st, true);
        }
    }
    sqlite3_stmt* st = nullptr;
    if (!on || sqlite3_prepare_v3(on, utf8.constData(), int(utf8.size()),
                                  keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        if (keep && sqlite3_extended_errcode(on) == SQLITE_ERROR) keepAside(on, utf8, nullptr);
        return {};
    }
    return KeptStatement(this, st, keep);
}

void Connection::keepAside(sqlite3* on, QByteArray sql, sqlite3_stmt* st) {
    const auto k = std::find_if(kept_.begin(), kept_.end(), [on](const KeptOn& c) { return c.db == on; });
    if (k == kept_.end() || std::any_of(k->statements.begin(), k->statements.end(),
                                        [&sql](const Kept& s) { return s.sql == sql; })) {
        sqlite3_finalize(st);
        return;
    }
    k->statements.insert(k->statements.begin(), Kept{std::move(sql), st});
    if (k->statements.size() > kKeptStatements) {
        sqlite3_finalize(k->statements.back().st);
        k->statements.pop_back();
    }
}

void Connection::giveBackStatement(sqlite3_stmt* st, bool keep) {
    if (!st) return;
    sqlite3* on = sqlite3_db_handle(st);
    const auto k = std::find_if(kept_.begin(), kept_.end(), [on](const KeptOn& c) { return c.db == on; });
    // One prepared under another schema than the last look found goes.
    if (!keep || !db_ || k == kept_.end() || k->schema != lookedSchema_) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    keepAside(on, QByteArray(sqlite3_sql(st)), st);
}

void Connection::letGoOfKeptStatements(sqlite3* on) {
    const auto k = std::find_if(kept_.begin(), kept_.end(), [on](const KeptOn& c) { return c.db == on; });
    if (k == kept_.end()) return;
    for (const Kept& s : k->statements)
        sqlite3_finalize(s.st);
    sqlite3_finalize(k->waiting);
    kept_.erase(k);
}

void Connection::HeldRead::reset() {
    if (st_) sqlite3_reset(st_);
    st_ = nullptr;
}

void Connection::KeptStatement::reset() {
    if (!st_) return;
    if (connection_)
        connection_->giveBackStatement(st_, keep_);
    else
        sqlite3_finalize(st_);
    st_ = nullptr;
}

void Connection::addPendingReader(const void* owner, std::function<void()> finish) {
    removePendingReader(owner);
    readers_.emplace_back(owner, std::move(finish));
}

void Connection::removePendingReader(const void* owner) {
    std::erase_if(readers_, [owner](const auto& r) { return r.first == owner; });
}

void Connection::finishPendingReaders() {
    // Each reader removes itself when it is done; one that cannot finish now is dropped from the list.
    const auto readers = readers_;
    readers_.clear();
    for (const auto& [owner, finish] : readers)
        finish();
}

qint64 keptNumber(sqlite3* db, sqlite3_stmt*& st, const char* pragma, bool leaveOnRow) {
    if (!st && sqlite3_prepare_v3(db, pragma, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (!st) return -1;
    const bool row = sqlite3_step(st) == SQLITE_ROW;
    const qint64 number = row ? sqlite3_column_int64(st, 0) : -1;
    if (!row || !leaveOnRow) sqlite3_reset(st);
    return number;
}

int bindValue(sqlite3_stmt* st, int i, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toBool() ? -1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(st, i, sqlite3_int64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) return sqlite3_bind_null(st, i);
        return sqlite3_bind_text(st, i, d.toString(Qt::ISODate).toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid()) return sqlite3_bind_null(st, i);
        return sqlite3_bind_text(st, i, t.toString(QStringLiteral("HH:mm:ss")).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) return sqlite3_bind_null(st, i);
        return sqlite3_bind_text(st, i,
                                 dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

DbResult Connection::bind(sqlite3_stmt* st, const QVariantList& params) {
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        return DbResult::failure(QStringLiteral("No se pudo completar la operación en la base de datos.\n\n"
                                                "La instrucción espera %1 valores y recibió %2.")
                                     .arg(expected)
                                     .arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        if (bindValue(st, i + 1, params[i]) != SQLITE_OK) return DbResult::failure(failureMessage());
    return {};
}

void Connection::noticesTold() {
    if (!db_) return;
    finishPendingReaders();
    schema::noticesTold(db_);
}

DbResult Connection::execute(const QString& sql, const QVariantList& params, qint64* rowsAffected) {
    return readWhereTheKeysCover(
        [&](KeysCover* cover) { return executeOnce(sql, params, rowsAffected, cover); });
}

DbResult Connection::executeOnce(const QString& sql, const QVariantList& params, qint64* rowsAffected,
                                 KeysCover* cover) {
    if (rowsAffected) *rowsAffected = 0;
    sqlite3_stmt* st = nullptr;
    BoundStatement spanish;
    if (auto r = throughTheGate(sql, params, &spanish); !r.ok()) return r;
    if (auto r = prepare(spanish.sql, &st); !r.ok()) return r;
    HeldRead held;
    if ((*cover = beginTheRead(st, spanish.sql, &held)) != KeysCover::Yes) {
        sqlite3_finalize(st);
        return {};
    }
    DbResult result = bind(st, spanish.params);
    if (result.ok()) {
        // The engine's count of changed rows is only set by statements that change rows: a statement
        // that changed none (or is no insert, update or delete) leaves the total as it was.
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            result = DbResult::failure(failureMessage());
        else if (rowsAffected && sqlite3_total_changes64(db_) != before)
            *rowsAffected = sqlite3_changes64(db_);
    }
    sqlite3_finalize(st);
    return result;
}

DbResult Connection::transaction(const std::function<DbResult()>& work) {
    if (!db_) return DbResult::failure(QStringLiteral("La base de datos no está abierta."));
    // The outermost level takes the write lock before the work reads anything: a check and the
    // write that depends on it ("is this number free?", "which is the next receipt?") then see the
    // file as no other copy of the program can change it until the commit. A deferred transaction
    // would read first and could only learn at its first write that another copy had written
    // meanwhile. Other copies wait for the lock (the busy timeout) rather than fail at once.
    if (sqlite3_get_autocommit(db_)) {
        if (auto r = execute(QStringLiteral("BEGIN IMMEDIATE")); !r.ok()) return r;
        DbResult result = work();
        if (result.ok()) result = execute(QStringLiteral("COMMIT"));
        // A failed step may already have ended the transaction (the engine rolls back on some
        // errors); whatever is still open is undone.
        if (!result.ok() && !sqlite3_get_autocommit(db_)) (void)execute(QStringLiteral("ROLLBACK"));
        return result;
    }
    // Inside a transaction already: a savepoint, so that this level lands or is undone alone.
    if (auto r = execute(QStringLiteral("SAVEPOINT torvane_work")); !r.ok()) return r;
    DbResult result = work();
    if (result.ok()) result = execute(QStringLiteral("RELEASE torvane_work"));
    if (!result.ok()) {
        (void)execute(QStringLiteral("ROLLBACK TO torvane_work"));
        (void)execute(QStringLiteral("RELEASE torvane_work"));
    }
    return result;
}

DbResult Connection::queryValue(const QString& sql, const QVariantList& params, QVariant* out) {
    return readWhereTheKeysCover([&](KeysCover* cover) { return queryValueOnce(sql, params, out, cover); });
}

DbResult Connection::queryValueOnce(const QString& sql, const QVariantList& params, QVariant* out,
                                    KeysCover* cover) {
    *out = QVariant();
    BoundStatement spanish;
    bool holding = false;
    const auto letGo = qScopeGuard([this, &holding] {
        if (holding) letGoOfTheLook();
    });
    if (auto r = throughTheGate(sql, params, &spanish, &holding); !r.ok()) return r;
    if (!db_) return DbResult::failure(QStringLiteral("La base de datos no está abierta."));
    const KeptStatement kept = keptStatement(db_, spanish.sql);
    if (!kept) {
        // The user's message of the statement that cannot be prepared (or is empty).
        sqlite3_stmt* none = nullptr;
        const DbResult r = prepare(spanish.sql, &none);
        sqlite3_finalize(none);
        return r.ok() ? DbResult::failure(failureMessage()) : r;
    }
    sqlite3_stmt* st = kept.get();
    // A write begins from the file as it stands, not from what the look saw.
    if (holding && !sqlite3_stmt_readonly(st)) letGoOfTheLook();
    HeldRead held;
    if ((*cover = beginTheRead(st, spanish.sql, &held)) != KeysCover::Yes) return {};
    DbResult result = bind(st, spanish.params);
    if (result.ok()) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && sqlite3_column_count(st) > 0) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER:
                *out = qlonglong(sqlite3_column_int64(st, 0));
                break;
            case SQLITE_FLOAT:
                *out = sqlite3_column_double(st, 0);
                break;
            case SQLITE_TEXT:
                *out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                         sqlite3_column_bytes(st, 0));
                break;
            case SQLITE_BLOB:
                *out = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                  sqlite3_column_bytes(st, 0));
                break;
            default:
                break;
            }
        } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            result = DbResult::failure(failureMessage());
        }
    }
    return result;
}

} // namespace data
