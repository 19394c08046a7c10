#pragma once
// The query planner's statistics (the file's sqlite_stat1 table) of the program's tables.
//
// SQLite picks a plan by what the statistics say of each index. A file analyzed by another tool
// holds them for the tables it had then; the key tables and title indexes the program makes later
// (an upgrade, a rebuild, an import keyed whole, a title index built) would have none, and the
// planner would weigh the tables it knows against tables it guesses to be huge. So wherever the
// program makes tables whole it gathers what is missing, and before a connection closes it runs
// PRAGMA optimize, as SQLite advises, for tables that grew since.
//
// Gathering reads at most kRowsReadPerIndex rows of each index (PRAGMA analysis_limit): a few
// milliseconds at any size, so that it can run inside the start's transaction or the title index
// builder's without making a save wait. The counts are estimates; the statements whose speed
// matters most (the title search, the listings in court order) fix their order and their lookups
// in their own text (SearchKeys.cpp).
//
// One choice no text of SQLite's can fix: a table joined by its row id (the case files behind their
// keys, the clients behind a search's keys) is read whole for every key row instead of looked up
// when the statistics say it holds a handful of rows, since reading a handful costs less than a
// lookup. Statistics that say so of a large table, in whatever shape another tool wrote them (a
// table's name in capitals, with a byte after it or stored as bytes, counts with a sign or a blank
// before them, counts of 2^32 or 2^62), turned a court round into minutes. So the statistics the
// planner reads are the program's own, by construction rather than by recognising shapes: the
// program's gathering keeps, in a row of sqlite_stat1 of its own (kOwnRow, a name no table can have,
// which the planner passes over), the rows it left and their print. Whenever another connection has
// committed, the program's connection reads the file's rows (a few dozen) before its next statement
// (keepTheProgramsOwn, Connection::throughTheGate()): any difference at all from the rows kept, a
// byte, a row added or removed, their order, and the kept rows are put back in place of all the file
// holds, and every connection reads them again. A file whose rows carry no print of the program's
// (another tool analyzed it, an earlier version gathered them) has them gathered again whole. The
// program's own statistics are checked too against what the tables hold now: those claiming far fewer
// rows than a table holds (another program imported into it) are gathered again.

#include <QByteArray>
#include <QStringList>

struct sqlite3;

namespace data::statistics {

inline constexpr int kRowsReadPerIndex = 1000;

// Gathers the statistics of every table of the program's (its tables, key tables and title
// indexes) that has rows and an index, or the table itself, without statistics. In the caller's
// transaction when there is one. Returns an SQLite result code.
[[nodiscard]] int gatherMissing(sqlite3* db);

// Gathers again the statistics of `tables` (an import grew them), bounded, whatever they were, in
// the caller's transaction. Returns an SQLite result code.
[[nodiscard]] int gatherAgain(sqlite3* db, const QStringList& tables);

// The row of sqlite_stat1 in which the program keeps its own statistics and their print.
inline constexpr const char* kOwnRow = "sqlite_torvane";

// Whether the file's statistics are the program's own (none at all included).
[[nodiscard]] bool areTheProgramsOwn(sqlite3* db);

// Makes the file's statistics the program's own, on `db` (whose statements then plan with them):
// rows that differ in anything from those the program kept are replaced by those (or, when the file
// keeps none of the program's, gathered again whole), and the program's tables whose statistics claim
// far fewer rows than they hold are gathered again; the check reads a few dozen rows of the
// statistics and at most a few thousand of a table whose claim is small. What changes is made a
// change of the file's schema, so that every connection reads it again. In the caller's transaction
// when there is one, else in one of its own. `gathered`, when given, receives the tables gathered
// again, `restored` whether the rows were put back. Returns an SQLite result code.
[[nodiscard]] int keepTheProgramsOwn(sqlite3* db, QStringList* gathered = nullptr, bool* restored = nullptr);

// The rows of the file's statistics that are not the program's own, and the program's own that the
// file lacks, one line each, as `torvane --check` names them; empty when they are the program's.
[[nodiscard]] QStringList notTheProgramsOwn(sqlite3* db);

// The file's statistics as they stand (every row of sqlite_stat1), to tell whether another
// program rewrote them since: SQLite reads them again only when the schema changes, while a stock
// shell's UPDATE of them changes data alone.
[[nodiscard]] QByteArray asTheyStand(sqlite3* db);

// Keeps `db`'s planner from skipping through an index's first columns to reach a condition on a later
// one (a "skip-scan"), a plan it takes only when the statistics say the first columns hold few values:
// statistics another program wrote (while it holds the file, the program cannot put its own back)
// turned a court's list, whose keys are read by the court's equal sort key, into a read of every key
// of every court. Every connection of the program's that reads lists or counts plans so.
void planWithoutSkipScans(sqlite3* db);

// PRAGMA optimize, bounded as above, on statistics that are the program's own (others are the next
// open's to put back), without waiting for another copy that holds the file's write lock (the
// statistics can wait for the next close). For a connection about to close.
void optimizeBeforeClose(sqlite3* db);

} // namespace data::statistics
