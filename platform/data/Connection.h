#pragma once
// Connection1: the one connection to the database file quarnel.db.
//
// Opening sets WAL journalling, foreign keys and a busy timeout (a second running copy of the
// program waits for the file instead of failing), registers the Spanish text rules (case-blind
// "like" and equality, Spanish sort order) and creates or migrates the schema to the current
// version. Everything engine-specific stays behind this class and the recordsets.

#include "DbResult.h"
#include "FileMark.h"
#include "ReadAhead.h"
#include "RecentFirst.h"
#include "SearchKeys.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

enum class OpenMode {
    CreateIfMissing, // a missing file is created with the schema and seed rows
    ExistingOnly,    // a missing file is an error
};

// Whether the keys a statement reads cover the read it reads in (Connection::beginTheRead()).
enum class KeysCover {
    Yes,          // the statement reads in a read its keys cover (or reads no key table)
    NotYet,       // what the read holds waits to be keyed: pass the gate again
    UnderTheLock, // a statement that writes: keyed and run in one transaction
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file; on failure the connection stays closed and the message says, in Spanish,
    // what was wrong (missing, unreadable, not a database, locked); the engine's text is logged.
    DbResult open(const QString& path, OpenMode mode = OpenMode::CreateIfMissing);
    void close();
    [[nodiscard]] bool isOpen() const { return db_ != nullptr; }
    [[nodiscard]] const QString& path() const { return path_; }
    // The connection string the windows ask for: the data source it points at.
    [[nodiscard]] QString connectionString() const;
    // True when this open laid the schema into a new (empty) file: the first start.
    [[nodiscard]] bool createdNew() const { return createdNew_; }
    // What this open found that the user should be told, in Spanish (the file opened anyway). Names
    // of the lists read as one are told at every open until noticesTold().
    [[nodiscard]] const QStringList& openNotices() const { return notices_; }
    // The start that reached the login has shown the open's notices: the file stops asking for them.
    void noticesTold();

    // How long a statement waits for another program's lock before failing (default 5 s).
    static void setBusyTimeoutMs(int ms);
    // While one stands, a statement of this thread that finds the file taken by another copy or
    // program fails at once, as busy, instead of waiting: for a write that may as well be made a
    // moment later (the date and time of a login) and must not hold the window up meanwhile.
    class WithoutWaiting {
    public:
        WithoutWaiting();
        ~WithoutWaiting();
        WithoutWaiting(const WithoutWaiting&) = delete;
        WithoutWaiting& operator=(const WithoutWaiting&) = delete;
    };
    // Who hears of the long steps of an open (a file of an earlier version converted, key tables
    // made again): what is being done, in Spanish, and parts done of all; called often enough
    // during a long step (about every 40 ms) for a progress window to stay drawn. Never called
    // when an open has nothing long to do.
    static void setOpenProgress(std::function<void(const QString& what, int done, int total)> progress);
    // Whether the open that reports converts a file of an earlier version (a wait that comes once),
    // rather than keying what another program wrote (a wait that comes back after such work).
    [[nodiscard]] static bool openConverts();
    // Who hears of long work once the program runs (rows another program wrote, keyed before a
    // listing reads them), as the open's; told only of work that lasts over half a second, and at
    // its end with an empty `what` and `done` equal to `total`.
    static void setWorkProgress(std::function<void(const QString& what, int done, int total)> progress);
    [[nodiscard]] static std::function<void(const QString& what, int done, int total)> workProgress();

    // One statement without rows, parameters bound ('?'). When rowsAffected is given it receives
    // how many rows the statement inserted, changed or deleted (0 for any other statement).
    DbResult execute(const QString& sql, const QVariantList& params = {}, qint64* rowsAffected = nullptr);
    // Runs work as one transaction: every write it makes lands, or none does when work fails or the
    // commit fails. The outermost level begins by taking the file's write lock (waiting for another
    // copy of the program as long as the busy timeout allows), so that what work reads stays true
    // until it commits; nested levels are savepoints.
    DbResult transaction(const std::function<DbResult()>& work);
    // First column of the first row; null when there is none.
    DbResult queryValue(const QString& sql, const QVariantList& params, QVariant* out);

