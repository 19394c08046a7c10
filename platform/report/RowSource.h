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
    [[nodiscard]] virtual int rowCount() const = 0;
    // The value of one cell; a null QVariant for an empty field or an index out of range.
    [[nodiscard]] virtual QVariant value(int row, int column) const = 0;

    // The column's index without regard to case; -1 when the source has no such column.
    [[nodiscard]] int columnIndex(const QString& name) const;
};

// Rows held in memory: fixtures, and the copy a preview keeps of what it prints.
class MemoryRowSource final : public RowSource {
public:
    MemoryRowSource() = default;
    explicit MemoryRowSource(QStringList columns, std::vector<std::vector<QVariant>> rows = {});

    void addRow(std::vector<QVariant> row);
    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] QVariant value(int row, int column) const override;

private:
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// A copy of the given columns of `source` as it stands now, so that an open preview keeps
// printing the rows it was shown with after its recordset has been reopened. Columns the source
// lacks come out null.
[[nodiscard]] std::shared_ptr<const RowSource> snapshotRows(const RowSource& source,
                                                            const QStringList& columns);

} // namespace report
