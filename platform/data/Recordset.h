#pragma once
// A shared recordset: the rows of the last open, held in memory as a static snapshot, with a
// current row, an optional filter and write-back of single rows by key.
//
// One Recordset exists per command of the data environment for the whole run (see
// DataEnvironment.h); every window, bound grid, combo and report uses the same object, so its rows,
// current row and filter are state that all of them share.
//
// Rows and positions
//   - open(sql, params) replaces the rows; rows added to the table later do not appear until the
//     next open. A statement that returns no rows (delete, update ...) is run and the recordset
//     stays closed.
//   - The current row lies between the markers BOF (before the first row) and EOF (after the last
//     row). After an open, a filter change or a reopen the current row is the first visible row;
//     with no visible rows both BOF and EOF are true.
//   - absolutePosition() is 1-based; 0 while at BOF or EOF. recordCount() counts visible rows.
//   - Rows are addressed by their visible index (0-based) in the *At() functions used by models
//     and reports; these never move the current row.
//   - Rows are read from the statement as they are needed: open() reads the first 64 rows (a
//     listing's page, a grid's screenful), and the rest follow as callers move, count, filter or
//     read further rows, or as a bound grid scrolls (fetchMore). None of this shows: every function
//     answers as if all rows had been read at the open. The statement holds the file's state of the
//     open until its last row is read, on a reading connection of its own
//     (Connection::takeReadingConnection): later writes, even this recordset's own, never show in
//     rows read afterwards, and no statement of the program's connection stays open while the rest
//     waits, so every other read (listings, searches, the look for rows written elsewhere) sees
//     what other copies and programs committed before it began. Opened inside a transaction, or
//     with a statement that writes, the rows are read whole at the open, on the program's
//     connection.
//   - A list nobody reads further for kLookMs, or that no grid shows any more (its window closed),
//     reads the rest of its rows in slices between the user's events and gives its reading
//     connection back, so that no list left open holds the file's log from being copied into the
//     file; the rows a preview keeps (KeptRows) do the same.
//
// Filter: "" (none) or "column=value" / "column='value'" (blanks around '=' allowed). Only rows
// whose field equals the value stay visible: numbers compare as numbers, dates as dates, text
// ignoring case (Spanish letters included). A filter naming no column of the recordset is refused.
//
// Fields are found by name without regard to case. Values:
//   - a null (invalid) QVariant for an empty field;
//   - integer columns as qlonglong, amounts as double, text as QString, binary as QByteArray;
//   - date columns as QDate, time columns as QTime;
//   - yes/no columns as int -1 (true) or 0 (false).
//   Writing accepts the natural Qt types: for yes/no any true (true, 1, -1, "true") is stored as -1;
//   dates take QDate, QDateTime or text in dd/mm/yyyy or ISO form; an empty text stores null in a
//   number or date column; a value of the wrong kind is refused with "El tipo de datos no coincide".
//
// Editing (optimistic: nothing is locked until the row is written):
//   - setValue() on the current row starts an edit; addNew() appends an empty row that becomes the
//     current row. update() writes the pending edit to the table by the row's key (the table's
//     AutoNumber column, or the hidden row id of tables without a key); values the database assigns
//     (AutoNumber, defaults) are read back into the snapshot.
//   - A change stores only the fields whose values differ from the row as it was read: the
//     snapshot of the open, with this recordset's own saves in it, or the RowAsRead a window kept
//     when it showed the row (update(asRead)). A window writes back every box it shows; the fields
//     its user left alone are not written, so that a value another copy of the program stored
//     there meanwhile stays. An empty text and an empty field are the same value. A change that
//     changes nothing writes nothing, and still finds out whether the row is gone.
//   - Only update() stores. Moving to another row, adding a row, filtering, reopening or closing
//     while an edit is pending drops it: the recordset is shared, and a window that reopens or
//     moves it must never store what another window's user typed and did not save (the old
//     runtime saved it there). Staying on the row keeps the edit.
//   - remove() deletes the current row from the table and the snapshot; the row that followed it
//     becomes current (EOF when it was the last).
//   - A failed write leaves both table and snapshot as they were, cancels the pending edit and is
//     reported (the returned DbResult, and the data environment's errorOccurred signal).
//   - Read-only recordsets, and those whose rows do not come from one table with a key, refuse
//     writes.
//
// Signals let bound controls follow every change:
//   aboutToReset()/reset()       rows, columns or filter replaced (open, close, filter, delete, add);
//   aboutToChangeRow(row)        the values of one visible row are about to change (an edit);
//   rowChanged(row)              the values of one visible row changed (edit, update);
//   currentRowChanged(row)       the current row moved (visible index, -1 at BOF/EOF).

