#pragma once
// A connection of its own to the firm's file, for reads made on a thread beside the window's (what
// follows the file as other copies and programs commit to it: the main window's due counts), so
// that no click waits on them. It is made, used and let go on that one thread.
//
// It only reads, and only where the keys cover the read: each read begins with a look, in that very
// read, that nothing another program wrote waits to be keyed and that the bookkeeping stands as this
// version makes it. Otherwise the read is not made (KeysBehind) and the program's connection, whose
// gate keys what waits, reads instead. Statements take the form the program connection's gate gives
// them (withSpanishRules()), and the rows are read as a pass of a recordset reads them. It reads
// through a small cache of its own, without the file's mapping: a count reads a row here and a row
// there across large tables, and mapped pages would stay in the program's memory.

#include "Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class ReadBeside {
public:
    explicit ReadBeside(const QString& path);
    ~ReadBeside();
    ReadBeside(const ReadBeside&) = delete;
    ReadBeside& operator=(const ReadBeside&) = delete;

    [[nodiscard]] bool isOpen() const { return db_ != nullptr; }

    // The engine's count of the commits other connections made to the file since this one opened
    // (what a look at it tells: it moves with every commit of another copy, program or connection of
    // this program); -1 when the file cannot be read. Outside inOneRead().
    [[nodiscard]] qint64 committedElsewhere();
    // Lets go of the pages its cache holds (between reads a connection kept open holds no more than
    // its schema).
    void letGoOfItsCache();

    enum class Outcome {
        Read,       // `work` ran in one read its keys cover, and returned true
        KeysBehind, // rows wait to be keyed, or the bookkeeping is not this version's: not read
        Failed,     // the file could not be read, or `work` returned false
    };
    // Runs `work` inside one read of the file, every statement it passes (forEachRow()) in that read.
    [[nodiscard]] Outcome inOneRead(const std::function<bool()>& work);

    // Inside inOneRead(): a pass over the rows of `sql` as Recordset::forEachRow() gives them; false
    // when the statement cannot be read (the engine's message is logged).
    [[nodiscard]] bool forEachRow(const QString& sql, const QVariantList& params, const QStringList& columns,
                                  const std::function<bool(const Recordset::PassRow& row)>& row);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* lookCommitted_ = nullptr;
};

} // namespace data