    // Statement helpers for this library's own code.
    [[nodiscard]] sqlite3* handle() const { return db_; }
    DbResult prepare(const QString& sql, sqlite3_stmt** statement);

    // A statement this connection keeps prepared between its uses: a list opened again (a round's
    // click, the due counts of every start, a preview read again) is not compiled again, which took
    // longer than reading its first page. Given back when the holder goes, it is reset (its read of
    // the file ends there, as a finalized statement's would) and its values unbound. The statements
    // kept for a connection are let go whenever the file's schema is found changed (another program's
    // table or index, the statistics made the program's own again) and at the close, so that a
    // statement is never handed out with the columns or the plan of a schema that no longer stands.
    // Statements of this connection's own inside its transactions are not kept.
    class KeptStatement {
    public:
        KeptStatement() = default;
        KeptStatement(Connection* connection, sqlite3_stmt* statement, bool keep)
            : connection_(connection), st_(statement), keep_(keep) {}
        KeptStatement(KeptStatement&& other) noexcept { *this = std::move(other); }
        KeptStatement& operator=(KeptStatement&& other) noexcept {
            if (this != &other) {
                reset();
                std::swap(connection_, other.connection_);
                std::swap(st_, other.st_);
                std::swap(keep_, other.keep_);
            }
            return *this;
        }
        KeptStatement(const KeptStatement&) = delete;
        KeptStatement& operator=(const KeptStatement&) = delete;
        ~KeptStatement() { reset(); }
        [[nodiscard]] sqlite3_stmt* get() const { return st_; }
        explicit operator bool() const { return st_ != nullptr; }
        // Gives the statement back now (kept or finalized).
        void reset();

    private:
        Connection* connection_ = nullptr;
        sqlite3_stmt* st_ = nullptr;
        bool keep_ = false;
    };
    // The statement of `sql` on `on` (this connection's handle, or a reading connection it gave out),
    // kept from an earlier use or prepared now; empty when it cannot be prepared (the engine's message
    // stands on `on`).
    [[nodiscard]] KeptStatement keptStatement(sqlite3* on, const QString& sql);
    DbResult bind(sqlite3_stmt* statement, const QVariantList& params);
    [[nodiscard]] QString engineMessage() const;
    // The user's message for the statement that just failed: what went wrong, in Spanish (busy,
    // read-only, disk full, damaged, a rule of the data broken …). The engine's text is logged;
    // only a statement the engine cannot run at all keeps it in the message.
    [[nodiscard]] QString failureMessage() const;
    // The same for a statement of a reading connection of this file.
    [[nodiscard]] QString failureMessage(sqlite3* on) const;

