#pragma once
// A small seeded firm for looking at the layouts and for measuring them: rows for each data
// member, a logo and the captions the printing windows put in before showing.

#include "report/ReportLayout.h"
#include "report/RowSource.h"

#include <QImage>
#include <memory>

namespace report::sample {

[[nodiscard]] QImage firmLogo();
[[nodiscard]] QString firmName();
// `count` rows of the table behind `dataMember`; 0 gives a handful of varied rows.
[[nodiscard]] std::shared_ptr<MemoryRowSource> rowsFor(const QString& dataMember, int count = 0);
// Puts the logo, the firm's name and the listing titles into the layout as its callers do.
void stamp(ReportLayout& layout);

} // namespace report::sample
