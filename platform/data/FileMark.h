#pragma once
// Where the database file stood at a moment: the mark moves on whenever another connection commits
// (another copy of the program, another program, or a reading connection of this one) or the
// program's connection writes. A list read at one mark holds what the file holds as long as the
// mark stays.

#include <QtGlobal>

namespace data {

struct FileMark {
    qint64 committedElsewhere = -1;
    qint64 writtenHere = -1;
    friend bool operator==(const FileMark&, const FileMark&) = default;
};

} // namespace data
