#pragma once
// The key tables (Schema.h, searchKeyTables()) are a cache of their tables: search keys, sort keys,
// copied columns and title trigrams, all derived from the rows. Nothing in the file derives them:
// the file holds no trigger that calls a function of the program's own, so any SQLite tool (the
// stock shell, a firm's script, an import) can add and change rows. The program keeps the keys:
//   - every connection of the program makes its own temporary triggers that keep the key rows of
//     what it writes (installConnectionTriggers);
//   - each key row holds a print (a hash) of the columns its keys come from, so that a check of a
//     few sums over the rows (compare) tells whether the key tables are in step with their tables,
//     rows added, changed or removed by another program included;
//   - triggers of the file, in plain SQL that any tool runs, note in `claves_pendientes` every row
//     written (to a table, a key table or a title index) by whatever program: the start keys those
//     rows again (keyWaitingRows), so that it reads no more than what was written since;
//   - a start that finds the bookkeeping itself touched (a key table, a trigger or the list of
//     waiting rows gone or changed) compares every key table with its rows (compare) and makes again
//     those that are not in step (rebuild); `torvane --check` always compares and names them;
//   - a large title index is built after the start, on a connection of its own (buildTitleIndexes),
//     while the title search reads the titles themselves; so are the listing indexes of a large key
//     table that the start made whole (the court rounds sort their rows meanwhile).

#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