    // No statement of this connection stays open between the user's events: every read made
    // here (a listing, a search, a count, the look for rows written elsewhere) begins a read of its
    // own and sees every commit that other copies of the program and other programs made before it
    // began. A statement left open would keep the whole connection reading the file as it stood
    // when that statement started, hiding every later commit of others from every read after it.
    //
    // So a list whose rows are read as they are needed (a recordset, the rows a preview keeps)
    // reads them on a reading connection of its own, taken here and given back once its last row
    // is read or the list is dropped. A list opened inside a transaction of this connection (which
    // must see the transaction's own writes), or when no reading connection can be had, is read
    // whole at its open. Returns null when no reading connection can be opened.
    //
    // A list left open (a grid nobody scrolls, a preview left on the screen) reads the rest of its
    // rows and gives its reading connection back once its user has not looked further for a few
    // seconds, or at once when no grid shows it any more (its window closed): a read held open
    // keeps every later commit of the file's log from being copied into the file, and the log
    // would grow without bound under another program's import.
    //
    // A reading connection given back after a list of many rows (rowsRead) lets go of the file's
    // pages it mapped and cached while reading them: kept, they stayed in the program's memory
    // beside the rows themselves (a list of 200,000 clients held 43 MB of the file's pages over the
    // 79 MB of its rows) for as long as the connection waited idle for the next list.
    [[nodiscard]] sqlite3* takeReadingConnection();
    // The same for a list whose statement (`sql`, as the gate gave it) has just passed the gate, which
    // checked the statistics: the reading connection that keeps it prepared, when one is idle.
    [[nodiscard]] sqlite3* takeReadingConnectionAfterTheGate(const QString& sql = {});
    void giveBackReadingConnection(sqlite3* db, std::int64_t rowsRead = 0);
    // A list whose keys are read whole (its listing's index not made yet: the first seconds after an
    // update of a large firm) reads them once, page after page, on `reading`: a small cache does as
    // well there, until the connection is given back, and spares a large one's memory the faulting
    // in of its pages as it first fills (2,300 faults a list on a firm of 200,000 clients, a quarter
    // of the first round's time after the open).
    void readingKeysWhole(sqlite3* reading);
    // Rows past which a list's reading connection lets go of the file's pages it holds.
    static constexpr std::int64_t kRowsThatLetThePagesGo = 4096;
    // Reading connections taken and not given back (each holds its list's read of the file).
    [[nodiscard]] int readingConnectionsInUse() const { return readingInUse_; }
    // Reading connections kept idle for the next lists; a window holds as many lists open at once.
    static constexpr int kReadingConnectionsKept = 4;
    // One more idle reading connection, the file's schema read on it, while fewer than `wanted` (at
    // most kReadingConnectionsKept) wait idle; false when there are as many already or none can be
    // opened. Each connection opened reads the whole schema before its first statement: a window
    // that opens several lists at once paid that, a few milliseconds a list, before its first paint.
    // Made a step at a time in the session's idle moments, the windows find them ready.
    bool readyReadingConnection(int wanted = kReadingConnectionsKept);
    // Reading connections this connection has opened so far.
    [[nodiscard]] int readingConnectionsOpened() const { return readingOpened_; }
    // While one stands, the lists of this connection read on reading connections through the engine's
    // cache instead of the file's mapping. For lists that read a row here and a row there across large
    // tables (the main window's due counts): every page read through the mapping brings the pages
    // around it into the program's memory with it (the system maps sixteen at a time), and they stay
    // there for as long as the connection maps the file, where the cache holds the pages read and no
    // more. The first such list reads on a reading connection kept for them, which never maps the
    // file and keeps its cache from one count to the next (the pages the last count read, until a
    // commit has the engine let go of them): read anew from the system a page at a time, the counts
    // took twice the time the previous release's took through its mapping. Another read meanwhile
    // takes a reading connection of the others through a small cache, which maps the file afresh and
    // lets go of its cache as the last one ends (or as it comes back, if still reading then).
    class ReadingThroughTheCache {
    public:
        explicit ReadingThroughTheCache(Connection& connection);
        ~ReadingThroughTheCache();
        ReadingThroughTheCache(const ReadingThroughTheCache&) = delete;
        ReadingThroughTheCache& operator=(const ReadingThroughTheCache&) = delete;

    private:
        Connection& connection_;
    };
    // Whether a transaction of this connection is under way.
    [[nodiscard]] bool inTransaction() const;
    // Where the file stands now (a pragma, no read of a table); an unset mark when closed.
    [[nodiscard]] FileMark fileMark() const;
    // Where the file stood as the last statement passed the gate (after its keying): the mark of the
    // list that statement opens, without another look at the file.
    [[nodiscard]] FileMark fileMarkAtTheGate() const;

    // Readers that keep a statement open to read its rows on demand (the recordsets) register
    // here: before the file is closed every reader is told to finish reading, so that what it
    // holds stays the rows of its open.
    void addPendingReader(const void* owner, std::function<void()> finish);
    void removePendingReader(const void* owner);
    void finishPendingReaders();

