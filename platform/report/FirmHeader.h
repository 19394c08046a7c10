#pragma once
// The firm's logo and name in a report's header, and the one frame through which listings print.

#include <QString>
#include <QVariantList>

class QLabel;

namespace data {
class Recordset;
}

namespace report {

class ReportLayout;
class ReportPreview;

// Reopens the firm record (rsdatosgim on its own command text), puts the logo stored in
// `logogim` into the calling window's hidden logo box (when given) and into `Image1` of the
// named header section, and the firm's name (`nombginmasio`) into `Etiqueta2`, then
// `Etiqueta1`; a name too long for their large letters is set in a smaller size, the largest at
// which all of it fits above the column headings. The section is found without regard to case. A
// firm row without a logo leaves `Image1` empty and an empty name leaves both labels empty. False
// when the firm record could not be read or the layout has no such section; the layout is then
// left as it was.
bool StampFirmHeader(ReportLayout& layout, const QString& sectionName, QLabel* logoBox = nullptr);

// A listing: StampFirmHeader on the layout's header section, ReopenRecordset of the layout's
// recordset with the listing's SQL, then the preview. Returns the preview, or nullptr when the
// query failed (the data environment has then reported the error).
ReportPreview* ShowListing(ReportLayout& layout, QLabel* logoBox, data::Recordset& recordset,
                           const QString& sql, const QVariantList& params = {},
                           const QString& headerSection = QStringLiteral("PageHeader"));

} // namespace report