#include "DbResult.h"
#include "FileMark.h"
#include "RowBlocks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;
class QTimer;

namespace data {

class Connection;
enum class KeysCover;
class Recordset;

// The kind of a column, from its declared type in the schema (Unknown for computed columns).
enum class FieldType { Unknown, Integer, Real, Text, Date, Time, DateTime, YesNo, Binary };

// The rows of one open of a recordset, taken over by a reader that outlives the open (a report's
// preview) when the recordset is reopened, closed or destroyed: the rows read so far pass over as
// they are, without a copy, and the rest are read from the open's own statement as they are asked
// for. As for the recordset itself, a write on the connection, or its closing, first reads every
// row still to be read. Visible rows and values answer as the recordset's did at that moment.
class KeptRows {
public:
    ~KeptRows();
    KeptRows(const KeptRows&) = delete;
    KeptRows& operator=(const KeptRows&) = delete;

    [[nodiscard]] int fieldIndex(const QString& name) const; // case-insensitive; -1 when absent
    // Whether the visible row exists, reading no further than that row.
    [[nodiscard]] bool hasRow(int row) const;
    [[nodiscard]] int fetchedCount() const;
    [[nodiscard]] bool hasMoreRows() const;
    [[nodiscard]] int rowCount() const; // reads every row
    [[nodiscard]] QVariant valueAt(int row, int column) const;

private:
    friend class Recordset;
    struct Store;
    explicit KeptRows(std::unique_ptr<Store> store);
    std::unique_ptr<Store> store_;
};

// One row as a window read it to show it (Recordset::currentRowAsRead): its key and its fields. A
// window that finds its row again before saving, by reopening a shared recordset that another
// window moved, reads what other copies of the program stored meanwhile; it hands this to
// Recordset::update(), so that its save is measured against what it showed, and a window that
// writes through its own SQL asks changes() which columns to write.
class RowAsRead {
public:
    [[nodiscard]] bool isEmpty() const { return fields_.empty(); }
    [[nodiscard]] std::int64_t key() const { return key_; }
    // Whether storing value in the column changes the row as read (true for a column not read).
    [[nodiscard]] bool changes(const QString& column, const QVariant& value) const;
    // A column's value as read, as the table holds it (null for a column not read).
    [[nodiscard]] QVariant value(const QString& column) const;

private:
    friend class Recordset;
    struct Field {
        FieldType type = FieldType::Unknown;
        QVariant stored; // as the table holds it: qlonglong, double, QString, QByteArray or null
    };
    QString table_;
    std::int64_t key_ = 0;
    std::map<QString, Field> fields_; // by the table's column name, lower case
};

class Recordset : public QObject {
    Q_OBJECT
public:
    // Recordsets are created by the data environment; tests may create their own over a
    // connection. commandText is what open() runs when given no SQL.
    Recordset(Connection& connection, QString name, QString commandText, bool readOnly,
              QObject* parent = nullptr);
    ~Recordset() override;

