/*
 * Finds the stored layouts by name, keeps one live object of each, and opens their previews over
 * the rows to be printed. A name is first matched to its listed spelling, then loaded from the
 * embedded JSON on first use and kept in a registry that the functions of Reports share. Showing a
 * layout obtains its rows, builds a document on the default paper and hands it to the preview
 * window registered under the layout's name. Nothing here takes a lock, so the registry relies on
 * its callers not using it from several threads at once.
 */
#include "report/Reports.h"

#include "report/ReportDocument.h"
#include "report/ReportPreview.h"

#include <QFile>
#include <QPointer>
#include <map>

#ifdef TORVANE_REPORT_WITH_DATA
#include "report/RecordsetRowSource.h"
#endif

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope. Calling it again for each load does no harm.
static void initReportResources() {
    Q_INIT_RESOURCE(reports);
}

namespace report {

namespace {

const QStringList& layoutNames() {
    static const QStringList names{QStringLiteral("DataReport1"),
                                   QStringLiteral("DataReport2"),
                                   QStringLiteral("DataReport3"),
                                   QStringLiteral("DataReport5"),
                                   QStringLiteral("Oficio"),
                                   QStringLiteral("mandamiento"),
                                   QStringLiteral("Cedula"),
                                   QStringLiteral("expediente"),
                                   QStringLiteral("Deudores"),
                                   QStringLiteral("Deudorcuentacorr"),
                                   QStringLiteral("pagoparcialdeudor"),
                                   QStringLiteral("escritos"),
                                   QStringLiteral("cartadocumento"),
                                   QStringLiteral("Tarea")};
    return names;
}

// State shared by the functions of Reports. The map owns the layouts, while a preview is only
// watched: its QPointer turns null when the window is destroyed, and the next showing then creates
// another.
struct Registry {
    std::map<QString, std::unique_ptr<ReportLayout>> layouts; // by lower-case name
    std::map<QString, QPointer<ReportPreview>> previews;
    Reports::RowProvider provider;
    QPageSize paper{QPageSize::A4};
};

Registry& registry() {
    static Registry r;
    return r;
}

// Returns the listed spelling, since resource paths are case-sensitive: "CEDULA" becomes "Cedula"
// and so finds :/reports/Cedula.json. A name not in the list gives an empty string, which callers
// take as unknown.
QString canonicalName(const QString& name) {
    for (const QString& n : layoutNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    return {};
}

} // namespace

QStringList storedLayoutNames() {
    return layoutNames();
}

LoadResult loadStoredLayout(const QString& name) {
    initReportResources();
    const QString canonical = canonicalName(name);
    if (canonical.isEmpty())
        return LoadResult{std::nullopt, QStringLiteral("No existe el informe \"%1\".").arg(name)};
    QFile file(QStringLiteral(":/reports/%1.json").arg(canonical));
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult{std::nullopt,
                          QStringLiteral("No se encuentra el diseño del informe \"%1\".").arg(canonical)};
    return ReportLayout::fromJson(file.readAll());
}

ReportLayout* Reports::layout(const QString& name) {
    const QString canonical = canonicalName(name);
    if (canonical.isEmpty()) return nullptr;
    // The slot is created empty before loading. A failed load leaves it null, so the next call
    // tries again; a filled slot keeps its address until reset() clears the map.
    auto& slot = registry().layouts[canonical.toLower()];
    if (!slot) {
        LoadResult loaded = loadStoredLayout(canonical);
        if (!loaded.layout) {
            qWarning("%s", qPrintable(loaded.error));
            return nullptr;
        }
        for (const QString& note : loaded.adjusted)
            qWarning("%s", qPrintable(note));
        slot = std::make_unique<ReportLayout>(std::move(*loaded.layout));
    }
    return slot.get();
}

void Reports::setRowProvider(RowProvider provider) {
    registry().provider = std::move(provider);
}

std::shared_ptr<const RowSource> Reports::rowsFor(const ReportLayout& layout) {
    Registry& r = registry();
    std::shared_ptr<const RowSource> live;
    if (r.provider) {
        // A provider that returns null leads to an empty listing below, not to the recordset.
        live = r.provider(layout);
    } else {
#ifdef TORVANE_REPORT_WITH_DATA
        // Copied as the pages ask for the rows: the first page does not wait for the whole listing.
        live = recordsetSnapshot(layout.dataMember, layout.boundFields());
        if (live) return live;
#endif
    }
    if (!live) return std::make_shared<MemoryRowSource>(); // a closed recordset prints no rows
    return snapshotRows(std::move(live), layout.boundFields());
}

ReportPreview* Reports::show(ReportLayout& layout) {
    auto document = std::make_unique<ReportDocument>(layout, rowsFor(layout));
    document->setPageSize(registry().paper);
    // A reference into the map, so that a window created on the next line is registered by the
    // same assignment.
    QPointer<ReportPreview>& preview = registry().previews[layout.name.toLower()];
    if (!preview) preview = new ReportPreview;
    preview->setDocument(std::move(document));
    // A preview the user minimised comes up again as it was before (maximised or not): shown as
    // it stands it would stay an icon, and the print would seem to do nothing.
    if (preview->isMinimized()) preview->setWindowState(preview->windowState() & ~Qt::WindowMinimized);
    preview->show();
    preview->raise();
    preview->activateWindow();
    return preview;
}

ReportPreview* Reports::show(const QString& name) {
    ReportLayout* l = layout(name);
    return l ? show(*l) : nullptr;
}

ReportPreview* Reports::openPreview(const QString& name) {
    auto it = registry().previews.find(name.toLower());
    // A window that was closed but not destroyed is still registered, so visibility decides
    // whether it counts as open.
    if (it == registry().previews.end() || !it->second || !it->second->isVisible()) return nullptr;
    return it->second;
}

void Reports::setDefaultPaper(const QPageSize& paper) {
    if (paper.isValid()) registry().paper = paper;
}

QPageSize Reports::defaultPaper() {
    return registry().paper;
}

void Reports::reset() {
    // The map does not own the windows, so they are deleted before it is cleared. Clearing the
    // layouts invalidates every pointer that layout() has returned.
    Registry& r = registry();
    r.paper = QPageSize(QPageSize::A4);
    for (auto& [name, preview] : r.previews)
        delete preview.data();
    r.previews.clear();
    r.layouts.clear();
    r.provider = nullptr;
}

} // namespace report
