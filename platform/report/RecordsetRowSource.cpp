#include "report/RecordsetRowSource.h"

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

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

std::shared_ptr<const RowSource> recordsetRows(const QString& dataMember) {
    if (!data::DataEnvironment::hasCurrent()) return nullptr;
    data::Recordset* rs = data::DataEnvironment::current().recordset(dataMember);
    if (!rs) return nullptr;
    if (!rs->isOpen() && !rs->ensureOpen().ok()) return nullptr;
    return std::make_shared<RecordsetRowSource>(*rs);
}

} // namespace report
