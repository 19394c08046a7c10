#include "report/RecordsetRowSource.h"

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

#include <QObject>
#include <algorithm>
#include <vector>

namespace report {

QStringList RecordsetRowSource::columnNames() const {
    return m_recordset.isOpen() ? m_recordset.fieldNames() : QStringList();
}

int RecordsetRowSource::rowCount() const {
    return m_recordset.isOpen() ? m_recordset.recordCount() : 0;
}

QVariant RecordsetRowSource::value(int row, int column) const {
    return m_recordset.isOpen() ? m_recordset.valueAt(row, column) : QVariant();
}

namespace {

class RecordsetSnapshot final : public RowSource {
public:
    RecordsetSnapshot(const data::Recordset& recordset, QStringList columns)
        : m_columns(std::move(columns)), m_live(&recordset) {
        m_rowCount = recordset.isOpen() ? recordset.recordCount() : 0;
        for (const QString& c : m_columns)
            m_from.push_back(recordset.isOpen() ? recordset.fieldIndex(c) : -1);
        m_chunks.resize(std::size_t((m_rowCount + kChunkRows - 1) / kChunkRows));
        const auto detach = [this] { copyAll(); };
        QObject::connect(&recordset, &data::Recordset::aboutToReset, &m_watch, detach);
        QObject::connect(&recordset, &data::Recordset::aboutToChangeRow, &m_watch, detach);
        QObject::connect(&recordset, &QObject::destroyed, &m_watch, detach);
    }

    [[nodiscard]] QStringList columnNames() const override { return m_columns; }
    [[nodiscard]] int rowCount() const override { return m_rowCount; }
    [[nodiscard]] QVariant value(int row, int column) const override {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_from.size())) return {};
        const auto& chunk = m_chunks[std::size_t(row / kChunkRows)];
        if (!chunk) copyChunk(row / kChunkRows);
        return (*chunk)[std::size_t(row % kChunkRows) * m_from.size() + std::size_t(column)];
    }

private:
    static constexpr int kChunkRows = 256;

    void copyChunk(int index) const {
        auto chunk = std::make_unique<std::vector<QVariant>>();
        const int first = index * kChunkRows, last = std::min(m_rowCount, first + kChunkRows);
        chunk->reserve(std::size_t(last - first) * m_from.size());
        for (int r = first; r < last; ++r)
            for (int c : m_from)
                chunk->push_back(c < 0 || !m_live ? QVariant() : m_live->valueAt(r, c));
        m_chunks[std::size_t(index)] = std::move(chunk);
    }
    void copyAll() const {
        if (!m_live) return;
        for (std::size_t i = 0; i < m_chunks.size(); ++i)
            if (!m_chunks[i]) copyChunk(int(i));
        m_live = nullptr;
        QObject::disconnect(&m_watch, nullptr, nullptr, nullptr);
    }

    QStringList m_columns;
    std::vector<int> m_from;
    int m_rowCount = 0;
    mutable const data::Recordset* m_live; // null once every row is copied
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
