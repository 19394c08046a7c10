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
//   - at every start the key tables that are not in step are made again from their rows (rebuild),
//     and `torvane --check` names them.

#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

namespace data::keys {

// Registers es_huella(value, ...), the print of a list of values (what a key row keeps of the
// columns its keys come from), and the aggregate es_huellas(n, id, ...), the sum of the prints of
// rows, on a connection.
int registerFunctions(sqlite3* db);

struct KeyState {
    bool checked = false;        // the file could be read and compared
    QStringList staleTables;     // key tables missing or out of step with their tables
    QStringList missingTriggers; // triggers of the file that are gone or were changed
    [[nodiscard]] bool inStep() const {
        return checked && staleTables.isEmpty() && missingTriggers.isEmpty();
    }
};

// Compares every key table with its table (counts and prints of the rows) and the file's triggers
// with those the schema makes. Reads only.
[[nodiscard]] KeyState compare(sqlite3* db);

// What a long step of the start is doing, for a progress window: `what` in Spanish, `done` of
// `total` parts (total 0 while the size is not known).
using Progress = std::function<void(const QString& what, int done, int total)>;

// Makes again the key tables the state names, from their rows, and puts back the triggers it names,
// in one transaction. Returns an SQLite result code.
int rebuild(sqlite3* db, const KeyState& state, const Progress& progress = {});

// The temporary triggers of this connection that keep the key rows of every row it writes.
int installConnectionTriggers(sqlite3* db);

// The names of the objects of the file that derive keys by the program's own functions, as the
// versions before the key tables became a cache made them (the triggers on the tables, and the
// key tables themselves): the step that drops them.
int dropDerivedObjects(sqlite3* db);

} // namespace data::keys
