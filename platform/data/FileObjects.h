#pragma once
// The objects of the file by name, for the bookkeeping that the program makes and makes again under
// names of its own (key tables, their indexes, the list of waiting rows, the claims): tables, views
// and indexes share one set of names in SQLite, so a view or an index that another tool left under
// one of those names stands in the way of the table the program makes there.

#include <QString>

struct sqlite3;

namespace data::fileobjects {

// What the file holds under the name, ignoring letter case as SQLite does: "table", "view",
// "index", or empty.
[[nodiscard]] QString typeOf(sqlite3* db, const QString& name);

// Removes whatever holds the name among tables, views and indexes: the name is the program's, and
// what stands there is derived (a view or an index holds no rows) or the program's own to make again.
int dropNamed(sqlite3* db, const QString& name);

// Makes room for an index of the program's: a view or an index of that name goes. A table there is
// left alone (it may hold a firm's rows): SQLITE_ERROR, and `blocking` names it.
int clearForIndex(sqlite3* db, const QString& name, QString* blocking = nullptr);

} // namespace data::fileobjects
