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

class RecordsetSnapshot final : public RowSource {
public:
    RecordsetSnapshot(const data::Recordset& recordset, QStringList columns)
        : m_columns(std::move(columns)), m_live(recordset.isOpen() ? &recordset : nullptr) {
        for (const QString& c : m_columns)
            m_from.push_back(m_live ? recordset.fieldIndex(c) : -1);
        if (!m_live) return;
        const auto detach = [this] { copyAll(); };
        QObject::connect(&recordset, &data::Recordset::aboutToReset, &m_watch, detach);
        QObject::connect(&recordset, &data::Recordset::aboutToChangeRow, &m_watch, detach);
        // By the time a QObject announces its end the recordset's rows are gone: what is not copied
        // yet prints empty.
        QObject::connect(&recordset, &QObject::destroyed, &m_watch, [this] { letGo(); });
        m_known = recordset.fetchedCount();
        m_complete = !recordset.hasMoreRows();
    }

    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override {
        if (!m_complete) readUpTo(std::numeric_limits<int>::max());
        return m_known;
    }
    [[nodiscard]] bool hasRow(int row) const override {
        if (row < 0) return false;
        if (row >= m_known && !m_complete) readUpTo(row);
        return row < m_known;
    }
    [[nodiscard]] QVariant value(int row, int column) const override {
        if (column < 0 || column >= int(m_from.size()) || !hasRow(row)) return {};
        const std::size_t index = std::size_t(row / kChunkRows);
        const std::size_t at = std::size_t(row % kChunkRows) * m_from.size() + std::size_t(column);
        if (index >= m_chunks.size() || !m_chunks[index] || (m_live && at >= m_chunks[index]->size()))
            copyChunk(int(index));
        const auto& chunk = *m_chunks[index];
        return at < chunk.size() ? chunk[at] : QVariant();
    }

private:
    static constexpr int kChunkRows = 256;

    void readUpTo(int row) const {
        if (!m_live) return;
        readRowsUpTo(*m_live, row);
        m_known = m_live->fetchedCount();
        m_complete = !m_live->hasMoreRows();
    }
    void copyChunk(int index) const {
        if (std::size_t(index) >= m_chunks.size()) m_chunks.resize(std::size_t(index) + 1);
        const int first = index * kChunkRows;
        (void)hasRow(first + kChunkRows - 1);
        const int last = std::min(m_known, first + kChunkRows);
        auto chunk = std::make_unique<std::vector<QVariant>>();
        chunk->reserve(std::size_t(std::max(0, last - first)) * m_from.size());
        for (int r = first; r < last; ++r)
            for (int c : m_from)
                chunk->push_back(c < 0 || !m_live ? QVariant() : m_live->valueAt(r, c));
        m_chunks[std::size_t(index)] = std::move(chunk);
    }
    // Called just before the recordset changes: every row of the open is read and copied.
    void copyAll() const {
        if (!m_live) return;
        readUpTo(std::numeric_limits<int>::max());
        const std::size_t chunks = std::size_t((m_known + kChunkRows - 1) / kChunkRows);
        if (m_chunks.size() < chunks) m_chunks.resize(chunks);
        for (std::size_t i = 0; i < chunks; ++i)
            if (!m_chunks[i] || int(m_chunks[i]->size()) <
                                    std::min(kChunkRows, m_known - int(i) * kChunkRows) * int(m_from.size()))
                copyChunk(int(i));
        letGo();
    }
    void letGo() const {
        m_live = nullptr;
        m_complete = true;
        QObject::disconnect(&m_watch, nullptr, nullptr, nullptr);
    }

    QStringList m_columns;
    std::vector<int> m_from;
    mutable const data::Recordset* m_live; // null once every row is copied
    mutable int m_known = 0;               // rows the recordset has read so far
    mutable bool m_complete = true;        // every row of the open is read
    mutable std::vector<std::unique_ptr<std::vector<QVariant>>> m_chunks;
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
