#pragma once
// The rows of a data-environment recordset as a report reads them: its visible rows, in their
// order, under its current filter. The report never moves the recordset's current row.

#include "report/RowSource.h"

#include <memory>

namespace data {
class Recordset;
}

namespace report {

class RecordsetRowSource final : public RowSource {
public:
    explicit RecordsetRowSource(const data::Recordset& recordset) : m_recordset(recordset) {}
    [[nodiscard]] QStringList columnNames() const override;
    [[nodiscard]] int rowCount() const override;
    [[nodiscard]] bool hasRow(int row) const override;
    [[nodiscard]] QVariant value(int row, int column) const override;

private:
    const data::Recordset& m_recordset;
};

// The rows of the recordset of command `dataMember` of the current data environment. A closed
// recordset is first opened on its command's own text, as a control bound to a closed command
// does; nullptr when there is no data environment, no such command, or the open fails.
[[nodiscard]] std::shared_ptr<const RowSource> recordsetRows(const QString& dataMember);

// The given columns of the recordset's rows as they stand now, for a report: the rows are read in
// place as the pages ask for them; a reopen or close hands them over to the report, which reads on
// from the open's own statement, and an edit, added or deleted row or filter has every row copied
// just before. So the report keeps printing the rows it was built on, while its first page, and a
// reopen with the report still open, cost the same for a hundred rows or a million.
[[nodiscard]] std::shared_ptr<const RowSource> recordsetSnapshot(const data::Recordset& recordset,
                                                                 const QStringList& columns);
// The same for the recordset of command `dataMember`, opened as recordsetRows() opens it.
[[nodiscard]] std::shared_ptr<const RowSource> recordsetSnapshot(const QString& dataMember,
                                                                 const QStringList& columns);

} // namespace report
