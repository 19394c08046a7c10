/*
 * Implements column lookup, the in-memory table and the two ways a report gets a stable set of
 * rows. A source that keeps its rows is wrapped in a view with a fixed row count; any other is
 * copied cell by cell. Both resolve column names to indexes once, so reading a cell needs no name
 * search.
 */
#include "report/RowSource.h"

namespace report {

int RowSource::columnIndex(const QString& name) const {
    const QStringList names = columnNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

MemoryRowSource::MemoryRowSource(QStringList columns, std::vector<std::vector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

void MemoryRowSource::addRow(std::vector<QVariant> row) {
    m_rows.push_back(std::move(row));
}

// Rows may be shorter than the column list: the missing cells read as null, as does any index out
// of range.
QVariant MemoryRowSource::value(int row, int column) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0) return {};
    const std::vector<QVariant>& r = m_rows[size_t(row)];
    return column < int(r.size()) ? r[size_t(column)] : QVariant();
}

namespace {

// One source index for each requested column, in the same order, with -1 for a column the source
// lacks.
std::vector<int> columnsOf(const RowSource& source, const QStringList& columns) {
    std::vector<int> from;
    from.reserve(size_t(columns.size()));
    for (const QString& c : columns)
        from.push_back(source.columnIndex(c));
    return from;
}

// The given columns of a source that keeps its rows, read in place: the rows it holds now, and
// none it gains later.
class ColumnView final : public RowSource {
public:
    // The source must not be null, since it is read while the members are initialised. The
    // members' declaration order matters too: m_from is computed from m_source and m_columns,
    // which must already be set.
    ColumnView(std::shared_ptr<const RowSource> source, QStringList columns)
        : m_source(std::move(source)), m_columns(std::move(columns)), m_from(columnsOf(*m_source, m_columns)),
          m_rowCount(m_source->rowCount()) {}
    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override { return m_rowCount; }
    [[nodiscard]] bool keepsItsRows() const override { return true; }
    [[nodiscard]] QVariant value(int row, int column) const override {
        // Tests against the count taken at construction, so a row added to the source later stays
        // out of reach.
        if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_from.size())) return {};
        const int from = m_from[size_t(column)];
        return from < 0 ? QVariant() : m_source->value(row, from);
    }

private:
    std::shared_ptr<const RowSource> m_source;
    QStringList m_columns;
    std::vector<int> m_from;
    int m_rowCount;
};

} // namespace

std::shared_ptr<const RowSource> snapshotRows(std::shared_ptr<const RowSource> source,
                                              const QStringList& columns) {
    // Without a source the result still has the requested columns, but no rows.
    if (!source) return std::make_shared<MemoryRowSource>(columns);
    if (source->keepsItsRows()) return std::make_shared<ColumnView>(std::move(source), columns);
    return snapshotRows(*source, columns);
}

std::shared_ptr<const RowSource> snapshotRows(const RowSource& source, const QStringList& columns) {
    const std::vector<int> from = columnsOf(source, columns);
    // Asking for the count makes a source that reads on demand read everything, so the copy is
    // complete when this returns.
    const int n = source.rowCount();
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        std::vector<QVariant> row;
        row.reserve(from.size());
        for (int c : from)
            row.push_back(c < 0 ? QVariant() : source.value(r, c));
        rows.push_back(std::move(row));
    }
    return std::make_shared<MemoryRowSource>(columns, std::move(rows));
}

} // namespace report