    [[nodiscard]] const QString& name() const { return name_; }               // "rsceddula"
    [[nodiscard]] const QString& commandText() const { return commandText_; } // stored command text
    [[nodiscard]] bool isReadOnly() const { return readOnly_; }
    // The SQL of the last open (the command text when it was opened without SQL).
    [[nodiscard]] const QString& source() const { return source_; }

    // --- state -------------------------------------------------------------------------------
    [[nodiscard]] bool isOpen() const { return open_; }
    // Runs sql (the command text when empty) with positional '?' parameters bound from params
    // (QDate/QTime/QDateTime as ISO text, bool as -1/0). On failure the recordset is closed.
    DbResult open(const QString& sql = {}, const QVariantList& params = {});
    // Opens with the command text when closed; does nothing when already open.
    DbResult ensureOpen();
    void close();
    // Whether the file may hold other rows than those of the open: another copy of the program or
    // another program committed to it since, or the program wrote to it (false when closed).
    [[nodiscard]] bool fileChangedSinceOpen() const;
    // A list that offers what is stored now (a pick list as its user comes to it): opened again with
    // the same statement and parameters when the file changed since its open, its filter kept and
    // standing on the row of the same key, or before its first row when that row is gone or none was
    // current. Nothing while an edit is pending or a transaction of the connection runs.
    DbResult refreshIfFileChanged();

    // --- reading on demand ----------------------------------------------------------------------
    // Whether rows of the last open are still to be read.
    [[nodiscard]] bool hasMoreRows() const { return reader_ != nullptr; }
    // Visible rows read so far (recordCount() once every row is read); reads nothing.
    [[nodiscard]] int fetchedCount() const { return open_ ? int(visible_.size()) : 0; }
    // Reads up to rows more rows; returns the visible rows added (announced by
    // rowsAboutToBeAppended/rowsAppended).
    int fetchMore(int rows);
    void fetchAll();
    // A bound control that lists every row (a combo's list) asks for all rows at every open while
    // it lives; the calls pair up.
    void holdAllRows() { ++allRowsHolders_; }
    void releaseAllRows() { --allRowsHolders_; }
    // A grid that shows the rows (a table model) holds them while it is bound; once none does, the
    // rest is read at once and the reading connection goes back.
    void holdView() { ++views_; }
    void releaseView();
    // How long a list still to be read waits for its user's next look before it reads the rest.
    static constexpr int kLookMs = 5000;

    // --- position ----------------------------------------------------------------------------
    [[nodiscard]] bool bof() const;
    [[nodiscard]] bool eof() const;
    [[nodiscard]] int recordCount() const;      // visible rows; 0 when closed
    [[nodiscard]] int absolutePosition() const; // 1-based; 0 at BOF/EOF or when closed
    [[nodiscard]] int currentRow() const;       // visible index; -1 at BOF/EOF or when closed
    // Each returns false (and moves nothing) when the move is impossible: closed, or already past
    // the end in that direction. A pending edit is dropped when the current row changes.
    bool moveFirst();
    bool moveLast();
    bool moveNext();                        // from the last row it reaches EOF
    bool movePrevious();                    // from the first row it reaches BOF
    bool setAbsolutePosition(int position); // 1-based
    bool moveToRow(int row);                // visible index
    // The write-back key of the current row (the table's AutoNumber, or the hidden row id of a
    // table without one), so that a window can come back to the very row it showed after the
    // recordset moved or was reopened. Empty at BOF/EOF or when the rows cannot be written back.
    [[nodiscard]] std::optional<std::int64_t> currentKey() const;
    // Moves to the visible row with that key; false (and nothing moves) when no visible row has it.
    bool moveToKey(std::int64_t key);

    // --- filter ------------------------------------------------------------------------------
    [[nodiscard]] const QString& filter() const { return filter_; }
    DbResult setFilter(const QString& filter); // empty string clears it
    void clearFilter() { (void)setFilter(QString()); }

