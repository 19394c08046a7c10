#pragma once
// A list that the user has not picked from shows no row highlighted: its recordset stands before
// its first row, so that a grid bound to it highlights nothing until a click picks a row, and no
// window takes a row for picked that its boxes do not show.

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

namespace app {

inline void standBeforeFirst(data::Recordset& rs) {
    if (!rs.isOpen() || (rs.bof() && rs.eof())) return;
    if (rs.moveFirst()) (void)rs.movePrevious();
}

// Whether the row of `key` is in the file as it stands now, before a window acts on the row it
// shows: another copy of the program may have deleted it since it was read. False when it cannot
// be told.
[[nodiscard]] inline bool stillStored(data::DataEnvironment& env, const QString& table,
                                      const QString& keyColumn, qint64 key) {
    QVariant rows;
    return env.queryValue(QStringLiteral("select count(*) from %1 where %2 = ?").arg(table, keyColumn), {key},
                          &rows)
               .ok() &&
           rows.toLongLong() > 0;
}

} // namespace app
