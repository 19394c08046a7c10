#pragma once
// Spanish text rules for the portable SQL the windows write, now that the file itself declares no
// collation of the program's own (any SQLite tool must be able to open and check it).
//
// Before a statement runs, the data layer rewrites it:
//   - "order by <text column>" sorts in Spanish order (COLLATE ES, registered on every connection),
//     a court's name as the firm's lists compare names (its sort key, es_orden());
//   - on a column with a search key (Schema.h, searchKeyTables()), "column like ?" and
//     "column = ?" with a bound text are answered from the key table's index ("=" on a court's name
//     from its sort key, which reads names as one as the firm's lists do): a prefix becomes a
//     range of keys, a whole text an equal key, "%text%" a scan of the short keys (or, on a column
//     with trigrams, the keys of the rows holding the text's rarest gram, spanish::grams). Other patterns
//     stay with like(), which applies the same rules row by row;
//   - "select * from <table> ... order by <column>, ..." on a column with a stored sort key joins
//     the key table and orders by the sort key's index, so that the first rows come without a sort
//     of every row found (the conditions on searched columns then read the joined keys).
// The rows found are the same either way; only the plan differs. Statements the rewriter does not
// understand are left as they are.

#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

struct BoundStatement {
    QString sql;
    QVariantList params;
    // The same list in two statements, when `sql` reads its keys and looks each row up by row id
    // behind them (the court rounds, the title search, every list in court order): `keys` gives
    // each row's id in the list's order, then the values of the keys `lookup` compares; `lookup`
    // reads the rows of kRowsLookedUpAtOnce ids at once (parameters 1 + (1 + keyValues) × i and
    // the keyValues after it for the i-th id; `lookupParams` from (1 + keyValues) ×
    // kRowsLookedUpAtOnce + 1 on), each row's id first, and has the statement's every condition
    // on the row the last word. A lookup of one row by its row id is the one plan SQLite chooses
    // before it weighs any statistics, so that no statistics another program writes (a table of
    // thousands said to hold a row, read whole for each key) can turn it into a read of the whole
    // table, as they can the lookups of a join. Empty when the list is not of that form.
    QString keys;
    QVariantList keyParams;
    QString lookup;
    QVariantList lookupParams;
    int keyValues = 0;
};

inline constexpr int kRowsLookedUpAtOnce = 16;

// Steps through a list given in two statements, both prepared on one connection and bound (the
// lookup's own parameters from (1 + keyValues) × kRowsLookedUpAtOnce + 1 on), inside one read
// transaction of that connection: the keys of a batch are bound into the lookup, whose rows come in
// the keys' order. Each row's columns are the lookup's, its row id first.
//
// The keys may come in two statements of their own (`firstKeys` of them, then `restOfTheKeys`): a
// list whose keys are sorted whole (its listing's index not made yet) sorts only its first page's
// keys at the open, and every key once the rows after them are asked for.
class RowsLookedUp {
public:
    RowsLookedUp() = default;
    RowsLookedUp(sqlite3_stmt* keys, sqlite3_stmt* lookup, int keyValues,
                 sqlite3_stmt* restOfTheKeys = nullptr, int firstKeys = 0)
        : keys_(keys), lookup_(lookup), rest_(restOfTheKeys), keyValues_(keyValues), firstKeys_(firstKeys) {}
    // The next row: SQLITE_ROW, SQLITE_DONE or the engine's failure.
    int step();

private:
    sqlite3_stmt* keys_ = nullptr;
    sqlite3_stmt* lookup_ = nullptr;
    sqlite3_stmt* rest_ = nullptr; // the keys after the first firstKeys_, until they are read from
    int keyValues_ = 0;
    int firstKeys_ = 0;
    qint64 keysGiven_ = 0;
    bool lookingUp_ = false; // the batch's rows are being read
    bool keysRead_ = false;  // every key has been read
};

// The two statements that give the keys of `keys` (BoundStatement::keys) in its order, the first
// `first` of them and then the rest, when its keys are sorted whole (no index of the listing's order
// stands): the first sorts only the keys it gives. Empty when the keys are read in an index's order.
[[nodiscard]] std::optional<std::pair<QString, QString>> keysInTwoParts(const QString& keys, int first);

// With the connection's handle, a search for any part of a text that keeps trigrams reads the rows
// of the text's rarest gram (a trigram, or a longer gram such as a word's end with the space after
// it) when that gram is rare enough (the handle counts them), and every key in order otherwise;
// without it, every key.
[[nodiscard]] BoundStatement withSpanishRules(const QString& sql, const QVariantList& params,
                                              sqlite3* db = nullptr);
// The same, telling whether the form given read the file (a title index's counts): one that did not
// is the same for the same statement and values, whatever the file holds.
[[nodiscard]] BoundStatement withSpanishRules(const QString& sql, const QVariantList& params, sqlite3* db,
                                              bool* readTheFile);

} // namespace data