namespace data::keys {

// What a long step of the start is doing, for a progress window: `what` in Spanish, `done` of
// `total` parts (total 0 while the size is not known).
using Progress = std::function<void(const QString& what, int done, int total)>;

// Registers es_huella(value, ...), the print of a list of values (what a key row keeps of the
// columns its keys come from), and the aggregate es_huellas(n, id, ...), the sum of the prints of
// rows, on a connection.
int registerFunctions(sqlite3* db);

struct KeyState {
    bool checked = false;            // the file could be read and compared
    QStringList staleTables;         // key tables (or title indexes) missing or out of step with their tables
    QStringList missingTriggers;     // triggers of the file that are gone or were changed
    QStringList titleIndexesToBuild; // title indexes not built yet (the search reads the titles)
    [[nodiscard]] bool inStep() const {
        return checked && staleTables.isEmpty() && missingTriggers.isEmpty();
    }
};

// Compares every key table with its table (counts and prints of the rows) and the file's triggers
// with those the schema makes. Reads only. With `leavingWaitingRows`, the rows the list notes as
// written elsewhere are left out on both sides, for the start that keys them: what differs then is
// what nothing notes (rows written with the triggers off, the bookkeeping touched).
[[nodiscard]] KeyState compare(sqlite3* db, bool leavingWaitingRows = false);

// The rows noted as written elsewhere that wait to be keyed, each once, and the tables they are of.
struct WaitingRows {
    qint64 rows = 0;
    QStringList tables;
};
[[nodiscard]] WaitingRows waitingRows(sqlite3* db);

// What a start reads without reading rows: whether the key tables, their triggers and the list of
// waiting rows stand as this version makes them (`sound`), how many rows wait to be keyed again,
// and the title indexes not built yet. Reads only, in a few milliseconds at any size.
struct Bookkeeping {
    bool sound = false;
    qint64 waiting = 0;
    bool compareAsked = false; // a check found the key tables out of step: the start compares (not sound)
    bool rulesAsked = false; // a schema step changed a rule: the start changes the keys in place (not sound)
    QStringList titleIndexesToBuild;
    QStringList listingIndexesToBuild; // of key tables otherwise in shape: the builder makes them
    bool newTablesLeft = false;        // what a builder that ended without removing it wrote (a killed one)
};
[[nodiscard]] Bookkeeping look(sqlite3* db);

// Whether each key table's lowest and highest row ids are its table's: a look at the first and the
// last row of each (no row is counted), for a file whose bookkeeping stands with nothing waiting.
// Another program that made a key table again, even with its triggers, leaves no mark and a sound
// bookkeeping, and the rows it writes after are keyed as any: the first rows tell. False when a table
// cannot be read.
[[nodiscard]] bool lastRowsKeyed(sqlite3* db);

// The program's rules whose change reaches what the key tables hold. A schema step that changes one
// asks for it (askForRule) instead of dropping the key tables, and the start changes them in place
// (changeInPlace): only the columns that rule derives are computed again, only the rows whose values
// differ are written, and what else the tables hold (the other keys, the prints, every index whose
// columns stay, the title index of every title whose letters read the same) stays as it is.
enum class Rule {
    Names, // how a name or a searched text reads: the search keys, the names' sort keys, the title grams
    Dates, // how a stored date reads: the copied dates and the marks of those the rule leaves unread
};

// Leaves in the file the request that the next start change the key tables in place for `rule` (a
// row of the list of waiting rows; a list not in place asks nothing, as the start then compares
// every key table with its rows anyway). In the step's transaction.
int askForRule(sqlite3* db, Rule rule);

// Changes the key tables in place for every rule asked for, and then empties the requests: each key
// table that stands with the bookkeeping of an earlier version gets the columns that this version's
// rules call for (columns of the asked rules alone; a table that lacks any other is left to the
// start's comparison, which makes it again whole) and the indexes this version makes, drops those it
// no longer makes, and has the asked rules' columns computed from its rows, writing only the rows
// whose values differ; a built title index loses the grams of each title whose stored search key
// differs from the new one (the grams of the key as stored: gramsOfKey()) and gains those of its
// title. A missing key table is left to the start. Inside the caller's write transaction; the
// file's triggers are off for its writes, which leave no marks. `progress` counts the rows read.
int changeInPlace(sqlite3* db, const Progress& progress = {});

// Leaves in the file the request that the next start compare every key table with its rows and
// make again what differs (what `torvane --check` found out of step, which no waiting row may name:
// a row written with the triggers off, a key changed the same way). In the caller's transaction.
int askForComparison(sqlite3* db);

// The tables of the file that stand at the names the program gives the key tables' indexes: a view
// or an index found at one of the bookkeeping's names is removed as the start makes the bookkeeping
// again, but a table may hold a firm's rows and is left for the user to rename.
[[nodiscard]] QStringList namesInTheWay(sqlite3* db);
// What the user is told of them, by the start that refuses the file and by the check alike.
[[nodiscard]] QString namesInTheWayText(const QStringList& taken);

// Puts in place the triggers that note the rows a replace removes, on a file whose bookkeeping
// stands (a schema step: an older file gets them with the rest of its bookkeeping at the start).
int putReplaceMarksInPlace(sqlite3* db);

// Keys again every row noted as written since the last start, and empties the list. Runs inside the
// caller's write transaction, on a file whose bookkeeping is sound.
int keyWaitingRows(sqlite3* db, const Progress& progress = {});

// A title index of up to this many titles is built at once with its key table; a larger one is left
// to buildTitleIndexes (the title search reads the titles until it is ready).
void setTitlesBuiltAtOnce(qint64 rows);
[[nodiscard]] qint64 titlesBuiltAtOnce();

// The listing indexes of a key table of up to this many rows are made with it (50,000 unless set);
// a larger table's are left to buildTitleIndexes, which makes them first, those in court order
// before those by date, and all before any title index: the rounds and the listings by date sort
// the rows they list until they stand.
void setListingIndexesMadeAtOnce(qint64 rows);

// The program's save finds the file taken: a listing index being made beside it (each such making
// holds the file for a second and more on a large firm) is given up at once, and made again once the
// program has left the file alone for a while. Asked by the program's wait for the file.
void yieldToTheProgramsWrite();

// The listing index next made beside the program waits until the program has left the file alone for
// a while from now, as after a save of the program's (one being made goes on).
void holdTheBuilderAMoment();

// The room on the disk that a builder of a title index leaves to the firm's own saves (and to the
// removal of what it wrote): it writes only while that much stays free after the rows it has to
// write, else it leaves the index to be built at a later open (32 MB unless set).
void setRoomKeptOnDisk(qint64 bytes);

// Makes the listing indexes the start left (each in a write transaction of its own, those in court
// order before those by date), then builds every title index not built yet, on `db`, a connection
// of its own to the file (with the functions of registerOn and registerFunctions). One builder a
// file, whichever copy of the program runs it: the builder first takes the claim of the work
// (WorkClaim.h), and returns at once when a live one holds it; what a dead one left is removed. The titles
// are read in one read transaction, their grams sorted with bounded memory (GramSorter.h), the index is
// written into tables of its own in write transactions of a few dozen milliseconds (the program's own writes
// go on meanwhile), each taken only while the file still names this builder; what was written is read back,
// and the index takes the place of the unbuilt one only when whole, in a last short transaction that first
// keys again the titles written since the read and puts back the index's own triggers alone. `stop` is asked
// between steps; a stopped or failed build leaves the file as it was. `afterReading` (tests) runs once the
// titles are read. `leftForRoom`, when given, tells whether an index was left to be built for want of room on
// the disk (which is no failure of the build).
int buildTitleIndexes(sqlite3* db, const std::function<bool()>& stop,
                      const std::function<void()>& afterReading = {}, bool* leftForRoom = nullptr);

// Makes again the key tables the state names, from their rows, and puts back the triggers it names,
// in the caller's transaction; the list of waiting rows is emptied. Returns an SQLite result code.
int rebuild(sqlite3* db, const KeyState& state, const Progress& progress = {});

// The temporary triggers of this connection that keep the key rows of every row it writes.
int installConnectionTriggers(sqlite3* db);

// The names of the objects of the file that derive keys by the program's own functions, as the
// versions before the key tables became a cache made them (the triggers on the tables, and the
// key tables themselves): the step that drops them.
int dropDerivedObjects(sqlite3* db);

} // namespace data::keys
