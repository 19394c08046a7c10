// Cédula listings: the first preview page (10,000, 80,000 and 320,000 rows, from rows in memory and
// from the shared recordset), the first page of a listing printed again while its preview is still
// open (the user's second print), and the whole PDF of 10,000 and 40,000 rows, with the memory it
// takes measured in a process of its own (a process that has run the other benchmarks holds their
// memory still). Every figure is wall time beside the CPU time of the whole process.
#include "SampleData.h"

#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#ifdef TORVANE_REPORT_WITH_DATA
#include "report/FirmHeader.h"

#include "data/DataEnvironment.h"

#include <QDate>
#endif
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_WholePdf(benchmark::State& state) {
    auto rows = report::sample::rowsFor(QStringLiteral("ceddula"), int(state.range(0)));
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
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_WholePdf)
    ->Arg(10000)
    ->Arg(40000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What a process of its own reaches at its peak: one that only makes the rows, and one that makes
// them and writes the whole PDF (see runChild).
double childPeakMb(const char* what, int rows) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child=%1").arg(QLatin1String(what)), QString::number(rows)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) return -1;
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
}

void BM_WholePdfMemoryAlone(benchmark::State& state) {
    double rowsOnly = 0, withPdf = 0;
    for (auto _ : state) {
        rowsOnly = childPeakMb("rows", int(state.range(0)));
        withPdf = childPeakMb("pdf", int(state.range(0)));
        if (rowsOnly < 0 || withPdf < 0) state.SkipWithError("child process failed");
    }
    state.counters["peak_rss_MB"] = withPdf;
    state.counters["rows_alone_peak_rss_MB"] = rowsOnly;
    state.counters["pdf_share_MB"] = withPdf - rowsOnly;
}
BENCHMARK(BM_WholePdfMemoryAlone)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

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
// Cédulas 1001 onwards, `count` of them, over ten a day from March 2026 and nine courts.
data::DbResult addCedulas(data::DataEnvironment& env, int count) {
    return env.execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO cedula (cedulaid, monto, fechaentrega, fechadevolucion, jusgado, carpetaid, "
            "expediente, positivo, notas) SELECT 1000 + i, (i % 7) * 1250.5, date('2026-03-02', '+' "
            "|| (i / 10) || ' days'), date('2026-03-22', '+' || (i / 10) || ' days'), 'Juzgado Civil "
            "Nº ' || (i % 9), 100 + i % 40, 2000 + i % 300, -(i % 3 = 0), 'Notificada en el "
            "domicilio ' || i FROM n"),
        {qlonglong(count)});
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
    const data::DbResult filled = addCedulas(env, int(state.range(0)));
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
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same listing printed again while its preview is still open, as a user prints a second
// listing: the reopen of the recordset with the listing's SQL and the preview's new first page. The
// preview is not given idle time between prints, so it has read no more than its first page.
void BM_ListingAgainWithPreviewOpen(benchmark::State& state) {
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) {
        state.SkipWithError("no database");
        return;
    }
    data::DataEnvironment::setCurrent(&env);
    const data::DbResult filled = addCedulas(env, int(state.range(0)));
    if (!filled.ok()) {
        state.SkipWithError("no rows");
        return;
    }
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Cedula"));
    report::sample::stamp(*layout);
    // "Todas las Cedulas" of the listings menu.
    const QString listing = QStringLiteral("select * from cedula order by fechadevolucion, cedulaid");
    auto print = [&] {
        if (!data::ReopenRecordset(env.rsceddula(), listing).ok()) return false;
        report::ReportPreview* preview = report::Reports::show(*layout);
        benchmark::DoNotOptimize(preview->shownImage().constBits());
        return true;
    };
    if (!print()) state.SkipWithError("listing failed");
    for (auto _ : state)
        if (!print()) state.SkipWithError("listing failed");
    state.counters["rows_read"] = env.rsceddula().fetchedCount();
    report::Reports::reset();
    data::DataEnvironment::setCurrent(nullptr);
}
BENCHMARK(BM_ListingAgainWithPreviewOpen)
    ->Arg(80000)
    ->Arg(320000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_FirstPageOfListingFromDatabase)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
#endif

} // namespace

// The child of BM_WholePdfMemoryAlone: "--child=rows N" makes N rows, "--child=pdf N" makes them
// and writes their PDF; either prints its peak resident size in MB.
int runChild(const char* what, int rows) {
    auto source = report::sample::rowsFor(QStringLiteral("ceddula"), rows);
    if (std::strcmp(what, "pdf") == 0) {
        QTemporaryDir dir;
        report::ReportDocument doc(stampedCedula(), source);
        if (!doc.writePdf(dir.filePath(QStringLiteral("cedulas.pdf")))) return 1;
    }
    std::printf("%.2f\n", double(residentKb("VmHWM:")) / 1024.0);
    return 0;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::strncmp(argv[1], "--child=", 8) == 0)
        return runChild(argv[1] + 8, std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