    // The gate every statement of the program passes before it is prepared (execute(), queryValue(),
    // Recordset::open(), Recordset::forEachRow()): `out` receives it in the form the Spanish rules
    // give it (withSpanishRules()), and when that form reads a key table, the rows another program
    // wrote, which wait in the file's list, are keyed first (keyRowsWrittenElsewhere()), so that no
    // window, list, count or print reads keys that are behind their rows. It costs one pragma when no
    // other connection has committed since the list was last found empty. A keying that cannot be
    // done (another program holds the file past the busy timeout, a full disk) fails the statement
    // with the user's message; rows the start is to key (a file whose bookkeeping was touched) are
    // left to it.
    //
    // With `holding`, for a statement run next on this connection itself (a value, a pass over
    // rows): when the look finds the file as the last look left it, the look's read of the file is
    // kept open (`*holding` true) and the statement reads in it, one read where there were two; the
    // caller lets go of it (letGoOfTheLook()) once its statement is done. Otherwise the statement
    // reads on its own.
    [[nodiscard]] DbResult throughTheGate(const QString& sql, const QVariantList& params, BoundStatement* out,
                                          bool* holding = nullptr);
    void letGoOfTheLook();
    // The gate keys what waits before a statement, but the statement's own read of the file begins
    // after it, and may see a commit of another program that came between, without its keys: a list,
    // count or print would show that commit's other changes and lack its notice. So the read a
    // statement that reads a key table reads in is begun here, before its first step, and its keys
    // are looked at in that very read: the file's list of rows written elsewhere empty and the
    // bookkeeping as last found sound (the schema's version). `statement` is prepared from `formed`
    // (the gate's form) on this connection or on a reading connection it gave out; `held` keeps the
    // read open until the statement has taken its first step (it then keeps the read itself).
    // The read a statement was begun in, held open until its first step (then reset).
    class HeldRead {
    public:
        HeldRead() = default;
        HeldRead(const HeldRead&) = delete;
        HeldRead& operator=(const HeldRead&) = delete;
        ~HeldRead() { reset(); }
        void reset();
        void hold(sqlite3_stmt* statement) {
            reset();
            st_ = statement;
        }

    private:
        sqlite3_stmt* st_ = nullptr;
    };
    [[nodiscard]] KeysCover beginTheRead(sqlite3_stmt* statement, const QString& formed, HeldRead* held);
    // Runs `attempt` (a statement through the gate, begun by beginTheRead()) until its read is one
    // its keys cover. Another program that commits faster than the keying and the read can follow
    // each other, or a statement that writes, has the attempt made in a transaction of this
    // connection, whose write lock lets no commit come between the keying and the read.
    DbResult readWhereTheKeysCover(const std::function<DbResult(KeysCover* cover)>& attempt);
    // Attempts before the write lock is taken.
    static constexpr int kTriesBeforeTheLock = 4;

    // Keys the rows that another program wrote since the open (noted in the file by its own
    // triggers); nothing when none waits. Inside a transaction of this connection they are keyed in
    // it (undone with it). A failure is the engine's. The statistics the listings and the search
    // plan by are then brought up to date with what was keyed, and with whatever another tool left
    // in the file since the connection last read its schema.
    DbResult keyRowsWrittenElsewhere();

    // Waits for the work the open left running beside the program (a large title index being
    // built, the log a keying left being copied into the file) to end.
    void waitForBackgroundWork();
    // What the work beside the program has to tell the user (the disk had no room for the indexes
    // of the listings or of the title search: the lists read the same, more slowly, until a start
    // finds room), told once, by `tell`, on this connection's thread as its next statement passes.
    void tellTheUserBy(std::function<void(const QString& message)> tell);

