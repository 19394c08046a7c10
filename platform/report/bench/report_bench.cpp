// Cédula listings: the first preview page (10,000, 80,000 and 320,000 rows, from rows in memory and
// from the shared recordset), the whole PDF of 10,000 and 40,000 rows with the memory it takes.
#include "SampleData.h"

#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include <QApplication>
#include <QTemporaryDir>

#ifdef TORVANE_REPORT_WITH_DATA
#include "report/FirmHeader.h"

#include "data/DataEnvironment.h"

#include <QDate>
#endif
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 10000;

report::ReportLayout stampedCedula() {
    report::ReportLayout layout = *report::loadStoredLayout(QStringLiteral("Cedula")).layout;
    report::sample::stamp(layout);
    return layout;
}

long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// From the rows of the recordset to the first page on screen, as the preview window does it.
void BM_FirstPreviewPage(benchmark::State& state) {
    auto rows = report::sample::rowsFor(QStringLiteral("ceddula"), int(state.range(0)));
    report::Reports::setRowProvider([rows](const report::ReportLayout&) { return rows; });
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Cedula"));
    report::sample::stamp(*layout);
    for (auto _ : state) {
        report::ReportPreview* preview = report::Reports::show(*layout);
        benchmark::DoNotOptimize(preview->shownImage().constBits());
    }
    report::Reports::reset();
}
BENCHMARK(BM_FirstPreviewPage)
    ->Arg(10000)
    ->Arg(80000)
    ->Arg(320000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_WholePdf(benchmark::State& state) {
    auto rows = report::sample::rowsFor(QStringLiteral("ceddula"), int(state.range(0)));
    const long rssBefore = residentKb("VmRSS:");
    const report::ReportLayout layout = stampedCedula();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        report::ReportDocument doc(layout, rows);
        if (!doc.writePdf(dir.filePath(QStringLiteral("cedulas.pdf"))))
            state.SkipWithError("PDF not written");
        pages = doc.pagesLaidOut();
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = double(residentKb("VmHWM:")) / 1024.0;
    state.counters["rss_growth_MB"] = double(residentKb("VmRSS:") - rssBefore) / 1024.0;
}
BENCHMARK(BM_WholePdf)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef TORVANE_REPORT_WITH_DATA
// The whole print button: the firm header stamped, the listing's query run into the shared
// recordset, and the preview's first page, over a database holding 10,000 cédulas.
void BM_FirstPageOfListingFromDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) {
        state.SkipWithError("no database");
        return;
    }
    data::DataEnvironment::setCurrent(&env);
    (void)env.execute(QStringLiteral("UPDATE DatosGim SET NombGinmasio = 'Estudio Quarnel'"));
    const auto sample = report::sample::rowsFor(QStringLiteral("ceddula"), kRows);
    (void)env.execute(QStringLiteral("BEGIN"));
    const QStringList columns{"cedulaid", "monto",     "fechaentrega", "fechadiligencia", "fechadevolucion",
                              "jusgado",  "carpetaid", "expediente",   "positivo",        "notas"};
    for (int r = 0; r < sample->rowCount(); ++r) {
        QVariantList values;
        for (const QString& c : columns)
            values << sample->value(r, sample->columnIndex(c));
        const data::DbResult inserted =
            env.execute(QStringLiteral("INSERT INTO cedula (%1) VALUES (%2)")
                            .arg(columns.join(QLatin1Char(',')),
                                 QStringLiteral("?,").repeated(columns.size()).chopped(1)),
                        values);
        if (!inserted.ok()) {
            state.SkipWithError(qPrintable(inserted.message()));
            return;
        }
    }
    (void)env.execute(QStringLiteral("COMMIT"));
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Cedula"));
    for (auto _ : state) {
        report::ReportPreview* preview =
            report::ShowListing(*layout, nullptr, env.rsceddula(),
                                QStringLiteral("select * from cedula where fechadevolucion >= ? order by "
                                               "fechadevolucion, cedulaid"),
                                {QDate(2026, 1, 1)});
        if (!preview) {
            state.SkipWithError("listing failed");
            break;
        }
    }
    state.counters["rows"] = env.rsceddula().recordCount(); // outside the timed loop: it reads every row
    report::Reports::reset();
    data::DataEnvironment::setCurrent(nullptr);
}
// The first preview page of a listing whose recordset already holds 10,000, 80,000 or 320,000
// cédulas: the preview reads only the rows of the page it shows.
void BM_FirstPreviewPageOfRecordset(benchmark::State& state) {
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) {
        state.SkipWithError("no database");
        return;
    }
    data::DataEnvironment::setCurrent(&env);
    const data::DbResult filled = env.execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO cedula (cedulaid, monto, fechaentrega, fechadevolucion, jusgado, carpetaid, "
            "expediente, positivo, notas) SELECT 1000 + i, (i % 7) * 1250.5, date('2026-03-02', '+' "
            "|| (i / 10) || ' days'), date('2026-03-22', '+' || (i / 10) || ' days'), 'Juzgado Civil "
            "Nº ' || (i % 9), 100 + i % 40, 2000 + i % 300, -(i % 3 = 0), 'Notificada en el "
            "domicilio ' || i FROM n"),
        {qlonglong(state.range(0))});
    if (!filled.ok() ||
        !data::ReopenRecordset(env.rsceddula(), QStringLiteral("select * from cedula")).ok()) {
        state.SkipWithError("no rows");
        return;
    }
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Cedula"));
    report::sample::stamp(*layout);
    // The preview reads no further than its first page: the rows are counted after the timed loop,
    // since counting them reads every one.
    int rowsRead = 0;
    for (auto _ : state) {
        report::ReportPreview* preview = report::Reports::show(*layout);
        benchmark::DoNotOptimize(preview->shownImage().constBits());
        rowsRead = env.rsceddula().fetchedCount();
    }
    state.counters["rows_read"] = rowsRead;
    state.counters["rows"] = env.rsceddula().recordCount();
    report::Reports::reset();
    data::DataEnvironment::setCurrent(nullptr);
}
BENCHMARK(BM_FirstPreviewPageOfRecordset)
    ->Arg(10000)
    ->Arg(80000)
    ->Arg(320000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_FirstPageOfListingFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
