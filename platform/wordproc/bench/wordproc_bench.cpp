// Loading and laying out a long writing (text, tables and pictures), and saving it back as RTF;
// the same writing as DOCX opened and saved, and written as PDF with and without passwords.

#include "TestDocs.h"
#include "wordproc/RtfReader.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace wordproc;

namespace {

const QByteArray& longDocument() {
    static const QByteArray rtf = wptest::longRtf(100);
    return rtf;
}

// Read the RTF into the control and lay out every page.
void BM_LoadAndLayout100Pages(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(longDocument(), WpFormatRtf)) state.SkipWithError("load failed");
        pages = control.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["rtf_kB"] = double(longDocument().size()) / 1024.0;
}
BENCHMARK(BM_LoadAndLayout100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reader alone.
void BM_ReadRtf100Pages(benchmark::State& state) {
    for (auto _ : state) {
        RtfReadResult r = readRtf(longDocument());
        benchmark::DoNotOptimize(r.ok);
    }
}
BENCHMARK(BM_ReadRtf100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveRtf100Pages(benchmark::State& state) {
    WpTextControl control;
    if (!control.loadFromBytes(longDocument(), WpFormatRtf)) state.SkipWithError("load failed");
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = control.saveToBytes(WpFormatRtf);
        size = out.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["out_kB"] = double(size) / 1024.0;
}
BENCHMARK(BM_SaveRtf100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

const QByteArray& longDocx() {
    static const QByteArray docx = [] {
        WpTextControl control;
        (void)control.loadFromBytes(longDocument(), WpFormatRtf);
        return control.saveToBytes(WpFormatDocx);
    }();
    return docx;
}

// Opening a 100-page DOCX: reading the package and laying out every page.
void BM_OpenDocx100Pages(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(longDocx(), WpFormatDocx)) state.SkipWithError("load failed");
        pages = control.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["docx_kB"] = double(longDocx().size()) / 1024.0;
}
BENCHMARK(BM_OpenDocx100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveDocx100Pages(benchmark::State& state) {
    WpTextControl control;
    if (!control.loadFromBytes(longDocument(), WpFormatRtf)) state.SkipWithError("load failed");
    for (auto _ : state) {
        const QByteArray out = control.saveToBytes(WpFormatDocx);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_SaveDocx100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100 pages to PDF; the second argument applies an open password and permissions with qpdf.
void BM_Pdf100Pages(benchmark::State& state) {
    WpTextControl control;
    if (!control.loadFromBytes(longDocument(), WpFormatRtf)) state.SkipWithError("load failed");
    if (state.range(0)) {
        control.setExportSetting(WpExportPdfUserPassword, QStringLiteral("abrir"));
        control.setExportSetting(WpExportPdfOwnerPassword, QStringLiteral("permisos"));
        control.setExportSetting(WpExportPdfPermissions, WpPdfPrintHigh);
    }
    for (auto _ : state) {
        const QByteArray out = control.saveToBytes(WpFormatPdf);
        if (out.isEmpty()) state.SkipWithError("no PDF");
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_Pdf100Pages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
