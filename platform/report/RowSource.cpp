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

QVariant MemoryRowSource::value(int row, int column) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0) return {};
    const std::vector<QVariant>& r = m_rows[size_t(row)];
    return column < int(r.size()) ? r[size_t(column)] : QVariant();
}

std::shared_ptr<const RowSource> snapshotRows(const RowSource& source, const QStringList& columns) {
    std::vector<int> from;
    from.reserve(size_t(columns.size()));
    for (const QString& c : columns)
        from.push_back(source.columnIndex(c));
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
