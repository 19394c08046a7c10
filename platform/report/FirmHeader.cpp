#include "report/FirmHeader.h"

#include "report/ReportDocument.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"

#include "data/DataEnvironment.h"
#include "data/Recordset.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <optional>

namespace report {

namespace {

const QString kNameLabels[] = {QStringLiteral("Etiqueta1"), QStringLiteral("Etiqueta2")};
constexpr double kSmallestNameSize = 8.0; // points

// The font the printed page uses for a size in points, so that what fits here fits there.
QFont printedFont(host::OleFont font, double points) {
    font.size = points;
    return twipsFont(font);
}

// Whether the name, wrapped between words to the label's width, fits in `room` twips of height
// in that font. With `wholeWords`, a word wider than the label (which would be cut in two) does
// not fit either.
bool nameFits(const QString& name, const QFont& font, int width, int room, bool wholeWords) {
    if (wholeWords) {
        const QFontMetricsF metrics(font);
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > width) return false;
    }
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        height += line.height();
    }
    layout.endLayout();
    return height <= room;
}

// The size of the name labels in the stored design, whatever an earlier, longer name made them.
double designNameSize(const ReportLayout& layout, const QString& sectionName, const ReportControl& label) {
    static QHash<QString, double> sizes;
    const QString key = layout.name.toLower() + QLatin1Char('/') + sectionName.toLower() + QLatin1Char('/') +
                        label.name.toLower();
    if (auto it = sizes.constFind(key); it != sizes.constEnd()) return *it;
    double size = label.font ? label.font->size : layout.font.size;
    if (LoadResult stored = loadStoredLayout(layout.name); stored.layout)
        if (const ReportControl* design = stored.layout->control(sectionName, label.name);
            design && design->font)
            size = design->font->size;
    sizes.insert(key, size);
    return size;
}

// A long firm name wraps in the large letters of the block; the lines beyond the block's height
// would be cut and run into the column headings below it. The name keeps the design's size when
// it fits, else takes the largest size, a point at a time, at which all of it fits: in its labels
// and above whatever the header prints beneath the block. Both labels take the same size, so the
// shadow stays under the name.
void fitFirmName(const ReportLayout& layout, const QString& sectionName, ReportSection& section,
                 const QString& name) {
    std::vector<ReportControl*> labels;
    for (const QString& n : kNameLabels)
        if (ReportControl* label = section.control(n); label && label->kind == ControlKind::Label)
            labels.push_back(label);
    if (labels.empty()) return;
    struct Room {
        ReportControl* label;
        int width, height;
        double designSize;
    };
    std::vector<Room> rooms;
    double designSize = 0;
    for (ReportControl* label : labels) {
        int bottom = label->place.top() + label->place.height();
        for (const ReportControl& other : section.controls) {
            if (other.name.compare(kNameLabels[0], Qt::CaseInsensitive) == 0 ||
                other.name.compare(kNameLabels[1], Qt::CaseInsensitive) == 0 ||
                other.kind == ControlKind::Image)
                continue;
            const bool across = other.place.left() < label->place.left() + label->place.width() &&
                                label->place.left() < other.place.left() + std::max(1, other.place.width());
            if (across && other.place.top() > label->place.top())
                bottom = std::min(bottom, other.place.top());
        }
        const double design = designNameSize(layout, sectionName, *label);
        rooms.push_back({label, label->place.width(), bottom - label->place.top(), design});
        designSize = std::max(designSize, design);
    }
    const host::OleFont base = labels.front()->font.value_or(layout.font);
    auto fitsAt = [&](double points, bool wholeWords) {
        for (const Room& room : rooms)
            if (!nameFits(name, printedFont(room.label->font.value_or(base), points), room.width, room.height,
                          wholeWords))
                return false;
        return true;
    };
    auto largestFitting = [&](bool wholeWords) -> std::optional<double> {
        for (double points = designSize; points >= kSmallestNameSize; points -= 1.0)
            if (fitsAt(points, wholeWords)) return points;
        return std::nullopt;
    };
    // Words kept whole if any size allows it; else broken, as a name of one long word must be.
    std::optional<double> fitted = name.isEmpty() ? std::optional(designSize) : largestFitting(true);
    if (!fitted) fitted = largestFitting(false);
    const double size = fitted.value_or(kSmallestNameSize);
    for (const Room& room : rooms) {
        host::OleFont f = room.label->font.value_or(base);
        f.size = std::min(size, room.designSize);
        room.label->font = f;
    }
}

} // namespace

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
    fitFirmName(layout, sectionName, *section, name);
    return true;
}

ReportPreview* ShowListing(ReportLayout& layout, QLabel* logoBox, data::Recordset& recordset,
                           const QString& sql, const QVariantList& params, const QString& headerSection) {
    StampFirmHeader(layout, headerSection, logoBox);
    if (!data::ReopenRecordset(recordset, sql, params).ok()) return nullptr;
    return Reports::show(layout);
}

} // namespace report
