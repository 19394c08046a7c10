#include "report/FirmHeader.h"

#include "report/ReportLayout.h"
#include "report/Reports.h"

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace report {

bool StampFirmHeader(ReportLayout& layout, const QString& sectionName, QLabel* logoBox) {
    if (!data::DataEnvironment::hasCurrent()) return false;
    data::Recordset& firm = data::DataEnvironment::current().rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) return false;

    // The logo box turns the stored bytes (BMP, GIF, JPEG or PNG) into a picture.
    const QImage logo = QImage::fromData(firm.value(QStringLiteral("logogim")).toByteArray());
    if (logoBox) {
        if (logo.isNull())
            logoBox->clear();
        else
            logoBox->setPixmap(QPixmap::fromImage(logo));
    }
    ReportSection* section = layout.section(sectionName);
    if (!section) return false;
    const QString name = firm.value(QStringLiteral("nombginmasio")).toString();
    if (ReportControl* image = section->control(QStringLiteral("Image1"))) image->picture = logo;
    if (ReportControl* label = section->control(QStringLiteral("Etiqueta2"))) label->caption = name;
    if (ReportControl* label = section->control(QStringLiteral("Etiqueta1"))) label->caption = name;
    return true;
}

ReportPreview* ShowListing(ReportLayout& layout, QLabel* logoBox, data::Recordset& recordset,
                           const QString& sql, const QVariantList& params, const QString& headerSection) {
    StampFirmHeader(layout, headerSection, logoBox);
    if (!data::ReopenRecordset(recordset, sql, params).ok()) return nullptr;
    return Reports::show(layout);
}

} // namespace report
