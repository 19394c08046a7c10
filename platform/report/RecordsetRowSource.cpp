#include "report/RecordsetRowSource.h"

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

#include <QObject>
#include <algorithm>
#include <limits>
#include <vector>

namespace report {

namespace {

// Has the recordset read its rows up to `row` (all of them for INT_MAX). The rows it reads are
// announced by the recordset as appended, which leaves the rows before them as they were.
void readRowsUpTo(const data::Recordset& recordset, int row) {
    constexpr int kReadRows = 512;
    // Reading on demand is no change of the rows the recordset shows: it does so itself from its
    // const readers (recordCount, valueAt).
    auto& rs = const_cast<data::Recordset&>(recordset);
    while (row >= rs.fetchedCount() && rs.hasMoreRows()) {
        const int before = rs.fetchedCount();
        (void)rs.fetchMore(row == std::numeric_limits<int>::max() ? row
                                                                  : std::max(kReadRows, row + 1 - before));
        if (rs.fetchedCount() == before && rs.hasMoreRows()) break; // asked from inside its own read
    }
}

} // namespace

QStringList RecordsetRowSource::columnNames() const {
    return m_recordset.isOpen() ? m_recordset.fieldNames() : QStringList();
}

int RecordsetRowSource::rowCount() const {
    return m_recordset.isOpen() ? m_recordset.recordCount() : 0;
}

bool RecordsetRowSource::hasRow(int row) const {
    if (!m_recordset.isOpen() || row < 0) return false;
    readRowsUpTo(m_recordset, row);
    return row < m_recordset.fetchedCount();
}

QVariant RecordsetRowSource::value(int row, int column) const {
    return m_recordset.isOpen() ? m_recordset.valueAt(row, column) : QVariant();
}

namespace {

// The rows of the recordset's open as the report was built on them. While the recordset keeps
// them they are read in place; a reopen, close or the recordset's end hands them over, read on
// from the open's own statement (no copy, so a listing reopened with its preview open starts at
// once); an edit, an added or deleted row or a filter changes them in place, so every row is
// copied just before.
class RecordsetSnapshot final : public RowSource {
public:
    RecordsetSnapshot(const data::Recordset& recordset, QStringList columns)
        : m_columns(std::move(columns)), m_live(recordset.isOpen() ? &recordset : nullptr) {
        for (const QString& c : m_columns)
            m_from.push_back(m_live ? recordset.fieldIndex(c) : -1);
        if (!m_live) return;
        QObject::connect(&recordset, &data::Recordset::rowsReleased, &m_watch,
                         [this](const std::shared_ptr<const data::KeptRows>& rows) { keep(rows); });
        const auto detach = [this] { copyAll(); };
        QObject::connect(&recordset, &data::Recordset::aboutToReset, &m_watch, detach);
        QObject::connect(&recordset, &data::Recordset::aboutToChangeRow, &m_watch, detach);
        // By the time a QObject announces its end it has handed its rows over; this only lets go.
        QObject::connect(&recordset, &QObject::destroyed, &m_watch, [this] { letGo(); });
    }

    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override {
        if (m_live) {
            readRowsUpTo(*m_live, std::numeric_limits<int>::max());
            return m_live->fetchedCount();
        }
        if (m_kept) return m_kept->rowCount();
        return m_copied;
    }
    [[nodiscard]] bool hasRow(int row) const override {
        if (row < 0) return false;
        if (m_live) {
            readRowsUpTo(*m_live, row);
            return row < m_live->fetchedCount();
        }
        if (m_kept) return m_kept->hasRow(row);
        return row < m_copied;
    }
    [[nodiscard]] QVariant value(int row, int column) const override {
        if (column < 0 || column >= int(m_from.size()) || !hasRow(row)) return {};
        const int from = m_from[std::size_t(column)];
        if (from < 0) return {};
        if (m_live) return m_live->valueAt(row, from);
        if (m_kept) return m_kept->valueAt(row, from);
        return m_rows[std::size_t(row) * m_from.size() + std::size_t(column)];
    }

private:
    void keep(const std::shared_ptr<const data::KeptRows>& rows) const {
        letGo();
        m_kept = rows;
    }
    // Called just before the recordset changes its rows in place: every row of the open is read
    // and copied.
    void copyAll() const {
        if (!m_live) return;
        readRowsUpTo(*m_live, std::numeric_limits<int>::max());
        const int n = m_live->fetchedCount();
        m_rows.clear();
        m_rows.reserve(std::size_t(n) * m_from.size());
        for (int r = 0; r < n; ++r)
            for (int c : m_from)
                m_rows.push_back(c < 0 ? QVariant() : m_live->valueAt(r, c));
        m_copied = n;
        letGo();
    }
    void letGo() const {
        m_live = nullptr;
        QObject::disconnect(&m_watch, nullptr, nullptr, nullptr);
    }

    QStringList m_columns;
    std::vector<int> m_from;
    mutable const data::Recordset* m_live;                // null once the rows are kept or copied
    mutable std::shared_ptr<const data::KeptRows> m_kept; // the open's rows, handed over
    mutable std::vector<QVariant> m_rows;                 // the copy: m_copied rows of m_from.size()
    mutable int m_copied = 0;
    mutable QObject m_watch; // the connections to the recordset live as long as the snapshot
};

} // namespace

std::shared_ptr<const RowSource> recordsetSnapshot(const data::Recordset& recordset,
                                                   const QStringList& columns) {
    return std::make_shared<RecordsetSnapshot>(recordset, columns);
}

std::shared_ptr<const RowSource> recordsetSnapshot(const QString& dataMember, const QStringList& columns) {
    if (!data::DataEnvironment::hasCurrent()) return nullptr;
    data::Recordset* rs = data::DataEnvironment::current().recordset(dataMember);
    if (!rs) return nullptr;
    if (!rs->isOpen() && !rs->ensureOpen().ok()) return nullptr;
    return recordsetSnapshot(*rs, columns);
}

std::shared_ptr<const RowSource> recordsetRows(const QString& dataMember) {
    if (!data::DataEnvironment::hasCurrent()) return nullptr;
    data::Recordset* rs = data::DataEnvironment::current().recordset(dataMember);
    if (!rs) return nullptr;
    if (!rs->isOpen() && !rs->ensureOpen().ok()) return nullptr;
    return std::make_shared<RecordsetRowSource>(*rs);
}

} // namespace report
