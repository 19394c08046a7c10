#pragma once
// The database's own check of its file: every page is read and the structure of every table and
// index verified, so a damaged page is found before the program works on it.

#include <QString>
#include <QStringList>
#include <vector>

namespace data {

enum class IntegrityDepth {
    Quick, // pages, cells, and the order and form of every record: reads the file once
    Full,  // besides, every index entry is matched with its row and every unique index is unique
};

struct IntegrityReport {
    bool checked = false;      // the file could be read as a database and checked
    bool whole = false;        // the check ran and found nothing wrong
    QStringList findings;      // what the engine found, line by line (its own words)
    QStringList damagedTables; // the tables the findings name, where they can be told
    QString message;           // for the user, in Spanish; empty when whole
};

// Checks the file at `path` through a connection of its own that only reads (and does not follow
// a symbolic link), so nothing is written to a damaged file. At most `maxFindings` are kept.
[[nodiscard]] IntegrityReport checkFileIntegrity(const QString& path, IntegrityDepth depth,
                                                 int maxFindings = 100);

// The key tables (KeyTables.h) compared with their rows, through a connection that only reads: what
// another program left out of step that nothing notes (rows written with the triggers off, key rows
// or derived values changed the same way, title index rows removed or added, a key table or a
// trigger of the file removed). Rows another program wrote that the file's triggers noted wait to be
// keyed by the start, as designed: they are counted, not taken for damage. Nothing is mended here:
// what differs is left with a request in the file that the next start compare every key table and
// make again what differs (keys::askForComparison). A file of an earlier version is not compared
// (the start converts it and makes its key tables).
struct KeyTablesReport {
    bool checked = false;
    QStringList staleTables;         // key tables out of step
    QStringList missingTriggers;     // triggers of the file missing or changed
    QString message;                 // for the user, in Spanish; empty when in step
    bool comparisonAsked = false;    // the file asks the next start to compare (it could be written)
    QStringList titleIndexesToBuild; // title indexes the program is still to build (no damage)
    qint64 waitingRows = 0;          // rows written elsewhere that wait to be keyed by the start (no damage)
    QString note;                    // for the user, in Spanish, about those and the title indexes
    // Another program's tables at the names of the key tables' indexes: the start refuses the file
    // until they are renamed, so `message` says that instead of a mend.
    QStringList namesInTheWay;
};
[[nodiscard]] KeyTablesReport checkKeyTables(const QString& path);

// The two halves of checkKeyTables: the comparison alone, which only reads (it may run beside the
// database's own check), and the request that the next start compare, left when it found the key
// tables out of step.
[[nodiscard]] KeyTablesReport compareKeyTables(const QString& path);
void askForKeyComparison(KeyTablesReport& report, const QString& path);

// The values of date columns that another program stored in a form the program does not write
// (StoredDates.h): no damage, since the program reads each as the date it stands for where that is
// not in doubt and never rewrites one whose box its user did not change, but named one by one for
// whoever looks after the file: the table, the row's key, the column, the value, and how it is read.
struct ForeignDate {
    QString table, key, column, value;
    QString readAs; // "02/01/2027", or empty when it is not read as a date
};
// The first `named` are told on the terminal (`lines`); every one of them is written, one a line, to
// `listed` (the file `revision-fechas.txt` beside the database, made anew by each check) when they
// are more.
struct ForeignDatesReport {
    bool checked = false;
    qint64 total = 0;               // values found
    std::vector<ForeignDate> named; // the first of them
    QStringList lines;              // for the user, in Spanish; empty when none was found
    QString listed;                 // the file that names every one, when not every one is in `lines`
};
[[nodiscard]] ForeignDatesReport checkForeignDates(const QString& path, int named = 20);

// The rows of the planner's statistics (sqlite_stat1) that are not the program's own, and those of
// its own that the file lacks, named one a line (statistics::notTheProgramsOwn()), through a
// connection that only reads. No damage: the next start puts the program's back.
struct StatisticsReport {
    bool checked = false;
    QStringList lines; // for the user, in Spanish; empty when the statistics are the program's
};
[[nodiscard]] StatisticsReport checkStatistics(const QString& path);

} // namespace data
