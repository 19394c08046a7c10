#pragma once
// The program's report layouts and their showing. Each layout exists once for the whole run,
// created from its stored design on first use, and every caller reaches the same object by
// its name (without regard to case). Showing a layout prints the rows its data member's
// recordset holds at that moment, in their order and under their filter.

#include "report/ReportLayout.h"
#include "report/RowSource.h"

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace report {

class ReportPreview;

// The fourteen layouts stored with the program.
[[nodiscard]] QStringList storedLayoutNames();
// A fresh copy of a stored layout; a load failure (or an unknown name) gives the message.
[[nodiscard]] LoadResult loadStoredLayout(const QString& name);

class Reports {
public:
    // The one layout object of that name; nullptr for a name the program does not have.
    [[nodiscard]] static ReportLayout* layout(const QString& name);

    // Where a layout's rows come from: by default the recordset of the layout's data member in
    // the data environment (when the program is built with it); tests put fixtures here.
    using RowProvider = std::function<std::shared_ptr<const RowSource>(const ReportLayout&)>;
    static void setRowProvider(RowProvider provider);
    [[nodiscard]] static std::shared_ptr<const RowSource> rowsFor(const ReportLayout& layout);

    // Opens the layout's preview window, modeless, and returns at once. The preview prints a
    // copy of the layout as it stands now over a copy of its rows. A layout whose preview is
    // still open shows the new printing in that same window, brought to the front.
    static ReportPreview* show(ReportLayout& layout);
    static ReportPreview* show(const QString& name);
    [[nodiscard]] static ReportPreview* openPreview(const QString& name);

    // The paper of the default printer, on which every report shown from now on is laid out
    // (A4 until set): the carta documento is printed on legal paper, which the editor sets
    // before showing it.
    static void setDefaultPaper(const QPageSize& paper);
    [[nodiscard]] static QPageSize defaultPaper();

    // Tests: closes the previews and forgets the layout objects, the row provider and the paper.
    static void reset();
};

} // namespace report
