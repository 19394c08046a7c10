#pragma once
// What a report reads: a table of rows in the order and under the filter that its source shows
// at the moment the report is built. Reports never sort or filter rows themselves.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace report {

class RowSource {
public:
    virtual ~RowSource() = default;
    [[nodiscard]] virtual QStringList columnNames() const = 0;
    // Every row; a source that reads its rows as they are asked for reads them all.
    [[nodiscard]] virtual int rowCount() const = 0;
    // Whether row `row` exists, reading no further than that row: pagination asks this row by row,
    // so that the first page of a long listing does not wait for its last row.
    [[nodiscard]] virtual bool hasRow(int row) const { return row >= 0 && row < rowCount(); }
    // Whether the rows held now stay as they are for the life of the source (rows may only be
    // added after them), so that a report can read them in place instead of copying them.
    [[nodiscard]] virtual bool keepsItsRows() const { return false; }
    // The value of one cell; a null QVariant for an empty field or an index out of range.
    [[nodiscard]] virtual QVariant value(int row, int column) const = 0;

    // The column's index without regard to case; -1 when the source has no such column.
    [[nodiscard]] int columnIndex(const QString& name) const;
};

// Rows held in memory: fixtures, and the copy a preview keeps of what it prints. Rows are only
// ever added at the end.
class MemoryRowSource final : public RowSource {
public:
    MemoryRowSource() = default;
    explicit MemoryRowSource(QStringList columns, std::vector<std::vector<QVariant>> rows = {});

    void addRow(std::vector<QVariant> row);
    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] QVariant value(int row, int column) const override;
    [[nodiscard]] bool keepsItsRows() const override { return true; }

private:
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// A copy of the given columns of `source` as it stands now, so that an open preview keeps
// printing the rows it was shown with after its recordset has been reopened. Columns the source
// lacks come out null.
[[nodiscard]] std::shared_ptr<const RowSource> snapshotRows(const RowSource& source,
                                                            const QStringList& columns);
// The same for a shared source: one that keeps its rows is read in place through the given
// columns, its rows as many as it holds now, so that a report over a million rows in memory
// starts at once; any other is copied.
[[nodiscard]] std::shared_ptr<const RowSource> snapshotRows(std::shared_ptr<const RowSource> source,
                                                            const QStringList& columns);

} // namespace report