    // Reads ahead, on a thread of its own, what the main window's case search reads (the case files,
    // their keys and their title index), so that its first key finds the file in the system's
    // cache after a reboot as it does later. Returns at once; the close stops it.
    void readAheadForSearches();

private:
    // What one look at the file tells (one read of its header): the data version (moved by other
    // connections' commits) and the schema's version.
    struct Look {
        qint64 committedElsewhere = -1;
        qint64 schema = -1;
    };
    Look lookAtTheFile(bool hold = false);
    [[nodiscard]] qint64 committedElsewhere() const;
    // The statement in the form the Spanish rules give it (withSpanishRules()), made once for the
    // same statement and values unless the form depends on what the file holds.
    [[nodiscard]] BoundStatement inSpanishForm(const QString& sql, const QVariantList& params);
    void giveBackStatement(sqlite3_stmt* statement, bool keep);
    // Keeps `st` (null: a text that does not compile) among `on`'s statements, the first.
    void keepAside(sqlite3* on, QByteArray sql, sqlite3_stmt* st);
    void letGoOfKeptStatements(sqlite3* on);
    void startTitleBuilder();
    // A new reading connection, not yet counted as in use; null when none can be opened. Unless
    // `mapped` is false, it reads the file through its mapping.
    sqlite3* openReadingConnection(bool mapped = true);
    // A reading connection taken while a ReadingThroughTheCache stands reads through a small cache
    // of its own, without the file's mapping.
    void readThroughTheCache(sqlite3* reading);
    // A reading connection that read through its cache while a ReadingThroughTheCache stood maps
    // the file again, afresh, and lets go of its cache's pages.
    void mapAgain(sqlite3* reading);
    void copyTheLogBeside();
    void copyTheLogTheBuilderLeft();
    void copyTheLogOnAConnectionOfItsOwn(int tries);
    void stopBackgroundWork();
    void keepStatisticsSound(bool afterKeying, std::optional<Look> looked = std::nullopt);
    // Whether rows written elsewhere may wait in the file's list: false at once when no other
    // connection committed since the list was found empty (or its rows found to be the start's).
    // `committed` is the file's data version when the caller has just looked.
    // `schema` is the schema's version when the caller has just looked: a version other than the one
    // the bookkeeping was last found sound at has it looked at again (another program may have made a
    // key table again, or SQLite rewritten a trigger's text as it renamed a table).
    [[nodiscard]] bool keysMayBeBehind(qint64 committed = -1, qint64 schema = -1);
    DbResult queryValueOnce(const QString& sql, const QVariantList& params, QVariant* out, KeysCover* cover);
    DbResult executeOnce(const QString& sql, const QVariantList& params, qint64* rowsAffected,
                         KeysCover* cover);
    DbResult keyWaitingRowsHere();
    DbResult keyWaitingRowsBeside();

