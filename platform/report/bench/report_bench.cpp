// A 10,000-row cédula listing: the first preview page, the whole PDF, and the memory it takes.
#include "SampleData.h"

#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include <QApplication>
#include <QTemporaryDir>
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
    auto rows = report::sample::rowsFor(QStringLiteral("ceddula"), kRows);
    report::Reports::setRowProvider([rows](const report::ReportLayout&) { return rows; });
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Cedula"));
    report::sample::stamp(*layout);
    for (auto _ : state) {
        report::ReportPreview* preview = report::Reports::show(*layout);
        benchmark::DoNotOptimize(preview->shownImage().constBits());
    }
    report::Reports::reset();
}
BENCHMARK(BM_FirstPreviewPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WholePdf(benchmark::State& state) {
    auto rows = report::sample::rowsFor(QStringLiteral("ceddula"), kRows);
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
}
BENCHMARK(BM_WholePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