    // --- fields --------------------------------------------------------------------------------
    [[nodiscard]] int fieldCount() const;
    [[nodiscard]] QString fieldName(int column) const;
    [[nodiscard]] QStringList fieldNames() const;
    [[nodiscard]] int fieldIndex(const QString& name) const; // case-insensitive; -1 when absent
    [[nodiscard]] FieldType fieldType(int column) const;
    // The current row's field (with a pending edit applied); null at BOF/EOF or for an unknown name.
    [[nodiscard]] QVariant value(const QString& name) const;
    [[nodiscard]] QVariant value(int column) const;
    [[nodiscard]] QVariant operator[](const QString& name) const { return value(name); }
    [[nodiscard]] bool isNull(const QString& name) const { return value(name).isNull(); }
    // A field of any visible row, without moving the current row (for grids and reports).
    [[nodiscard]] QVariant valueAt(int row, int column) const;
    [[nodiscard]] QVariant valueAt(int row, const QString& name) const;

    // --- editing -------------------------------------------------------------------------------
    DbResult setValue(const QString& name, const QVariant& value);
    DbResult setValue(int column, const QVariant& value);
    DbResult addNew();
    DbResult update();
    // update() measured against the row as the window showed it; asRead of another row (or empty)
    // is the snapshot's row as read.
    DbResult update(const RowAsRead& asRead);
    // The current row as read (without a pending edit); empty at BOF/EOF, on a new row not yet
    // stored, or when the rows cannot be written back.
    [[nodiscard]] RowAsRead currentRowAsRead() const;
    // Reads the current row again as the table holds it now (with what other copies of the program
    // stored since the open), without moving or reopening; drops a pending edit. Fails, and changes
    // nothing, when the row is gone.
    DbResult rereadCurrentRow();
    // The same for a row picked from a list read long ago, before a window shows it: read again as
    // the file holds it now, or, when another copy or program deleted it, taken out of the list, the
    // recordset standing before its first row, and `gone` set (nothing is announced: the caller tells
    // it). Reads nothing for rows that cannot be read back (no key, read-only) or while an edit is
    // pending. A failure of the read is announced as any.
    DbResult refreshCurrentRow(bool* gone);
    void cancelUpdate();
    DbResult remove(); // Delete of the current row
    [[nodiscard]] bool isEditing() const { return edit_ != nullptr; }
    [[nodiscard]] bool isAdding() const;
    // Whether writes are possible at all (open, not read-only, rows with a key from one table).
    [[nodiscard]] bool isUpdatable() const;

    // The last error of this recordset (empty after a success).
    [[nodiscard]] const QString& lastError() const { return lastError_; }

    // A row of a pass (forEachRow): value(i) is the field columns[i] as valueAt() gives it (null
    // for a name the query lacks), read from the row when asked for.
    class PassRow {
    public:
        [[nodiscard]] QVariant value(int i) const;

    private:
        friend class Recordset;
        sqlite3_stmt* st_ = nullptr;
        std::vector<int> index_;
        std::vector<FieldType> types_;
        mutable ByteBlocks arena_;
    };