    std::jthread titleBuilder_;
    // The builder's word for the user, left by its thread for this connection's.
    struct Word {
        std::mutex mutex;
        QString message;
        std::atomic<bool> waiting{false};
        std::atomic<bool> ended{false}; // the builder put in place what it made, and is done
    };
    std::shared_ptr<Word> builderWord_ = std::make_shared<Word>();
    std::function<void(const QString&)> tell_;
    void tellWhatTheBuilderLeft();
    ReadAhead readAhead_;
    std::jthread logCopy_; // the log a keying left, copied into the file
    sqlite3* db_ = nullptr;
    QString path_;
    bool createdNew_ = false;
    bool keying_ = false; // rows written elsewhere are being keyed (the window's events may ask again)
    // The file's data version at which the list of rows written elsewhere was last found with
    // nothing this connection can key.
    qint64 keysLookedAt_ = -1;
    // The schema's version at which the bookkeeping (key tables, triggers, the list of waiting rows)
    // was last found as this version makes it.
    qint64 bookkeepingSoundAt_ = -1;
    // The file is of a newer version of the program, whose rules key what another program writes.
    bool keysLeft_ = false;
    // The statistics last checked: at which version of the schema and of the file's data, as they
    // stood then, and whether a gathering they called for is still owed.
    qint64 statisticsCheckedAt_ = -1;
    qint64 statisticsDataVersion_ = -1;
    QByteArray statisticsSeen_;
    bool statisticsOwed_ = false;
    QStringList notices_;
    std::vector<std::pair<const void*, std::function<void()>>> readers_;
    std::vector<sqlite3*> idleReadingConnections_;
    int readingInUse_ = 0;
    int readingOpened_ = 0;
    // The ReadingThroughTheCache standing, and the reading connections that read without the
    // mapping for them.
    int throughTheCache_ = 0;
    std::vector<sqlite3*> unmapped_;
    // The reading connections taken for a list whose keys are read whole, their cache made small.
    std::vector<sqlite3*> keysWhole_;
    // The reading connection lists read on while a ReadingThroughTheCache stands, first: it never
    // maps the file and keeps what it read in its cache from one count to the next, until another
    // commit makes the engine let go of it. Opened at its first use, kept to the close.
    sqlite3* cacheReader_ = nullptr;
    bool cacheReaderInUse_ = false;
    // The statements kept prepared, by connection (this one's handle and its reading connections),
    // the most recently used first, with the schema version they were prepared under.
    struct Kept {
        QByteArray sql;
        sqlite3_stmt* st = nullptr;
    };
    struct KeptOn {
        sqlite3* db = nullptr;
        qint64 schema = -1;
        std::vector<Kept> statements;
        // The statement that begins a list's read with a look at the waiting rows (beginTheRead()),
        // and the engine's count of changes to the file as such a read last found the keys covering
        // it: while it stands, so does the bookkeeping.
        sqlite3_stmt* waiting = nullptr;
        qint64 coveredAt = -1;
    };
    std::vector<KeptOn> kept_;
    // The look's own statements, and what the last look found: the engine's count of changes to the
    // file (its own commits and those it saw of others), and the schema version read with it.
    mutable sqlite3_stmt* lookCommitted_ = nullptr;
    // The look's statement left on its row, its read of the file open, and the version it read.
    bool lookHeld_ = false;
    qint64 heldCommitted_ = -1;
    sqlite3_stmt* lookSchema_ = nullptr;
    bool looked_ = false;
    unsigned lookedChanges_ = 0;
    qint64 lookedSchema_ = -1;
    FileMark gateMark_;
    // The forms the gate gave, the most recently asked first: more than the statements a window's
    // lists and counts pass.
    struct Form {
        QString sql;
        QVariantList params;
        BoundStatement form;
        qint64 schema = -1; // the schema version the form was made for (it reads the indexes that stand)
    };
    RecentFirst<Form, 64> forms_;
};

// Binds one value: QDate/QTime/QDateTime as ISO text, bool as -1/0, numbers, text, bytes, null.
int bindValue(sqlite3_stmt* statement, int index, const QVariant& value);

// The number a pragma gives through a statement kept for it in `st` (prepared on `db` at its first
// use, finalized by the caller), or -1; its read of the file ends with it, unless it is left on its
// row: the read then stays open, and the connection's next statements read in it, until the
// statement is reset.
qint64 keptNumber(sqlite3* db, sqlite3_stmt*& st, const char* pragma, bool leaveOnRow = false);

// Keys, on a connection of its own opened and closed on the calling thread (a thread beside the
// window's), the rows another program wrote to the file at `path`, as the program connection's gate
// keys them, when its bookkeeping is sound and no more than `atMost` wait: the few rows of another
// program's saves. More (an import), or a bookkeeping to compare or an index left to build, are the
// program connection's, which tells the user of a long wait and brings the statistics and indexes up
// to date after. True when it keyed them, in one transaction under the write lock.
[[nodiscard]] bool keyFewRowsWrittenElsewhere(const QString& path, qint64 atMost);

// The statement texts the data layer matched against a pattern on the calling thread (whether a
// statement reads the key tables, where a list's hidden row id goes): a text passed again is not
// matched again.
[[nodiscard]] std::uint64_t statementTextsMatched();

} // namespace data
