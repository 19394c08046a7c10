#pragma once
// The gram rows (gram, row id) of a title index put in order with a bounded amount of memory: rows
// come in any order, runs of them are sorted in memory and, when more come than a run holds, kept
// in a file of the caller's folder (removed from the folder at once, so nothing stays behind even
// when the process is killed), or of the system's temporary folder once the folder's file cannot be
// made or its disk fills; the runs are then read back merged. A title index of a large firm
// holds tens of millions of rows: sorted whole in memory they would take gigabytes.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace data::keys {

class GramSorter {
public:
    using Row = std::pair<std::int64_t, std::int64_t>; // gram, row id

    // `folder`: where a file of runs may be kept (the database's own folder, which has room for
    // the index anyway); `rowsInMemory`: the rows of one run.
    explicit GramSorter(QString folder, std::size_t rowsInMemory = std::size_t(1) << 20);
    ~GramSorter();
    GramSorter(const GramSorter&) = delete;
    GramSorter& operator=(const GramSorter&) = delete;

    // Adds a row; false when a run could not be kept (the disk is full).
    [[nodiscard]] bool add(std::int64_t gram, std::int64_t id);
    // Ends the adding: the rows can now be read in order.
    [[nodiscard]] bool finish();
    // The next row in (gram, id) order, each row once; false at the end or on a failed read.
    [[nodiscard]] bool next(Row& row);
    // A read of a run failed (next() ended early).
    [[nodiscard]] bool failed() const { return failed_; }
    // Why the last add, finish or next failed, in the system's words, for the log.
    [[nodiscard]] QString failure() const;
    [[nodiscard]] std::size_t rows() const { return rows_; }

private:
    struct Run {
        int fd = -1;                     // the file that holds it
        std::uint64_t at = 0, count = 0; // where it starts in the file, in rows; its rows
        std::vector<Row> buffer;
        std::size_t next = 0;
        std::uint64_t read = 0;
    };
    bool spill();
    bool refill(Run& run);

    QString folder_;
    std::size_t rowsInMemory_;
    std::vector<Row> memory_;
    std::vector<Run> runs_;
    std::vector<std::size_t> heap_; // runs, by their next row
    std::vector<int> files_;        // every file made, closed with the sorter
    int fd_ = -1;                   // the file the next run goes to
    int place_ = 0;                 // where that file is: 0 the folder, 1 the system's temporary folder
    std::uint64_t written_ = 0;     // rows in that file
    std::size_t rows_ = 0;
    bool failed_ = false;
    int error_ = 0; // the system's error number of the last failure
    bool merging_ = false;
    std::size_t memoryNext_ = 0;
    Row last_{0, 0};
    bool any_ = false;
};

} // namespace data::keys
