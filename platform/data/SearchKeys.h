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

struct sqlite3;

namespace data {

struct BoundStatement {
    QString sql;
    QVariantList params;
};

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
