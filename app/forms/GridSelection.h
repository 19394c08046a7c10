#pragma once
// A list that the user has not picked from shows no row highlighted: its recordset stands before
// its first row, so that a grid bound to it highlights nothing until a click picks a row, and no
// window takes a row for picked that its boxes do not show.

#include "data/Recordset.h"

namespace app {

inline void standBeforeFirst(data::Recordset& rs) {
    if (!rs.isOpen() || (rs.bof() && rs.eof())) return;
    if (rs.moveFirst()) (void)rs.movePrevious();
}

} // namespace app