    // One pass over the rows of sql that keeps none of them, for reading a whole table once (a
    // circular to every client) where a recordset would keep every field of every row: `row` gets
    // each row in the query's order, with the fields named in `columns` (found without regard to
    // case), and returns false to stop. The query follows the same rules as open().
    static DbResult forEachRow(Connection& connection, const QString& sql, const QVariantList& params,
                               const QStringList& columns,
                               const std::function<bool(const PassRow& row)>& row);
    // The row a pass reads from `statement` (prepared and bound by the caller, stepped on a row), with
    // the fields named in `columns`: the values a pass of this class gives, whoever steps it.
    [[nodiscard]] static PassRow passRowOf(sqlite3_stmt* statement, const QStringList& columns);

signals:
    void aboutToReset();
    void reset();
    void aboutToChangeRow(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    // Rows first..last (visible indexes) are about to be added at the end as they are read; the
    // rows before them do not change.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    // A failed operation, with the message for the user.
    void errorOccurred(const QString& message);
    // The rows of the open, just before a reopen, close or the recordset's end lets go of them:
    // emitted only while something is connected to it, before aboutToReset. A receiver may keep
    // them as long as it likes; the recordset reads no more of them.
    void rowsReleased(const std::shared_ptr<const data::KeptRows>& rows);

private:
    friend class KeptRows;
    struct Cell;
    struct Column;
    struct Edit;
    struct Reader;

    [[nodiscard]] QVariant cellValue(int storeRow, int column) const;
    [[nodiscard]] int storeRowOf(int visibleRow) const;
    // Reads rows until the visible row exists or the statement is done; whether it exists.
    [[nodiscard]] bool ensureRow(int visibleRow) const;
    int readRows(int rows);
    void finishReader();
    // Reads on for a slice of time, and asks for the next slice while rows remain.
    void readTheRest();
    void lookedAt();
    void releaseRows();
    // The value a caller sees of one stored cell.
    [[nodiscard]] static QVariant decodeCell(const Cell& cell, FieldType type, const ByteBlocks& arena);
    DbResult fail(const QString& message);
    // One try of open(): returns with `cover` not Yes, and the recordset closed, when what the read
    // holds waits to be keyed.
    DbResult openOnce(KeysCover* cover);
    static DbResult passOnce(Connection& connection, const QString& sql, const QVariantList& params,
                             const QStringList& columns, const std::function<bool(const PassRow& row)>& row,
                             KeysCover* cover);
    // Moving to another row drops a pending edit; the visible index to move to after that.
    int dropPendingBeforeMove(int target);
    void setCurrent(int visibleIndex);
    void rebuildVisible();
    [[nodiscard]] bool rowPassesFilter(int storeRow) const;
    void storeText(Cell& cell, const QByteArray& utf8);
    void storeValue(Cell& cell, const QVariant& value);
    // Reads the stored row into the snapshot: every field, or those of `columns` when given.
    // `gone`, when given, is set when the table has no row of that key.
    DbResult readBack(int storeRow, std::int64_t key, const std::vector<int>& columns = {},
                      bool* gone = nullptr);
    [[nodiscard]] QVariant storedCell(int storeRow, int column) const;

    Connection& connection_;
    QString name_;
    QString commandText_;
    QString source_;
    QVariantList params_; // the parameters of the last open
    FileMark openedAt_;   // where the file stood as the last open began to read it
    bool readOnly_ = false;
    bool open_ = false;

    std::vector<Column> columns_;
    // The snapshot: rowCount x columnCount cells, their text and bytes in the arena.
    BlockVector<Cell> cells_;
    BlockVector<std::int64_t> keys_; // write-back key per stored row
    ByteBlocks arena_;
    int storedRows_ = 0;
    std::vector<bool> deleted_; // rows removed by remove() stay stored but never visible
    std::vector<int> visible_;  // stored row of each visible row (all rows when unfiltered)
    bool filtered_ = false;
    int current_ = -1; // visible index; -1 BOF, visibleCount EOF

    QString filter_;
    int filterColumn_ = -1;
    QVariant filterValue_;

    QString table_;     // the one table the rows come from ("" when none)
    QString keyColumn_; // its key ("rowid" for tables without one)
    int keyResultColumn_ = -1;
    bool hiddenKey_ = false; // the key was added to the statement and is not a visible column

    std::unique_ptr<Edit> edit_;
    std::unique_ptr<Reader> reader_; // the open statement while rows are still to be read
    bool fetching_ = false;
    int allRowsHolders_ = 0;
    int views_ = 0;
    bool readingTheRest_ = false; // once begun, the rest is read whatever the user does
    QTimer* rest_ = nullptr;
    QString lastError_;
    QString lastReadFailure_; // the message of the last read of rows that failed
};

} // namespace data
