#pragma once
// The tables of quarnel.db: every column in the order the grids rely on, the keys, the hidden row
// ids, the cascade from a case file to its notices, the indexes and the seed rows.
//
// The schema version lives in the file (PRAGMA user_version). A new file is created at the
// current version; an older file is migrated step by step, each step in one transaction, by the
// functions listed in Schema.cpp (add a step there and raise kSchemaVersion to change the schema).

#include "DbResult.h"
#include "Recordset.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

struct sqlite3;

namespace data::schema {

inline constexpr int kSchemaVersion = 18;

struct ColumnDef {
    const char* name;
    FieldType type;
    bool autoNumber = false;            // the key the database assigns
    const char* defaultValue = nullptr; // SQL literal
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
};

// Every table in creation order.
[[nodiscard]] const std::vector<TableDef>& tables();
[[nodiscard]] const TableDef* table(const QString& name); // ignoring case
// Whether the table's column holds dates (with or without their hour), both named ignoring case.
[[nodiscard]] bool isDateColumn(const QString& table, const QString& column);

// The columns the windows search by name (surnames, case titles, courts) keep their search keys
// (spanish::searchKey) in a key table beside their table: one row per row of the table, with the
// same row id, each key column indexed. The key tables are a cache, made and kept by the program
// (KeyTables.h), never by the file itself. Searches and equality on
// those columns are answered from the keys (see SearchKeys.h).
// Some of those columns (orderColumns: the courts' names) also keep their sort key
// (spanish::nameSortKey: a name's, equal for the names read as one), in the key table's column
// sortKeyColumn(column), indexed: "order by" such a column reads the rows in that index's order
// instead of sorting them, and "column = ?" finds every way of writing the name.
// A key table may also copy columns of its table as they are (copiedColumns) and keep indexes in
// the orders its listings ask for (an order column's sort key, then copied columns, then the row
// id, then the other copied columns and, for a searched listing, the search keys): a listing whose
// conditions and sort terms all stand in the key table reads its first rows from such an index in
// order, whatever the number of rows it finds.
struct ListingOrder {
    std::vector<const char*> columns;
    bool withSearchKeys = false;
};
struct SearchKeyTable {
    const char* table;
    const char* keyTable;
    std::vector<const char*> columns;
    std::vector<const char*> orderColumns;
    std::vector<const char*> copiedColumns = {};
    std::vector<ListingOrder> listingOrders = {};
    // A searched column whose texts are also found by any part ("%text%"): the grams of its search
    // keys (spanish::grams: the trigrams and longer grams) stand in the table trigramTable(), one
    // row per gram and row, so that such a search reads the rows of its rarest gram instead of
    // every key.
    const char* trigramColumn = nullptr;
};
[[nodiscard]] QString trigramTable(const SearchKeyTable& keys); // "expediente_trigramas"
// The rows of each trigram (trigrama, filas).
[[nodiscard]] QString trigramCountTable(const SearchKeyTable& keys); // "expediente_trigramas_filas"
[[nodiscard]] QString sortKeyColumn(const QString& column);          // "jusgado" -> "jusgado_orden"
// A key table's column that tells, for a copied date, whether the date rule leaves it unread (1) or
// not (0, a null included), indexed for its few rows of 1.
[[nodiscard]] QString unreadableDateColumn(const QString& column); // -> "fechadevolucion_ilegible"
// The index of a key table kept in a listing's order
// ("ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid").
[[nodiscard]] QString listingOrderIndex(const SearchKeyTable& keys, const ListingOrder& order);
[[nodiscard]] const std::vector<SearchKeyTable>& searchKeyTables();
[[nodiscard]] const SearchKeyTable* searchKeyTable(const QString& table); // ignoring case

// The columns of a table whose value names one row (a client number): a unique index keeps them
// where the file allows it.
[[nodiscard]] QStringList uniqueColumns(const QString& table);

// The triggers of the file that keep its rules (yes/no values stored as -1 and 0, a case file's
// notices going with it), by name: plain SQL, which any SQLite tool runs. The start puts back any
// that is missing or was changed (KeyTables.h).
[[nodiscard]] std::vector<std::pair<QString, QString>> fileTriggers();

// The version stored in the file (0 for an empty file).
[[nodiscard]] int storedVersion(sqlite3* db);

// The application id in the header of every Torvane database ("Torv"), so that a firm's file is
// known as ours by any tool that reads SQLite headers.
inline constexpr int kApplicationId = 0x546F7276;

// Whether the file may be opened for writing, read from its header alone and before anything is
// written: an empty file, or one of ours (marked, or of an earlier version without the mark) that
// is not newer than this program. Another program's database and a newer one are refused.
DbResult checkIdentity(sqlite3* db);

// Creates the schema and seed rows in an empty file, or migrates an older one; one transaction
// per step (tests stop at targetVersion to build an older file). A file newer than this program is
// refused. The file is marked with kApplicationId. What the user should know about the file (data
// that keeps a rule from being enforced, told once) is appended to notices.
// `progress` hears of each step that runs (what it does, in Spanish; steps done of all).
using StepProgress = std::function<void(const QString& what, int done, int total)>;
DbResult createOrMigrate(sqlite3* db, int targetVersion = kSchemaVersion, QStringList* notices = nullptr,
                         const StepProgress& progress = {});

// The notices of the file that createOrMigrate() tells at every open until a start has told them
// to the user (names read as one): called by the start once it has shown them.
void noticesTold(sqlite3* db);

// The declared SQL type of a column kind (what FieldType the recordsets read back from it).
[[nodiscard]] const char* declaredType(FieldType type);
[[nodiscard]] FieldType typeFromDeclared(const char* declared);

} // namespace data::schema
