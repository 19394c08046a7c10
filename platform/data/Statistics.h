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
// lookup. Statistics that say so of a large table (gathered when the firm's file was new, before
// another program imported into it, or written so by another tool) turned a court round into
// minutes. So the program's connection gathers again the statistics of any of its tables that claim
// far fewer rows than the table holds (gatherMisleading): at the open, once rows another program
// wrote are keyed, whenever the file's schema changed (connections read the statistics again with
// it) and whenever another program rewrote the statistics themselves (a connection opened since
// reads them). Gathering a table leaves one row for it and each of its indexes, whatever the case in
// which another program named them.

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

// Gathers again, on `db` (whose statements then plan with them), the statistics of every table of
// the program's (or of those named) whose statistics claim far fewer rows than it holds, hold
// anything but counts, or name one of its indexes twice (in two cases); the check reads at most a few
// thousand rows of a table and nothing of one whose statistics are sound. In the caller's transaction when
// there is one, else in one of its own. `gathered`, when given, receives the tables gathered. Returns an
// SQLite result code.
[[nodiscard]] int gatherMisleading(sqlite3* db, QStringList* gathered = nullptr);

// The file's statistics as they stand (every row of sqlite_stat1), to tell whether another
// program rewrote them since: SQLite reads them again only when the schema changes, while a stock
// shell's UPDATE of them changes data alone.
[[nodiscard]] QByteArray asTheyStand(sqlite3* db);

// PRAGMA optimize, bounded as above, without waiting for another copy that holds the file's write
// lock (the statistics can wait for the next close). For a connection about to close.
void optimizeBeforeClose(sqlite3* db);

} // namespace data::statistics
