// Loading and laying out a long writing (text, tables and pictures), and saving it back as RTF;
// the same writing as DOCX opened and saved, and written as PDF with and without passwords; court
// files of hundreds of scanned pages opened, exported and saved (see docs/testing.md).

#include "CostlyDocs.h"
#include "Interleaved.h"
#include "PngKinds.h"
#include "ProcessMemory.h"
#include "ScannedCourtFile.h"
#include "TestDocs.h"
#include "host/Services.h"
#include "wordproc/Cp1252.h"
#include "wordproc/RtfReader.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpTextControl.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextTable>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPdfWriter>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

// The control's own format with one table of rows × columns declared and no cell written: the
// smallest file that asks for that many cells.
QByteArray declaredTable(qint32 rows, qint32 cols) {
    QByteArray b("TVWPDOC1", 8);
    auto i32 = [&](qint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    for (int v : {11906, 16838, 1440, 1440, 1440, 1440, 720, 720})
        i32(v);
    b.append(2, '\0');
    b.append(char(1)); // the body
    i32(QTextFormat::FrameFormat);
    i32(0);
    i32(0);            // no default font
    b.append(char(2)); // a table
    i32(QTextFormat::FrameFormat);
    i32(1);
    i32(QTextFormat::ObjectType);
    b.append(char(2)); // an int
    i32(QTextFormat::TableObject);
    i32(rows);
    i32(cols);
    b.append(char(0)); // the table ends
    b.append(char(0)); // the body ends
    b.append(4, '\0'); // no headers or footers
    return b;
}

// A file of about a hundred bytes declaring a million cells is refused before any is made (it
// took minutes and 0.6 GB when the reader trusted it).
void BM_RefuseDeclaredMillionCells(benchmark::State& state) {
    const QByteArray hostile = declaredTable(4000, 250);
    WpTextControl control;
    for (auto _ : state) {
        if (control.loadFromBytes(hostile, WpFormatNative)) state.SkipWithError("read");
    }
    state.counters["bytes"] = double(hostile.size());
}
BENCHMARK(BM_RefuseDeclaredMillionCells)->Unit(benchmark::kMicrosecond);

// The pages of 207 KB the fuzzer found, elements nested 41,000 deep inside a style sheet, opened as
// the editor opens a page: refused from what the page's tags make, against Qt's importer reading
// the page unmeasured, as it did (16 to 20 seconds, the editor frozen).
void BM_RefuseElementsNestedInAStyleSheet(benchmark::State& state) {
    QFile file(QStringLiteral(TORVANE_FUZZ_DIR "/regressions/html/divs-41000-deep-in-a-style-sheet%1.htm")
                   .arg(state.range(0) == 0 ? QString() : QStringLiteral("-2")));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no page");
        return;
    }
    const QByteArray page = file.readAll();
    // Decoded as the control decodes a page that is not UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(page);
    if (utf8.hasError()) text = decodeCp1252(page);
    WpTextControl control;
    const auto ours = [&] {
        if (control.loadFromBytes(page, WpFormatHtml)) state.SkipWithError("opened");
        host::MessageBoxes::clearShown();
    };
    const auto peer = [&] {
        auto doc = newWpDocument();
        doc->setHtml(text);
        benchmark::DoNotOptimize(doc->blockCount());
    };
    bench::interleaved(state, ours, peer);
    state.counters["page_kB"] = double(page.size()) / 1024.0;
}
BENCHMARK(BM_RefuseElementsNestedInAStyleSheet)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The most a small file may still cost: the table of the fixed allowance (5,000 cells), read into
// the control and laid out.
void BM_LoadLargestTableOfASmallFile(benchmark::State& state) {
    const QByteArray file = declaredTable(625, 8);
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(file, WpFormatNative))
            state.SkipWithError(qPrintable(control.lastError()));
        benchmark::DoNotOptimize(control.pageCount());
    }
}
BENCHMARK(BM_LoadLargestTableOfASmallFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// A writing with tables inside table cells, `depth` deep: each level a table of two rows and two
// columns, text in three cells and the next table in the fourth.
QByteArray nestedTables(int depth) {
    WpDocumentParts parts;
    parts.body = newWpDocument();
    QTextCursor c(parts.body.get());
    c.insertText(QStringLiteral("Autos caratulados"));
    for (int level = 1; level <= depth; ++level) {
        QTextTableFormat f;
        f.setBorder(1);
        QTextTable* t = c.insertTable(2, 2, f);
        t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Nivel %1").arg(level));
        t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Actor"));
        t->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Demandado"));
        c = t->cellAt(0, 0).firstCursorPosition();
    }
    c.insertText(QStringLiteral("En lo más hondo"));
    return writeNative(refsOf(parts));
}

// Opening a writing whose tables nest `depth` deep (every level doubles the layout; the readers
// refuse more than eight), then a key typed in the deepest cell, which lays out the tables around
// it again.
void BM_OpenNestedTables(benchmark::State& state) {
    const QByteArray file = nestedTables(int(state.range(0)));
    qint64 work = 0;
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(file, WpFormatNative))
            state.SkipWithError(qPrintable(control.lastError()));
        benchmark::DoNotOptimize(control.pageCount());
        work = WpReadBudget::layoutWork(control.document());
    }
    state.counters["layout_work"] = double(work);
}
BENCHMARK(BM_OpenNestedTables)->DenseRange(0, 8, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeyInDeepestCell(benchmark::State& state) {
    WpTextControl control;
    if (!control.loadFromBytes(nestedTables(int(state.range(0))), WpFormatNative))
        state.SkipWithError(qPrintable(control.lastError()));
    QTextCursor deepest = control.document()->find(QStringLiteral("En lo más hondo"));
    deepest.setPosition(deepest.selectionStart());
    for (auto _ : state) {
        deepest.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(control.pageCount());
    }
}
BENCHMARK(BM_KeyInDeepestCell)->DenseRange(0, 8, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a document as the editor does, then saving it in every format and exporting it as PDF:
// the documents that froze the editor though within every count of the readers. Each must open,
// save and export, or be refused with its reason, within five seconds. `refused` is 1 when it was.
void openSaveAndExport(benchmark::State& state, const wptest::CostlyDoc& doc) {
    bool refused = false;
    qint64 pdf = 0;
    QElapsedTimer clock;
    double openMs = 0, saveMs = 0, pdfMs = 0;
    for (auto _ : state) {
        WpTextControl control;
        clock.start();
        refused = !control.loadFromBytes(doc.bytes, doc.format);
        openMs = double(clock.nsecsElapsed()) / 1e6;
        if (refused) continue;
        clock.start();
        for (const int saved : {WpFormatRtf, WpFormatNative, WpFormatDocx, WpFormatHtml})
            benchmark::DoNotOptimize(control.saveToBytes(saved).size());
        saveMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        pdf = control.saveToBytes(WpFormatPdf).size();
        pdfMs = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["refused"] = refused;
    state.counters["open_ms"] = openMs;
    state.counters["save_ms"] = saveMs;
    state.counters["pdf_ms"] = pdfMs;
    state.counters["file_kB"] = double(doc.bytes.size()) / 1024.0;
    state.counters["pdf_kB"] = double(pdf) / 1024.0;
}

// A writing with thirty pages scanned at 300 dpi (grey or colour, with a scanner's grain): opened,
// every page drawn at 100% as when scrolled through (the slowest page is `page_ms`), and exported
// as PDF. `rss_MB` is the most memory the process held so far: run one at a time to read it.
void BM_ScannedPages(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    QList<QByteArray> scans;
    for (int i = 0; i < 30; ++i)
        scans.append(wptest::scannedPage(i, colour, true));
    const QByteArray docx = wptest::docxOfScans(scans);
    QElapsedTimer clock;
    double openMs = 0, slowestPageMs = 0, pdfMs = 0;
    int pages = 0;
    for (auto _ : state) {
        WpTextControl control;
        clock.start();
        if (!control.loadFromBytes(docx, WpFormatDocx)) state.SkipWithError(qPrintable(control.lastError()));
        openMs = double(clock.nsecsElapsed()) / 1e6;
        pages = control.pageCount();
        for (int page = 1; page <= pages; ++page) {
            clock.start();
            benchmark::DoNotOptimize(control.renderPageImage(page, 100).width());
            slowestPageMs = std::max(slowestPageMs, double(clock.nsecsElapsed()) / 1e6);
        }
        clock.start();
        if (control.saveToBytes(WpFormatPdf).isEmpty()) state.SkipWithError("no PDF");
        pdfMs = double(clock.nsecsElapsed()) / 1e6;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["docx_kB"] = double(docx.size()) / 1024.0;
    state.counters["pages"] = pages;
    state.counters["open_ms"] = openMs;
    state.counters["page_ms"] = slowestPageMs;
    state.counters["pdf_ms"] = pdfMs;
    state.counters["rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ScannedPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A court file scanned as PNG, as a firm gets it: 450 A4 pages at 300 dpi in grey (typed lines,
// a stamp and a signature), or 400 colour pictures of 2000 x 2000 pixels. The DOCX is opened as the
// editor opens it and exported as the editor exports it (the control's PDF, as "Exportar" writes
// it); the peer is the export as it was, which decoded every PNG picture whole and compressed its
// pixels again (the same pages drawn on Qt's PDF writer with the pictures decoded).
// TORVANE_BENCH_PAGES sets another number of pages.
void BM_ScannedPngCourtFile(benchmark::State& state) {
    const bool photos = state.range(0) != 0;
    const int count = qEnvironmentVariableIsSet("TORVANE_BENCH_PAGES")
                          ? qEnvironmentVariableIntValue("TORVANE_BENCH_PAGES")
                          : (photos ? 400 : 450);
    QList<QByteArray> pictures;
    for (int i = 0; i < count; ++i) {
        const QImage page = wptest::scannedPageImage(i, photos, false);
        pictures.append(wptest::pngOfImage(photos ? page.copy(240, 754, 2000, 2000) : page));
    }
    const WpPageSetup setUp;
    const double height = twipsToLayout(setUp.height - setUp.marginT - setUp.marginB) * 0.95;
    const QSizeF shown = photos ? QSizeF(height * 0.7, height * 0.7) : QSizeF(height * 2480 / 3508, height);
    const QByteArray docx = wptest::docxOfPictures(pictures, shown);
    WpTextControl control;
    if (!control.loadFromBytes(docx, WpFormatDocx)) {
        state.SkipWithError(qPrintable(control.lastError()));
        return;
    }
    qsizetype oursBytes = 0, peerBytes = 0;
    const auto ours = [&] {
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        if (pdf.isEmpty()) state.SkipWithError(qPrintable(control.lastError()));
        oursBytes = pdf.size();
    };
    const auto peer = [&] {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setCreator(QStringLiteral("Torvane"));
            writer.setResolution(600);
            writer.setPageLayout(pageLayoutOf(control.pageSetup()));
            const WpDocumentRefs refs = control.refs();
            if (!paintPages(&writer, refs, 1, pageCountOf(refs.body), 1, nullptr))
                state.SkipWithError("peer");
        }
        peerBytes = pdf.size();
    };
    bench::interleaved(state, ours, peer);
    qsizetype pictureBytes = 0;
    for (const QByteArray& picture : pictures)
        pictureBytes += picture.size();
    state.counters["pages"] = control.pageCount();
    state.counters["docx_kB"] = double(docx.size()) / 1024.0;
    state.counters["png_kB"] = double(pictureBytes) / 1024.0;
    state.counters["ours_pdf_kB"] = double(oursBytes) / 1024.0;
    state.counters["peer_pdf_kB"] = double(peerBytes) / 1024.0;
}
BENCHMARK(BM_ScannedPngCourtFile)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

using bench::processMegabytes;
using bench::resetPeak;

// The export as it was before the pictures went in as their own bytes: the pages drawn on Qt's
// PDF writer with every picture decoded, which Qt compresses again.
QByteArray decodedExport(const WpTextControl& control) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Torvane"));
    writer.setResolution(600);
    writer.setPageLayout(pageLayoutOf(control.pageSetup()));
    const WpDocumentRefs refs = control.refs();
    if (!paintPages(&writer, refs, 1, pageCountOf(refs.body), 1, nullptr)) return {};
    return pdf;
}

// A colour page scanned at 300 dpi as scanning programs write PNG, colour and alpha with every pixel
// opaque (libpng's own choice of filter for each row, its default compression): some 105 KB.
QByteArray pngAsScannersWriteIt(int seed) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wptest::scannedPageImage(seed, true, false).convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

// Court files scanned as firms get them, each page at 300 dpi (A4, 2480 x 3508) on a page of its
// own: 450 grey JPEG pages with a scanner's grain (some 600 MB, past what the DOCX reader used to
// unpack), 450 clean JPEG pages, 30 CMYK JPEG pages, and 450 PNG pages of colour and alpha (every
// pixel opaque, as some scanning programs write them) each filtered against the row above, the
// same pages written as scanning programs write PNG, and 450 colour JPEG pages with grain. Each is opened as
// the editor opens it
// (`open_ms`, or refused with its reason) and exported as PDF as the editor exports it, to a file;
// the peer is the export that decoded every picture and had Qt compress it again, which is how the
// CMYK pages and the PNG pages with alpha went before. `held_MB` is what the process holds with
// the document open (the benchmark's own documents included), `*_peak_MB` the most it held during
// each side's export. TORVANE_BENCH_PAGES sets another number of pages; TORVANE_BENCH_PEER=0
// leaves the peer out.
void BM_ScannedCourtFile(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int count = qEnvironmentVariableIsSet("TORVANE_BENCH_PAGES")
                          ? qEnvironmentVariableIntValue("TORVANE_BENCH_PAGES")
                          : (kind == 2 ? 30 : 450);
    const bool withPeer = qEnvironmentVariable("TORVANE_BENCH_PEER") != QLatin1String("0");
    QByteArray docx;
    qint64 pictureBytes = 0;
    {
        // Some pages drawn, the others the same scans numbered apart, as every page's bytes differ.
        QList<QByteArray> drawn;
        for (int i = 0; i < std::min(count, 12); ++i) {
            if (kind == 0) drawn.append(wptest::scannedPage(i, false, true));
            if (kind == 5) drawn.append(wptest::scannedPage(i, true, true));
            if (kind == 1) drawn.append(wptest::scannedPage(i, false, false));
            if (kind == 2) drawn.append(wptest::cmykJpeg(wptest::scannedPageImage(i, true, true)));
            if (kind == 3)
                drawn.append(wptest::pngOfImage(
                    wptest::scannedPageImage(i, true, false).convertToFormat(QImage::Format_ARGB32)));
            if (kind == 4) drawn.append(pngAsScannersWriteIt(i));
        }
        QList<QByteArray> pages;
        for (int i = 0; i < count; ++i) {
            const QByteArray& page = drawn[i % drawn.size()];
            pages.append(i < drawn.size()         ? page
                         : kind == 3 || kind == 4 ? wptest::pngNumbered(page, i)
                                                  : wptest::jpegNumbered(page, i));
            pictureBytes += pages.last().size();
        }
        docx = wptest::docxOfScans(pages);
    }
    // Kept for BM_CourtFileFromItsPath, run in a process of its own.
    if (const QString keep = qEnvironmentVariable("TORVANE_BENCH_KEEP_DOCX"); !keep.isEmpty()) {
        QFile file(keep);
        if (!file.open(QIODevice::WriteOnly) || file.write(docx) != docx.size())
            state.SkipWithError("the court file could not be kept");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.pdf"));
    WpTextControl control;
    QElapsedTimer clock;
    clock.start();
    const bool opened = control.loadFromBytes(docx, WpFormatDocx);
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    if (!opened) {
        state.SkipWithError(qPrintable(control.lastError()));
        return;
    }
    docx = QByteArray(); // as the editor drops the file's bytes once they are read
    const double held = processMegabytes("VmRSS:");
    double oursPeak = 0, peerPeak = 0;
    qint64 oursBytes = 0, peerBytes = 0;
    const auto ours = [&] {
        resetPeak();
        if (!control.save(path, 0, WpFormatPdf)) state.SkipWithError(qPrintable(control.lastError()));
        oursPeak = std::max(oursPeak, processMegabytes());
        oursBytes = QFileInfo(path).size();
        QFile::remove(path);
    };
    const auto peer = [&] {
        if (!withPeer) return;
        resetPeak();
        peerBytes = decodedExport(control).size();
        peerPeak = std::max(peerPeak, processMegabytes());
    };
    bench::interleaved(state, ours, peer);
    state.counters["pages"] = control.pageCount();
    state.counters["pictures_MB"] = double(pictureBytes) / (1 << 20);
    state.counters["open_ms"] = openMs;
    state.counters["held_MB"] = held;
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["peer_peak_MB"] = peerPeak;
    state.counters["ours_pdf_MB"] = double(oursBytes) / (1 << 20);
    state.counters["peer_pdf_MB"] = double(peerBytes) / (1 << 20);
}
BENCHMARK(BM_ScannedCourtFile)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The court file kept by BM_ScannedCourtFile (TORVANE_BENCH_DOCX names it) opened as the editor
// opens a DOCX, from its path, and exported as PDF: one process from the open to the PDF, so that
// `/usr/bin/time -v` of it gives the whole session's peak. TORVANE_BENCH_PEER_OPEN=1 opens it as
// the editor did before, its bytes read whole first. `peak_MB` is the process's own peak.
void BM_CourtFileFromItsPath(benchmark::State& state) {
    const QString path = qEnvironmentVariable("TORVANE_BENCH_DOCX");
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        state.SkipWithError("TORVANE_BENCH_DOCX names no file");
        return;
    }
    const bool peer = qEnvironmentVariable("TORVANE_BENCH_PEER_OPEN") == QLatin1String("1");
    QTemporaryDir dir;
    double openMs = 0, pdfMs = 0;
    for (auto _ : state) {
        WpTextControl control;
        QElapsedTimer clock;
        clock.start();
        bool opened = false;
        if (peer) {
            QFile file(path);
            opened = file.open(QIODevice::ReadOnly) && control.loadFromBytes(file.readAll(), WpFormatDocx);
        } else {
            opened = control.load(path, 0, WpFormatDocx);
        }
        openMs = double(clock.nsecsElapsed()) / 1e6;
        if (!opened) {
            state.SkipWithError(qPrintable(control.lastError()));
            return;
        }
        clock.start();
        if (!control.save(dir.filePath(QStringLiteral("expediente.pdf")), 0, WpFormatPdf))
            state.SkipWithError(qPrintable(control.lastError()));
        pdfMs = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["open_ms"] = openMs;
    state.counters["pdf_ms"] = pdfMs;
    state.counters["peak_MB"] = processMegabytes();
}
BENCHMARK(BM_CourtFileFromItsPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A court file as a firm receives it: 450 grey pages scanned at 300 dpi, some 2 MB each as JPEG, in
// a DOCX of near a gigabyte written as Word writes one (ScannedCourtFile.h; TORVANE_BENCH_PAGES sets
// another number of pages, TORVANE_BENCH_KEEP_DOCX keeps it), opened from its path as the editor
// opens a DOCX. `open_ms`; `open_peak_MB`, the most the process held during the open over what it
// held before; `held_MB`, what it holds with the document open, and `closed_MB` once it is closed.
void BM_GreyCourtFileOfLargePages(benchmark::State& state) {
    QTemporaryDir dir;
    QString path = qEnvironmentVariable("TORVANE_BENCH_KEEP_DOCX");
    if (path.isEmpty()) path = dir.filePath(QStringLiteral("expediente.docx"));
    wptest::ScannedCourtFile shape;
    if (qEnvironmentVariableIsSet("TORVANE_BENCH_PAGES"))
        shape.pages = qEnvironmentVariableIntValue("TORVANE_BENCH_PAGES");
    if (!QFileInfo::exists(path) && !wptest::writeScannedCourtFile(path, shape)) {
        state.SkipWithError("the court file could not be written");
        return;
    }
    double openMs = 0, openPeak = 0, held = 0, closed = 0;
    for (auto _ : state) {
        const double before = processMegabytes("VmRSS:");
        resetPeak();
        auto control = std::make_unique<WpTextControl>();
        QElapsedTimer clock;
        clock.start();
        if (!control->load(path, 0, WpFormatDocx)) {
            state.SkipWithError(qPrintable(control->lastError()));
            return;
        }
        (void)control->pageCount();
        openMs = double(clock.nsecsElapsed()) / 1e6;
        openPeak = processMegabytes() - before;
        held = processMegabytes("VmRSS:") - before;
        control.reset();
        closed = processMegabytes("VmRSS:") - before;
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["open_ms"] = openMs;
    state.counters["open_peak_MB"] = openPeak;
    state.counters["held_MB"] = held;
    state.counters["closed_MB"] = closed;
}
BENCHMARK(BM_GreyCourtFileOfLargePages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Pictures that cost far more than their bytes, each alone in a writing whose page is drawn at
// 100% as the screen draws it (`draw_ms`, the picture decoded for the screen; `inked_px`, that it
// was drawn): a page scanned in one bit at 16,384 x 16,384 (a palette of black and white, typed
// lines: some 90 KB), and an A4 page at 300 dpi in a palette whose first colour is transparent,
// of 1, 2, 4 or 8 bits a pixel (the Arg).
void BM_CostlyPictureShown(benchmark::State& state) {
    const bool transparent = state.range(0) != 0;
    const int width = transparent ? 2480 : 16384, height = transparent ? 3508 : 16384;
    const int depth = transparent ? int(state.range(0)) : 1;
    const qsizetype rowBytes = (qsizetype(width) * depth + 7) / 8;
    QByteArray rows;
    rows.reserve((rowBytes + 1) * height);
    const QByteArray blank(rowBytes, '\0');
    QByteArray above = blank;
    const int band = height / 80; // a line of words, then as much blank
    for (int y = 0; y < height; ++y) {
        QByteArray row = blank;
        if ((y / band) % 2 == 1 && (y % band) < band / 2) {
            quint32 r = 2463534242u + quint32(y / band) * 7919u;
            for (qsizetype x = rowBytes / 10; x < rowBytes * 9 / 10; ++x) {
                r ^= r << 13, r ^= r >> 17, r ^= r << 5;
                if (r % 7 != 0) row[x] = char(transparent ? 0x5a : 0xff);
            }
        }
        // Each row against the one above, as a scanner writes a page.
        rows += char(y == 0 ? 0 : 2);
        for (qsizetype x = 0; x < rowBytes; ++x)
            rows += char(uchar(row[x]) - (y == 0 ? 0 : uchar(above[x])));
        above = row;
    }
    QByteArray palette;
    for (int i = 0; i < (1 << depth); ++i)
        palette += QByteArray(3, char(255 - i * 255 / ((1 << depth) - 1)));
    const QByteArray png = wptest::pngOfRows(width, height, depth, 3, palette,
                                             transparent ? QByteArray(1, '\0') : QByteArray(), rows);
    const QByteArray docx = wptest::docxOfScans({png});
    double drawMs = 0;
    qint64 inked = 0;
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(docx, WpFormatDocx)) {
            state.SkipWithError(qPrintable(control.lastError()));
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const QImage page =
            control.renderPageImage(control.pageCount(), 100).convertToFormat(QImage::Format_Grayscale8);
        drawMs = double(clock.nsecsElapsed()) / 1e6;
        inked = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                inked += page.constScanLine(y)[x] < 200 ? 1 : 0;
    }
    state.counters["png_kB"] = double(png.size()) / 1024.0;
    state.counters["draw_ms"] = drawMs;
    state.counters["inked_px"] = double(inked); // the picture drawn, not left blank
}
BENCHMARK(BM_CostlyPictureShown)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The A4 page at 300 dpi in a palette of every transparency, of 1, 2, 4 or 8 bits a pixel (the
// Arg), interlaced: each pixel differs from its neighbours (gradients and grain), the costliest
// picture of its size to decode. Its page drawn at 100% and at 400%, as the screen draws them.
void BM_InterlacedPalettePictureShown(benchmark::State& state) {
    const wptest::PngKind kind{"palette", 3, int(state.range(0)), true, wptest::PngTransparency::Partial};
    const QByteArray png = wptest::makePng(kind, 2480, 3508).bytes;
    const QByteArray docx = wptest::docxOfScans({png});
    double drawMs = 0, zoomedMs = 0;
    for (auto _ : state) {
        WpTextControl control;
        if (!control.loadFromBytes(docx, WpFormatDocx)) {
            state.SkipWithError(qPrintable(control.lastError()));
            return;
        }
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(control.renderPageImage(control.pageCount(), 100).width());
        drawMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        benchmark::DoNotOptimize(control.renderPageImage(control.pageCount(), 400).width());
        zoomedMs = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["png_kB"] = double(png.size()) / 1024.0;
    state.counters["draw_ms"] = drawMs;
    state.counters["draw_400_ms"] = zoomedMs;
}
BENCHMARK(BM_InterlacedPalettePictureShown)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A session with twelve photos of 2400 x 1800 in colour and alpha: the writing opened, every page
// drawn at 100% as when scrolled through, printed to a PDF file and exported; `session_MB` is what
// the process held at most above what it held before the open, `held_MB` what it holds at the end.
void BM_PhotoSessionMemory(benchmark::State& state) {
    QList<QByteArray> photos;
    for (int i = 0; i < 12; ++i) {
        QImage photo = wptest::scannedPageImage(i, true, true).copy(0, 0, 2400, 1800);
        photos.append(wptest::pngOfImage(photo.convertToFormat(QImage::Format_ARGB32)));
    }
    const WpPageSetup setUp;
    const QByteArray docx =
        wptest::docxOfPictures(photos, QSizeF(textWidthPx(setUp), textWidthPx(setUp) * 0.75));
    QTemporaryDir dir;
    double session = 0, heldAfter = 0;
    for (auto _ : state) {
        const double before = processMegabytes("VmRSS:");
        resetPeak();
        WpTextControl control;
        if (!control.loadFromBytes(docx, WpFormatDocx)) state.SkipWithError(qPrintable(control.lastError()));
        for (int page = 1; page <= control.pageCount(); ++page)
            benchmark::DoNotOptimize(control.renderPageImage(page, 100).width());
        WpTextControl::setPrintToFile(dir.filePath(QStringLiteral("impreso.pdf")));
        if (!control.printPages(QStringLiteral("Fotos"), 1, control.pageCount(), 1))
            state.SkipWithError("print");
        WpTextControl::setPrintToFile(QString());
        if (!control.save(dir.filePath(QStringLiteral("fotos.pdf")), 0, WpFormatPdf))
            state.SkipWithError("pdf");
        session = processMegabytes() - before;
        heldAfter = processMegabytes("VmRSS:") - before;
    }
    state.counters["session_MB"] = session;
    state.counters["held_MB"] = heldAfter;
}
BENCHMARK(BM_PhotoSessionMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A court file of 450 pages scanned at 300 dpi (TORVANE_BENCH_PAGES sets another number), of one of
// four kinds: grey JPEG pages of some 2 MB stored in the package, colour ones, PNG pages of colour
// and alpha, and the grey pages deflated in the package as Word writes them (ScannedCourtFile.h).
// Written once a run into a folder of its own, or kept in TORVANE_BENCH_COURT_DIR.
QString courtFileOfKind(int kind) {
    static QTemporaryDir made;
    static QHash<int, QString> files;
    if (files.contains(kind)) return files.value(kind);
    const QString folder = qEnvironmentVariableIsSet("TORVANE_BENCH_COURT_DIR")
                               ? qEnvironmentVariable("TORVANE_BENCH_COURT_DIR")
                               : made.path();
    const int pages = qEnvironmentVariableIsSet("TORVANE_BENCH_PAGES")
                          ? qEnvironmentVariableIntValue("TORVANE_BENCH_PAGES")
                          : 450;
    const char* names[] = {"gris", "color", "rgba", "comprimido"};
    const QString path = QDir(folder).filePath(
        QStringLiteral("expediente-%1-%2.docx").arg(QLatin1String(names[kind])).arg(pages));
    if (!QFileInfo::exists(path)) {
        bool ok = false;
        if (kind == 2) {
            QList<QByteArray> drawn;
            for (int i = 0; i < std::min(pages, 12); ++i)
                drawn.append(pngAsScannersWriteIt(i));
            QList<QByteArray> all;
            for (int i = 0; i < pages; ++i)
                all.append(i < drawn.size() ? drawn[i] : wptest::pngNumbered(drawn[i % drawn.size()], i));
            QFile file(path);
            const QByteArray docx = wptest::docxOfScans(all);
            ok = file.open(QIODevice::WriteOnly) && file.write(docx) == docx.size();
        } else {
            wptest::ScannedCourtFile shape;
            shape.pages = pages;
            shape.colour = kind == 1;
            shape.deflated = kind == 3;
            ok = wptest::writeScannedCourtFile(path, shape);
        }
        if (!ok) return {};
    }
    files.insert(kind, path);
    return path;
}

// The court file of each kind (courtFileOfKind()) opened as the editor opens a DOCX and then saved
// as DOCX, RTF or the editor's own format, or exported as PDF, as the editor writes its files: ours
// and the previous release in turns, each in a fresh process of its own (wordproc_court_file_saves
// beside this program, and wordproc_court_file_saves_peer built over the previous release's build
// with -DTORVANE_BENCH_PEER_BUILD; without it, ours alone), TORVANE_BENCH_ROUNDS rounds (2). Each
// side's medians: `save_ms` and `save_cpu_ms` (the processor time of all its threads), its
// `save_peak_MB` over what the open held, `open_ms`, what the open held (`held_MB`) and what the
// process holds once the file is written (`after_MB`), over what it held before the open.
// The third argument is how long the user reads the file before the save (milliseconds; 0: at
// once): meanwhile each program does what it does while idle. The fourth is whether our program has
// seen the file before: 0, never (each of its sessions keeps what it finds in a file of its own,
// as on a machine where the file was never opened); 1, exported once in an earlier session (an
// untimed one before the rounds), whose findings it kept as the editor keeps them in the data
// folder.
void BM_CourtFileSaved(benchmark::State& state) {
    const int kind = int(state.range(0));
    const QString lookMs = QString::number(state.range(2));
    const bool seenBefore = state.range(3) == 1;
    const char* formats[] = {"docx", "rtf", "native", "pdf"};
    const QString format = QLatin1String(formats[state.range(1)]);
    const QString file = courtFileOfKind(kind);
    if (file.isEmpty()) {
        state.SkipWithError("the court file could not be written");
        return;
    }
    const QString ours =
        QCoreApplication::applicationDirPath() + QStringLiteral("/wordproc_court_file_saves");
    const QString peer = ours + QStringLiteral("_peer");
    const bool withPeer =
        QFileInfo::exists(peer) && qEnvironmentVariable("TORVANE_BENCH_PEER") != QLatin1String("0");
    QTemporaryDir out;
    const QString written = out.filePath(QStringLiteral("copia.") + format);
    struct Side {
        std::vector<double> open, held, save, cpu, peak, after, judged;
        double outputMb = 0;
    } a, b;
    bool failed = false;
    const QString kept = out.filePath(QStringLiteral("paginas-revisadas.dat"));
    const auto run = [&](const QString& program, Side& side) {
        if (!seenBefore) QFile::remove(kept);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, {file, format, written, lookMs, kept});
        const bool ended =
            p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        QFile::remove(written);
        if (!ended || f.size() != 9) {
            failed = true;
            return;
        }
        side.open.push_back(f[0].toDouble());
        side.held.push_back(f[2].toDouble());
        side.save.push_back(f[3].toDouble());
        side.peak.push_back(f[4].toDouble());
        side.after.push_back(f[5].toDouble());
        side.outputMb = f[6].toDouble();
        side.cpu.push_back(f[7].toDouble());
        side.judged.push_back(f[8].toDouble());
    };
    const int rounds = qEnvironmentVariableIsSet("TORVANE_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("TORVANE_BENCH_ROUNDS"))
                           : 2;
    if (seenBefore) {
        // The earlier session: the file exported once, its findings kept.
        Side earlier;
        run(ours, earlier);
        QFile::remove(written);
    }
    for (auto _ : state)
        for (int round = 0; round < rounds && !failed; ++round) {
            if (round % 2 == 0 || !withPeer) run(ours, a);
            if (withPeer) run(peer, b);
            if (round % 2 == 1 && withPeer) run(ours, a);
        }
    if (failed) {
        state.SkipWithError("a side's save failed");
        return;
    }
    const auto count = [&state](const char* side, const Side& s) {
        const std::string prefix(side);
        state.counters[prefix + "_open_ms"] = bench::medianOf(s.open);
        state.counters[prefix + "_held_MB"] = bench::medianOf(s.held);
        state.counters[prefix + "_save_ms"] = bench::medianOf(s.save);
        state.counters[prefix + "_save_cpu_ms"] = bench::medianOf(s.cpu);
        state.counters[prefix + "_save_peak_MB"] = bench::medianOf(s.peak);
        state.counters[prefix + "_after_MB"] = bench::medianOf(s.after);
    };
    count("ours", a);
    // When our pages were all judged while the user read (-1: not before the save).
    if (state.range(2) > 0) state.counters["ours_judged_ms"] = bench::medianOf(a.judged);
    if (withPeer) count("peer", b);
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1 << 20);
    state.counters["written_MB"] = a.outputMb;
    bench::countLoad(state);
}
BENCHMARK(BM_CourtFileSaved)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The export after a user has read the file for a few seconds: a file never seen before, and one
// exported in an earlier session.
BENCHMARK(BM_CourtFileSaved)
    ->ArgsProduct({{0, 1, 2, 3}, {3}, {3000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void registerSlowDocuments() {
    static const QList<wptest::CostlyDoc> docs = wptest::slowDocuments();
    for (const wptest::CostlyDoc& doc : docs)
        benchmark::RegisterBenchmark(("BM_OpenSaveExport/" + doc.name).toStdString().c_str(),
                                     [&doc](benchmark::State& s) { openSaveAndExport(s, doc); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true); // refused files say why without waiting for a click
    // The slow documents are made only when they are run: they are large, and would weigh in the
    // memory the other benchmarks count.
    bool slowDocuments = true;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--benchmark_filter=") &&
            !QByteArray(argv[i]).contains("OpenSaveExport"))
            slowDocuments = false;
    benchmark::Initialize(&argc, argv);
    if (slowDocuments) registerSlowDocuments();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
