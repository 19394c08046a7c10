// Renders every layout over the sample firm to a PDF and PNG pages, and grabs a preview
// window, so that the layouts can be looked at. Usage: report_gallery [output folder]
#include "SampleData.h"

#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

// Stops with exit code 1 at the first layout that fails to load or to write, leaving the files of
// earlier layouts in place. The event loop is never started; the preview is drawn by grab alone.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("report-gallery");
    QDir().mkpath(out);
    for (const QString& name : report::storedLayoutNames()) {
        report::LoadResult loaded = report::loadStoredLayout(name);
        if (!loaded.layout) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error));
            return 1;
        }
        report::ReportLayout layout = std::move(*loaded.layout);
        // Stamped before the document is made from the layout, so that its pages show the
        // captions.
        report::sample::stamp(layout);
        // These counts are all above zero, so the default of seven rows in rowsFor is not used
        // here.
        const int rows = name == QLatin1String("cartadocumento") ? 1
                         : name == QLatin1String("DataReport2")  ? 70
                                                                 : 14;
        report::ReportDocument doc(layout, report::sample::rowsFor(layout.dataMember, rows));
        // The editor prints the carta documento on legal paper.
        if (name == QLatin1String("cartadocumento")) doc.setPageSize(QPageSize(QPageSize::Legal));
        QString error;
        if (!doc.writePdf(out + QLatin1Char('/') + name + QStringLiteral(".pdf"), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const int pages = doc.pageCount();
        // The PDF holds the whole report, but only the first three pages become images, numbered
        // from 1.
        for (int i = 0; i < std::min(pages, 3); ++i)
            doc.pageImage(i, 96).save(QStringLiteral("%1/%2-p%3.png").arg(out, name).arg(i + 1));
        std::printf("%-20s %d page(s)\n", qPrintable(name), pages);
    }
    // Set before show, so that the preview gets sample rows.
    report::Reports::setRowProvider(
        [](const report::ReportLayout& l) { return report::sample::rowsFor(l.dataMember, 40); });
    report::ReportLayout* cedula = report::Reports::layout(QStringLiteral("Cedula"));
    // This layout comes from Reports, not from the loop's local copy, so it needs stamping again.
    report::sample::stamp(*cedula);
    report::ReportPreview* preview = report::Reports::show(*cedula);
    preview->resize(1000, 800);
    preview->setZoom(75);
    preview->grab().save(out + QStringLiteral("/preview-Cedula.png"));
    return 0;
}
